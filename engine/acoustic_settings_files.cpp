// The working copies as settings files, and read back from the node.
#include "engine/acoustic_editor.h"

#include <optional>
#include <vector>

#include "engine/acoustic_edit_shared.h"
#include "engine/atomic_file.h"
#include "engine/byte_order.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

using namespace acoustic_edit;

namespace {

// Shorthand for the engine state; every function below reaches the working copies and records
// through it.
SystemSetupState& S() { return EngineState(); }

// The file image size for each kind. Subwoofer images have their own size, while two-way and
// three-way share one. 0 marks an unknown kind: LoadAcousticImage and SaveLoadAcousticFile reject
// it, and EncodeAcousticImage turns it into an empty image.
size_t ImageBytes(int32_t kind) {
  if (kind == kAcousticSubwoofer) return kSubwooferEditBufferBytes;
  if (kind == kAcousticTwoWay || kind == kAcousticThreeWay) return kEditBufferBytes;
  return 0;
}

// Any kind other than three-way gets the two-way copy, so callers check the kind through
// ImageBytes first.
EditBuffer& LoudspeakerCopy(int32_t kind) {
  return kind == kAcousticThreeWay ? S().editThreeWay : S().editTwoWay;
}

// Stores a read value when it arrived; notes the failure when it did not.
template <typename T, typename U>
void Take(const std::optional<T>& value, U& field, bool& ok) {
  if (value) {
    field = static_cast<U>(*value);
  } else {
    ok = false;
  }
}

// A shelf or notch read back into an edit buffer's fields: the frequency in
// whole hertz as the records keep it; the fields keep their values when the read fails.
bool ReadShelfInto(uint8_t address, uint8_t section, int32_t& frequencyHz, float& gainDb) {
  Hz frequency;
  int32_t rate = 0;
  // The rate word read with the section is not kept here; only frequency and gain reach the
  // buffer.
  if (!ReadFilterSetA(address, section, frequency, gainDb, rate)) return false;
  frequencyHz = WholeHz(frequency);
  return true;
}

bool ReadNotchInto(uint8_t address, uint8_t section, int32_t& frequencyHz, float& gainDb, float& q) {
  Hz frequency;
  int32_t rate = 0;
  if (!ReadFilterSetB(address, section, frequency, gainDb, q, rate)) return false;
  frequencyHz = WholeHz(frequency);
  return true;
}

}  // namespace

// The image is converted and limited in a local copy and assigned only at the end. A wrong size or
// unknown kind returns false before anything is converted, leaving the working copy as it was.
bool LoadAcousticImage(int32_t kind, std::span<const uint8_t> bytes) {
  const size_t size = ImageBytes(kind);
  // Only an exact size is accepted: a subwoofer image offered as a two-way one, or a cut-short
  // file, fails here.
  if (size == 0 || bytes.size() != size) return false;
  if (kind == kAcousticSubwoofer) {
    SubwooferEditBuffer copy;
    ConvertSubwooferSettingsToHost(bytes.data(), copy);
    LimitSubwooferSettings(copy);
    S().editSubwoofer = copy;
  } else {
    EditBuffer copy;
    ConvertLoudspeakerSettingsToHost(bytes.data(), copy);
    // The limits follow the kind the caller names, not anything read from the image.
    LimitLoudspeakerSettings(copy, kind == kAcousticThreeWay ? kKindThreeWay : kKindTwoWay);
    LoudspeakerCopy(kind) = copy;
  }
  return true;
}

// Loading reads at most the expected size, then hands the bytes to LoadAcousticImage, whose only
// failure is a size mismatch. Saving encodes the kind's working copy and passes the whole image to
// WriteFileAtomically.
bool SaveLoadAcousticFile(bool load, int32_t kind, const std::string& path, std::string* error) {
  const size_t size = ImageBytes(kind);
  if (size == 0) {
    if (error) *error = "unknown kind of settings file";
    return false;
  }
  if (load) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, size, bytes, error)) return false;
    if (!LoadAcousticImage(kind, bytes)) {
      if (error) *error = path + " is not a settings file of this kind of node (wrong size)";
      return false;
    }
    return true;
  }
  return WriteFileAtomically(path, EncodeAcousticImage(kind), error);
}

// Sized for the kind. An unknown kind yields an empty vector, and the empty check keeps the
// loudspeaker converter from writing into it.
std::vector<uint8_t> EncodeAcousticImage(int32_t kind) {
  std::vector<uint8_t> bytes(ImageBytes(kind));
  if (kind == kAcousticSubwoofer) {
    ConvertSubwooferSettingsToFile(S().editSubwoofer, bytes.data());
  } else if (!bytes.empty()) {
    ConvertLoudspeakerSettingsToFile(LoudspeakerCopy(kind), bytes.data());
  }
  return bytes;
}

// Each read is tried in turn. A failure only clears ok, so the later reads still run and one lost
// reply leaves every other field freshly read.
bool ReadLoudspeakerSettings() {
  const uint8_t address = SelectedAddress();
  LoudspeakerRecord* record = SelectedLoudspeakerRecord();
  // With no address, no loudspeaker record, or while offline, nothing is read and false is
  // returned.
  if (address == 0 || !record || IsOffline()) return false;
  const bool threeWay = IsSelectedThreeWay();
  EditBuffer& copy = threeWay ? S().editThreeWay : S().editTwoWay;
  bool ok = true;
  // A three-way node without the axis trim has no axis to read: its copy holds 0 and ok stays
  // true.
  if (threeWay && LacksAxisTrim(address)) {
    copy.acousticAxis = 0;  // no axis parameter to read: not a failure
  } else if (const auto step = TryReadNodeAxis(address)) {
    copy.acousticAxis = 2 * *step;  // the node holds the step; the copy twice that, as everywhere
  } else {
    ok = false;
  }
  Take(TryReadNodeDelayAsStored(address, record->delayMs), copy.delayMs, ok);
  Take(TryReadSensitivity(address), copy.level, ok);
  // The distance lands in the record, not in the working copy, after RecordDistanceFromNode
  // converts it.
  if (const auto distance = TryReadNodeDistance(address)) {
    record->distanceM = RecordDistanceFromNode(address, *distance);
  } else {
    ok = false;
  }
  Take(TryReadNodeParameter81(address), copy.placementFlags, ok);
  if (threeWay) {
    int32_t gain = 0;
    // ReadExtraGain reports success as 0; only three-way copies carry this gain.
    if (ReadExtraGain(address, gain) == 0) {
      copy.extraGainDb = static_cast<uint8_t>(gain);
    } else {
      ok = false;
    }
  }
  // Each pair of shelves uses two consecutive sections, starting at its first shelf section.
  const uint8_t lf[2] = {kSectionLfShelf1, kSectionLfShelf1 + 1};
  const uint8_t hf[2] = {kSectionHfShelf1, kSectionHfShelf1 + 1};
  for (int i = 0; i < 2; ++i) {
    // The read sits left of && ok so that an earlier failure never skips it.
    ok = ReadShelfInto(address, lf[i], copy.lfShelfFreq[i], copy.lfShelfGain[i]) && ok;
    // On three-way nodes, any LF shelf frequency under 10 Hz becomes 11 Hz. This applies whether
    // the value was read back or kept after a failed read; for example, 0 becomes 11.
    if (threeWay && copy.lfShelfFreq[i] < 10) copy.lfShelfFreq[i] = 11;
    ok = ReadShelfInto(address, hf[i], copy.hfShelfFreq[i], copy.hfShelfGain[i]) && ok;
  }
  // Notch i is section i + 1: three-way nodes have six notches, two-way nodes four.
  const int notches = threeWay ? 6 : 4;
  for (int i = 0; i < notches; ++i) {
    ok = ReadNotchInto(address, static_cast<uint8_t>(i + 1), copy.notchFreq[i], copy.notchGain[i], copy.notchQ[i]) && ok;
  }
  return ok;
}

// The same pattern as the loudspeaker read: every read is attempted and failures only clear ok.
bool ReadSubwooferSettings() {
  const uint8_t address = SelectedAddress();
  SubwooferRecord* record = SelectedSubwooferRecord();
  if (address == 0 || !record || IsOffline()) return false;
  SubwooferEditBuffer& copy = S().editSubwoofer;
  bool ok = true;
  if (const auto distance = TryReadNodeDistance(address)) {
    // The node's distance goes into both the working copy and the record.
    copy.distanceM = record->distanceM = RecordDistanceFromNode(address, *distance);
  } else {
    ok = false;
  }
  // The signed read of parameter 81 fills the phase here; the loudspeaker read takes the same
  // parameter unsigned as its placement flags.
  Take(TryReadNodeParameter81Signed(address), copy.phaseDeg, ok);
  Take(TryReadNodeDelayAsStored(address, record->delayMs), copy.delayMs, ok);
  Take(TryReadSubwooferCrossover(address), copy.crossoverHz, ok);
  Take(TryReadSubwooferLfeFrequency(address), copy.lfeBandwidthHz, ok);
  Take(TryReadSensitivity(address), copy.level, ok);
  Take(TryReadSubwooferLevelStep(address), copy.rollOff, ok);
  // The status words, in order: LFE redirect, LFE gain, bass input mode, bass mode code. When the
  // read fails, all four fields keep their values.
  int32_t status[4] = {};
  if (ReadSubwooferStatus(address, status)) {
    copy.lfeRedirect = static_cast<uint8_t>(status[0]);
    copy.lfeGainDb = static_cast<int8_t>(status[1]);
    copy.bassInputMode = static_cast<uint8_t>(status[2]);
    copy.bassModeCode = static_cast<uint8_t>(status[3]);
  } else {
    ok = false;
  }
  for (int i = 0; i < 4; ++i) {
    ok = ReadNotchInto(address, static_cast<uint8_t>(i + 1), copy.notchFreq[i], copy.notchGain[i], copy.notchQ[i]) && ok;
  }
  return ok;
}
