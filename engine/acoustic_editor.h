#pragma once
// The acoustic editors' back end: the working copies of one loudspeaker's or
// subwoofer's settings, read back from the node or kept in a settings file
// (".eq1" subwoofer, ".eq2" two-way, ".eq3" three-way: the raw working copy).
//
// Everything acts on the selected node (SelectedNode) and picks the working
// copy and the record by its kind: the two-way copy for two-way nodes, the
// three-way copy for three-way nodes, the subwoofer copy for subwoofers. A
// loudspeaker operation on a subwoofer or an empty slot does nothing and
// answers 0, false or an empty text, and so does a subwoofer operation on a
// loudspeaker. Nothing is sent while offline; values are still stored.
//
// Setters take two marks owned by the editor: its "Modified Settings"
// preview choice and the enabled state of its Apply button. An accepted
// change turns both on, and AcousticSettingsModified with them. While the
// loading flag is set a setter stores its value and neither sends nor marks.
//
// Key handlers take the key by reference (',' and '.' become '.', Enter is
// '\r', Esc 27) and answer 0 (the key goes on to the field), 1 (the value was
// taken) or 255 (Esc or no number: rewrite the field from the stored value).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/units.h"

enum AcousticFileKind : int32_t { kAcousticSubwoofer = 1, kAcousticTwoWay = 2, kAcousticThreeWay = 3 };

// Points of the response computation while each editor is in use.
constexpr int32_t kLoudspeakerResponseLength = 32768;
constexpr int32_t kSubwooferResponseLength = 65536;

// --- editor flags ------------------------------------------------------------------
void InitMonitorEditor();    // loudspeaker editor created
void InitSubwooferEditor();  // subwoofer editor created
void BeginSettingsLoad();
void EndSettingsLoad();
bool IsSettingsLoading();
void MarkSettingsModified();
void ClearSettingsModified();
bool AreSettingsModified();
// Every node's delay and the video offset as an editor finds them (it takes
// them when it opens and when it stores): after a room calibration the
// delays follow the arrivals, not the distances, so Cancel puts these back
// rather than deriving delays from the distances again.
void KeepNodeDelays();

// --- loudspeaker working copy --------------------------------------------------------
// Filter sections: 0, 1 HF shelves, 2, 3 LF shelves, 4..9 notches 1..6; a
// two-way node has sections 0..7, a three-way node 0..9.
//
// Fills the working copy from a record of the selected node's kind (1-based
// index in its array; 0 the selected node's own record) and gives the values
// for the editor's controls: level and axis steps and the placement flags.
bool LoadEditBuffer(int32_t recordIndex, AcousticLevelStep& level, int32_t& axisStep, int32_t& placementFlags);
// The working copy into the selected node's record (nothing when the node is
// not of that kind); the setup counts as changed until it is saved.
void StoreTwoWayEditBuffer();
void StoreThreeWayEditBuffer();
// The record's settings (the stored state) to the node, the record's
// distance back to its value at the last load or store, every delay back as
// KeepNodeDelays took it.
void SendAllAcousticSettings();
// The working copy's settings to the node, its distance into the record,
// delays realigned.
void SendModifiedAcousticSettings();
// After a settings file was loaded: every section to the node, the distance
// into the record, and the values for the editor's controls.
bool SendLoadedEditBuffer(AcousticLevelStep& level, int32_t& axisStep, int32_t& placementFlags);
// One section of the working copy to the node, with the record's rate word of
// that filter; every node is polled for presence first.
void SendFilterSection(int32_t section);
// Stores one section within its limits (the frequency in whole hertz, a
// notch's Q also at least its floor, a zero gain as +0) and sends it unless loading or offline.
void ChangeFilterSection(int32_t section, Hz frequency, Db gain, Q q);
// The same without the send; true when the change is for the node (neither
// loading nor offline), false too for a section the node does not have.
bool StoreFilterSection(int32_t section, Hz frequency, Db gain, Q q);
// False for a section the node does not have; q is 0 for a shelf.
bool GetFilterSection(int32_t section, Hz& frequency, Db& gain, Q& q);
// Texts "%d", "%.1f", "%.1f" (no Q text for a shelf); for a subwoofer those
// of its notch `section` (0..3). False, texts untouched, for no such filter.
bool FormatFilterSection(int32_t section, std::string& frequencyText, std::string& gainText, std::string& qText);
// Key handlers of the filter fields; for a subwoofer the section is its notch
// index 0..3. The typed value is limited to the filter's range, a frequency
// rounded half up to whole hertz; a loudspeaker notch's Q never below its floor.
int EnterNotchFrequency(std::string_view text, int32_t section, char& key);
int EnterNotchGain(std::string_view text, int32_t section, char& key);
int EnterNotchQ(std::string_view text, int32_t section, char& key);
// Key handler of the level and axis fields: with Enter and a number the value
// rounded to one decimal (and limited to +-100000, so that tenths of it stay
// an integer), and the settings marked modified.
int ParseValueKeyPress(std::string_view text, char& key, double& value);
// The level field's step for a value ParseValueKeyPress took: a positive
// number counts as a cut; tenths of a dB floored, limited to -300..0.
AcousticLevelStep TypedLevelStep(double value);
// Returns the level's text "%.1f". A loudspeaker's working copy holds its dB
// less 0.001, a subwoofer's record and copy its dB.
std::string SetInputSensitivity(AcousticLevelStep level, bool& previewModified, bool& applyEnabled);
// Axis step: acousticAxis = 2 x step; returns 4 x step ("%+d", "0" for 0).
std::string SetVerticalAxis(int32_t step, bool& previewModified, bool& applyEnabled);
// The axis step of the working copy (acousticAxis / 2).
int32_t GetVerticalAxis();
// The working copy's level.
AcousticLevelStep GetInputSensitivity();
// The selected record's level (any kind), and the step it falls on.
float GetNodeLevel();
AcousticLevelStep GetNodeLevelStep();
int32_t GetLoudspeakerInputMode();
std::string FormatLoudspeakerDelay();  // "%.2f" ms of the working copy
// The working copy's distance as the editor shows it (the model's own delay
// distance off, in the setup's unit); nothing realigned or sent.
std::string FormatLoudspeakerDistance();

// --- subwoofer ------------------------------------------------------------------------
// Fills the saved values (for a Cancel) and the working copy from a subwoofer
// record (1-based; 0 the selected node's own).
bool SnapshotSubwooferSettings(int32_t recordIndex);
// The setters store into the selected subwoofer's record and working copy.
// Phase step -12..12 (15 degrees each); returns "%+.0f" ("0" for 0).
std::string SetSubwooferPhase(int32_t step, bool& previewModified, bool& applyEnabled);
// The phase step after Invert (180 degrees, 12 steps, toward 0). Leaving an
// end (+12 or -12) for 0 remembers it, so the next Invert at 0 returns
// there; at 0 with nothing remembered (0) it stays. The pages start with
// -12 remembered.
int32_t InvertPhaseStep(int32_t step, int32_t& remembered);
// The distance in the setup's unit, limited to 0..50 m.
void SetSubwooferCancel(bool on, float distance, bool& previewModified, bool& applyEnabled);
void SetSubwooferBassRollOff(int32_t step, bool& previewModified, bool& applyEnabled);  // -2 dB a step
void SetLfeGainRedirect(bool redirect, int32_t gainStep, bool& previewModified, bool& applyEnabled);
void SetLfeBandwidth(int32_t step, bool& previewModified, bool& applyEnabled);  // 50 + 5 x step Hz
// 50 + 5 x step Hz; step 20 (150 Hz) leaves the delay alone.
void SetCrossoverBandwidth(int32_t step, bool& previewModified, bool& applyEnabled);
bool SubwooferHasLfeRedirect();

// What the subwoofer editor shows, from the working copy.
struct SubwooferOptions {
  int32_t phaseStep = 0;
  AcousticLevelStep levelStep;
  int32_t crossoverStep = 0;
  int32_t lfeStep = 0;
  int32_t lfeGainStep = 0;  // 0 without an allowed redirect
  int32_t rollOffStep = 0;
  bool redirect = false;  // false without an allowed redirect
  bool cancellation = false;
  bool redirectAllowed = false;
  std::string distanceText;        // "%.2f" in the setup's unit
  std::string cancelDistanceText;  // "%.2f" in the setup's unit
  std::string rollOffText;         // "@ 30Hz" or "@ 20Hz"
};
bool FormatSubwooferOptions(SubwooferOptions& options);
std::string FormatSubwooferDistance();  // the cancellation distance
// The working copy's own delay in ms.
float EditedSubwooferDelayMs();
// Notch index 0..3 of the working copy; false (nothing read or written) outside.
bool GetSubwooferNotch(int32_t index, Hz& frequency, Db& gain, Q& q);
bool GetSubwooferNotchInRange(int32_t index, Hz& frequency, Db& gain, Q& q);
// Stored within the notch limits, a zero gain as +0.
void SetSubwooferNotch(int32_t index, Hz frequency, Db gain, Q q);
// Sends the notch as the buffer holds it to the edited subwoofer. A reply
// not in within a few ms is read on at the next call, which sends only once
// it is in (or missed): a silent subwoofer never holds the caller for a
// display frame, and after two missed replies it is forgotten.
void SendSubwooferNotch(int32_t index);
// Record := the working copy's notches, delay, distance, level and roll-off;
// the setup counts as changed until it is saved.
void StoreSubwooferEditBuffer();
// Record's notches := the working copy's; the copy's values become the saved ones.
void ApplySubwooferEditBuffer();
void SendModifiedSubwooferSettings();
// The saved values (all but the delay) back into the record and the node.
// When the selected address has lost its record, the record with the key the
// list text ends with gets them, and nothing is sent.
void SendAllSubwooferSettings(std::string_view listText);

// Walks the channels the selected subwoofer plays, in channel order from
// `position`. With names, each call gives the next channel the subwoofer
// takes on an input: text its name, position past it, and for each input
// that takes it its slot code (2j + 1 side A, 2j + 2 side B of input j) in
// SubwooferChannelSlots[count] and count + 1. Without names, each call gives
// the next present loudspeaker on the channel from the node cursor ("name,
// key"), position staying on the channel and the slot code in
// SubwooferChannelSlots[count]; once none is left the cursor goes back to 2,
// position past the channel and count + 1, and that call keeps the text as it
// was. False at the end of the order.
bool NextSubwooferChannel(bool withNames, int32_t& position, std::string& text, int32_t& count,
                          int32_t& nodeCursor);

// --- test signals and the lowest-frequency node ----------------------------------------
// The selected loudspeaker's test signal: pink noise or none, and which
// drivers are muted (the mid driver on three-way nodes only).
void SetDriverMutes(bool pink, bool muteTweeter, bool muteMid, bool muteWoofer);
// Pink noise on the wizard's test-signal node and the master level -80
// steps; off: the signal off and the master level -140.
void SetLowestTestSignal(bool on);
// The node whose key ends the list text becomes the lowest-frequency node and
// plays the test signal; nothing when no node has that key.
void SelectLowestNode(std::string_view listText);

// --- settings files ----------------------------------------------------------------------
// load true reads the file into the kind's working copy (only a file of
// exactly its size; values out of range are limited); false writes the
// working copy, replacing the file whole. False with the reason when the
// file could not be read or written: the working copy is then unchanged.
bool SaveLoadAcousticFile(bool load, int32_t kind, const std::string& path, std::string* error = nullptr);
// The same from bytes already read, and the working copy as a file image.
bool LoadAcousticImage(int32_t kind, std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeAcousticImage(int32_t kind);

// Read the selected node's own settings into its working copy (and its
// record's distance). The axis comes back as twice the node's step, as the
// working copy always holds it. False when any read failed; what did arrive
// is kept.
bool ReadLoudspeakerSettings();
bool ReadSubwooferSettings();
