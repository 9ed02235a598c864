#pragma once
// System templates: the rapid cabling presets. One choice sets up the signal
// format, the cables with their channel names, types, bass management and
// channel order, and three groups; then the operator walks over the
// loudspeakers online and marks each with its position, while every
// subwoofer passed over takes the preset's routing.
//
// The walk changes records only; the nodes hear nothing but node modes and
// the identification tone, and nothing at all while offline. A subwoofer's
// routing reaches it with the next scan or group activation.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t kSystemTemplateCount = 14;
constexpr int32_t kRapidPositionCount = 12;  // channel marks
constexpr int32_t kPositionNameCount = 20;

// The preset page's position names, in its string table's order: "Left Front",
// "Right Front", "Center Front", "Left Rear", "Right Rear", "Center Rear",
// "Left Front Extra", "Right Front Extra", "LFE", "Left", "Right",
// "Left Center", "Right Center", then names no preset uses.
using PositionNames = std::array<std::string, kPositionNameCount>;
// The marking page's group names: "Stereo", "Left", "Right", "Surround", "Rears".
using TemplateGroupNames = std::array<std::string, 5>;

// Stores the preset (0..13) and the names, and sets up the whole cabling;
// the cables and channel order entries past the preset's are emptied.
bool ApplySystemTemplate(int32_t index, const PositionNames& names);
// The online loudspeakers (two-way and three-way) and subwoofers are exactly
// what the preset expects (a preset has one subwoofer or none).
bool MatchesSystemTemplate();
// Three groups named for the preset (the others emptied); the walk starts
// before the first address (selected node 1).
void CreateTemplateGroups(const TemplateGroupNames& names);

void ClearChannelMarks();
void SetChannelMarks();
// From position: the channel name of the next position the preset offers
// that is not marked yet, position moving past it. False when none is left.
bool NextRapidChannelName(std::string& text, int32_t& position);
// The selected loudspeaker takes the channel with that name: cable, channel
// bits, input mode, its name and the preset's groups; the position is
// marked. False when no channel has the name.
bool MarkRapidChannel(std::string_view name);

// The next loudspeaker is selected and identified, its description "name,
// model" given; false (node 125) past the last. Subwoofers passed over take
// the preset's routing.
bool NextRapidNode(std::string& description);
// The previous loudspeaker is selected, identified and unassigned; false
// (node 2) before the first. Subwoofers passed over lose their routing.
bool PreviousRapidNode(std::string& description);
// The walks behind the two above, without the tone and the description.
bool NextRapidLoudspeaker();
bool PreviousRapidLoudspeaker();

// The preset's routing on the selected subwoofer (record only), named after
// its model and key.
void ApplyTemplateToSubwoofer();
// The selected loudspeaker gives its position back: its mark, cable,
// channel bits, input mode, group masks and name are cleared.
void UnassignLoudspeakerChannel();
// The selected subwoofer's slot cables, channel bits, slot modes and group masks become 0.
void ClearSubwooferRouting();
