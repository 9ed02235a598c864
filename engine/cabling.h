#pragma once
// The audio cabling of a System Setup: the signal format, up to 16 cables with
// their channel names and types, the channel order, the bass-management marks,
// which inputs of each loudspeaker and subwoofer take which channel, and the
// texts the setup windows and the report show for cables, channels and nodes.
//
// Cables are 1-based (0 none), cable indexes 0-based; channel indexes are
// 0-based and channel numbers (index + 1) fill the channel order, 0 marking an
// empty entry. The order is kept compact (its numbers first, then zeros) and
// never holds a number twice. Every index is checked against its table: a
// value out of range does nothing and answers false (or 0, or an empty text).
// While offline (demo mode) the records change and nothing is sent.
//
// Texts are UTF-8; names are stored through SetFieldText, bounded by their
// fields (30 characters for a channel name, 29 for a node name).

#include <cstdint>
#include <string>
#include <string_view>

// Channel types of a cable side.
constexpr uint8_t kChannelUnused = 0;
constexpr uint8_t kChannelMain = 1;
constexpr uint8_t kChannelLfe = 2;

// A subwoofer's bass input mode: the LFE channel arrives on side A or side B.
constexpr uint8_t kBassInputNone = 0;
constexpr uint8_t kBassInputSideA = 7;
constexpr uint8_t kBassInputSideB = 8;

// --- format and counts -----------------------------------------------------
bool IsDigitalCabling();
bool IsDigitalSingleWire();
// "Audio: Digital (Single Wire)", "Audio: Digital (Dual Wire)" or "Audio: Analog".
void GetAudioModeText(std::string& text);
// analog false sets digital, true analog; then the cabling is emptied: no
// cables, every cable entry and group name empty, the channel order cleared,
// the cursor 0 (the group count stays).
void SetSignalType(bool analog);
// set false: dual and single report the mode. set true: switches to dual wire
// when dual is true and the mode is single, or to single wire when single is
// true and the mode is dual; a switch empties the cabling.
void SetDualWireMode(bool set, bool& dual, bool& single);
// Order entry k = k + 1 for every channel, the rest 0.
void AssignDefaultChannelNumbers();
// The channel iterator: index = the next order position from `position` that
// holds a channel number, position moved past it; false after the last channel.
bool NextChannelIndex(int32_t& position, int32_t& index);
// Display name of the channel at an order position ("%s [BM]", "%s [LFE]" or
// the name); false and "" for an empty entry.
bool FormatChannelName(int32_t position, std::string& text);

// --- cable editing (the cable at the cursor) ---------------------------------
// Moves the cursor to the next cable, or at the end adds one (its channel
// numbers join the order); false when nothing moved (16 cables).
bool AppendCable();
// Cursor - 1 and 0; from cable 1 the cursor becomes 0 and the answer is the
// page to go back to: 1 digital, 2 analog.
int32_t PreviousCable();
// 1 at the last cable; else cursor + 1 and 0.
int32_t NextCable();
// Names of the cursor's cable; false while the cursor is outside the count.
bool GetCurrentCableNames(std::string& nameA, std::string& nameB);
// Empty names get "Channel %dA" / "Channel %dB" (single wire) with the name
// counter and type main; both names are kept for a cancel. 0 when the cursor
// is outside the count, else 1.
int32_t FillCableEditTexts(std::string& nameA, std::string& nameB);
// name + cursor, "cursor/count", and whether another cable fits.
void FormatCablePosition(std::string& name, std::string& position, bool& canAdd);
// Whether a non-empty name equals name A or B of another cable among 1..count.
bool IsChannelNameTaken(std::string_view name);
// The cursor's channel types; keeps the cable's types, bass-managed flags, the
// channel order and the node records for a cancel.
bool BeginCableEdit(int32_t& typeA, int32_t& typeB);
// Type 0, 1 or 2 for side A or B of the cursor's cable; true when it is an LFE
// channel that an online subwoofer takes on one of its inputs 1..3.
bool SetLeftChannelType(int32_t type);
bool SetRightChannelType(int32_t type);
// Stores the non-empty names and routes the nodes fed by the cursor's cable.
bool AssignCableChannel(std::string_view nameA, std::string_view nameB);
// Undoes the edit: an existing cable gets its types, flags, names and routing
// back, the nodes their records (an online node its routing, sent again) and
// the channel order of the edit's start; a new (last) cable is taken
// away and the order is again exactly as it was before AppendCable added it.
void CancelCableEdit();
// Empties names, types and bass-managed flags of a cable index (0..31).
bool ResetCable(int32_t index);
// Whether a subwoofer slot or a loudspeaker record uses the cable.
bool IsCableInUse(int32_t cable);
// Deletes a cable (the caller refuses one in use): the cables above move
// down, and so do the records' cables and channel bits and the channel order;
// the setup is marked modified.
bool RenumberCablesAfterDelete(int32_t cable);
// Cursor = cable count: the next AppendCable adds a cable.
void MoveCableCursorToEnd();
// "%s" of name A, or "%s, %s" of names A and B in single wire; false for an
// index outside the count.
bool FormatCableChannelNames(std::string& text, int32_t index);

// --- node routing (the selected node) -------------------------------------------
// Analog or dual wire: the loudspeaker plays side A of its cable (mode 1
// digital, 4 analog); the input mode is sent.
bool AssignLoudspeakerInput();
// The loudspeaker plays the chosen sides of its cable that are in use; a side
// not chosen loses its group mask; the input mode is sent.
bool AssignLoudspeakerChannels(bool sideA, bool sideB);
void ClearLoudspeakerInput();
bool LoudspeakerUsesInputA();
bool LoudspeakerUsesInputB();
// Slot 0..3 (3 is the LFE input) takes a cable (0 none).
bool SetSubwooferInput(int32_t slot, int32_t cable);
bool SubwooferUsesInput(int32_t cable);
// Connects (on) or disconnects side A / side B of the slot's cable; sends the
// slot modes and the LFE mode and recomputes the bass-managed flags.
bool SetSubwooferLeftChannel(int32_t slot, bool on);
bool SetSubwooferRightChannel(int32_t slot, bool on);
// The slot lets go of its cable, both sides.
bool DisconnectSubwooferSlot(int32_t slot);
// For one cable and slot of the selected subwoofer: whether the slot takes
// side A / B, whether the cable's sides are in use, and their names.
bool GetSubwooferCableInputs(bool& takenA, bool& takenB, bool& usedA, bool& usedB, std::string& nameA,
                             std::string& nameB, int32_t cable, int32_t slot);
// True when another record has the name; otherwise the selected node takes it
// (an empty name keeps the stored one) and the connection is committed.
bool IsNodeNameTaken(std::string_view name);

// --- list texts ----------------------------------------------------------------
// `node` is an address 0..125 (through NodeSlot) or a kind word plus a
// record's 0-based index (0x20000 + 2: the third two-way record).
//
// The channels a loudspeaker plays, "-" when none; for a subwoofer its
// JoinSubwooferChannels text.
void FormatNodeChannels(int32_t node, std::string& text);
// The channels a subwoofer's slots take, in slot order, side A before side B,
// joined with ", "; "-None-" when none.
void JoinSubwooferChannels(int32_t node, std::string& text);
// The next online subwoofer from the address: "name, model, key" and its
// channels; address moves past it.
bool NextSubwooferListRow(int32_t& address, std::string& row, std::string& channels);
// The next online loudspeaker not yet listed: first those that play the
// channels in channel order, then the rest in address order. The loudspeaker
// is marked as listed.
bool NextLoudspeakerListRow(int32_t& address, int32_t& position, std::string& row, std::string& channels);
void ResetListedMarks();
// The next online node that plays the channel: subwoofers, then two-way, then
// three-way loudspeakers (the phase kept by BeginSubwooferPass and
// ResumeSubwooferPass); "name, model, key"; address moves past it.
bool NextConnectionRow(int32_t& address, int32_t channelIndex, std::string& row);
// Advances the cursor and describes the cable before it: "name [BM|LFE|-]" or
// "-" per side, and the side's channel index (-1 when the side has none).
// False once the cable is past the count.
bool FormatConnectionTexts(std::string& textA, std::string& textB, int32_t& channelA, int32_t& channelB);
// "A, B [a, b]" (single wire) or "A [a]" with the type marks BM, LFE, x, -.
bool CableDescription(std::string& text, int32_t index);

// --- connection result rows and rapid cabling ---------------------------------------
// Cursor 0 and the connection rows start at the subwoofers.
void BeginSubwooferPass();
// The connection rows start at the subwoofers again (the cursor stays).
void ResumeSubwooferPass();
// "name, model" of the selected node; an empty name first becomes
// "model [key]" in its record.
bool DescribeRapidNode(std::string& text);

// --- rows of the node lists ------------------------------------------------------
// From the position up to address 124: the next online node of the kind word
// whose record plays no channel is selected and described ("name, model, key"
// and its channels); position moves past it. False after address 124.
bool DescribeNodeForReplace(std::string& text, std::string& channels, int32_t kindWord, int32_t& position);
// The next offline record (its key at no address), subwoofers, then two-way,
// then three-way: the kind word says which array and the position which
// record (a kind word of 0 starts at the subwoofers). Text "name, model, key"
// and its channels; the selection is left as it was. False at the end.
bool DescribeNodeForSetup(int32_t& position, int32_t& kindWord, std::string& text, std::string& channels);
