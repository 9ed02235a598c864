#pragma once
// The simulated room's fixed time from the Network Interface's sync pulse to
// the start of a node's measurement signal (before the node's own latency and
// the sound's travel time). The simulated room places signals with it and the
// stand-in optimiser takes it off the delays it measures. Header only.

inline constexpr double kRoomPulseToSignalSeconds = 0.05;
// The speed of sound the simulated room and the stand-in optimiser share, m/s.
inline constexpr double kRoomSpeedOfSound = 344.0;
