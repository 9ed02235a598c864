#pragma once
// A node's distance as its record keeps it and as the user reads and types
// it. The record (and the node) keep the acoustic distance: where the node
// stands plus its model's processing delay as the distance sound covers in
// that time, so that delays aligned by distance take the processing into
// account. The user deals only in where the node stands, which is never
// below 0. Delays and distances turn into each other at the speed of sound.

#include <cstdint>
#include <string>

double DelayAsDistance(double delayMs);     // metres
double DistanceAsDelay(double metres);      // ms
// The model's processing delay as distance, metres; 0 for a node that is no loudspeaker.
float ProcessingDelayDistance(int32_t address);
// Where the node stands, metres, from the record's distance: at least 0.
double StandingDistance(int32_t address, float recordMetres);
// The record's distance for a node standing at the given metres: held
// between its processing delay's distance and 50 m.
float RecordDistance(int32_t address, double standingMetres);
// The record's distance from the node's distance as read (the 24-bit value
// x 0.1). The node keeps whole millimetres of the record's distance, cut
// down; the fraction of a millimetre the model's processing delay added is
// put back, so that every kind reads back a distance it was given in whole
// millimetres as it was (50 m, the farthest, stays 50 m).
float RecordDistanceFromNode(int32_t address, float readValue);
// Metres in the setup's distance unit, "%.2f".
std::string DistanceText(double metres);
// Where the node stands in the setup's distance unit, "%.2f".
std::string StandingDistanceText(int32_t address, float recordMetres);
// A distance typed in the setup's distance unit, in metres.
double TypedDistanceMetres(double typed);
