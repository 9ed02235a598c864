/*
 * Finds the measurement input's mixer and recording line, and reads or writes that line's capture
 * volume as a percentage of its range, all through the MixerBackend that Instance holds.
 * FindMeasurementInput picks a mixer index and a line name once. GetRecordingLevel and
 * SetRecordingLevel take that index and name back, and through OpenLine they list the mixers and
 * read the elements again on each call, so the index only holds while the mixer list keeps its
 * order. The backend is made on first use and replaced by SetMixerBackend.
 */
#include "calibration/mixer.h"

#include "calibration/card_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "calibration/capture_api.h"

namespace {

// The static is built on the first call, so the ALSA backend is only made when something first
// asks for the mixers.
std::unique_ptr<MixerBackend>& Instance() {
  static std::unique_ptr<MixerBackend> instance = MakeAlsaMixerBackend();
  return instance;
}

// Only elements with a capture volume match; when several share the name, the first in element
// order wins.
const MixerElement* FindVolume(const std::vector<MixerElement>& elements, std::string_view name) {
  for (const MixerElement& e : elements)
    if (e.captureVolume && e.name == name) return &e;
  return nullptr;
}

// The recording line of a mixer, or null when no element has a capture volume.
const MixerElement* PickLine(const std::vector<MixerElement>& elements) {
  // The first capture-source enum decides: if the item it selects names a volume element, that
  // element is taken; otherwise the break skips any further enums and the search falls to
  // "Capture".
  for (const MixerElement& e : elements)
    if (e.captureEnum) {
      if (const MixerElement* selected = FindVolume(elements, e.selectedItem)) return selected;
      break;
    }
  if (const MixerElement* capture = FindVolume(elements, "Capture")) return capture;
  for (const MixerElement& e : elements)
    if (e.captureVolume) return &e;
  return nullptr;
}

// The named line of a mixer (or the picked one) with a usable range; false
// when there is none.
bool OpenLine(uint32_t mixerId, const std::string& lineName, std::string& device, MixerElement& line) {
  // The mixers are listed again on every call, so a mixerId past the current list fails here
  // instead of reaching an old device.
  const std::vector<MixerDevice> mixers = Mixers().ListMixers();
  if (mixerId >= mixers.size()) return false;
  device = mixers[mixerId].device;
  std::vector<MixerElement> elements;
  if (!Mixers().ReadElements(device, elements)) return false;
  // An empty or vanished lineName falls back to PickLine, the same choice FindMeasurementInput
  // makes.
  const MixerElement* found = FindVolume(elements, lineName);
  if (!found) found = PickLine(elements);
  // A range of zero width is refused here, so the percent division in GetRecordingLevel never
  // divides by zero.
  if (!found || found->maximum <= found->minimum) return false;
  line = *found;
  return true;
}

}  // namespace

void FindMeasurementInput(std::string& name, std::string& lineName, uint8_t& found, bool usbSearch,
                          uint32_t& mixerId, uint8_t& noLevelControl, uint8_t& error) {
  found = 0;
  error = 0;
  const std::vector<MixerDevice> mixers = Mixers().ListMixers();
  for (size_t j = 0; j < mixers.size(); ++j) {
    // With usbSearch only cards passing IsUsbAudioCodecName are tried; without it only mixer 0 is,
    // so at most one mixer is examined.
    if (usbSearch ? !IsUsbAudioCodecName(mixers[j].name) : j != 0) continue;
    std::vector<MixerElement> elements;
    // A mixer whose elements cannot be read sets error, but the loop goes on to later candidates,
    // so error can be 1 while found is 1 too.
    if (!Mixers().ReadElements(mixers[j].device, elements)) {
      error = 1;
      continue;
    }
    mixerId = static_cast<uint32_t>(j);
    name = mixers[j].name;
    const MixerElement* line = PickLine(elements);
    noLevelControl = line ? 0 : 1;
    if (line) lineName = line->name;
    found = 1;
    return;
  }
}

uint32_t GetRecordingLevel(uint32_t& percent, uint32_t mixerId, const std::string& lineName) {
  std::string device;
  MixerElement line;
  if (!OpenLine(mixerId, lineName, device, line)) return 1;
  // The value is clamped first, so a reading outside the range still gives 0 to 100; e.g. min 0,
  // max 31, value 15 gives 1500 / 31 = 48 by integer division.
  const long long value = std::clamp(line.value, line.minimum, line.maximum);
  percent = static_cast<uint32_t>((value - line.minimum) * 100 /
                                  (static_cast<long long>(line.maximum) - line.minimum));
  return 0;
}

uint32_t SetRecordingLevel(uint32_t percent, uint32_t mixerId, const std::string& lineName) {
  std::string device;
  MixerElement line;
  if (!OpenLine(mixerId, lineName, device, line)) return 1;
  // Worked in double so a wide range cannot overflow; e.g. min -12, max 30, percent 50 gives
  // trunc(50 x 42 x 0.01) = 21 and writes 9, while a percent above 100 is pulled back to max by
  // the clamp.
  const double span = static_cast<double>(line.maximum) - static_cast<double>(line.minimum);
  const double step = std::trunc(percent * span * 0.01);
  const long value = static_cast<long>(std::clamp(line.minimum + step, static_cast<double>(line.minimum),
                                                  static_cast<double>(line.maximum)));
  return Mixers().SetCaptureVolume(device, line.name, value) ? 0 : 1;
}

std::string GetRecordingLineDeviceName(int32_t index, int32_t& maxInputChannels) {
  return Capture().GetCaptureDeviceName(index, maxInputChannels);
}

MixerBackend& Mixers() { return *Instance(); }

void SetMixerBackend(std::unique_ptr<MixerBackend> backend) {
  // A null argument puts the ALSA backend back instead of leaving Instance empty.
  Instance() = backend ? std::move(backend) : MakeAlsaMixerBackend();
}
