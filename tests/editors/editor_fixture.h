#pragma once
// The loudspeaker editor over the main window: a setup with a three-way
// "Hapsu" named "Left" (key 1001), a three-way "Mulek" (key 1003) and the
// demo's two-way "Mirel"s, opened in demo mode or on the simulated network,
// and the editor opened for one node through the editor router.

#include <QApplication>
#include <cstring>
#include <string>

#include "editors/editor_pages.h"
#include "editors/loudspeaker_editor.h"
#include "editors/subwoofer_editor.h"
#include "engine/models.h"
#include "engine/setup_model.h"
#include "engine/units.h"
#include "engine/state.h"
#include "shell/window_registry.h"
#include "tests/shell/main_window_fixture.h"

inline constexpr int32_t kHapsuKey = 1001;
inline constexpr int32_t kMulekKey = 1003;
inline constexpr int32_t kMirelKey = 214051;
inline constexpr int32_t kSubKey = 3001;  // the subwoofer "Tovik" named "Sub"

class EditorTest : public MainWindowTest {
 protected:
  void TearDown() override {
    if (auto* e = Editor()) e->deleteLater();
    if (auto* e = SubwooferEditor()) e->deleteLater();
    DeleteClosedWindows();
    MainWindowTest::TearDown();
  }

  // "editors.qel" in Setup Files: the demo setup with the two three-way nodes added.
  std::string EditorsSetup() {
    return DemoVariant("editors.qel", [] {
      LoudspeakerRecord hapsu = EngineState().twoWay.at(0);
      SetText(hapsu.model, "Hapsu");
      SetText(hapsu.name, "Left");
      hapsu.key = kHapsuKey;
      hapsu.level = -10.0f;
      hapsu.distanceM = 2.0f;
      hapsu.placementFlags = 3;  // Manual EQ
      const int32_t notches[6] = {3000, 120, 2000, 300, 200, 500};
      for (int i = 0; i < 6; ++i) {
        hapsu.notchFreq[i] = notches[i];
        hapsu.notchGain[i] = 0.0f;
        hapsu.notchQ[i] = 2.0f;
      }
      for (int i = 0; i < 2; ++i) hapsu.hfShelfGain[i] = hapsu.lfShelfGain[i] = 0.0f;
      hapsu.hfShelfFreq[0] = 2000;
      hapsu.hfShelfGain[0] = -3.0f;  // HF Shelve1
      hapsu.notchGain[1] = -6.0f;    // LF Notch 1
      hapsu.notchQ[1] = 4.0f;
      LoudspeakerRecord mulek = hapsu;
      SetText(mulek.model, "Mulek");
      SetText(mulek.name, "Mulek [1003]");
      mulek.key = kMulekKey;
      AppendLoudspeakerRecord(kKindWordThreeWay, hapsu);
      AppendLoudspeakerRecord(kKindWordThreeWay, mulek);
      SubwooferRecord sub = EngineState().subwoofers.at(0);
      SetText(sub.name, "Sub");
      sub.key = kSubKey;
      sub.level = -5.0f;
      sub.phaseDeg = 0;
      sub.crossoverHz = 85;
      sub.lfeBandwidthHz = 80;
      sub.lfeRedirect = 0;
      sub.rollOff = -4;
      sub.bassInputMode = 0;  // no LFE input
      const int32_t subNotches[4] = {40, 60, 80, 100};
      const float subGains[4] = {-6.0f, -3.0f, 0.0f, 0.0f}, subQs[4] = {5.0f, 8.0f, 2.0f, 2.0f};
      for (int i = 0; i < 4; ++i) sub.notchFreq[i] = subNotches[i], sub.notchGain[i] = subGains[i], sub.notchQ[i] = subQs[i];
      AppendSubwooferRecord(sub);
      // The editor shows the distance less the model's own delay distance: Hapsu shows 2.00 m.
      FindNodeByKey(kHapsuKey);
      EngineState().threeWay.at(0).distanceM = 2.0f + GetModelDelay(kOfflineLoudspeakerSlot) * kSpeedOfSound;
    });
  }

  // Selects the node with the key as the System Setup editor does: its
  // address when online, else its record through the offline slot.
  static void SelectNode(int32_t key) {
    const int32_t found = FindNodeByKey(key);
    if (found >= kFirstNodeAddress && found <= kLastNodeAddress) SetSelectedNode(found);
  }

  // The editor for the node, opened through the editor router's step 3.
  TFormQELMonitorSetup* OpenEditor(int32_t key) {
    RegisterEditorPages(Main());
    SelectNode(key);
    Main().ShowSetupEditorPage(SetupEditorStep::LoudspeakerEditor);
    return Editor();
  }
  // The subwoofer editor for the node, through the editor router's step 4.
  TFormQELSubwooferSetup* OpenSubwooferEditor(int32_t key) {
    RegisterEditorPages(Main());
    SelectNode(key);
    Main().ShowSetupEditorPage(SetupEditorStep::SubwooferEditor);
    return SubwooferEditor();
  }
  static TFormQELSubwooferSetup* SubwooferEditor() {
    return qobject_cast<TFormQELSubwooferSetup*>(PageVariable(PageClass::QELSubwooferSetup).data());
  }
  static TFormQELMonitorSetup* Editor() {
    return qobject_cast<TFormQELMonitorSetup*>(PageVariable(PageClass::QELMonitorSetup).data());
  }

 private:
  template <size_t N>
  static void SetText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
  }
};
