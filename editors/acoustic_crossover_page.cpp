#include "editors/acoustic_crossover_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "editors/acoustic_wizard_fields.h"
#include "editors/subwoofer_lists.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

constexpr int kCrossoverItems = 11;  // 50 .. 100 Hz
constexpr int kLfeCornerItems = 15;  // 50 .. 120 Hz
constexpr int kLfeGainItems = 2;     // 0, +10 dB

// The wizard keeps no preview or Apply marks.
struct Marks {
  bool modified = false;
  bool apply = false;
};

// Sets a list to a stored step through its handler; a step the list cannot
// show (a crossover the editor set beyond the list) is kept as stored and
// the list shows no item.
void ShowStep(QComboBox& list, int items, int step, const ControlHandler& handler) {
  if (step >= 0 && step < items) {
    SetIndexAndRun(list, step, handler);
  } else {
    SetIndexDetached(list, -1);
  }
}

// The disabled LFE lists' "--": appended once, removed before a list shows a step again.
void ShowFiller(QComboBox& list, int items, bool show) {
  while (list.count() > items) list.removeItem(list.count() - 1);
  if (!show) return;
  list.addItem(Str(9381));
  SetIndexDetached(list, items);
}

}  // namespace

TFormAcuXO::TFormAcuXO(TFormQELMain& main) : AcousticWalkPage(main, PageClass::AcuXO, 448) {
  BuildControls();
}

void TFormAcuXO::BuildControls() {
  GroupBoxSub = new QGroupBox(this);
  GroupBoxSub->setObjectName(QStringLiteral("GroupBoxSub"));
  auto* grid = new QGridLayout(GroupBoxSub);
  const auto list = [](const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
  };
  LabelXO = PlainLabel(Str(452));
  ComboBox_Bandwidth = list("ComboBox_Bandwidth");
  FillHertzList(*ComboBox_Bandwidth, kCrossoverItems);
  LabelLFEXO = PlainLabel(Str(453));
  ComboBox_LFEBandwidth = list("ComboBox_LFEBandwidth");
  FillHertzList(*ComboBox_LFEBandwidth, kLfeCornerItems);
  LabelLFEG = PlainLabel(Str(454));
  ComboBox_LFEGain = list("ComboBox_LFEGain");
  FillLfeGainList(*ComboBox_LFEGain);
  CheckRadioBoxRedirect = new QCheckBox(Str(456));
  CheckRadioBoxRedirect->setObjectName(QStringLiteral("CheckRadioBoxRedirect"));
  const std::pair<QWidget*, int> rows[] = {
      {ComboBox_Bandwidth, 457}, {ComboBox_LFEBandwidth, 458}, {ComboBox_LFEGain, 459}, {CheckRadioBoxRedirect, 460}};
  QLabel* labels[] = {LabelXO, LabelLFEXO, LabelLFEG, nullptr};
  for (int row = 0; row < 4; ++row) {
    if (labels[row]) grid->addWidget(labels[row], row, 0);
    grid->addWidget(rows[row].first, row, 1, Qt::AlignLeft);
    rows[row].first->setToolTip(Str(rows[row].second));
  }
  grid->setColumnStretch(2, 1);
  ButtonSound = new QPushButton(Str(9275));
  ButtonSound->setObjectName(QStringLiteral("ButtonSound"));
  ButtonSound->setAutoDefault(false);
  grid->addWidget(ButtonSound, 4, 1, Qt::AlignLeft);
  Body()->addWidget(GroupBoxSub);
  Body()->addWidget(MakeTip(Str(461)));
  Body()->addStretch(1);

  OnUserChoice(*ComboBox_Bandwidth, this, [this] { BandwidthChange(); });
  OnUserChoice(*ComboBox_LFEBandwidth, this, [this] { ComboBox_LFEBandwidthChange(); });
  OnUserChoice(*ComboBox_LFEGain, this, [this] { LFEGainRedirectChange(); });
  OnUserClick(*CheckRadioBoxRedirect, this, [this] { LFEGainRedirectChange(); });
  connect(ButtonSound, &QPushButton::clicked, this, [this] { IDTone(); });

  AddWalkButtons(450, 451, 449);
  // The introduction wraps at about the width of its longest label and two lists.
  setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void TFormAcuXO::Next() {
  if (IsIdToneOn()) return;
  if (NextWizardSubwoofer()) {
    ShowSubwooferCrossover();
  } else {
    RouteAcousticAndClose(AcousticWizardStep::PhaseForward);
  }
}

void TFormAcuXO::Back() {
  if (IsIdToneOn()) return;
  if (PreviousWizardSubwoofer()) {
    ShowSubwooferCrossover();
    return;
  }
  ResetWizardNode(-1);
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  RouteAcousticAndClose(twoWay + threeWay > 1 && GetLowestNodeAddress() != 0 ? AcousticWizardStep::LevelBackward : AcousticWizardStep::PlacementBackward);
}

void TFormAcuXO::BandwidthChange() {
  const int step = ComboBox_Bandwidth->currentIndex();
  if (step < 0 || step >= kCrossoverItems) return;
  Marks m;
  SetCrossoverBandwidth(step, m.modified, m.apply);
}

void TFormAcuXO::ComboBox_LFEBandwidthChange() {
  // "--" and no item store nothing.
  const int step = ComboBox_LFEBandwidth->currentIndex();
  if (step < 0 || step >= kLfeCornerItems) return;
  Marks m;
  SetLfeBandwidth(step, m.modified, m.apply);
}

void TFormAcuXO::LFEGainRedirectChange() {
  const int index = ComboBox_LFEGain->currentIndex();
  // A subwoofer without the redirect keeps no LFE gain: "--" stores 0 dB.
  const int step = index >= 0 && index < kLfeGainItems ? index : 0;
  Marks m;
  SetLfeGainRedirect(CheckRadioBoxRedirect->isChecked(), step, m.modified, m.apply);
}

void TFormAcuXO::IDTone() {
  if (!IsIdToneOn()) StartIdTone();
}

void TFormAcuXO::ShowSubwooferCrossover() {
  GroupBoxSub->setTitle(SelectedNodeCaption());
  int32_t crossover = 0, lfe = 0, gain = 0;
  bool redirect = false;
  GetSubwooferCrossoverOptions(crossover, lfe, redirect, gain);
  const bool hasRedirect = SubwooferHasLfeRedirect();
  // A redirect subwoofer after one without: the lists lose their "--" first.
  ShowFiller(*ComboBox_LFEBandwidth, kLfeCornerItems, false);
  ShowFiller(*ComboBox_LFEGain, kLfeGainItems, false);
  ShowStep(*ComboBox_Bandwidth, kCrossoverItems, crossover, [this] { BandwidthChange(); });
  ShowStep(*ComboBox_LFEBandwidth, kLfeCornerItems, lfe, [this] { ComboBox_LFEBandwidthChange(); });
  // The box and the gain list share one handler: it runs once, with both set.
  SetCheckedDetached(*CheckRadioBoxRedirect, redirect);
  ShowStep(*ComboBox_LFEGain, kLfeGainItems, gain, [this] { LFEGainRedirectChange(); });
  for (QWidget* w : {static_cast<QWidget*>(LabelLFEXO), static_cast<QWidget*>(LabelLFEG),
                     static_cast<QWidget*>(ComboBox_LFEGain), static_cast<QWidget*>(ComboBox_LFEBandwidth),
                     static_cast<QWidget*>(CheckRadioBoxRedirect)}) {
    w->setEnabled(hasRedirect);
  }
  // Disabled lists show "--", set without their handlers: nothing is stored for it.
  ShowFiller(*ComboBox_LFEBandwidth, kLfeCornerItems, !hasRedirect);
  ShowFiller(*ComboBox_LFEGain, kLfeGainItems, !hasRedirect);
  if (!IsIdToneOn()) StartIdTone();
}
