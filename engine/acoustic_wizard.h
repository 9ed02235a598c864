#pragma once
// The acoustic wizard's back end: walks over the nodes one at a time, the
// wizard's test signals on loudspeakers and subwoofers, a subwoofer's test
// tone routed to one of its channels, the placement compensations of a
// loudspeaker, the level page's typed levels, and a few small getters.
//
// Functions act on the selected node unless an address is passed. While the
// engine is offline (demo mode) values are still stored and nothing is sent.
// The rapid pages' DescribeRapidNode and the connection rows'
// BeginSubwooferPass and ResumeSubwooferPass are in engine/cabling.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/units.h"

// Signal kinds of RouteSubwooferTestSignal, in the subwoofer editor's list order.
constexpr int32_t kSubwooferSine = 0;  // at the crossover frequency
constexpr int32_t kSubwooferLowPinkNoise = 1;
constexpr int32_t kSubwooferHighPinkNoise = 2;

// Placement flags (LoudspeakerRecord.placementFlags).
constexpr int32_t kLocationMask = 0xFF;  // 0 free field, 1 wall, 2 corner, 3 manual EQ
constexpr int32_t kLocationWall = 0x01;
constexpr int32_t kLocationCorner = 0x02;
constexpr int32_t kLocationManualEq = 3;
constexpr int32_t kScreenCompensation = 0x100;
constexpr int32_t kScreenEmulation = 0x200;
constexpr int32_t kDesktopCompensation = 0x10000;

// Results of EnterNodeLevel, as the other numeric key handlers give them.
constexpr int32_t kKeyPassed = 0;    // the key goes on to the field
constexpr int32_t kKeyTaken = 1;     // the value was stored
constexpr int32_t kKeyRewrite = 255;  // Esc or no number: the field shows the stored value again

// --- test signals ----------------------------------------------------------------
// Stop only: the test signal stops on TestSignalNodeAddress and on the
// selected node. Otherwise it moves from TestSignalNodeAddress to the lowest
// node (useLowest) or to the selected node, which flashes and plays it.
void SetTestSignalNode(bool useLowest, bool stopOnly);
// Switches the signal of TestSignalNodeAddress, and the master level with it
// (-80 on, off when off).
void SetTestSignal(bool on);
// The subwoofer at the address plays the signal kind into the channel of
// entry `index` of its channel list (SubwooferChannelSlots). Entry 0 is the
// list's "none": it plays nothing, and with the sine it gives the subwoofer
// its normal routing back. A subwoofer that solo or mute silences is not
// made to flash when nothing plays. Nothing while an editor loads.
void RouteSubwooferTestSignal(int32_t address, int32_t index, int32_t kind);
// Phase page: the selected subwoofer plays the sine into channel list entry
// `index`, and the loudspeakers of that channel play with it; entry 0 stops.
void SelectPhaseChannel(int32_t index);
// The lowest node plays and flashes; text "name, model, key" of it. False
// when it has no record. The selection stays.
bool IdentifyReferenceNode(std::string& text);
// Level page: the next (direction 1) or previous loudspeaker other than the
// lowest node is selected and loaded into its working copy; its description
// and level step come back. The test signal follows it when it played from
// the calibrating node. False at either end, where every signal stops.
bool SelectLevelNode(std::string& text, AcousticLevelStep& level, int32_t direction);
// The selected node's level (limited to -300..0), stored in its record (a
// subwoofer's too) and sent.
void SetLoudspeakerLevel(AcousticLevelStep step);
// Key handler of the level field: ',' and '.' become '.'; Enter takes the
// text as dB (a positive number counts as a cut, limited to -30.0..0);
// Esc, or a text that is not a number, asks for a rewrite.
int32_t EnterNodeLevel(std::string_view text, char& key);
// Silences the wizard's signal, every node back to normal, walk reset.
void EndAcousticWizard();

// --- walks over the nodes ------------------------------------------------------
// start 1: before the first address; otherwise after the last one. Either
// way in the loudspeaker pass with the walk not ended.
void ResetWizardNode(int32_t start);
void ResetNodeWalkToEnd();
// Ascending: the subwoofer pass wraps into the loudspeaker pass; past the
// last loudspeaker the walk ends (LoudspeakerPassDone) and the answer is false.
bool NextWizardNode();
// Descending: before the first loudspeaker the walk goes on with the last
// subwoofer in digital cabling, and ends in analog cabling; before the first
// subwoofer it ends.
bool PreviousWizardNode();
bool NextWizardSubwoofer();
bool PreviousWizardSubwoofer();
// Reference-level dialog: the selected node stops; with advance the next
// online loudspeaker, after the last one the first again, is selected and
// flashes. At most one round: false when no loudspeaker is online.
bool NextSplCalibrationNode(bool advance);
// The next online loudspeaker after the selected node is selected: "name,
// model, key", and whether it is the setup's reference node. False at the end.
bool NextLoudspeakerListEntry(std::string& text, bool& isReference);
// Whether an online node below the selected one has one of the kind words'
// bits (kKindWordTwoWay | kKindWordThreeWay, ...).
bool FindPreviousNodeOfKind(int32_t kindBits);
void PrepareConnectionsWizard();
// A new, empty single-wire digital cabling with no groups; every node back
// to normal; rapid marks the rapid setup flow.
void ResetSetupLayout(bool rapid);
// The connections page's check box of a subwoofer input slot and side.
void SetSubwooferChannelCheck(bool left, bool checked, int32_t slot);

// --- getters and the placement page ---------------------------------------------------
// The selected subwoofer's crossover page values: crossover and LFE corner
// in 5 Hz steps from 50 Hz, the redirect, and the LFE gain in 10 dB steps;
// redirect and gain are 0 without an LFE redirect input.
bool GetSubwooferCrossoverOptions(int32_t& crossoverStep, int32_t& lfeStep, bool& redirect, int32_t& lfeGainStep);
int32_t GetSubwooferPhase();
// The header's counts; true when any is not 0.
bool GetRecordCounts(int32_t& subwoofers, int32_t& twoWay, int32_t& threeWay);
// The selected loudspeaker's placement flags, from its working copy or its record.
int32_t GetRoomCompensations(bool fromCopy);
// Applies placement flags to the selected loudspeaker: the desktop notch,
// and unless the location is manual EQ the wall or corner shelf with every
// other shelf and notch flat; the flags go to the node whole. toCopy false
// changes the record (wizard placement page); true the working copy (the
// editor), which is then sent and marked modified through the two marks.
void SetRoomCompensations(bool toCopy, int32_t flags, bool& previewModified, bool& applyEnabled);
// Desktop Compensation unchecked in the editor after the user took over the
// desktop notch: the selected loudspeaker's working copy loses the bit and
// the flags go to the node whole; notch 1 and every other filter stay as
// they are. While loading only stored; offline stored and marked. Nothing
// when the bit was not set.
void ClearDesktopCompensation(bool& previewModified, bool& applyEnabled);
