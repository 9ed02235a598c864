#pragma once
// Recordings made up for the analysis tests: stereo int16 frames built from
// silence, pulses, squares and sines, and raw WAV images for malformed files.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/wav_file.h"

struct StereoFrames {
  explicit StereoFrames(int64_t frames) : samples(static_cast<size_t>(frames) * 2, 0) {}
  int64_t Frames() const { return static_cast<int64_t>(samples.size() / 2); }
  int16_t& At(int64_t frame, int channel) { return samples[static_cast<size_t>(2 * frame + channel)]; }
  // `width` frames of `value` from `first` on.
  StereoFrames& Pulse(int channel, int64_t first, int64_t width, int16_t value) {
    for (int64_t i = first; i < first + width; ++i) At(i, channel) = value;
    return *this;
  }
  StereoFrames& Sine(int channel, double hz, double amplitude, int32_t rate = 48000) {
    for (int64_t i = 0; i < Frames(); ++i)
      At(i, channel) = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return *this;
  }
  // A square of `value` flipping sign every `half` frames.
  StereoFrames& Square(int channel, int16_t value, int64_t half) {
    for (int64_t i = 0; i < Frames(); ++i) At(i, channel) = (i / half) % 2 == 0 ? value : static_cast<int16_t>(-value);
    return *this;
  }
  bool Save(const std::string& path, int32_t rate = 48000) const {
    return WriteStereoWav16Atomically(path, rate, samples);
  }
  std::vector<int16_t> samples;
};

// A canonical 44-byte header with the given format fields, then `data`; the
// declared data size may differ from the bytes that follow.
inline std::string RawWav(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& data,
                          uint32_t declaredDataSize) {
  std::string out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
  };
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  out += "RIFF";
  u32(36 + declaredDataSize);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * block);
  u16(block);
  u16(bits);
  out += "data";
  u32(declaredDataSize);
  return out + data;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
