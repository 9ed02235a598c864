#pragma once
// The cabling pages' network: two subwoofers "Tovik" and four two-way
// "Mirel"s, in single wire, dual wire or analog. Three Mirels play Left, Right
// and Centre; the first subwoofer takes Left and Right (bass managed) on input
// 1 and the LFE on the LFE input (digital only); the second subwoofer and the
// fourth Mirel play nothing. One group "All" holds every channel played.
//
// Single wire: cable 1 "Left"/"Right", cable 2 "Centre"/"LFE".
// Dual wire and analog: cables 1..4 "Left", "Right", "Centre", "LFE".

#include <string>
#include <vector>

#include "editors/editor_pages.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/setup_building.h"
#include "tests/editors/editor_look.h"

enum class Cabling { SingleWire, DualWire, Analog };

inline constexpr int32_t kCablingSub1Key = 214001;
inline constexpr int32_t kCablingSub2Key = 214002;
inline constexpr int32_t kCablingLeftKey = 214051;
inline constexpr int32_t kCablingRightKey = 214052;
inline constexpr int32_t kCablingCentreKey = 214053;
inline constexpr int32_t kCablingSpareKey = 214054;  // plays nothing

inline const char* CablingName(Cabling c) {
  switch (c) {
    case Cabling::SingleWire: return "single";
    case Cabling::DualWire: return "dual";
    case Cabling::Analog: return "analog";
  }
  return "";
}

template <class Base>
class CablingFixture : public Base {
 protected:
  // "cabling-<format>.qel" in Setup Files.
  std::string CablingSetup(Cabling c) {
    return this->DemoVariant(std::string("cabling-") + CablingName(c) + ".qel", [c] {
      SetOffline(true);  // the records change, nothing is sent
      SetSignalType(c == Cabling::Analog);
      bool dual = c == Cabling::DualWire, single = c == Cabling::SingleWire;
      if (c != Cabling::Analog) SetDualWireMode(true, dual, single);
      SetGroupCount(1);
      SetGroupNameByIndex("All", 0);
      // The demo's subwoofer and third Mirel are copied for the second ones, playing nothing.
      SubwooferRecord sub2 = EngineState().subwoofers.at(0);
      sub2.key = kCablingSub2Key;
      AppendSubwooferRecord(sub2);
      LoudspeakerRecord spare = EngineState().twoWay.at(2);
      spare.key = kCablingSpareKey;
      AppendLoudspeakerRecord(kKindWordTwoWay, spare);
      const std::vector<std::pair<int32_t, const char*>> names = {
          {kCablingSub1Key, "Sub 1"},     {kCablingSub2Key, "Sub 2"},        {kCablingLeftKey, "Front L"},
          {kCablingRightKey, "Front R"},  {kCablingCentreKey, "Centre Spk"}, {kCablingSpareKey, "Spare"}};
      for (const auto& [key, name] : names) SetNodeName(key, name);

      for (int32_t key : {kCablingSub1Key, kCablingSub2Key}) {
        FindNodeByKey(key);
        for (int32_t slot = 0; slot < 4; ++slot) DisconnectSubwooferSlot(slot);
      }
      for (int32_t key : {kCablingLeftKey, kCablingRightKey, kCablingCentreKey, kCablingSpareKey}) {
        FindNodeByKey(key);
        SetLoudspeakerCable(0);
        ClearLoudspeakerInput();
      }

      constexpr int32_t all = 1;
      if (c == Cabling::SingleWire) {
        AddTestCable("Left", "Right", kChannelMain, kChannelMain);
        AddTestCable("Centre", "LFE", kChannelMain, kChannelLfe);
        PlayTestCable(kCablingLeftKey, 1, true, all);
        PlayTestCable(kCablingRightKey, 1, false, all);
        PlayTestCable(kCablingCentreKey, 2, true, all);
        FindNodeByKey(kCablingSub1Key);
        SetSubwooferInput(0, 1);
        SetSubwooferLeftChannel(0, true);
        SetSubwooferRightChannel(0, true);
        SetSubwooferInput(3, 2);
        SetSubwooferRightChannel(3, true);
        SubwooferRecord& sub = *SelectedSubwooferRecord();
        sub.groupMasks[0][0] = sub.groupMasks[0][1] = sub.groupMasks[3][1] = all;
      } else {
        AddTestCable("Left", "", kChannelMain, kChannelUnused);
        AddTestCable("Right", "", kChannelMain, kChannelUnused);
        AddTestCable("Centre", "", kChannelMain, kChannelUnused);
        AddTestCable("LFE", "", kChannelLfe, kChannelUnused);
        PlayTestCable(kCablingLeftKey, 1, true, all);
        PlayTestCable(kCablingRightKey, 2, true, all);
        PlayTestCable(kCablingCentreKey, 3, true, all);
        if (c == Cabling::DualWire) {
          FindNodeByKey(kCablingSub1Key);
          SetSubwooferInput(0, 1);
          SetSubwooferLeftChannel(0, true);
          SetSubwooferInput(1, 2);
          SetSubwooferLeftChannel(1, true);
          SetSubwooferInput(3, 4);
          SetSubwooferLeftChannel(3, true);
          SubwooferRecord& sub = *SelectedSubwooferRecord();
          sub.groupMasks[0][0] = sub.groupMasks[1][0] = sub.groupMasks[3][0] = all;
        }
      }
      SetSelectedNode(0);
    });
  }

  // The six nodes on the simulated network, not yet addressed.
  void PlaceCablingNodes() {
    for (int32_t key : {kCablingSub1Key, kCablingSub2Key}) {
      this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(key)});
    }
    for (int32_t key : {kCablingLeftKey, kCablingRightKey, kCablingCentreKey, kCablingSpareKey}) {
      this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", static_cast<uint32_t>(key)});
    }
  }
  // The setup opened over the simulated network, every node online, the pages registered.
  void OpenCablingOnline(Cabling c) {
    const std::string path = CablingSetup(c);
    PlaceCablingNodes();
    this->OpenOnline(path);
    if (Base::HasFatalFailure()) return;
    this->dialogs.shown.clear();
    RegisterEditorPages(this->Main());
  }
  void OpenCablingInDemo(Cabling c) {
    this->OpenInDemo(CablingSetup(c));
    RegisterEditorPages(this->Main());
  }

 private:
  static void SetNodeName(int32_t key, const char* name) {
    FindNodeByKey(key);
    if (LoudspeakerRecord* r = SelectedLoudspeakerRecord()) SetFieldText(r->name, name);
    if (SubwooferRecord* r = SelectedSubwooferRecord()) SetFieldText(r->name, name);
  }
};

using CablingPagesTest = CablingFixture<EditorTest>;
using CablingPagesLookTest = CablingFixture<EditorLookTest>;
