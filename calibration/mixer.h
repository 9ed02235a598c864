#pragma once
// The recording level of the measurement input: which mixer and which of its
// elements carry the input, and that element's capture volume in percent.
// Errors are not reported to the user; the level then stays as it was.
// Plain C++ over the mixer layer, which tests replace.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/alsa_mixer.h"

// With the USB search on, the first card passing IsUsbAudioCodecName
// (calibration/card_search.h); off,
// mixer 0 (the system default). On a match sets mixerId and name, then the
// line: the element the capture source selects when it has a capture volume,
// else "Capture", else the first element with one (noLevelControl := 0); with
// none, noLevelControl := 1. found := 1 then, else 0; error := 1 when the
// matching mixer did not open.
void FindMeasurementInput(std::string& name, std::string& lineName, uint8_t& found, bool usbSearch,
                          uint32_t& mixerId, uint8_t& noLevelControl, uint8_t& error);

// percent := (value - min) x 100 / (max - min) of the line's first channel.
// 0 when read; non-zero (percent unchanged) when the mixer, the line or its
// range is unusable. A line the mixer has not is taken as the one
// FindMeasurementInput would pick.
uint32_t GetRecordingLevel(uint32_t& percent, uint32_t mixerId, const std::string& lineName);

// Writes min + trunc(percent x (max - min) x 0.01), within the range, to every
// channel of the line. 0 when written; non-zero (level unchanged) on an error.
uint32_t SetRecordingLevel(uint32_t percent, uint32_t mixerId, const std::string& lineName);

// The capture device's name and its maximum input channel count.
std::string GetRecordingLineDeviceName(int32_t index, int32_t& maxInputChannels);

// The mixer layer in use (ALSA until a test sets another); null puts ALSA back.
MixerBackend& Mixers();
void SetMixerBackend(std::unique_ptr<MixerBackend> backend);
