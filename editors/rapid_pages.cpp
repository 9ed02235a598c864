/*
 * Two pages of the rapid setup wizard. The preset page lists the system templates, shows the one
 * the engine holds and applies it with the position names, again on each change and on Next. The
 * marking page walks the nodes one at a time: for each it lists the positions still free, marks
 * the chosen one and moves to the next node, or on to the summary after the last node. Back walks
 * the other way, to the preset page before the first node. While the engine's identification tone
 * is on, Next, Back and Cancel on the marking page do nothing.
 */
#include "editors/rapid_pages.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/id_tone.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "engine/templates.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// Preset names are consecutive string ids from this base, so preset i's name is Str(kPresetNames +
// i); both the list and the marking page's label read them this way.
constexpr int kPresetNames = 231;    // the 14 presets' names, in preset order
constexpr int kPositionNames = 1360;  // the 20 position names
// Each position name is cut to at most this many characters before it goes to the engine.
constexpr size_t kPositionNameLength = 50;
// Both pages' gauges span 0 to this many steps.
constexpr int kGaugeSteps = 4;

// The preset the engine holds, within the list.
int HeldPreset() { return std::clamp(GetSystemTemplate(), 0, kSystemTemplateCount - 1); }

// Fills every slot of PositionNames, so its size decides how many ids are read; slot 3, for
// example, reads LoadStr(kPositionNames + 3), truncated to kPositionNameLength.
PositionNames ReadPositionNames() {
  PositionNames names;
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = LoadStr(kPositionNames + static_cast<int>(i)).substr(0, kPositionNameLength);
  }
  return names;
}

}  // namespace

// A negative row, or one past the end (item() then answers null), gives an empty QString instead
// of a crash; currentRow() is -1 when no row is selected.
QString GetListItemText(const QListWidget& list, int n) {
  const QListWidgetItem* item = n >= 0 ? list.item(n) : nullptr;
  return item ? item->text() : QString();
}

// --- preset page ------------------------------------------------------------------

TFormRapidSystem::TFormRapidSystem(TFormQELMain& main) : WizardPage(main, PageClass::RapidSystem) {
  setWindowTitle(Str(9325));
  Tip1 = MakeTip(Str(9326));
  Tip1->setMinimumWidth(Tip1->fontMetrics().averageCharWidth() * 80);
  Body()->addWidget(Tip1);

  GroupBox = new QGroupBox(Str(9328), this);
  auto* boxLayout = new QVBoxLayout(GroupBox);
  ComboBoxSystems = new QComboBox(GroupBox);
  ComboBoxSystems->setObjectName(QStringLiteral("ComboBoxSystems"));
  for (int i = 0; i < kSystemTemplateCount; ++i) ComboBoxSystems->addItem(Str(kPresetNames + i));
  boxLayout->addWidget(ComboBoxSystems);
  Body()->addWidget(GroupBox);
  Tip2 = MakeTip(Str(9327));
  Body()->addWidget(Tip2);
  Body()->addStretch(1);
  Gauge = MakeGauge(Str(9334), 2);
  Gauge->setRange(0, kGaugeSteps);
  Body()->addWidget(Gauge);

  ButtonBack = AddButton(130, [this] { Back(); });
  ButtonNext = AddButton(131, [this] { Next(); });
  ButtonCancel = AddButton(129, [this] { Cancel(); });
  ButtonNext->setDefault(true);

  // HeldPreset clamps the engine's value into the list, so an out-of-range template shows the
  // first or last preset, and ApplyPreset then writes that shown preset back to the engine.
  ComboBoxSystems->setCurrentIndex(HeldPreset());
  ApplyPreset();
  // Connected after the first selection: only a change reaches the engine again.
  connect(ComboBoxSystems, &QComboBox::currentIndexChanged, this, [this] { ComboBoxSystemsChange(); });
}

void TFormRapidSystem::ApplyPreset() { ApplySystemTemplate(ComboBoxSystems->currentIndex(), ReadPositionNames()); }

void TFormRapidSystem::ComboBoxSystemsChange() { ApplyPreset(); }

void TFormRapidSystem::Next() {
  // The page stays open with a message while the engine's setup does not match a template; only
  // then is the preset applied once more and the wizard moved forward.
  if (!MatchesSystemTemplate()) {
    Main().ShowInfoMessage(4632);
    return;
  }
  ApplyPreset();
  RouteAndClose(SetupWizardStep::RapidMarkForward);
}

void TFormRapidSystem::Back() { RouteAndClose(SetupWizardStep::Intro); }

// --- marking page -----------------------------------------------------------------

TFormRapidMark::TFormRapidMark(TFormQELMain& main) : WizardPage(main, PageClass::RapidMark) {
  setWindowTitle(Str(9329));
  Tip1 = MakeTip(Str(9330));
  Tip1->setMinimumWidth(Tip1->fontMetrics().averageCharWidth() * 80);
  Body()->addWidget(Tip1);
  LabelSystem = new QLabel(Str(9331), this);
  LabelSystem->setObjectName(QStringLiteral("LabelSystem"));
  LabelSystem->setTextFormat(Qt::PlainText);
  Body()->addWidget(LabelSystem);

  GroupBoxPosition = new QGroupBox(this);
  auto* boxLayout = new QVBoxLayout(GroupBoxPosition);
  LabelPositions = new QLabel(Str(9333), GroupBoxPosition);
  boxLayout->addWidget(LabelPositions);
  auto* row = new QHBoxLayout;
  ListBoxLS = new QListWidget(GroupBoxPosition);
  ListBoxLS->setObjectName(QStringLiteral("ListBoxLS"));
  ListBoxLS->setSelectionMode(QAbstractItemView::SingleSelection);
  row->addWidget(ListBoxLS, 1);
  ButtonID = new QPushButton(Str(9275), GroupBoxPosition);
  ButtonID->setAutoDefault(false);
  connect(ButtonID, &QPushButton::clicked, this, [this] { ButtonIDClick(); });
  auto* side = new QVBoxLayout;
  side->addWidget(ButtonID);
  side->addStretch(1);
  row->addLayout(side);
  boxLayout->addLayout(row);
  Tip2 = MakeTip(Str(9332));
  boxLayout->addWidget(Tip2);
  Body()->addWidget(GroupBoxPosition, 1);
  Gauge = MakeGauge(Str(9335), 3);
  Gauge->setRange(0, kGaugeSteps);
  Body()->addWidget(Gauge);

  ButtonBack = AddButton(130, [this] { ButtonBackClick(true); });
  ButtonNext = AddButton(131, [this] { ButtonNextClick(true); });
  ButtonCancel = AddButton(129, [this] { ButtonCancelClick(); });
  ButtonNext->setDefault(true);
  // A double click on a position is Next; on empty space no item is hit and nothing happens.
  // ListBoxLSListBoxDblClick: a double click on a position is Next.
  connect(ListBoxLS, &QListWidget::itemDoubleClicked, this, [this] { ButtonNextClick(true); });

  // The marks start cleared each time the page is built, so a new walk starts with every position
  // free.
  ClearChannelMarks();
}

void TFormRapidMark::showEvent(QShowEvent* event) {
  // The label is rebuilt on every show, because the held preset may have changed on the preset
  // page in between.
  LabelSystem->setText(Str(9331) + Str(kPresetNames + HeldPreset()));
  WizardPage::showEvent(event);
}

// The list is rebuilt from the engine for each loudspeaker and its first row is selected; when no
// position is left the list stays empty and currentRow() stays -1.
void TFormRapidMark::FillUndefinedPositions() {
  ListBoxLS->clear();
  std::string name;
  int32_t position = 0;
  while (NextRapidChannelName(name, position)) ListBoxLS->addItem(QString::fromStdString(name));
  if (ListBoxLS->count() > 0) ListBoxLS->setCurrentRow(0);
}

void TFormRapidMark::ShowLoudspeaker(const std::string& description) {
  FillUndefinedPositions();
  GroupBoxPosition->setTitle(QString::fromStdString(description));
}

void TFormRapidMark::ButtonNextClick(bool fromUser) {
  if (IsIdToneOn()) return;
  // No position chosen (none left, or no row selected): the loudspeaker is not passed unmarked.
  if (fromUser && !MarkRapidChannel(GetListItemText(*ListBoxLS, ListBoxLS->currentRow()).toStdString())) return;
  std::string description;
  // When no node is left, the walk ends on the summary page.
  if (NextRapidNode(description)) {
    ShowLoudspeaker(description);
  } else {
    RouteAndClose(SetupWizardStep::RapidSummary);
  }
}

void TFormRapidMark::ButtonBackClick(bool fromUser) {
  // Back from the summary: every position was taken; the walk frees the last one below.
  if (!fromUser) SetChannelMarks();
  if (IsIdToneOn()) return;
  std::string description;
  // Before the first node, Back leaves the marking page for the preset page.
  if (PreviousRapidNode(description)) {
    ShowLoudspeaker(description);
  } else {
    RouteAndClose(SetupWizardStep::RapidPreset);
  }
}

// Offline the engine starts no tone.
void TFormRapidMark::ButtonIDClick() { StartIdTone(); }

void TFormRapidMark::ButtonCancelClick() {
  if (IsIdToneOn()) return;
  Cancel();
}

void TFormRapidMark::closeEvent(QCloseEvent* event) {
  // The node mode is reset only when the base class accepted the close.
  WizardPage::closeEvent(event);
  // The flashing light and any identification end with the page (offline the engine sends nothing).
  if (event->isAccepted()) SetNodeMode(kBroadcastAddress, false, false, false);
}
