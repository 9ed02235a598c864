/*
 * Builds the manual acoustic wizard's placement page, which walks over the two-way and three-way
 * loudspeakers and sets each one's location, desktop compensation and distance. All compensation
 * controls feed CompensationsToggled, which rebuilds the flag word from the controls and, once
 * Ready is set, writes it with SetRoomCompensations. ShowCurrentPlacementNode reads the stored
 * flags back, sets the controls without running their handlers, refreshes the screen radios'
 * enabled state and starts the identification tone, clearing Ready around this. Next skips
 * non-loudspeaker nodes and, after the last loudspeaker, picks the following wizard step from the
 * node counts. Back stops at the first loudspeaker.
 */
#include "editors/acoustic_placement_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "editors/acoustic_wizard_fields.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

namespace {

// Item i of the location list uses text 378 + i, so a combo index equals the location value stored
// in the flags.
constexpr int kLocationFirstText = 378;  // "Free Field", "Wall", "Corner", "Manual EQ"
constexpr int kLocationCount = 4;
constexpr int kIdToneText = 9275;
// Both loudspeaker kinds together, so FindPreviousNodeOfKind matches either one.
constexpr int32_t kLoudspeakerKinds = kKindWordTwoWay | kKindWordThreeWay;

}  // namespace

TFormAcuPlacement::TFormAcuPlacement(TFormQELMain& main)
    : WizardPage(main, PageClass::AcuPlacement, CloseRule::AskAcoustic) {
  setWindowTitle(Str(368));
  BuildControls();
}

TFormAcuPlacement::~TFormAcuPlacement() { DetachControlHandlers(*this); }

void TFormAcuPlacement::SetBackEnabled(bool enabled) { ButtonBack->setEnabled(enabled); }

void TFormAcuPlacement::BuildControls() {
  GroupBoxNode = new QGroupBox(this);
  GroupBoxNode->setObjectName(QStringLiteral("GroupBoxNode"));
  auto* grid = new QGridLayout(GroupBoxNode);

  ComboBoxLocation = new QComboBox;
  ComboBoxLocation->setObjectName(QStringLiteral("ComboBoxLocation"));
  for (int i = 0; i < kLocationCount; ++i) ComboBoxLocation->addItem(Str(kLocationFirstText + i));
  CheckBoxDesktop = new QCheckBox(Str(373));
  CheckBoxDesktop->setObjectName(QStringLiteral("CheckBoxDesktop"));

  PanelScreen = new QWidget;
  PanelScreen->setObjectName(QStringLiteral("PanelScreen"));
  auto* screen = new QHBoxLayout(PanelScreen);
  screen->setContentsMargins(0, 0, 0, 0);
  CheckBoxScreen = new QCheckBox(Str(374));
  RadioCompensation = new QRadioButton(Str(376));
  RadioEmulation = new QRadioButton(Str(377));
  screen->addWidget(CheckBoxScreen);
  screen->addWidget(RadioCompensation);
  screen->addWidget(RadioEmulation);
  screen->addStretch(1);
  PanelScreen->hide();
  PanelScreen->setEnabled(false);

  Edit_Distance = new QLineEdit;
  Edit_Distance->setObjectName(QStringLiteral("Edit_Distance"));
  // Room for the six characters the field takes.
  Edit_Distance->setMinimumWidth(Edit_Distance->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
  ComboBoxUnit = new QComboBox;
  ComboBoxUnit->setObjectName(QStringLiteral("ComboBoxUnit"));

  // Each control with its tip on the line below.
  grid->addWidget(PlainLabel(Str(372)), 0, 0);
  grid->addWidget(ComboBoxLocation, 0, 1);
  grid->addWidget(MakeTip(Str(382)), 1, 1, 1, 2);
  grid->addWidget(CheckBoxDesktop, 2, 1, 1, 2);
  grid->addWidget(PanelScreen, 3, 1, 1, 2);
  grid->addWidget(PlainLabel(Str(375)), 4, 0);
  auto* distance = new QHBoxLayout;
  distance->addWidget(Edit_Distance);
  distance->addWidget(ComboBoxUnit);
  grid->addLayout(distance, 4, 1);
  grid->addWidget(MakeTip(Str(384)), 5, 1, 1, 2);
  grid->setColumnStretch(2, 1);
  Body()->addWidget(GroupBoxNode);

  auto* toneRow = new QHBoxLayout;
  ButtonIDTone = new QPushButton(Str(kIdToneText), this);
  ButtonIDTone->setObjectName(QStringLiteral("ButtonIDTone"));
  ButtonIDTone->setAutoDefault(false);
  connect(ButtonIDTone, &QPushButton::clicked, this, [] { StartIdTone(); });
  toneRow->addWidget(ButtonIDTone);
  toneRow->addStretch(1);
  Body()->addLayout(toneRow);

  Tip = MakeTip(Str(385) + QStringLiteral("\n\n") + Str(383));
  Body()->addWidget(Tip);
  Body()->addStretch(1);

  // The three button texts in order back, next, cancel, each with its handler.
  const WalkButtons walk = AddWalkButtons({370, 371, 369}, [this] { Back(); }, [this] { Next(); }, [this] { ButtonCancelClick(); });
  ButtonBack = walk.back;
  ButtonNext = walk.next;
  ButtonCancel = walk.cancel;

  // Every compensation control goes to the one handler, which rebuilds the whole flag word rather
  // than changing one bit.
  OnUserChoice(*ComboBoxLocation, this, [this] { CompensationsToggled(); });
  OnUserClick(*CheckBoxDesktop, this, [this] { CompensationsToggled(); });
  OnUserClick(*CheckBoxScreen, this, [this] { CompensationsToggled(); });
  OnUserClick(*RadioCompensation, this, [this] { CompensationsToggled(); });
  OnUserClick(*RadioEmulation, this, [this] { CompensationsToggled(); });
  AttachDistanceField(*Edit_Distance);
  AttachDistanceUnitList(*ComboBoxUnit, *Edit_Distance);

  // The tips wrap at about the width of the introduction's first sentence.
  setMinimumWidth(fontMetrics().averageCharWidth() * 90);
}

void TFormAcuPlacement::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    ShowStoredDistanceUnit(*ComboBoxUnit);
    // Sizing the tips to their wrapped height happens only on shows the program asks for.
    FitTipsHeight();
  }
  WizardPage::showEvent(event);
}

void TFormAcuPlacement::CompensationsToggled() {
  int32_t flags = CheckBoxDesktop->isChecked() ? kDesktopCompensation : 0;
  const bool screen = CheckBoxScreen->isChecked();
  // The screen radios can be clicked only while the screen box is checked.
  RadioCompensation->setEnabled(screen);
  RadioEmulation->setEnabled(screen);
  // Radio choices count only while the screen box is checked; otherwise no screen bit is sent.
  if (screen) {
    if (RadioCompensation->isChecked()) flags |= kScreenCompensation;
    if (RadioEmulation->isChecked()) flags |= kScreenEmulation;
  }
  // During ShowCurrentPlacementNode only the enabled states above are updated; nothing reaches the
  // node.
  if (!Ready) return;
  // No selection counts as free field: the engine never gets a location of -1.
  const int32_t location = std::max(ComboBoxLocation->currentIndex(), 0);
  bool previewModified = false, applyEnabled = false;
  // The location sits in the low bits under kLocationMask; for example Corner with the desktop box
  // checked sends kDesktopCompensation + 2.
  SetRoomCompensations(false, flags + location, previewModified, applyEnabled);
}

void TFormAcuPlacement::ShowCurrentPlacementNode() {
  // Cleared first, so none of the control updates below writes back to the node.
  Ready = 0;
  // Once a node has been shown, Back also checks that an earlier loudspeaker exists.
  nodeShown_ = true;
  GroupBoxNode->setTitle(SelectedNodeCaption());
  // Back is enabled only when an earlier loudspeaker exists.
  ButtonBack->setEnabled(FindPreviousNodeOfKind(kLoudspeakerKinds));
  const int32_t flags = GetRoomCompensations(false);
  const int32_t location = flags & kLocationMask;
  // A stored location beyond the list, such as 5, shows as index 0.
  SetIndexDetached(*ComboBoxLocation, location < kLocationCount ? location : 0);
  SetCheckedDetached(*CheckBoxDesktop, (flags & kDesktopCompensation) != 0);
  // The screen box counts as checked when any bit within 0xFF00 is set.
  const bool screen = (flags & 0xFF00) != 0;
  SetCheckedDetached(*CheckBoxScreen, screen);
  SetCheckedDetached(*RadioCompensation, screen && (flags & kScreenCompensation) != 0);
  SetCheckedDetached(*RadioEmulation, screen && (flags & kScreenEmulation) != 0);
  CompensationsToggled();  // the screen choices' enabled state; nothing is applied yet
  Edit_Distance->setText(SelectedNodeDistance());
  // Each loudspeaker shown starts its identification tone, so Next, Back and Cancel wait until it
  // ends.
  StartIdTone();
  // Set last, so later user changes are applied to the node.
  Ready = 1;
}

void TFormAcuPlacement::Next() {
  if (IsIdToneOn()) return;
  // A walk that Back turned into the subwoofers finds its way back to the loudspeakers.
  while (NextWizardNode()) {
    if (IsSelectedTwoWay() || IsSelectedThreeWay()) {
      ShowCurrentPlacementNode();
      return;
    }
  }
  // For example one two-way loudspeaker and one subwoofer go to CrossoverFromPlacement; two or
  // more loudspeakers go to Lowest; one loudspeaker alone goes to Result.
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  AcousticWizardStep step = AcousticWizardStep::Result;
  if (twoWay + threeWay >= 2) {
    step = AcousticWizardStep::Lowest;
  } else if (subwoofers > 0) {
    step = AcousticWizardStep::CrossoverFromPlacement;
  }
  RouteAcousticAndClose(step);
}

void TFormAcuPlacement::Back() {
  if (IsIdToneOn()) return;
  // Back is disabled at the first loudspeaker; a walk turned past it would
  // leave the page on a subwoofer or on nothing.
  if (nodeShown_ && !FindPreviousNodeOfKind(kLoudspeakerKinds)) return;
  // Back moves one node; the page reloads only if that node is a loudspeaker.
  if (PreviousWizardNode() && (IsSelectedTwoWay() || IsSelectedThreeWay())) ShowCurrentPlacementNode();
}

void TFormAcuPlacement::ButtonCancelClick() {
  // Cancel waits, like Next and Back, until the identification tone ends.
  if (IsIdToneOn()) return;
  Cancel();
}
