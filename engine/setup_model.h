#pragma once
// The System Setup data model: record arrays, the address tables that tie
// Control Network addresses to records, the selected node, the small
// accessors every window uses and the wizard path flags.
//
// Every access through SelectedNode or NodeSlot is checked: an address outside
// 0..125, or a slot index of 0 or past its array, means "no record" and the
// call does nothing and answers 0 or false.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/records.h"
#include "engine/state.h"

// --- nodes on the network ---------------------------------------------------
// An address a node can have: 2..124.
bool IsNodeAddress(int32_t address);
// A node answers at the address: 2..124, with a key.
bool HasNodeAt(int32_t address);
// The key of the node at the address 2..124; 0 when none answers there.
int32_t NodeKeyAt(int32_t address);
// The address 2..124 whose node has the key; 0 when none (0 is no key).
int32_t FindAddressOfKey(int32_t key);

// --- records behind addresses ---------------------------------------------
// The record the NodeSlot entry of an address (0..125) points to, or nullptr.
LoudspeakerRecord* LoudspeakerRecordAt(int address);  // two-way or three-way
SubwooferRecord* SubwooferRecordAt(int address);
// Kind bit of the address's record (kKindSubwoofer, kKindTwoWay,
// kKindThreeWay), 0 when the address has no valid record.
int32_t RecordKindAt(int address);
LoudspeakerRecord* SelectedLoudspeakerRecord();
SubwooferRecord* SelectedSubwooferRecord();

// Appends a record to the array of its kind, keeping the header's count equal
// to the array's size. Returns the new 1-based index.
int32_t AppendLoudspeakerRecord(int32_t kindWord, const LoudspeakerRecord& record);
int32_t AppendSubwooferRecord(const SubwooferRecord& record);
// Empties the three arrays (and their header counts).
void ClearRecordArrays();
// The record count of a kind bit, and the key of its record at a 0-based
// index; the kind must be kKindSubwoofer, kKindTwoWay or kKindThreeWay and
// the index within the count.
int32_t RecordCount(int32_t kind);
int32_t RecordKey(int32_t kind, int32_t index);
// 2^(group - 1); 0 for group 0 (no active group) and groups past 32.
int32_t GroupBit(int32_t group);

// --- accessors -------------------------------------------------------------
void SetSelectedNode(int32_t address);
int32_t GetSelectedNode();
bool IsSelectedSubwoofer();
bool IsSelectedTwoWay();
bool IsSelectedThreeWay();
void SetOffline(bool offline);
bool IsOffline();
void SetWizardFlowActive(bool active);
bool IsWizardFlowActive();
void SetMainWindowAvailable(bool available);
bool IsMainWindowAvailable();
// set: distanceUnit = (value != 0); get: value = (distanceUnit != 0).
void GetOrSetDistanceUnit(bool set, int32_t& value);
void SetCableCursor(int32_t index);
int32_t GetCableCount();
bool IsCableTableFull();
bool IsEditingExistingCable();
int32_t GetSystemTemplate();
bool IsRapidSetupFlow();
int32_t GetLowestNodeAddress();
// which == 1: start a walk before the first address with the subwoofer pass;
// otherwise after the last address, loudspeakers only.
void SelectFirstOrLastNode(int32_t which);
bool GetSubwooferFlag();
int32_t GetSubwooferInput(int32_t i);
void SetLoudspeakerCable(int32_t value);
int32_t GetLoudspeakerCable();
// Whether the 1-based cable carries an LFE channel on either side; false for
// slots above 2 and for cables outside the table.
bool CableHasLfeChannel(int32_t cable, int32_t slot);
// The signed decimal number the text begins with (leading white space and a
// sign allowed), saturated to the int32 range; 0 without digits.
int32_t TextToLong(std::string_view text);
std::string GetSetupFilePath();
void StoreStartupVolume(int32_t value);
int32_t GetStartupVolume();
void GetNodeCounts(int32_t& twoWay, int32_t& threeWay, int32_t& subwoofers);
// The key that ends a list text such as "name, model, 123456".
int32_t ParseNodeKeyFromText(std::string_view text);
// The address 2..124 whose node has the key the text ends with; 0 when none.
int32_t FindNodeAddressByText(std::string_view text);
// The channel index of the first channel, in channel order, whose display
// name (with " [BM]" or " [LFE]") is the text; -1 when none matches.
int32_t FindChannelByName(std::string_view text);

// The address when a node with the key is online; for an offline record a
// kind word with index 1 (0x20001, 0x40001, 0x10001), the record being
// selected through scratch slot 0 or 125; 0 when no record has the key.
int32_t FindNodeByKey(int32_t key);
// Removes the record with the key from the array of the kind word and points
// every NodeSlot entry of that kind at the record with its key again (or 0).
// An unknown key changes nothing.
void RemoveNodeRecord(int32_t key, int32_t kindWord);

// --- wizard paths ----------------------------------------------------------
void BeginNewCableWizard();
void BeginEditCableWizard();
bool IsNewCableOrChanged();
void BeginAddGroupWizard();
void BeginEditGroupWizard();
void BeginCopyGroupWizard();
bool IsAddGroupWizard();
bool IsEditGroupWizard();
bool IsCopyGroupWizard();
void MarkWizardGroupNamed();
bool IsGroupNewOrRenamed();
void BeginConnectionsWizard();
void MarkWizardChannelAssigned();
