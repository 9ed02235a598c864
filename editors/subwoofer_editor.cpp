/*
 * Builds the subwoofer settings window on a fixed-size client widget and ties each control to a
 * handler that hands one value to an engine setter through RunSetter. A handler gets bySender true
 * when the user moved the control. FormShow and Read1Click fill the controls from the engine's
 * working copy between BeginSettingsLoad and EndSettingsLoad; while that load runs, lists only
 * display values and the curve is not redrawn. The preview radios choose whether the node gets the
 * stored settings or the edited copy. Apply, Cancel and FormCloseQuery decide what the node and
 * the stored setup hold when the window goes.
 */
#include "editors/subwoofer_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "calibration/response_view.h"
#include "editors/acoustic_editor_common.h"
#include "editors/subwoofer_lists.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/discovery.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 596;
// The right column starts at x 430 and is 362 wide, so it ends at 792, leaving the same 8 px
// margin on the right that the left column keeps at x 8.
constexpr int kRightColumn = 430;
constexpr int kRightWidth = 362;
constexpr std::string_view kSettingsExtension = ".eq1";
// Texts of ours: the labels of the cancel-mode row.
constexpr int32_t kCancelModeLabel = 9150;
constexpr int32_t kCancelDistanceLabel = 9151;

// The Qt parent owns and deletes each widget made by these helpers; the window keeps plain
// pointers to them.
QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h = 22) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  return label;
}

QComboBox* MakeList(QWidget* parent, int x, int y, int w) {
  auto* list = new QComboBox(parent);
  list->setGeometry(x, y, w, 24);
  return list;
}

QGroupBox* MakeGroup(QWidget* parent, int x, int y, int w, int h) {
  auto* group = new QGroupBox(parent);
  group->setGeometry(x, y, w, h);
  return group;
}

// The level field's step: tenths of a dB, a positive number counts as a cut,
// truncated, and kept on the bar so the field never shows a value it did not take.
AcousticLevelStep SubwooferLevelStep(double value) {
  double tenths = value * 10.0;
  // A positive entry is read as a cut. Example: 3.47 gives 34.7 tenths, flipped to -34.7; -2 gives
  // -20 and stays.
  if (tenths > 0) tenths = -tenths;
  // std::trunc rounds toward zero, so -34.7 becomes -34, a 3.4 dB cut. A -50 dB entry (-500) is
  // held at the slider's floor of -400.
  return AcousticLevelStep(static_cast<int32_t>(std::clamp(std::trunc(tenths), -400.0, 0.0)));
}

}  // namespace

// A captureless lambda, so it converts to the plain function pointer; assign replaces any earlier
// contents with zero-filled entries.
void (*TFormQELSubwooferSetup::AllocateResponseBuffer)(std::vector<double>& buffer) = [](std::vector<double>& buffer) {
  buffer.assign(kSubwooferResponseLength / 8 + 1, 0.0);
};

// --- construction -------------------------------------------------------------------------

TFormQELSubwooferSetup::TFormQELSubwooferSetup(TFormQELMain& main, QWidget* parent)
    : AcousticEditorWindow(main, SetupEditorStep::SubwooferEditorMoved, "TFormQELSubwooferSetup", parent), reference_(kSubwooferPictures) {
  setObjectName(QStringLiteral("FormQELSubwooferSetup"));
  SubwooferConnectionLost = 0;
  // Starts at the phase slider's low end; Invert reads it together with the current step.
  RememberedPhaseStep = -12;
  PixelsPerDecade = ::PixelsPerDecade(kSubwooferGraph);
  ZeroDbRow = ::ZeroDbRow(kSubwooferGraph);
  ResponseViewOpen = 0;
  BuildMenus();
  BuildLayout();
  // Order matters: SetTexts writes into widgets that BuildLayout creates, and ConnectControls runs
  // only after the layout and the graph controls exist.
  SetTexts();
  Timer_Position = new QTimer(this);
  InitSubwooferEditor();
  BuildGraphControls();
  ConnectControls();
  // Sized last, from the finished window's hint, so the menu bar and the 800 x 596 client both fit
  // and the window cannot be resized.
  setFixedSize(sizeHint());
}

TFormQELSubwooferSetup::~TFormQELSubwooferSetup() = default;

void TFormQELSubwooferSetup::BuildMenus() {
  const EditorMenus menus = BuildEditorMenus(*this);
  Load1 = menus.load;
  SaveAs1 = menus.saveAs;
  Exit1 = menus.exit;
  Read1 = menus.read;
  Write1 = menus.write;
  EqHelp1 = menus.eqHelp;
  // Help stays disabled; SetTexts still gives it its text.
  EqHelp1->setEnabled(false);

  connect(Load1, &QAction::triggered, this, [this] { LoadClick(); });
  connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
  // Exit takes the same path as Ok: a plain close, so FormCloseQuery still decides about unapplied
  // changes.
  connect(Exit1, &QAction::triggered, this, [this] { ButtonOkClick(); });
  connect(Read1, &QAction::triggered, this, [this] { Read1Click(); });
  connect(Write1, &QAction::triggered, this, [this] { Write1Click(); });
}

void TFormQELSubwooferSetup::BuildLayout() {
  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(Client);
  Client->setFixedSize(kClientWidth, kClientHeight);

  // Spans x 8 to 792, the same margins as the columns below; PlainText keeps node names from being
  // read as markup.
  Panel1 = MakeLabel(Client, 8, 4, kClientWidth - 16, 24);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setTextFormat(Qt::PlainText);

  // Left, below the plot: the notch rows (the graph fills the box), and the response view's button.
  GroupBoxRoom = MakeGroup(Client, 8, 330, 410, 200);
  ButtonGRR = new QPushButton(Client);
  // Hidden until FormShow finds a measured response for the node's key.
  ButtonGRR->setGeometry(8, 540, 410, 30);
  ButtonGRR->hide();

  // Right column. The cancel-mode row takes room only where the mode can be on.
  const int cancelRow = main_.CancelModeEnabled() ? 30 : 0;
  // Example: with the mode on, the box is 142 high and the cancel row at y 112 fits inside.
  // Without it, the box is 112 high and that row falls outside, where FormShow hides it as well.
  GroupBoxLevel = MakeGroup(Client, kRightColumn, 36, kRightWidth, 112 + cancelRow);
  labelLevel_ = MakeLabel(GroupBoxLevel, 10, 24, 64);
  TrackBar_Sensitivity = new QSlider(Qt::Horizontal, GroupBoxLevel);
  TrackBar_Sensitivity->setGeometry(76, 24, 210, 22);
  // Slider units are tenths of a dB: -400..0 is a 0 to 40 dB cut, and a page step of 10 moves 1
  // dB.
  TrackBar_Sensitivity->setRange(-400, 0);
  TrackBar_Sensitivity->setPageStep(10);
  Edit_Sensitivity = new QLineEdit(GroupBoxLevel);
  Edit_Sensitivity->setGeometry(292, 23, 60, 24);
  labelDistance_ = MakeLabel(GroupBoxLevel, 10, 53, 64);
  EditDistance = new QLineEdit(GroupBoxLevel);
  EditDistance->setGeometry(76, 52, 80, 24);
  ComboBoxUnit = MakeList(GroupBoxLevel, 162, 52, 100);
  ComboBoxUnit->addItems({QStringLiteral("meters"), QStringLiteral("inches")});
  labelDelay_ = MakeLabel(GroupBoxLevel, 10, 82, 220);
  LabelDelay = MakeLabel(GroupBoxLevel, 234, 82, 118);
  LabelCancelMode = MakeLabel(GroupBoxLevel, 10, 112, 96);
  RadioBoxCancel = new QCheckBox(GroupBoxLevel);
  RadioBoxCancel->setGeometry(108, 112, 22, 22);
  LabelCancelDistance = MakeLabel(GroupBoxLevel, 136, 112, 70);
  EditCancelDistance = new QLineEdit(GroupBoxLevel);
  EditCancelDistance->setGeometry(208, 111, 70, 24);
  EditCancelDistance->setMaxLength(6);
  LabelCancelUnit = MakeLabel(GroupBoxLevel, 284, 112, 68);

  // QRect::bottom() is top + height - 1, so each next box starts 4 px below. The level box at y
  // 36, 112 high, ends at 147, so the phase box starts at 152.
  int y = GroupBoxLevel->geometry().bottom() + 5;
  GroupBoxPhase = MakeGroup(Client, kRightColumn, y, kRightWidth, 78);
  labelPhase_ = MakeLabel(GroupBoxPhase, 10, 24, 48);
  TrackBar_Phase = new QSlider(Qt::Horizontal, GroupBoxPhase);
  TrackBar_Phase->setGeometry(60, 24, 180, 22);
  // Steps -12..12 with a tick every 6 give five ticks, one for each scale label, so by that scale
  // a step reads as 15 degrees.
  TrackBar_Phase->setRange(-12, 12);
  TrackBar_Phase->setPageStep(1);
  TrackBar_Phase->setTickPosition(QSlider::TicksBelow);
  TrackBar_Phase->setTickInterval(6);
  const char* scale[] = {"-180", "-90", "0", "+90", "+180"};
  for (int i = 0; i < 5; ++i) {
    // Under the ticks: the handle's centre runs from 8 px in to 8 px before the end.
    QLabel* label = MakeLabel(GroupBoxPhase, 60 + 8 + (180 - 16) * i / 4 - 18, 48, 36, 18);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QString::fromLatin1(scale[i]));
  }
  LabelPhaseValue = MakeLabel(GroupBoxPhase, 244, 24, 36);
  LabelPhaseValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ButtonInvert = new QPushButton(GroupBoxPhase);
  ButtonInvert->setGeometry(288, 21, 64, 28);

  y = GroupBoxPhase->geometry().bottom() + 5;
  // The crossover's title is the longer one: its box takes the wider share.
  const int crossoverWidth = 196, rollOffWidth = kRightWidth - crossoverWidth - 6;
  GroupBoxCrossover = MakeGroup(Client, kRightColumn, y, crossoverWidth, 76);
  labelCrossover_ = MakeLabel(GroupBoxCrossover, 10, 22, crossoverWidth - 16);
  ComboBox_Bandwidth = MakeList(GroupBoxCrossover, 10, 44, 90);
  FillHertzList(*ComboBox_Bandwidth, 11);
  GroupBoxRollOff = MakeGroup(Client, kRightColumn + crossoverWidth + 6, y, rollOffWidth, 76);
  labelRollOff_ = MakeLabel(GroupBoxRollOff, 10, 22, rollOffWidth - 16);
  ComboBoxBRolloff = MakeList(GroupBoxRollOff, 10, 44, 86);
  // Eight entries run from 0.0 down to -14.0 dB in 2 dB steps, so the index is the step count. The
  // + 0.0 turns the first entry's -0.0 into 0.0, so it does not print with a minus sign.
  for (int i = 0; i <= 7; ++i) ComboBoxBRolloff->addItem(QString::asprintf("%5.1fdB", -2.0 * i + 0.0));
  LabelRollOff = MakeLabel(GroupBoxRollOff, 100, 45, rollOffWidth - 104);

  y = GroupBoxCrossover->geometry().bottom() + 5;
  GroupBoxLFE = MakeGroup(Client, kRightColumn, y, kRightWidth, 84);
  labelLfeCorner_ = MakeLabel(GroupBoxLFE, 10, 24, 186);
  ComboBox_LFEBandwidth = MakeList(GroupBoxLFE, 198, 23, 90);
  FillHertzList(*ComboBox_LFEBandwidth, 15);
  labelLfeGain_ = MakeLabel(GroupBoxLFE, 10, 53, 50);
  ComboBox_LFEGain = MakeList(GroupBoxLFE, 62, 52, 90);
  FillLfeGainList(*ComboBox_LFEGain);
  CheckRadioBoxRedirect = new QCheckBox(GroupBoxLFE);
  CheckRadioBoxRedirect->setGeometry(198, 53, 150, 22);

  y = GroupBoxLFE->geometry().bottom() + 5;
  GroupBoxTest = MakeGroup(Client, kRightColumn, y, kRightWidth, 84);
  labelSignal_ = MakeLabel(GroupBoxTest, 10, 24, 90);
  ComboBoxTestSignal = MakeList(GroupBoxTest, 104, 23, 248);
  // Order matters: the list index is what TestSignalChange passes on as the signal.
  ComboBoxTestSignal->addItems({QStringLiteral("Sine Wave  (Cross Over Freq.)"), QStringLiteral("LF Pink Noise"),
                                QStringLiteral("HF Pink Noise")});
  labelChannel_ = MakeLabel(GroupBoxTest, 10, 53, 90);
  ComboBoxChannel = MakeList(GroupBoxTest, 104, 52, 248);
  // Entry 0 is the off choice; FormClose routes channel 0 to stop the signal on closing.
  ComboBoxChannel->addItem(QStringLiteral("none - OFF"));

  y = GroupBoxTest->geometry().bottom() + 5;
  ButtonSolo = new QPushButton(Client);
  ButtonSolo->setGeometry(kRightColumn, y + 16, 96, 30);
  ButtonSolo->setCheckable(true);
  GroupBoxPreview = MakeGroup(Client, kRightColumn + 102, y, kRightWidth - 102, 56);
  RadioBoxModified = new QRadioButton(GroupBoxPreview);
  RadioBoxModified->setGeometry(10, 26, 130, 22);
  RadioBoxQELSettings = new QRadioButton(GroupBoxPreview);
  RadioBoxQELSettings->setGeometry(144, 26, 112, 22);
  // Opened, the node plays what it has stored.
  RadioBoxQELSettings->setChecked(true);

  y = GroupBoxPreview->geometry().bottom() + 9;
  // (362 - 16) / 3 is 115 in integer division; three buttons with two 8 px gaps end at 430 + 361 =
  // 791.
  const int buttonWidth = (kRightWidth - 2 * 8) / 3;
  ButtonCancel = new QPushButton(Client);
  ButtonCancel->setGeometry(kRightColumn, y, buttonWidth, 30);
  ButtonApply = new QPushButton(Client);
  ButtonApply->setGeometry(kRightColumn + buttonWidth + 8, y, buttonWidth, 30);
  ButtonApply->setEnabled(false);
  ButtonOk = new QPushButton(Client);
  ButtonOk->setGeometry(kRightColumn + 2 * (buttonWidth + 8), y, buttonWidth, 30);
}

// Handlers that take bySender get true here; LoadSettingsToControls runs the same handlers with
// false.
void TFormQELSubwooferSetup::ConnectControls() {
  OnUserSlide(*TrackBar_Sensitivity, this, [this] { InputSensitivityChange(true); });
  TypedField::Attach(Edit_Sensitivity, [this](char& key) { return Edit_SensitivityKeyPress(key); });
  TypedField::Attach(EditDistance, [this](char& key) { return EditDistanceKeyPress(key); });
  OnUserChoice(*ComboBoxUnit, this, [this] { DistanceUnitChange(); });
  OnUserClick(*RadioBoxCancel, this, [this] { CancelClick(true); });
  TypedField::Attach(EditCancelDistance, [this](char& key) { return EditCancelDistanceKeyPress(key); });
  OnUserSlide(*TrackBar_Phase, this, [this] { PhaseChange(true); });
  OnUserClick(*ButtonInvert, this, [this] { Invert(); });
  OnUserChoice(*ComboBox_Bandwidth, this, [this] { BandwidthChange(true); });
  OnUserChoice(*ComboBox_LFEBandwidth, this, [this] { LFEBandwidthChange(true); });
  OnUserChoice(*ComboBox_LFEGain, this, [this] { LFEGainRedirectChange(true); });
  // Both controls land in one handler because SetLfeGainRedirect takes the box and the list
  // together.
  OnUserClick(*CheckRadioBoxRedirect, this, [this] { LFEGainRedirectChange(true); });
  OnUserChoice(*ComboBoxBRolloff, this, [this] { BRolloffChange(true); });
  OnUserChoice(*ComboBoxTestSignal, this, [this] { TestSignalChange(); });
  OnUserChoice(*ComboBoxChannel, this, [this] { TestSignalChange(); });
  OnUserClick(*ButtonSolo, this, [this] { ButtonSoloClick(true); });
  OnPreviewRadio(*RadioBoxModified, this, [this] { ModifiedSettings(); });
  OnPreviewRadio(*RadioBoxQELSettings, this, [this] { QELSettings(); });
  OnUserClick(*ButtonCancel, this, [this] { Cancel(); });
  OnUserClick(*ButtonApply, this, [this] { Apply(); });
  OnUserClick(*ButtonOk, this, [this] { ButtonOkClick(); });
  OnUserClick(*ButtonGRR, this, [this] { OpenInteractiveEditor(); });
}

void TFormQELSubwooferSetup::SetTexts() {
  setWindowTitle(Str(736));
  // 737, 738 label the plot and 747..750 the notch rows: the graph sets those.
  GroupBoxLevel->setTitle(Str(739));
  labelLevel_->setText(Str(740));
  labelDistance_->setText(Str(741));
  labelDelay_->setText(Str(742));
  LabelCancelMode->setText(Str(kCancelModeLabel));
  LabelCancelDistance->setText(Str(kCancelDistanceLabel));
  GroupBoxPhase->setTitle(Str(743));
  labelPhase_->setText(Str(744));
  GroupBoxRoom->setTitle(Str(745));
  ButtonInvert->setText(Str(746));
  GroupBoxCrossover->setTitle(Str(751));
  labelCrossover_->setText(Str(752));
  GroupBoxLFE->setTitle(Str(753));
  labelLfeCorner_->setText(Str(754));
  labelLfeGain_->setText(Str(755));
  CheckRadioBoxRedirect->setText(Str(756));
  GroupBoxRollOff->setTitle(Str(757));
  labelRollOff_->setText(Str(758));
  GroupBoxTest->setTitle(Str(759));
  labelSignal_->setText(Str(760));
  labelChannel_->setText(Str(763));
  ButtonSolo->setText(Str(765));
  GroupBoxPreview->setTitle(Str(766));
  RadioBoxModified->setText(Str(767));
  RadioBoxQELSettings->setText(Str(768));
  ButtonCancel->setText(Str(769));
  ButtonApply->setText(Str(770));
  ButtonOk->setText(Str(771));
  SetEditorMenuTexts(*this, {Load1, SaveAs1, Exit1, Read1, Write1, EqHelp1}, 772);
  ButtonGRR->setText(Str(781));
}

// --- show --------------------------------------------------------------------------------------

void TFormQELSubwooferSetup::FormShow() {
  // The cancel-mode row is shown only when the main window enables the mode, matching the room
  // BuildLayout left for it.
  const bool cancelMode = main_.CancelModeEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{LabelCancelMode, RadioBoxCancel, EditCancelDistance,
                                                     LabelCancelDistance, LabelCancelUnit}) {
    w->setVisible(cancelMode);
  }
  // Returns before anything is loaded when allocation fails; the replaceable pointer lets tests
  // force that path.
  if (!AllocateResponseBufferOrClose(*this, ResponseBuffer, AllocateResponseBuffer)) return;

  // Everything up to EndSettingsLoad runs as a load, so the lists only display the copy and their
  // setters write nothing back to the record.
  BeginSettingsLoad();
  SnapshotSubwooferSettings(0);
  LoadSettingsToControls();
  FillChannelList();
  int32_t unit = 0;
  // false reads the stored unit into unit; SetIndexDetached shows it without running
  // DistanceUnitChange, which would write it back.
  GetOrSetDistanceUnit(false, unit);
  SetIndexDetached(*ComboBoxUnit, unit);
  LabelCancelUnit->setText(ComboBoxUnit->currentText());
  EndSettingsLoad();

  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  Panel1->setText(QText(NodeCaptionText(name, model, key)));
  // strtol reads the leading digits: a key of 12 gives 12, and text with no leading digits gives
  // 0.
  SubwooferKey = static_cast<int32_t>(std::strtol(key.c_str(), nullptr, 10));

  const bool measured = MeasuredResponseExists(SubwooferKey);
  ButtonGRR->setVisible(measured);
  ButtonGRR->setEnabled(measured);
}

void TFormQELSubwooferSetup::FillChannelList() { FillSubwooferChannelList(*ComboBoxChannel); }

void TFormQELSubwooferSetup::LoadSettingsToControls() {
  SubwooferOptions o;
  // If the copy cannot be formatted, no control changes, the notch rows and markers included.
  if (!FormatSubwooferOptions(o)) return;
  // When SetPositionAndRun answers false, the handler runs here, so the phase label is written
  // even when the helper did not run it.
  if (!SetPositionAndRun(*TrackBar_Phase, o.phaseStep, [this] { PhaseChange(false); })) PhaseChange(false);
  // levelStep.tenths() is already in slider units, -400..0.
  if (!SetPositionAndRun(*TrackBar_Sensitivity, o.levelStep.tenths(), [this] { InputSensitivityChange(false); })) {
    InputSensitivityChange(false);
  }
  // While loading, the lists only show the copy: their setters would store
  // what the lists can show (no LFE gain without an LFE input) over the record.
  const bool loading = IsSettingsLoading();
  const auto setList = [loading](QComboBox& list, int index, const ControlHandler& handler) {
    if (loading) {
      SetIndexDetached(list, index);
    } else {
      SetIndexAndRun(list, index, handler);
    }
  };
  setList(*ComboBox_Bandwidth, o.crossoverStep, [this] { BandwidthChange(false); });
  setList(*ComboBox_LFEBandwidth, o.lfeStep, [this] { LFEBandwidthChange(false); });
  // The redirect box and the gain list go to the node together: one handler for both.
  SetCheckedDetached(*CheckRadioBoxRedirect, o.redirect);
  setList(*ComboBox_LFEGain, o.lfeGainStep, [this] { LFEGainRedirectChange(false); });
  setList(*ComboBoxBRolloff, o.rollOffStep, [this] { BRolloffChange(false); });
  SetCheckedDetached(*RadioBoxCancel, o.cancellation);
  EditCancelDistance->setText(QText(o.cancelDistanceText));
  EditDistance->setText(QText(o.distanceText));
  // The copy's own delay: refreshing it through the record would write the distance to the node.
  LabelDelay->setText(QString::asprintf("%.2f ms", static_cast<double>(EditedSubwooferDelayMs())));
  LabelRollOff->setText(QText(o.rollOffText));
  // Without redirectAllowed the three LFE controls are disabled together, while still showing the
  // copy's values.
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox_LFEGain, ComboBox_LFEBandwidth, CheckRadioBoxRedirect}) {
    w->setEnabled(o.redirectAllowed);
  }
  // Markers are placed before the fields are filled. A section that fails to format keeps its old
  // texts, and fields that are still null are skipped.
  PlaceNotchMarkers();
  for (int n = 0; n < kSubwooferNotches; ++n) {
    std::string f, g, q;
    if (!FormatFilterSection(n, f, g, q)) continue;
    if (EditF[n]) EditF[n]->setText(QText(f));
    if (EditG[n]) EditG[n]->setText(QText(g));
    if (EditQ[n]) EditQ[n]->setText(QText(q));
  }
}

// --- value handlers ------------------------------------------------------------------------------

int TFormQELSubwooferSetup::Edit_SensitivityKeyPress(char& key) {
  // SubwooferLevelStep is the conversion passed in, so a typed 3.5 maps to step -35 on the slider.
  return EnterLevelKey(*Edit_Sensitivity, *TrackBar_Sensitivity, key, SubwooferLevelStep,
                       [this](bool bySender) { InputSensitivityChange(bySender); });
}

void TFormQELSubwooferSetup::DistanceUnitChange() {
  int32_t unit = ComboBoxUnit->currentIndex();
  // true stores the chosen index as the record's unit before the distance texts are redone in it.
  // The cancel distance is reformatted too, since it is shown in the same unit.
  GetOrSetDistanceUnit(true, unit);
  RefreshDistanceTexts();
  LabelCancelUnit->setText(ComboBoxUnit->currentText());
  EditCancelDistance->setText(QText(FormatSubwooferDistance()));
}

void TFormQELSubwooferSetup::PhaseChange(bool bySender) {
  // The step is read before RunSetter, and the setter's answer becomes the value label.
  const int step = TrackBar_Phase->value();
  RunSetter(bySender, [this, step](bool& modified, bool& apply) {
    LabelPhaseValue->setText(QText(SetSubwooferPhase(step, modified, apply)));
  });
}

void TFormQELSubwooferSetup::BandwidthChange(bool bySender) {
  const int step = ComboBox_Bandwidth->currentIndex();
  RunSetter(bySender, [step](bool& modified, bool& apply) { SetCrossoverBandwidth(step, modified, apply); });
  // The sine plays at the crossover: it follows it.
  TestSignalChange();
  // Skipped during a load, where each list change would otherwise redraw the curve.
  if (!IsSettingsLoading()) DrawResponseCurve();
}

void TFormQELSubwooferSetup::LFEBandwidthChange(bool bySender) {
  const int step = ComboBox_LFEBandwidth->currentIndex();
  RunSetter(bySender, [step](bool& modified, bool& apply) { SetLfeBandwidth(step, modified, apply); });
}

void TFormQELSubwooferSetup::LFEGainRedirectChange(bool bySender) {
  const bool redirect = CheckRadioBoxRedirect->isChecked();
  const int gainStep = ComboBox_LFEGain->currentIndex();
  RunSetter(bySender, [redirect, gainStep](bool& modified, bool& apply) {
    SetLfeGainRedirect(redirect, gainStep, modified, apply);
  });
}

void TFormQELSubwooferSetup::BRolloffChange(bool bySender) {
  const int step = ComboBoxBRolloff->currentIndex();
  RunSetter(bySender, [step](bool& modified, bool& apply) { SetSubwooferBassRollOff(step, modified, apply); });
  if (!IsSettingsLoading()) DrawResponseCurve();
}

void TFormQELSubwooferSetup::CancelClick(bool bySender) {
  const bool on = RadioBoxCancel->isChecked();
  // QString::toFloat gives 0 for text that is not a number, so an empty field sends a distance of
  // 0.
  const float distance = EditCancelDistance->text().toFloat();
  RunSetter(bySender, [on, distance](bool& modified, bool& apply) { SetSubwooferCancel(on, distance, modified, apply); });
}

int TFormQELSubwooferSetup::EditCancelDistanceKeyPress(char& key) {
  // Other keys return 0 and pass on to the field; Enter sends the box and the distance together
  // and is consumed.
  if (key != kKeyEnter) return 0;
  CancelClick(true);
  return 1;
}

void TFormQELSubwooferSetup::TestSignalChange() {
  // Channel and signal are list indexes; channel 0 is the off entry.
  RouteSubwooferTestSignal(SubwooferNodeAddress, ComboBoxChannel->currentIndex(), ComboBoxTestSignal->currentIndex());
}

void TFormQELSubwooferSetup::ButtonSoloClick(bool) {
  // Checking Solo only identifies the node. Unchecking restores the test routing, rebuilds the
  // group tree and resets the selected node's mode.
  if (ButtonSolo->isChecked()) {
    IdentifyNode();
    return;
  }
  TestSignalChange();
  main_.RebuildGroupTree();
  SetNodeMode(static_cast<uint8_t>(GetSelectedNode()), true, false, true);
}

void TFormQELSubwooferSetup::Invert() {
  const int next = InvertPhaseStep(TrackBar_Phase->value(), RememberedPhaseStep);
  // Goes through the slider like a user move, with bySender true, so the new step is set and
  // shown; the fallback runs the handler when the helper did not.
  if (!SetPositionAndRun(*TrackBar_Phase, next, [this] { PhaseChange(true); })) PhaseChange(true);
}

// --- preview, Apply, Cancel, Ok --------------------------------------------------------------------

void TFormQELSubwooferSetup::QELSettings() {
  // The title text goes along with the stored settings. Apply is disabled because the node now
  // plays what is stored.
  SendAllSubwooferSettings(Panel1->text().toStdString());
  ButtonApply->setEnabled(false);
}

void TFormQELSubwooferSetup::ModifiedSettings() {
  SendModifiedSubwooferSettings();
  // Apply becomes available only while the copy is marked modified.
  ButtonApply->setEnabled(AreSettingsModified());
}

void TFormQELSubwooferSetup::Apply() {
  // Stores the copy and saves the setup first, then clears the modified flag so that closing no
  // longer asks.
  StoreAndSaveSetup(main_, [] { ApplySubwooferEditBuffer(); });
  ClearSettingsModified();
  // The stored settings just changed: the node gets them also when they were shown already.
  if (!CheckPreviewRadio(*RadioBoxQELSettings, [this] { QELSettings(); })) QELSettings();
  // The background is rebuilt as a load, so IsSettingsLoading holds during it; the picture is
  // saved only afterwards.
  BeginSettingsLoad();
  LoadGraphBackground();
  EndSettingsLoad();
  SaveResponseImage();
}

void TFormQELSubwooferSetup::Cancel() {
  // Returns the node to the stored settings and clears the flag before closing, so FormCloseQuery
  // lets the window go without asking.
  SendAllSubwooferSettings(Panel1->text().toStdString());
  ClearSettingsModified();
  close();
}

void TFormQELSubwooferSetup::ButtonOkClick() { close(); }

// --- closing --------------------------------------------------------------------------------------

bool TFormQELSubwooferSetup::FormCloseQuery() {
  if (SubwooferConnectionLost) {
    // The node is gone: its slot no longer names it, the key in the title still does.
    SendAllSubwooferSettings(Panel1->text().toStdString());
    return true;
  }
  // No question unless the edited copy is being previewed and is marked modified; otherwise the
  // window simply closes.
  if (!RadioBoxModified->isChecked() || !AreSettingsModified()) return true;
  // The address test tells AskToWriteChanges whether a node is open, with 0 meaning the wizard's
  // phase page. The callbacks either store the copy or send the stored settings back.
  return AskToWriteChanges(main_, SubwooferNodeAddress != 0, [] { StoreSubwooferEditBuffer(); },
                           [this] { SendAllSubwooferSettings(Panel1->text().toStdString()); });
}

void TFormQELSubwooferSetup::FormClose() {
  // Channel 0 routes the test signal off before the window goes.
  RouteSubwooferTestSignal(SubwooferNodeAddress, 0, ComboBoxTestSignal->currentIndex());
  CloseResponseView(ResponseViewOpen);
  ResponseBuffer = {};
  ClearPageVariable(PageClass::QELSubwooferSetup, this);
  // deleteLater defers deletion to the event loop, so the call on main_ after it runs while the
  // window still exists.
  deleteLater();
  main_.ShowSetupEditorPage(SetupEditorStep::BackToEditor);
}

// --- settings files ----------------------------------------------------------------------------------

void TFormQELSubwooferSetup::LoadClick() {
  const std::optional<std::string> path = ChooseSettingsPath(false, kSettingsExtension);
  // A refused file changes nothing, the preview choice included.
  if (!path || !LoadSettingsFile(main_, kAcousticSubwoofer, *path)) return;
  // Its handler would send the copy now; the whole file goes once the controls are filled.
  SetCheckedDetached(*RadioBoxModified, true);
  LoadSettingsToControls();
  EndSettingsLoad();
  // The loaded file counts as a change: Apply is enabled, and closing while previewing the copy
  // will ask.
  MarkSettingsModified();
  ButtonApply->setEnabled(true);
  // The controls' handlers send only what they hold: the notches, distance and
  // delay of the file reach the record and the node here.
  SendModifiedSubwooferSettings();
  // Distance texts are redone last, after the file's distance has reached the record.
  RefreshDistanceTexts();
}

void TFormQELSubwooferSetup::SaveAs1Click() {
  const std::optional<std::string> path = ChooseSettingsPath(true, kSettingsExtension);
  if (path) SaveSettingsFile(main_, kAcousticSubwoofer, *path);
}

// --- stored settings in the subwoofer ---------------------------------------------------------------

void TFormQELSubwooferSetup::Read1Click() {
  // Nothing happens unless the user confirms the recall and the editor is online.
  if (!main_.ConfirmAndRecallAcousticSettings(static_cast<uint8_t>(GetSelectedNode())) || IsOffline()) return;
  // The gain shown before the read is set again after the load and run through its handler with
  // bySender true, since during the load the list only displays.
  const int rememberedGain = ComboBox_LFEGain->currentIndex();
  // Set to 1 for exactly the read and the filling of the controls.
  ReadingStoredSettings = 1;
  BeginSettingsLoad();
  ReadSubwooferSettings();
  LoadSettingsToControls();
  MarkSettingsModified();
  // The node plays what was just read from it: nothing to send for the choice.
  SetCheckedDetached(*RadioBoxModified, true);
  EndSettingsLoad();
  ReadingStoredSettings = 0;
  SetIndexAndRun(*ComboBox_LFEGain, rememberedGain, [this] { LFEGainRedirectChange(true); });
  ButtonApply->setEnabled(true);
}

void TFormQELSubwooferSetup::Write1Click() {
  // Only asks the main window to confirm and store on the selected node; the copy and the controls
  // stay as they are.
  main_.ConfirmAndStoreAcousticSettings(static_cast<uint8_t>(GetSelectedNode()));
}

// --- response view ---------------------------------------------------------------------------------------

void TFormQELSubwooferSetup::OpenInteractiveEditor() {
  // SubwooferKey comes from FormShow's parse of the key text, and is 0 if that text had no leading
  // digits.
  ShowResponseViewFor(SubwooferKey);
}

