#pragma once
// The manual acoustic wizard's network: an interface of kind '4' (it has its
// own sound card), two two-way "Mirel"s "Left" and "Right", a three-way
// "Hapsu" "Centre", a subwoofer "Tovik" "Sub" without an LFE input and a
// second "Tovik" "Sub LFE" whose LFE input has the redirect. The setup's
// reference ("lowest level") node is "Right". Opened on the simulated
// network or in demo mode, the editors' pages registered.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editors/editor_pages.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "shell/routed_page.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_look.h"

inline constexpr int32_t kAcuSubKey = 214001;       // subwoofer without LFE input
inline constexpr int32_t kAcuLfeSubKey = 214002;    // subwoofer with the LFE redirect
inline constexpr int32_t kAcuLeftKey = 214051;      // two-way
inline constexpr int32_t kAcuRightKey = 214052;     // two-way, the reference node
inline constexpr int32_t kAcuCentreKey = 214061;    // three-way

template <class Base>
class AcousticFixture : public Base {
 protected:
  // "acoustic.qel" in Setup Files.
  std::string AcousticSetup() {
    return this->DemoVariant("acoustic.qel", [lfe = lfeSubwoofer, more = changeSetup] {
      SetOffline(true);  // the records change, nothing is sent
      // The demo has one Tovik and three Mirels: the third Mirel becomes the three-way.
      LoudspeakerRecord centre = EngineState().twoWay.at(2);
      EngineState().twoWay.erase(EngineState().twoWay.begin() + 2);
      EngineState().header.twoWayCount = static_cast<int32_t>(EngineState().twoWay.size());
      SetText(centre.model, "Hapsu");
      centre.key = kAcuCentreKey;
      AppendLoudspeakerRecord(kKindWordThreeWay, centre);
      SubwooferRecord lfeSub = EngineState().subwoofers.at(0);
      lfeSub.key = kAcuLfeSubKey;
      lfeSub.bassInputMode = 8;
      lfeSub.lfeRedirect = 1;
      lfeSub.lfeGainDb = 10;
      lfeSub.crossoverHz = 85;
      lfeSub.lfeBandwidthHz = 120;
      if (lfe) AppendSubwooferRecord(lfeSub);
      EngineState().subwoofers.at(0).bassInputMode = 0;
      const std::pair<int32_t, const char*> names[] = {{kAcuSubKey, "Sub"},       {kAcuLfeSubKey, "Sub LFE"},
                                                       {kAcuLeftKey, "Left"},     {kAcuRightKey, "Right"},
                                                       {kAcuCentreKey, "Centre"}};
      for (const auto& [key, name] : names)
        if (lfe || key != kAcuLfeSubKey) SetNodeName(key, name);
      EngineState().header.referenceNodeKey = kAcuRightKey;
      if (more) more();
      SetSelectedNode(0);
    });
  }

  // The five nodes on the simulated network (interface kind '4'), not yet addressed.
  void PlaceAcousticNodes() {
    this->network->SetInterfaceKind('4');
    for (int32_t key : {kAcuSubKey, kAcuLfeSubKey}) {
      if (key == kAcuLfeSubKey && !lfeSubwoofer) continue;
      this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(key)});
    }
    for (int32_t key : {kAcuLeftKey, kAcuRightKey}) {
      this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", static_cast<uint32_t>(key)});
    }
    this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", static_cast<uint32_t>(kAcuCentreKey)});
    for (const SimNodeSpec& spec : moreNodes) this->network->PlaceNode(0, spec);
  }
  // The setup opened over the simulated network, every node online, the pages registered.
  void OpenAcousticOnline() {
    const std::string path = AcousticSetup();
    PlaceAcousticNodes();
    this->OpenOnline(path);
    if (Base::HasFatalFailure()) return;
    this->dialogs.shown.clear();
    RegisterPages();
  }
  void OpenAcousticInDemo() {
    this->OpenInDemo(AcousticSetup());
    RegisterPages();
  }
  // The editors' pages, except the stand-ins: those show their placeholders,
  // which record what the router ran on them.
  void RegisterPages() {
    RegisterEditorPages(this->Main());
    for (PageClass page : standIns) PlaceholderPage::Register(page);
  }
  // Pages a page's own tests see as placeholders (set before opening).
  std::vector<PageClass> standIns;
  // Off: the network has one subwoofer, "Sub" (set before opening).
  bool lfeSubwoofer = true;
  // Further changes to the setup's records, and further nodes on the network (set before opening).
  std::function<void()> changeSetup;
  std::vector<SimNodeSpec> moreNodes;

 private:
  static void SetNodeName(int32_t key, const char* name) {
    FindNodeByKey(key);
    if (LoudspeakerRecord* r = SelectedLoudspeakerRecord()) SetFieldText(r->name, name);
    if (SubwooferRecord* r = SelectedSubwooferRecord()) SetFieldText(r->name, name);
  }
  template <size_t N>
  static void SetText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
  }
};

using AcousticPagesTest = AcousticFixture<EditorTest>;
using AcousticPagesLookTest = AcousticFixture<EditorLookTest>;
