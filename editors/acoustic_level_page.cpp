/*
 * Runs the wizard's level page. One radio plays the test signal from the reference node and the
 * other from the calibrating node, and a slider with its field sets the calibrating node's level
 * in tenths of a dB. Back and Next first step through the calibrating loudspeakers and route to
 * another wizard step only when none is left in that direction. A user slide and a level typed
 * into the field both end in SensitivityChange, which sends the level to the engine and rewrites
 * the field from the slider.
 */
#include "editors/acoustic_level_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "editors/slider_marks.h"
#include "editors/acoustic_wizard_fields.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

namespace {

// Text ids of the toggle's caption for the signal off and on.
constexpr int kOffText = 420;
constexpr int kOnText = 421;
// The most characters the level field accepts; "-30.0", for example, is five.
constexpr int kLevelFieldLength = 5;

}  // namespace

TFormAcuLevel::TFormAcuLevel(TFormQELMain& main) : WizardPage(main, PageClass::AcuLevel, CloseRule::AskAcoustic) {
  setWindowTitle(Str(416));
  BuildControls();
}

TFormAcuLevel::~TFormAcuLevel() { DetachControlHandlers(*this); }

bool TFormAcuLevel::TestSignalOn() const { return ButtonON->isChecked(); }

void TFormAcuLevel::SetTestSignalOn(bool on) { SetCheckedDetached(*ButtonON, on); }

void TFormAcuLevel::BuildControls() {
  GroupBoxReference = new QGroupBox(Str(422), this);
  GroupBoxReference->setObjectName(QStringLiteral("GroupBoxReference"));
  auto* reference = new QVBoxLayout(GroupBoxReference);
  RadioReference = new QRadioButton;
  RadioReference->setObjectName(QStringLiteral("RadioReference"));
  reference->addWidget(RadioReference);
  reference->addWidget(MakeTip(Str(426)));
  Body()->addWidget(GroupBoxReference);

  GroupBoxCalibrating = new QGroupBox(Str(423), this);
  GroupBoxCalibrating->setObjectName(QStringLiteral("GroupBoxCalibrating"));
  auto* calibrating = new QVBoxLayout(GroupBoxCalibrating);
  RadioCalibrating = new QRadioButton;
  RadioCalibrating->setObjectName(QStringLiteral("RadioCalibrating"));
  TrackBar_Sensitivity = new MarkedSlider;
  TrackBar_Sensitivity->setObjectName(QStringLiteral("TrackBar_Sensitivity"));
  // Values are tenths of a dB: an arrow key moves 0.1 dB, a page step moves 1 dB, and there is a
  // tick every 5 dB.
  TrackBar_Sensitivity->setRange(kAcousticLevelStepMin.tenths(), 0);
  TrackBar_Sensitivity->setSingleStep(1);
  TrackBar_Sensitivity->setPageStep(10);
  TrackBar_Sensitivity->setTickPosition(QSlider::TicksBelow);
  TrackBar_Sensitivity->setTickInterval(50);
  std::vector<int> marks;
  QStringList labels;
  // Seven labels from -30 to 0 dB, each placed at its value in tenths, so -30 sits at -300 and -5
  // at -50.
  for (int db = -30; db <= 0; db += 5) {
    marks.push_back(db * 10);
    labels << QString::number(db);
  }
  ScaleSensitivity = new SliderMarks(*TrackBar_Sensitivity, marks, labels);
  ScaleSensitivity->setObjectName(QStringLiteral("ScaleSensitivity"));
  TrackBar_Sensitivity->setMinimumWidth(ScaleSensitivity->sizeHint().width() * 2);
  Edit_Level = new QLineEdit;
  Edit_Level->setObjectName(QStringLiteral("Edit_Level"));
  // Wide enough for "-00.00" plus 12 pixels for the frame.
  Edit_Level->setFixedWidth(Edit_Level->fontMetrics().horizontalAdvance(QStringLiteral("-00.00")) + 12);
  calibrating->addWidget(RadioCalibrating);
  calibrating->addWidget(MakeTip(Str(427)));
  // No wrapped text in the grid: its rows keep the height the tips above need.
  auto* level = new QGridLayout;
  level->addWidget(PlainLabel(Str(424)), 0, 0);
  level->addWidget(TrackBar_Sensitivity, 0, 1);
  level->addWidget(Edit_Level, 0, 2);
  level->addWidget(ScaleSensitivity, 1, 1);
  level->setColumnStretch(1, 1);
  calibrating->addLayout(level);
  Body()->addWidget(GroupBoxCalibrating);

  auto* radios = new QButtonGroup(this);
  radios->addButton(RadioReference);
  radios->addButton(RadioCalibrating);
  // The signal starts on the reference node.
  SetCheckedDetached(*RadioReference, true);

  // The toggle is made with the ON caption, which matches the checked state it is given just
  // below.
  const SignalFoot foot = AddSignalFoot(Str(425), Str(kOnText), "ButtonON", Str(428), Str(429));
  GroupBoxSignal = foot.group;
  ButtonON = foot.toggle;
  SetCheckedDetached(*ButtonON, true);  // its caption when made is "ON"
  Tip = foot.tip;

  const WalkButtons walk = AddWalkButtons({418, 419, 417}, [this] { Back(); }, [this] { Next(); }, [this] { Cancel(); });
  ButtonBack = walk.back;
  ButtonNext = walk.next;
  ButtonCancel = walk.cancel;

  connect(ButtonON, &QPushButton::clicked, this, [this] { TestSignal(); });
  // Either radio calls ActivateNode, which reads only RadioReference, so the signal moves to
  // whichever of the two is now on.
  OnPreviewRadio(*RadioReference, this, [this] { ActivateNode(); });
  OnPreviewRadio(*RadioCalibrating, this, [this] { ActivateNode(); });
  // Slides reach SensitivityChange here, while moves made by the page choose through
  // SetPositionAndRun or SetPositionDetached whether it runs.
  OnUserSlide(*TrackBar_Sensitivity, this, [this] { SensitivityChange(); });
  AttachWizardValueField(*Edit_Level, kLevelFieldLength, [this](char& key) { return LevelFieldKey(key); },
                         [this] { return LevelText(); });
  // The field starts with the slider's initial value.
  ShowLevelText();
  setMinimumWidth(fontMetrics().averageCharWidth() * 90);
}

void TFormAcuLevel::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // The reference caption is fetched again on every show the program makes, then the tips are
    // fitted to the new text.
    std::string text;
    IdentifyReferenceNode(text);
    RadioReference->setText(QString::fromStdString(text));
    FitTipsHeight();
  }
  WizardPage::showEvent(event);
}

bool TFormAcuLevel::ShowLevelNode(int direction) {
  std::string text;
  AcousticLevelStep step;
  // SelectLevelNode fills in the caption and the node's stored step; when no node is left in that
  // direction, the page is left unchanged.
  if (!SelectLevelNode(text, step, direction)) return false;
  RadioCalibrating->setText(QString::fromStdString(text));
  // A longer caption may widen the frame and rewrap the tips.
  if (isVisible()) FitTipsHeight();
  // An unchanged slider runs nothing: its text is the new node's all the same.
  if (!SetPositionAndRun(*TrackBar_Sensitivity, step.tenths(), [this] { SensitivityChange(); })) ShowLevelText();
  return true;
}

void TFormAcuLevel::Next() {
  // Past the last calibrating loudspeaker the page routes to the crossover step when there is any
  // subwoofer, and otherwise to the result; the two-way and three-way counts do not affect the
  // choice.
  if (ShowLevelNode(1)) return;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  RouteAcousticAndClose(subwoofers > 0 ? AcousticWizardStep::CrossoverFromLevel : AcousticWizardStep::Result);
}

void TFormAcuLevel::Back() {
  if (ShowLevelNode(-1)) return;
  // Before the first calibrating loudspeaker the page goes back to the lowest-level step.
  RouteAcousticAndClose(AcousticWizardStep::LowestFromLevel);
}

void TFormAcuLevel::TestSignal() {
  // The click has already flipped the checked state, so the caption and the engine both get the
  // new state.
  const bool on = ButtonON->isChecked();
  ButtonON->setText(Str(on ? kOnText : kOffText));
  SetTestSignal(on);
}

void TFormAcuLevel::SensitivityChange() {
  // The engine gets the level first; the field is then rewritten from the slider, so it always
  // shows the slider's step.
  SetLoudspeakerLevel(AcousticLevelStep(TrackBar_Sensitivity->value()));
  ShowLevelText();
}

QString TFormAcuLevel::LevelText() const {
  // The slider's tenths become dB with one decimal, so a slider value of -125 shows as "-12.5".
  return QString::fromStdString(FormatFixed(AcousticLevelStepDb(AcousticLevelStep(TrackBar_Sensitivity->value())).value(), 1));
}

void TFormAcuLevel::ShowLevelText() { Edit_Level->setText(LevelText()); }

// The signal comes from the reference node while its radio is on and from the calibrating node
// otherwise.
void TFormAcuLevel::ActivateNode() { SetTestSignalNode(RadioReference->isChecked(), false); }

int TFormAcuLevel::LevelFieldKey(char& key) {
  // The engine parses the typed text and answers the key; only kKeyTaken changes anything on the
  // page.
  const int32_t result = EnterNodeLevel(Edit_Level->text().toStdString(), key);
  if (result == kKeyTaken) {
    // The slider follows the level the engine kept, and the level goes out through its handler.
    SetPositionDetached(*TrackBar_Sensitivity, GetNodeLevelStep().tenths());
    // Called directly so the level goes out and the field is rewritten even when the slider's
    // position did not change.
    SensitivityChange();
  }
  // Any other answer goes back to the field's key handling unchanged.
  return result;
}

void TFormAcuLevel::LeavingCurrent() { SetTestSignalNode(false, true); }
