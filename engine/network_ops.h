#pragma once
// Network-wide operations: storing the acoustic settings in the nodes'
// memory and recalling them, reading everything back into the setup,
// resetting the network, the video delay compensation, every equaliser off
// and on, the interface's own modes, the node status, and what the engine
// does when the program starts and ends.

#include <cstdint>
#include <vector>

// Status words from command 0x17 4 (and 0x12 for a subwoofer); the kind code
// is 1 subwoofer, 2 two-way, 3 three-way.
bool ReadNodeStatus(uint8_t address, int32_t status[4], int32_t& kindCode);
// What a store found: nodes that did not answer, and STORED switches that are off.
struct StoreReport {
  int32_t notAnswered = 0;
  int32_t switchOff = 0;
};
// True when every node answered with its STORED switch on (and, for one node,
// the store was answered).
bool StoreAcousticSettings(uint8_t address, bool atCurrentLevel, StoreReport* report = nullptr);
void ResendInputRouting();
bool RecallAcousticSettings(uint8_t address);
// Reads every online node's settings into the setup; the level offset and the
// video delay it found. False when a node could not be read (it keeps its record).
// A read value outside the node's limits is not taken: the setup keeps its own
// and the node's key goes to unusableKeys.
bool RecallAllAcousticSettings(float& levelOffsetDb, int32_t& videoDelayMs,
                               std::vector<int32_t>* unusableKeys = nullptr);
void ResetNetwork(bool all);
void SetVideoDelay(bool set, int32_t& delayMs);
// On: the node plays without its record's level trim, delay, phase and
// filters (a measurement of the node itself); off: sends the record's again.
void BypassNodeEq(uint8_t address, bool on);
void BypassAllEq(bool on);
void SetInterfaceMode1(bool on);
void SetInterfaceMode2(bool on);
void StartEngineSession();
void EndEngineSession();

// The knob lives in the platform layer; the shell hands the engine its open
// and close so the session start and end can reach it.
void SetKnobSessionHooks(bool (*open)(), void (*close)());

// The sleep setting and the extra gain of every new-generation three-way node:
// 0 done, -1 a node failed or a record is offline, -2 done but older models are present.
int32_t SetUqxSleep(uint8_t setting);
int32_t SetExtraGainAll(int32_t gainDb);
