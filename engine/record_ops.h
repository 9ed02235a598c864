#pragma once
// Operations on one node's record that talk to the node: handing a record's
// settings to a replacement node, identification, distance entry, and the
// connections page's working copy of a record.

#include <cstdint>
#include <string>
#include <string_view>

// The node with newKey takes the settings of the record with oldKey, whose
// record is then dropped. Nothing changes when either record is missing.
void ReplaceNode(int32_t oldKey, int32_t newKey, int32_t kindWord);
// Every node leaves identify mode and the selected one enters it.
void IdentifyNode();
void IdentifyListNode(int32_t address);

constexpr char kKeyEnter = '\r';
constexpr char kKeyEscape = 27;
// Key handler of a distance field: 0 the key goes on, 1 the value was taken,
// 255 rewrite the field (Esc, or not a number).
int DistanceEditKey(std::string_view text, char& key);
void FillDistanceTexts(std::string& distanceText, std::string& delayText, bool& previewModified, bool& applyEnabled);

void CopyRecordToEditor();
void CommitRecordBySerial(std::string_view text);
// Sends the selected subwoofer's LFE mode; whether a channel was assigned.
bool CommitWizardConnection();
