#pragma once
// Stereo 16-bit PCM WAV files through libsndfile, the only recordings the
// measurement code reads or writes. Files read are untrusted: libsndfile
// parses the chunks, sizes come from its frame count, and anything but
// 16-bit PCM, two channels and a positive rate is refused. Plain C++.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct StereoWavInfo {
  int32_t sampleRate = 0;
  int64_t frames = 0;
};

// The longest recording read: a minute at 192 kHz, fifteen times the longest
// the calibration makes at any rate it uses, so that a huge file is refused
// before it is read into memory.
inline constexpr int64_t kMaxStereoWavFrames = 60 * 192000;

// libsndfile is loaded by the first call below; when it cannot be, every call
// fails with an error naming it.
inline constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// Opens a regular file and checks its format without reading the samples.
// False (with the reason in error) for a missing, unreadable, special or
// malformed file, one whose chunks run past its end, one longer than
// kMaxStereoWavFrames, or one that is not a 16-bit PCM stereo WAV.
bool ProbeStereoWav16(const std::string& path, StereoWavInfo& info, std::string* error = nullptr);

// Reads every frame as interleaved int16 (channel 0, then 1). False, with
// samples left empty, when the probe fails or the file holds fewer frames
// than it declares; std::bad_alloc when the samples do not fit in memory.
bool ReadStereoWav16(const std::string& path, StereoWavInfo& info, std::vector<int16_t>& samples,
                     std::string* error = nullptr);

// Writes interleaved int16 frames as a 16-bit PCM stereo WAV (the canonical
// 44-byte header), replacing the file whole or not at all.
bool WriteStereoWav16Atomically(const std::string& path, int32_t sampleRate, std::span<const int16_t> samples,
                                std::string* error = nullptr);
