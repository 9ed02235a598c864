#pragma once
// Monitoring control: the master level with Mute All, Dim and the bass
// management bypass, the level and sound pressure texts, the volume presets
// and typed levels, solo and mute in the active group, the room profiles and
// the value texts of the selected node.
//
// Levels are volume steps (LevelStep, engine/units.h): 0..-120 are 0.5 dB
// each (down to -60 dB), -121..-139 are 2 dB each (-62..-98 dB), -140 and
// below is off (gain 0).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/units.h"

constexpr int32_t kLevelOff = kLevelOffStep.count();  // as the sliders' ranges count it
constexpr int32_t kNoLevel = -200;  // a typed text that is not a level
constexpr float kDimOffsetSteps = -40;  // -20 dB
constexpr int32_t kProfileCount = 5;

// --- master level ---------------------------------------------------------------
// Stores the level, computes the gain (0 while Mute All is on) and sends it
// unless offline.
void SetMasterVolume(LevelStep level);
// SetMasterVolume, then the level text ("%.1f" dB, "--" off) and the sound
// pressure text (reference level + 25 + dB, "-" while not calibrated). With
// send false the level and gain are only recorded (the main window's slider,
// whose level the polling loop sends).
void FormatVolumeTexts(LevelStep level, std::string& levelText, std::string& splText, bool send = true);
// Mute All on: the gain 0 goes out at once, state 1. Off: state 0 and nothing
// is sent; the level follows with the next master-volume update.
void ToggleMute(uint8_t& state);
void SetDim(bool on, LevelStep level);
// Broadcast, so nodes need no reply; nodes that join later get it from the scan.
void ToggleBypass();

// --- presets -----------------------------------------------------------------------
// n: 0..2 the presets, 3 the start-up volume. Other n store nothing and read
// as off.
void SetPresetLevel(int32_t n, LevelStep level);
LevelStep GetPresetLevel(int32_t n);
void FormatPresetLevel(int32_t n, std::string& text);

// --- typed levels -----------------------------------------------------------------
// True when the whole text is one decimal number (optional sign, digits, an
// optional point); an empty text is 0. Always the C locale's '.'.
bool ParseNumber(std::string_view text, double& number);
// The key of a level field: ',' and '.' become '.', Enter ('\r') is consumed
// (set to 0) and parses the text. Returns the level in steps, kLevelOff for
// "--", "-" or anything below -98 dB, kNoLevel for no value (any other key,
// an empty text, a text that is no number).
int32_t HandleVolumeKey(std::string_view text, char& key);
// As HandleVolumeKey; a level is limited to -140..0 and stored as preset n
// (the setup is marked modified). True when it was stored.
bool EnterPresetLevel(std::string_view text, char& key, int32_t n);

// --- solo and mute -----------------------------------------------------------------
// Channels are 0-based channel indexes. Each call updates InputEnableState of
// every online node; SendSoloMuteState then sends them.
// Enables where the channel is soloed or no channel is; disables otherwise.
void SoloChannel(bool solo, int32_t channel, bool anySolo);
// Enables where the channel is not muted; disables where it is.
void MuteChannel(bool mute, int32_t channel);
void SendSoloMuteState();
// The first address from the given one (at least 2) up to 124 whose node has a
// key; false (address past 124) when there is none.
bool NextOnlineNode(int32_t& address);
// One node's update for a channel: the input is enabled when `soloed` holds or
// `restricted` does not (solo: this channel's solo, any solo; mute: false,
// this channel's mute), in the active group only.
void UpdateLoudspeakerInputEnables(int32_t address, int32_t channel, bool soloed, bool restricted);
void UpdateSubwooferInputEnables(int32_t address, int32_t channel, bool soloed, bool restricted);
void UpdateSubwooferInputEnableA(int32_t address, int32_t channel, bool soloed, bool restricted);
void UpdateSubwooferInputEnableB(int32_t address, int32_t channel, bool soloed, bool restricted);
// Input selection and node mode of one node, from its InputEnableState.
void SendLoudspeakerInputEnables(int32_t address);
void SendSubwooferInputEnables(int32_t address);

// --- room profiles -------------------------------------------------------------------
// Name of profile n (1..5) from profile.ini in the System folder, at most 99
// bytes; other n leave the text unchanged.
void GetProfileName(int32_t n, std::string& text);
// Reads profile n's two HF shelves (defaults for other n), limits them, and
// sets them on every online loudspeaker; apply false removes the tilt (both
// gains 0). The outs are the values applied.
void ApplyProfile(bool apply, int32_t n, int32_t& f1Hz, int32_t& g1Db, int32_t& f2Hz, int32_t& g2Db);
int32_t GetProfileIndex();
void SetProfileIndex(int32_t index);

// --- value texts of the selected node --------------------------------------------------
// False, leaving the text alone, when no record is selected.
bool FormatNodeDistance(std::string& text);  // "%.2f", metres or inches
bool FormatNodeDelay(std::string& text);     // "%.2f ms"
bool FormatNodePhase(std::string& text);     // "%d deg"
bool FormatNodeGain(std::string& text);      // "%.1f dB"
