#pragma once
// Node parameters: every setting reaches a loudspeaker or subwoofer as a DSP
// parameter (command 0x10) in 24-bit fixed point, and many are read back the
// same way. Also node modes, the master gain, delays with the video offset,
// filters as coefficient sets, subwoofer modes, test signals and the input
// routing each node takes from its group masks.
//
// While the engine is offline (demo mode) nothing is sent and reads give 0.
// Reads report success: the Try... forms give nullopt (or false) when the
// transaction failed or its reply was short, and leave out-parameters alone.

#include <cstdint>
#include <optional>

#include "engine/parameter_access.h"
#include "engine/records.h"
#include "engine/units.h"

// --- modes and master gain -----------------------------------------------------
// Command 0x2B: 12/13 identify (in / not in the active group), 3 silenced,
// 4/18 playing (18 while Mute All), 7/3 idle (3 while Mute All). To 0xFF no
// reply is read; other addresses only with a node.
void SetNodeMode(uint8_t address, bool active, bool silenced, bool identify);
uint8_t NodeModeFor(bool active, bool silenced, bool identify, bool muteAll);
// 0x1F to every node with trunc(gain x 8388607); no reply.
void SendMasterVolumeGain(float gain);

// --- delays, distance, level, axis ---------------------------------------------------
bool SendNodeDelay(uint8_t address, bool zero);
float AlignNodeDelaysByDistance();
std::optional<float> TryReadNodeDelay(uint8_t address, bool variant);
// The node's delay, or recordMs itself when the node holds just the samples
// the selected record sends: what was stored reads back as it was.
std::optional<float> TryReadNodeDelayAsStored(uint8_t address, float recordMs);
float ReadNodeDelay(uint8_t address, bool variant);
// Keeps the smallest delay limit read from the nodes (0 means none yet).
void UpdateDelayLimit(float limitMs);
bool SendNodeLevelTrim(uint8_t address, float db);
std::optional<float> TryReadSensitivity(uint8_t address);
float ReadSensitivity(uint8_t address);
bool SendNodePhase(uint8_t address, int32_t axis);
std::optional<int32_t> TryReadNodeAxis(uint8_t address);
int32_t ReadNodeAxis(uint8_t address);
// Write: metres as millimetres. Read: the 24-bit value x 0.1 (callers take x 0.01 for metres).
float ReadOrWriteNodeDistance(uint8_t address, bool read, float value);
std::optional<float> TryReadNodeDistance(uint8_t address);
std::optional<int32_t> TryReadNodeParameter81(uint8_t address);
int32_t ReadNodeParameter81(uint8_t address);
std::optional<int32_t> TryReadNodeParameter81Signed(uint8_t address);
int32_t ReadNodeParameter81Signed(uint8_t address);
bool WriteNodeParameter81(uint8_t address, int32_t value);
bool WriteNodeParameter81Signed(uint8_t address, int32_t value);

// --- loudspeaker filters ---------------------------------------------------------
// A rate word outside 1000..200000 (never read back, or a failed read), a
// non-finite value or coefficient sends nothing and gives false. The
// frequency goes in whole hertz, as the records keep it.
bool SendShelfFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, int32_t rate);
bool SendNotchFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q, int32_t rate);
// The writes those two make, for a sender that reads the replies itself.
FilterSectionFrames ShelfFilterFrames(uint8_t address, uint8_t section, Hz frequency, float gainDb, int32_t rate);
FilterSectionFrames NotchFilterFrames(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q,
                                      int32_t rate);
// A section read back: the frequency comes in whole hertz (truncated), as
// the records keep it; nothing is set when the read fails.
bool ReadFilterSetA(uint8_t address, uint8_t section, Hz& frequency, float& gainDb, int32_t& rate);
bool ReadFilterSetB(uint8_t address, uint8_t section, Hz& frequency, float& gainDb, float& q, int32_t& rate);
void SendInputMode(uint8_t address, int32_t type);
void UpdateChannelUsage();

// --- subwoofers ------------------------------------------------------------------------
void SendSubwooferValue18(uint8_t address);
void SendSubwooferLfeMode(uint8_t address);
void SendSubwooferCrossover(uint8_t address);
void SendSubwooferLfeFilter(uint8_t address);
std::optional<int32_t> TryReadSubwooferCrossover(uint8_t address);
int32_t ReadSubwooferCrossover(uint8_t address);  // 85 when nothing is read
std::optional<int32_t> TryReadSubwooferLfeFrequency(uint8_t address);
int32_t ReadSubwooferLfeFrequency(uint8_t address);  // 120 when nothing is read
// The crossover a subwoofer works with: one never set (0) counts as the default.
int32_t EffectiveCrossoverHz(const SubwooferRecord& record);
// The crossover every subwoofer is set to while a node is measured, Hz.
inline constexpr int32_t kMeasurementCrossoverHz = 120;
// The crossover the node at address plays at outside a measurement: its
// record's; 0 for a node that is not a subwoofer.
int32_t PlayingCrossoverHz(uint8_t address);
bool SendSubwooferFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q);
// Its frame alone, the reply left to the caller; false when nothing was sent.
bool SendSubwooferFilterFrame(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q);
bool WriteSubwooferLevelStep(uint8_t address, int32_t rollOff);
std::optional<int32_t> TryReadSubwooferLevelStep(uint8_t address);
int32_t ReadSubwooferLevelStep(uint8_t address);
// Words: redirect bit, 16 when the flag bit is set, input mode, mode code.
bool ReadSubwooferStatus(uint8_t address, int32_t status[4]);
void SendSubwooferFlag16(uint8_t address);

// --- test signals --------------------------------------------------------------------
void SendTestSignalMode(uint8_t address, uint8_t selector, uint8_t bits);
void SendTestTone(uint8_t address, uint8_t selector, uint8_t level, uint32_t frequencyHz);
void ResetSelectedNodeRouting();
// The default input routing of one node: a loudspeaker's input off, a
// subwoofer's first input on and the other three off.
void ResetNodeRouting(uint8_t address);
void PrepareMeasurementSignal(bool restore);
void ResetTestSignal();

// --- session ---------------------------------------------------------------------------
void EndStartupScan();
void GetOrSetReferenceLevel(bool set, float& level, uint8_t& notCalibrated);

// --- routing by group -------------------------------------------------------------------
// A loudspeaker's input enable and node mode as its group masks give them for the group.
void SendLoudspeakerGroupMode(uint8_t address, int32_t group);
// A subwoofer's input slots as its group masks give them for the active group.
void SendSubwooferRouting(uint8_t address);
// The same for the groups whose bits are in the mask.
void SendSubwooferInputs(uint8_t address, int32_t mask);
