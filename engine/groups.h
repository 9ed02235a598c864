#pragma once
// Groups: the active group is the one that plays and the one solo and mute
// act in. Group numbers are 1-based; 0 means no active group.
//
// A group is bit number - 1 of a membership mask: a loudspeaker has one mask
// per side of its cable, a subwoofer one per input slot and side. The current
// group is the one the groups page edits. Also the channel order window.
//
// Names are UTF-8 here and stored bounded in the header (group names 40
// characters). Indexes are checked: group numbers 1..32, group indexes 0..31,
// order positions 0..31; anything outside does nothing and answers false or 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/channels.h"

// Numbers outside 0..32 mean no group (0).
void SetActiveGroupIndex(int32_t group);
int32_t GetActiveGroupIndex();

// --- names and count ------------------------------------------------------------
// The name of group index (0-based); true while index + 1 is not above the count.
bool GetGroupNameByIndex(std::string& text, int32_t index);
void SetGroupNameByIndex(std::string_view text, int32_t index);
int32_t GetGroupCount();
// Counts outside 0..32 are not taken.
void SetGroupCount(int32_t count);
bool CanAddGroup();
// The current group's name; an empty one is first named prefix + number
// ("Group " gives "Group 3"). False without a current group.
bool GetGroupName(std::string_view prefix, std::string& name);
// Renames the current group unless another group has the name (as stored);
// then the name is set back to the current one and the result is false.
bool SetUniqueGroupName(std::string& name);

// --- current group ------------------------------------------------------------
// Numbers outside 0..32 mean none (0); next and previous stay within 0..32.
void SetCurrentGroup(int32_t group);
int32_t GetCurrentGroup();
void SelectNextGroup();
void SelectPreviousGroup();

// The current group's name and every record's masks, kept for a cancel.
void SnapshotGroupMasks();
void RestoreGroupMasks();

// --- membership by channel ----------------------------------------------------------
// The next node from address (up to 124) that plays the channel at the order
// position: row "name, model, key"; with add the current group's bit is set
// in the mask of that channel's side (a subwoofer: on its first slot with the
// channel's cable), and member tells whether the bit is set. Address becomes
// the one after the node. Without one more node: address 2, false.
bool NextSubwooferOnChannel(int32_t position, std::string& row, bool& member, bool add, int32_t& address);
bool NextLoudspeakerOnChannel(int32_t position, std::string& row, bool& member, bool add, int32_t& address);
// Side and cable of the channel named by a list text (a trailing " [BM]" or
// " [LFE]" is not part of the name); false when no channel has the name.
bool ParseChannelDisplayName(std::string_view text, ChannelSide& side, int32_t& cable);
// The current group's bit on the side's mask. Analog and dual wire know side A
// only, and clear mask B as well.
void AddLoudspeakerToGroup(int32_t address, ChannelSide side);
void RemoveLoudspeakerFromGroup(int32_t address, ChannelSide side);
// The bit on the first slot that takes the cable; then the subwoofer's inputs
// for the current group are sent. A subwoofer without that cable is left alone.
void AddSubwooferToGroup(int32_t address, int32_t cable, ChannelSide side);
void RemoveSubwooferFromGroup(int32_t address, int32_t cable, ChannelSide side);
// Every online node takes the active group's inputs and mode. True when any
// cable of the setup is bass managed.
bool ActivateGroup();

// --- moving, removing, copying groups (0-based indexes) -------------------------------
// Group from goes to position to, the groups between shift by one, every
// membership follows its group; the setup is marked modified.
bool MoveGroup(int32_t to, int32_t from);
// Clears the bits from every mask of the node at the address (0..125).
void ClearNodeGroupBits(int32_t address, int32_t bits);
// Drops the last group from every record and the count; nothing at 0 groups.
void RemoveLastGroup();
// Drops an existing group (index below the count) and closes the gap; the
// active group becomes 1 and the setup is marked modified. The current group is GetCurrentGroup() - 1.
bool RemoveGroupAt(int32_t index);
// Every member of group index bit also joins the newest group.
bool CopyGroupMembership(int32_t bit);

// --- channel order window ---------------------------------------------------------------
// From position: keeps each entry walked in the order copy and yields the
// display name of the next non-empty one, position moving past it; false at
// the channel count.
bool NextChannelOrderEntry(std::string& text, int32_t& position);
// The display name of channel index 0..31 (" [BM]" / " [LFE]" marked).
bool FormatOrderChannelName(int32_t index, std::string& text);
// Puts the channel whose display name is the text at a list position: the
// position-th non-empty order entry, as the window lists them.
bool MoveChannel(std::string_view text, int32_t position);
void SetChannelOrderChanged(bool changed);
// Accepted: the setup is marked modified. Otherwise the copied order is put back.
void FinishChannelOrderEdit();
