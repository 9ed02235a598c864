#pragma once
// What the acoustic editor's units share: the selected node's address, its
// record with the working copy of its kind, and the steps every setter ends
// with. The public operations are in engine/acoustic_editor.h.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/parameter_write_frame.h"
#include "engine/records.h"
#include "engine/setup_model.h"
#include "engine/state.h"

namespace acoustic_edit {

inline constexpr int32_t kNotchSections = 4;  // sections 4 and up are notches

// The selected node's address when it is a node on the network, else 0.
uint8_t SelectedAddress();

// The selected loudspeaker: its record and the working copy of its kind.
struct Loudspeaker {
  LoudspeakerRecord& record;
  EditBuffer& copy;
  bool threeWay;
  int32_t Sections() const { return threeWay ? 10 : 8; }
  int32_t Notches() const { return threeWay ? 6 : 4; }
  bool HasSection(int32_t section) const { return section >= 0 && section < Sections(); }
};

std::optional<Loudspeaker> SelectedLoudspeaker();

// The selected subwoofer's record and the subwoofer working copy.
struct Subwoofer {
  SubwooferRecord& record;
  SubwooferEditBuffer& copy;
};

std::optional<Subwoofer> SelectedSubwoofer();

// The selected loudspeaker's address when it has the section and the link is
// up, else 0: where a filter section may go.
uint8_t SectionTarget(int32_t section);
// One section of the selected loudspeaker's working copy to the address, with
// the record's rate word of that filter; no presence poll.
void SendWorkingSection(uint8_t address, int32_t section);
// Its writes, for a sender that reads the replies itself.
FilterSectionFrames WorkingSectionFrames(uint8_t address, int32_t section);

// A typed distance reaches the node at once: whatever puts the record's
// distance back puts the node's back too.
void SendSelectedDistance(float metres);

// The delays and video offset KeepNodeDelays took back into the records;
// a node gets its delay sent only when it differs from what it had.
void RestoreNodeDelays();

// A float that is exactly zero becomes +0, so that it shows as "0.0".
float PositiveZero(float value);

// The end of every setter: unless loading, send (online) and mark.
template <typename Send>
void FinishSetter(bool& previewModified, bool& applyEnabled, Send send) {
  if (EngineState().AcousticSettingsLoading) return;
  const uint8_t address = SelectedAddress();
  if (!IsOffline() && address != 0) send(address);
  previewModified = true;
  applyEnabled = true;
  EngineState().AcousticSettingsModified = 1;
}

// "%+d"-style text of a whole number, "0" for 0.
std::string SignedText(int64_t value);

}  // namespace acoustic_edit
