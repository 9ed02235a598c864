#pragma once
// A simulated node's DSP parameters as command 0x10 reaches them: the values
// written, keyed by class and parameter address, what a parameter never
// written reads as, and the non-volatile copy that store and recall move
// the values to and from.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct SimParameterKey {
  uint8_t cls = 0;      // 1..8
  uint8_t address = 0;  // parameter address, or filter section
  auto operator<=>(const SimParameterKey&) const = default;
};

// Data bytes a class carries: 3, 9, 12 or 18; 0 for a class that does not exist.
size_t SimParameterDataBytes(uint8_t cls);

// One command 0x10 payload taken apart: access byte (low nibble class, 0x80
// read, 0x40 variant), parameter address, and for a write the data.
struct SimParameterAccess {
  SimParameterKey key;
  bool read = false;
  bool variant = false;
  std::span<const uint8_t> data;  // empty for a read
};
// nullopt for an unknown class, or a payload longer or shorter than its access needs.
std::optional<SimParameterAccess> SimParseParameterAccess(std::span<const uint8_t> payload);

class SimParameterStore {
 public:
  static constexpr uint32_t kDefaultDelayLimitSamples = 720;
  static constexpr uint32_t kDefaultLatencyMicroseconds = 10000;

  // data must hold the class's data bytes.
  void Write(SimParameterKey key, std::span<const uint8_t> data);
  // What a read answers: the data written last, else the default (a fresh
  // node's: level 0 dB, flat filters, crossover 85 Hz, LFE low-pass 120 Hz). The variant
  // read of class 2 address 0x00 is the delay limit, which no write changes;
  // any other variant read is the plain one.
  std::vector<uint8_t> Read(SimParameterKey key, bool variant = false) const;

  // The data written last; nullopt while the parameter was never written.
  std::optional<std::vector<uint8_t>> Written(SimParameterKey key) const;
  // The same in the non-volatile copy.
  std::optional<std::vector<uint8_t>> Saved(SimParameterKey key) const;

  // Store copies the values to the non-volatile copy, recall copies them
  // back. Before the first store the copy is empty: a recall brings every
  // parameter back to its default.
  void Save() { saved_ = values_; }
  void Restore() { values_ = saved_; }

  // Factory values: the delay limit in samples, and the microseconds that
  // class 2 address 0x84 reads as until it is written.
  void SetDelayLimitSamples(uint32_t samples) { delayLimitSamples_ = samples; }
  void SetLatencyMicroseconds(uint32_t microseconds) { latencyMicroseconds_ = microseconds; }
  uint32_t LatencyMicroseconds() const { return latencyMicroseconds_; }
  // What a parameter reads as until it is written, and what a recall before
  // the first store brings back, in place of the default above.
  void SetFactory(SimParameterKey key, std::vector<uint8_t> data) { factory_[key] = std::move(data); }

 private:
  std::vector<uint8_t> Default(SimParameterKey key) const;

  std::map<SimParameterKey, std::vector<uint8_t>> values_;
  std::map<SimParameterKey, std::vector<uint8_t>> saved_;
  std::map<SimParameterKey, std::vector<uint8_t>> factory_;
  uint32_t delayLimitSamples_ = kDefaultDelayLimitSamples;
  uint32_t latencyMicroseconds_ = kDefaultLatencyMicroseconds;
};
