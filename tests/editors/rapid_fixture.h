#pragma once
// The rapid cabling pages' network: one subwoofer "Tovik" and five two-way
// "Mirel"s (or fewer) on the simulated network with the demo setup opened,
// and the pages as the setup wizard router shows them; the program's end
// is counted, not carried out.

#include <QListWidget>
#include <QPushButton>
#include <QComboBox>

#include "editors/editor_pages.h"
#include "editors/rapid_pages.h"
#include "engine/id_tone.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/editors/wizard_cabling_support.h"
#include "tests/editors/wizard_fixture.h"

inline constexpr int kPreset51 = 5;  // "5.1 Surround System with Subwoofer  [Digital Single Wire]"

template <class Base>
class RapidFixture : public WizardFixture<Base> {
 protected:
  void PlaceNodes(int loudspeakers) {
    this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", 214001});
    for (int i = 0; i < loudspeakers; ++i) {
      this->network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 214051 + static_cast<uint32_t>(i)});
    }
  }
  // "rapid.qel" in Setup Files: the demo setup with two more Mirels, five in all.
  std::string RapidSetup() {
    return this->DemoVariant("rapid.qel", [] {
      for (int32_t key : {214054, 214055}) {
        LoudspeakerRecord mirel = EngineState().twoWay.at(0);
        mirel.key = key;
        AppendLoudspeakerRecord(kKindWordTwoWay, mirel);
      }
    });
  }
  void OpenRapidOnline(int loudspeakers = 5) {
    PlaceNodes(loudspeakers);
    this->OpenOnline(this->Fixture("demo.qel"));
    if (::testing::Test::HasFatalFailure()) return;
    RegisterEditorPages(this->Main());
    this->dialogs.shown.clear();
  }
  void OpenRapidInDemo() {
    this->OpenInDemo(RapidSetup());
    RegisterEditorPages(this->Main());
    this->dialogs.shown.clear();
  }
  // The preset page as the introduction's Rapid opens it, with the preset chosen (none: as it came).
  TFormRapidSystem* PresetPage(int preset = kPreset51) {
    this->Main().ShowSetupWizardPage(SetupWizardStep::RapidPreset);
    auto* page = PageOf<TFormRapidSystem>(PageClass::RapidSystem);
    if (page && preset >= 0) page->ComboBoxSystems->setCurrentIndex(preset);
    return page;
  }
  // The marking page after Next on the preset page.
  TFormRapidMark* MarkPage() {
    TFormRapidSystem* preset = PresetPage();
    if (!preset) return nullptr;
    preset->ButtonNext->click();
    DeleteClosedWindows();
    return PageOf<TFormRapidMark>(PageClass::RapidMark);
  }
  // The identification tone each loudspeaker starts with, played out.
  void ToneOver() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) this->Main().Timer_RaceTimer();
  }
  static QStringList Positions(const QListWidget& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i) names << GetListItemText(list, i);
    return names;
  }
};
