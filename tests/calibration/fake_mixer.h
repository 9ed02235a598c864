/*
 * Stands in for the mixer layer with plain tables that a test fills and then reads. ListMixers
 * returns the mixers vector, and ReadElements copies a device's entry out of elements.
 * SetCaptureVolume writes a value into that entry and appends the write to sets. A device missing
 * from elements fails both the read and the write, so clearing the map makes every mixer fail to
 * open. Volume and Source build the two kinds of element the tables hold.
 */
#pragma once
// A mixer layer made of tables: the mixers, their elements, which ones fail
// to open, and every capture volume set, in order.

#include <map>
#include <string>
#include <vector>

#include "platform/alsa_mixer.h"

class FakeMixer final : public MixerBackend {
 public:
  // One recorded capture-volume write; the defaulted equality lets a test compare sets against an
  // expected vector.
  struct Set {
    std::string device;
    std::string element;
    long value;
    bool operator==(const Set&) const = default;
  };

  // Starts with one mixer, so a test that only fills elements["default"] finds it at id 0.
  std::vector<MixerDevice> mixers{{"default", "default"}};
  std::map<std::string, std::vector<MixerElement>> elements;  // by device; absent: does not open
  std::vector<Set> sets;

  std::vector<MixerDevice> ListMixers() override { return mixers; }
  bool ReadElements(const std::string& device, std::vector<MixerElement>& out) override {
    const auto it = elements.find(device);
    if (it == elements.end()) return false;
    out = it->second;
    return true;
  }
  bool SetCaptureVolume(const std::string& device, const std::string& element, long value) override {
    const auto it = elements.find(device);
    if (it == elements.end()) return false;
    // Only the first element with the given name and a capture volume is written. A name that
    // matches only a non-volume element, such as one built by Source, fails and records nothing.
    for (MixerElement& e : it->second)
      if (e.name == element && e.captureVolume) {
        e.value = value;
        sets.push_back({device, element, value});
        return true;
      }
    return false;
  }
};

// The range is stored as given, so a test can build an empty one such as 5..5.
inline MixerElement Volume(const std::string& name, long minimum, long maximum, long value = 0) {
  MixerElement e;
  e.name = name;
  e.captureVolume = true;
  e.minimum = minimum;
  e.maximum = maximum;
  e.value = value;
  return e;
}

inline MixerElement Source(const std::string& name, const std::string& selected) {
  MixerElement e;
  e.name = name;
  e.captureEnum = true;
  e.selectedItem = selected;
  return e;
}
