/*
 * Builds the acoustic wizard page that sets each subwoofer's distance, phase and level in turn, on
 * top of AcousticWalkPage. Slider and combo changes reach their handlers through OnUserSlide and
 * OnUserChoice. Values the page sets itself go through SetPositionAndRun or SetIndexAndRun, which
 * run the same handler, so every displayed value has also been sent to the engine.
 * ShowSubwooferPhase loads the selected subwoofer into the controls and starts its identification
 * tone. Walk selects channel entry 0 and runs its handler before moving to another subwoofer, and
 * leaves for the result page or the crossover page once the subwoofers run out. When the
 * identification tone ends while this page is current, the chosen channel's test tone plays again.
 */
#include "editors/acoustic_phase_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "editors/acoustic_wizard_fields.h"
#include "editors/subwoofer_lists.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"
#include "engine/node_params.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// With ticks every 6 steps, the slider's five ticks fall at -12, -6, 0, 6 and 12, which is -180,
// -90, 0, +90 and +180 degrees, matching the five scale marks.
constexpr int kPhaseSteps = 12;        // 15 degrees each way to 180
// The level in dB with one decimal, for example "-6.5".
QString LevelText(AcousticLevelStep step) { return QString::asprintf("%.1f", AcousticLevelStepDb(step).value()); }

}  // namespace

TFormAcuPhase::TFormAcuPhase(TFormQELMain& main) : AcousticWalkPage(main, PageClass::AcuPhase, 480) {
  BuildControls();
  // The identification tone ended over this page: its chosen test tone plays again.
  connect(&main.Changes(), &ChangeNotices::IdToneEnded, this, [this] {
    // Other pages get the same notice, so only the visible page replays its tone.
    if (IsCurrent()) ComboBoxChannelChange();
  });
}

void TFormAcuPhase::BuildControls() {
  GroupBoxDistance = new QGroupBox(this);
  GroupBoxDistance->setObjectName(QStringLiteral("GroupBoxDistance"));
  auto* grid = new QGridLayout(GroupBoxDistance);

  // Distance and its unit.
  Edit_Distance = new QLineEdit;
  Edit_Distance->setObjectName(QStringLiteral("Edit_Distance"));
  Edit_Distance->setToolTip(Str(487));
  // Sized to about ten average characters.
  Edit_Distance->setMaximumWidth(Edit_Distance->fontMetrics().averageCharWidth() * 10);
  AttachDistanceField(*Edit_Distance);
  ComboBoxUnit = new QComboBox;
  ComboBoxUnit->setObjectName(QStringLiteral("ComboBoxUnit"));
  AttachDistanceUnitList(*ComboBoxUnit, *Edit_Distance);
  auto* distanceRow = new QHBoxLayout;
  distanceRow->addWidget(Edit_Distance);
  distanceRow->addWidget(ComboBoxUnit);
  distanceRow->addStretch(1);
  grid->addWidget(PlainLabel(Str(484)), 0, 0);
  grid->addLayout(distanceRow, 0, 1);

  // The test tone's channel.
  ComboBoxChannel = new QComboBox;
  ComboBoxChannel->setObjectName(QStringLiteral("ComboBoxChannel"));
  ComboBoxChannel->setToolTip(Str(488));
  ComboBoxChannel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Entry 0 is the one Walk, LeavingCurrent and ButtonIDToneClick treat as the no-test-tone
  // choice; FillSubwooferChannelList fills the list per subwoofer.
  ComboBoxChannel->addItem(Str(9380));
  grid->addWidget(PlainLabel(Str(485)), 1, 0);
  grid->addWidget(ComboBoxChannel, 1, 1, Qt::AlignLeft);

  // Phase: the slider with its degree scale under it, the value and Invert beside it.
  TrackBar_Phase = new QSlider(Qt::Horizontal);
  TrackBar_Phase->setObjectName(QStringLiteral("TrackBar_Phase"));
  TrackBar_Phase->setRange(-kPhaseSteps, kPhaseSteps);
  // A click on the groove moves one step, which is 15 degrees.
  TrackBar_Phase->setPageStep(1);
  TrackBar_Phase->setTickPosition(QSlider::TicksBelow);
  TrackBar_Phase->setTickInterval(kPhaseSteps / 2);
  TrackBar_Phase->setToolTip(Str(489));
  auto* scale = new QHBoxLayout;
  scale->setContentsMargins(0, 0, 0, 0);
  const char* marks[] = {"-180", "-90", "0", "+90", "+180"};
  for (int i = 0; i < 5; ++i) {
    // Stretches only between marks, so the first and last marks sit at the slider's two ends.
    if (i > 0) scale->addStretch(1);
    QLabel* mark = PlainLabel(QString::fromLatin1(marks[i]));
    mark->setObjectName(QStringLiteral("PhaseScale"));
    scale->addWidget(mark);
  }
  auto* phaseColumn = new QVBoxLayout;
  phaseColumn->setSpacing(0);
  phaseColumn->addWidget(TrackBar_Phase);
  phaseColumn->addLayout(scale);
  LabelPhaseValue = PlainLabel(QStringLiteral("0"));
  LabelPhaseValue->setObjectName(QStringLiteral("LabelPhaseValue"));
  LabelPhaseValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Sized for the widest value, so the row does not shift as the value changes.
  LabelPhaseValue->setMinimumWidth(LabelPhaseValue->fontMetrics().horizontalAdvance(QStringLiteral("+180")));
  ButtonInvert = new QPushButton(Str(746));
  ButtonInvert->setObjectName(QStringLiteral("bsSkinButton2"));
  ButtonInvert->setAutoDefault(false);
  auto* phaseRow = new QHBoxLayout;
  phaseRow->addLayout(phaseColumn, 1);
  phaseRow->addWidget(LabelPhaseValue, 0, Qt::AlignTop);
  phaseRow->addWidget(ButtonInvert, 0, Qt::AlignTop);
  grid->addWidget(PlainLabel(Str(486)), 2, 0, Qt::AlignTop);
  grid->addLayout(phaseRow, 2, 1);

  // Level.
  TrackBar_Sensitivity = new QSlider(Qt::Horizontal);
  TrackBar_Sensitivity->setObjectName(QStringLiteral("TrackBar_Sensitivity"));
  // Positions are tenths of the node level, as ShowSubwooferPhase shows by multiplying
  // GetNodeLevel() by 10; the range runs from the minimum level up to 0.
  TrackBar_Sensitivity->setRange(kAcousticLevelStepMin.tenths(), 0);
  TrackBar_Sensitivity->setSingleStep(1);
  TrackBar_Sensitivity->setPageStep(10);
  TrackBar_Sensitivity->setTickPosition(QSlider::TicksBelow);
  TrackBar_Sensitivity->setTickInterval(50);
  LabelSensitivity = PlainLabel(LevelText(AcousticLevelStep(0)));
  LabelSensitivity->setObjectName(QStringLiteral("LabelSensitivity"));
  LabelSensitivity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Sized for "-30.0" so the label keeps its width while the value changes.
  LabelSensitivity->setMinimumWidth(LabelSensitivity->fontMetrics().horizontalAdvance(QStringLiteral("-30.0")));
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(TrackBar_Sensitivity, 1);
  levelRow->addWidget(LabelSensitivity);
  grid->addWidget(PlainLabel(Str(491)), 3, 0);
  grid->addLayout(levelRow, 3, 1);

  ButtonIDTone = new QPushButton(Str(9275));
  ButtonIDTone->setObjectName(QStringLiteral("ButtonIDTone"));
  ButtonIDTone->setAutoDefault(false);
  grid->addWidget(ButtonIDTone, 4, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);

  Body()->addWidget(GroupBoxDistance);
  Body()->addWidget(MakeTip(Str(490)));
  Body()->addStretch(1);

  // These fire on user changes; a value the page sets itself runs its handler through
  // SetPositionAndRun or SetIndexAndRun.
  OnUserChoice(*ComboBoxChannel, this, [this] { ComboBoxChannelChange(); });
  OnUserSlide(*TrackBar_Phase, this, [this] { TrackBar_PhaseChange(); });
  OnUserSlide(*TrackBar_Sensitivity, this, [this] { TrackBar_SensitivityChange(); });
  connect(ButtonInvert, &QPushButton::clicked, this, [this] { Invert(); });
  connect(ButtonIDTone, &QPushButton::clicked, this, [this] { ButtonIDToneClick(); });

  AddWalkButtons(482, 483, 481);
  setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void TFormAcuPhase::showEvent(QShowEvent* event) {
  // Only shows the program asks for (not window-system restores) reset Invert's turning point and
  // the shown distance unit.
  if (!event->spontaneous()) {
    RememberedPhaseStep = -12;
    ShowStoredDistanceUnit(*ComboBoxUnit);
  }
  WizardPage::showEvent(event);
}

void TFormAcuPhase::Next() { Walk(true); }
void TFormAcuPhase::Back() { Walk(false); }

void TFormAcuPhase::Walk(bool forward) {
  // While the identification tone plays, walking does nothing at all, not even stopping the test
  // tone.
  if (IsIdToneOn()) return;
  // SelectPhaseChannel(0) runs before the selected node changes.
  SetIndexAndRun(*ComboBoxChannel, 0, [this] { ComboBoxChannelChange(); });
  // True means another subwoofer is now selected, which the page loads at once.
  if (forward ? NextWizardSubwoofer() : PreviousWizardSubwoofer()) {
    ShowSubwooferPhase();
  } else if (forward) {
    // Past the last subwoofer, the node delays are aligned by distance before the result page
    // opens.
    AlignNodeDelaysByDistance();
    RouteAcousticAndClose(AcousticWizardStep::Result);
  } else {
    RouteAcousticAndClose(AcousticWizardStep::CrossoverBackward);
  }
}

void TFormAcuPhase::LeavingCurrent() { SetIndexAndRun(*ComboBoxChannel, 0, [this] { ComboBoxChannelChange(); }); }

void TFormAcuPhase::ComboBoxChannelChange() {
  const int index = ComboBoxChannel->currentIndex();
  // An empty combo reports -1; then no channel is selected.
  if (index < 0) return;
  SelectPhaseChannel(index);
}

void TFormAcuPhase::TrackBar_PhaseChange() {
  // Both outputs are discarded; this page has no preview or apply control.
  bool modified = false, apply = false;
  // SetSubwooferPhase gets the step and returns the text for the degree label.
  LabelPhaseValue->setText(QString::fromStdString(SetSubwooferPhase(TrackBar_Phase->value(), modified, apply)));
}

void TFormAcuPhase::Invert() {
  const int next = InvertPhaseStep(TrackBar_Phase->value(), RememberedPhaseStep);
  // The new position is applied through the same handler as a user slide.
  SetPositionAndRun(*TrackBar_Phase, next, [this] { TrackBar_PhaseChange(); });
}

void TFormAcuPhase::TrackBar_SensitivityChange() {
  // The slider position is used directly as the step.
  const AcousticLevelStep step(TrackBar_Sensitivity->value());
  SetLoudspeakerLevel(step);
  LabelSensitivity->setText(LevelText(step));
}

void TFormAcuPhase::ButtonIDToneClick() {
  // A second press while the tone plays, or with a test tone chosen, does nothing.
  if (!IsIdToneOn() && ComboBoxChannel->currentIndex() == 0) StartIdTone();
}

void TFormAcuPhase::ShowSubwooferPhase() {
  GroupBoxDistance->setTitle(SelectedNodeCaption());
  Edit_Distance->setText(SelectedNodeDistance());
  FillSubwooferChannelList(*ComboBoxChannel);
  // Integer division truncates toward zero: 90 degrees gives step 6, -100 gives -6.
  SetPositionAndRun(*TrackBar_Phase, GetSubwooferPhase() / 15, [this] { TrackBar_PhaseChange(); });
  // For example a level of -6.37 gives -63.7, truncated toward zero to position -63.
  SetPositionAndRun(*TrackBar_Sensitivity, static_cast<int>(std::trunc(GetNodeLevel() * 10.0f)),
                    [this] { TrackBar_SensitivityChange(); });
  // Each subwoofer shown starts its identification tone, so Next and Back wait until it ends.
  StartIdTone();
}
