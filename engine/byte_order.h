#pragma once
// The file images of the setup block, the node records and the working
// copies, field by field in little-endian order whatever the host. Gap
// bytes, reserved bytes and the bytes after a text's NUL are carried both
// ways, so an image decoded and encoded again is the same bytes. Texts are
// copied raw (Windows-1252 at the field; see text_field.h). Also the 24-bit
// numbers the nodes hold: fixed point, high byte first.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/records.h"

constexpr size_t kSetupHeaderBytes = 4096;
constexpr size_t kLoudspeakerRecordBytes = 636;
constexpr size_t kSubwooferRecordBytes = 680;
constexpr size_t kEditBufferBytes = 484;
constexpr size_t kSubwooferEditBufferBytes = 540;

// True on a little-endian host (the files' own order).
bool TestHostByteOrder();

// file: exactly the image's size in bytes.
void ConvertSetupHeaderToHost(const uint8_t* file, SetupHeader& header);
void ConvertSetupHeaderToFile(const SetupHeader& header, uint8_t* file);
void ConvertLoudspeakerRecordToHost(const uint8_t* file, LoudspeakerRecord& record);
void ConvertLoudspeakerRecordToFile(const LoudspeakerRecord& record, uint8_t* file);
void ConvertSubwooferRecordToHost(const uint8_t* file, SubwooferRecord& record);
void ConvertSubwooferRecordToFile(const SubwooferRecord& record, uint8_t* file);
// Two-way and three-way settings files share one layout.
void ConvertLoudspeakerSettingsToHost(const uint8_t* file, EditBuffer& settings);
void ConvertLoudspeakerSettingsToFile(const EditBuffer& settings, uint8_t* file);
void ConvertSubwooferSettingsToHost(const uint8_t* file, SubwooferEditBuffer& settings);
void ConvertSubwooferSettingsToFile(const SubwooferEditBuffer& settings, uint8_t* file);

// --- numbers the nodes hold ---------------------------------------------------
// Float to int dropping the fraction; the caller has checked it is finite.
int64_t Trunc(double v);
// Whether every value is finite: a NaN or infinity must never reach a node.
bool AllFinite(std::initializer_list<double> values);

constexpr double kFixedFullScale = 8388607.0;
// trunc(c x 8388607), masked to 24 bits (two's complement for negatives).
uint32_t EncodeFixed24(double c);

// Read-back rule: with bit 23 set (v & 0x7FFFFF) / 8388607 - 1, else v / 8388607.
double DecodeFixed24(uint32_t v);

// A 24-bit word, high byte first.
void Put24(uint8_t* out, uint32_t v);
uint32_t Get24(const uint8_t* in);
