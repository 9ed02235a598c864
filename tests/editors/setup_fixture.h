#pragma once
// A small studio setup for the System Setup editor and the setup wizard
// pages: single-wire digital, cable 1 "Left"/"Right" and cable 2
// "Centre"/"LFE"; the demo's three two-way "Mirel"s play Left, Right and
// Centre, its subwoofer "Tovik" takes Left and Right (both bass managed) and
// the LFE; groups "Stereo" (Left, Right, LFE) and "Surround" (everything).
// A two-way and a subwoofer record more belong to nodes that are not online.

#include <string>

#include "editors/editor_pages.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/setup_building.h"
#include "tests/editors/editor_look.h"

inline constexpr int32_t kSetupSubwooferKey = 214001;
inline constexpr int32_t kSetupLeftKey = 214051;
inline constexpr int32_t kSetupRightKey = 214052;
inline constexpr int32_t kSetupCentreKey = 214053;
inline constexpr int32_t kSetupOfflineTwoWayKey = 214099;
inline constexpr int32_t kSetupOfflineSubwooferKey = 214098;

// On the editors' fixture (SetupTest) or on their look fixture (SetupLookTest).
template <class Base>
class StudioSetupFixture : public Base {
 protected:
  // "studio.qel" in Setup Files.
  std::string StudioSetup() {
    return this->DemoVariant("studio.qel", [] {
      SetOffline(true);  // the records change, nothing is sent
      SetSignalType(false);
      bool dual = false, single = true;
      SetDualWireMode(true, dual, single);
      SetGroupCount(2);
      SetGroupNameByIndex("Stereo", 0);
      SetGroupNameByIndex("Surround", 1);
      AddTestCable("Left", "Right", kChannelMain, kChannelMain);
      AddTestCable("Centre", "LFE", kChannelMain, kChannelLfe);

      constexpr int32_t stereo = 1, surround = 2;
      PlayTestCable(kSetupLeftKey, 1, true, stereo | surround);
      PlayTestCable(kSetupRightKey, 1, false, stereo | surround);
      PlayTestCable(kSetupCentreKey, 2, true, surround);

      FindNodeByKey(kSetupSubwooferKey);
      for (int32_t slot = 0; slot < 4; ++slot) DisconnectSubwooferSlot(slot);
      SetSubwooferInput(0, 1);
      SetSubwooferLeftChannel(0, true);
      SetSubwooferRightChannel(0, true);
      SetSubwooferInput(3, 2);
      SetSubwooferRightChannel(3, true);  // the LFE on side B: no bass management of its own
      SubwooferRecord& sub = *SelectedSubwooferRecord();
      sub.groupMasks[0][0] = sub.groupMasks[0][1] = sub.groupMasks[3][1] = stereo | surround;

      // Records of nodes that are not on the network, playing nothing.
      LoudspeakerRecord rear = EngineState().twoWay.at(0);
      rear.key = kSetupOfflineTwoWayKey;
      SetFieldText(rear.name, "Rear");
      rear.cableNumber = rear.channelBits = rear.inputMode = rear.groupMaskA = rear.groupMaskB = 0;
      AppendLoudspeakerRecord(kKindWordTwoWay, rear);
      SubwooferRecord spare = sub;
      spare.key = kSetupOfflineSubwooferKey;
      SetFieldText(spare.name, "Spare Sub");
      spare.channelBits = 0;
      spare.inputSlotModes = 0;
      spare.bassInputMode = kBassInputNone;
      for (int32_t slot = 0; slot < 4; ++slot) spare.inputCable[slot] = spare.groupMasks[slot][0] = spare.groupMasks[slot][1] = 0;
      AppendSubwooferRecord(spare);
      SetSelectedNode(0);
    });
  }

  // The setup opened over the simulated network with the demo's four nodes
  // online; the open's warning about the two missing nodes is answered.
  void OpenStudioOnline() {
    const std::string path = StudioSetup();
    this->PlaceDemoNodes();
    this->OpenOnline(path);
    if (Base::HasFatalFailure()) return;
    EXPECT_EQ(this->dialogs.Ids(), std::vector<int32_t>{4864});
    this->dialogs.shown.clear();
    RegisterEditorPages(this->Main());
  }
  // The setup opened in demo mode (every record is then a virtual node, the spare ones too).
  void OpenStudioInDemo() {
    this->OpenInDemo(StudioSetup());
    RegisterEditorPages(this->Main());
  }

 private:
};

using SetupTest = StudioSetupFixture<EditorTest>;
using SetupLookTest = StudioSetupFixture<EditorLookTest>;
