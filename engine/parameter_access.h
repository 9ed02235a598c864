#pragma once
// One DSP parameter transaction with a node (command 0x10): a write with its
// data, or a read of the data bytes its reply carries. Nothing is sent while
// the engine is offline (demo mode). Also the parameter classes and addresses.

#include <cstdint>
#include <optional>

#include "engine/parameter_write_frame.h"

// --- parameter classes and addresses ----------------------------------------
constexpr uint8_t kAccessRead = 0x80;
constexpr uint8_t kAccessVariant = 0x40;
constexpr uint8_t kParamLevel = 0x00;        // class 1
constexpr uint8_t kParamExtraGain = 0xFF;    // class 1
constexpr uint8_t kParamDelay = 0x00;        // class 2
constexpr uint8_t kParamAxis = 0x03;         // class 2
constexpr uint8_t kParamDistance = 0x80;     // class 2
constexpr uint8_t kParam81 = 0x81;           // class 2: placement, or subwoofer phase
constexpr uint8_t kParamLatency = 0x84;      // class 2
constexpr uint8_t kParamSleep = 0x85;        // class 2
constexpr uint8_t kParamCrossover = 0x00;    // class 3
constexpr uint8_t kParamLfeLowPass = 0x04;   // class 3
constexpr uint8_t kParamRollOff = 0x00;      // class 8
constexpr uint8_t kSectionLfShelf1 = 1;
constexpr uint8_t kSectionHfShelf1 = 129;

// One parameter transaction: a write with its data, reply read.
bool WriteParameter(uint8_t address, uint8_t access, uint8_t parameter, const uint8_t* data);
// Those writes in turn, each after the last one's reply; true when every one succeeded.
bool WriteParameterFrames(uint8_t address, const FilterSectionFrames& frames);
// The write's frame alone, its reply left to the caller; false while offline.
bool SendParameterWrite(uint8_t address, uint8_t access, uint8_t parameter, const uint8_t* data);

// A read: the reply's data bytes (from reply byte 2), nullptr when the
// transaction failed or the reply holds fewer than `count` data bytes.
const uint8_t* ReadParameter(uint8_t address, uint8_t access, uint8_t parameter, int count);

// A write of one plain 24-bit number.
bool WriteParameter24(uint8_t address, uint8_t access, uint8_t parameter, uint32_t value);
std::optional<uint32_t> ReadParameter24(uint8_t address, uint8_t access, uint8_t parameter);
