/*
 * Editor window for one loudspeaker's acoustic settings, built on AcousticEditorWindow and the
 * shared graph edits. Construction builds menus, the fixed layout, texts and graph controls.
 * FormShow allocates the response buffer and loads the working copy into the controls between
 * BeginSettingsLoad and EndSettingsLoad. Each control handler reaches the engine through RunSetter
 * or a driver-mute call, and the preview radios choose whether the node plays the stored or the
 * modified settings. Apply stores and saves, Cancel resends the stored settings, and closing asks
 * about changes before FormClose stops the sends and releases the window.
 */
#include "editors/loudspeaker_editor.h"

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
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "calibration/response_view.h"
#include "editors/acoustic_editor_common.h"
#include "engine/acoustic_editor.h"
#include "engine/filter_send_queue.h"
#include "engine/acoustic_wizard.h"
#include "engine/discovery.h"
#include "engine/models.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/file_dialogs.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// The label of the extra gain list.
constexpr int32_t kExtraGainLabel = 9102;

// Client area 760 x 660; the right column spans x 430 to 752, leaving 8 pixels to the right edge.
constexpr int kClientWidth = 760;
constexpr int kClientHeight = 660;
constexpr int kRightColumn = 430;
constexpr int kRightWidth = 322;

// Created with a parent, so Qt deletes the label with it; callers keep only the pointer.
QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  return label;
}

QLineEdit* MakeField(QWidget* parent, int x, int y, int w) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(x, y, w, 24);
  return field;
}

QCheckBox* MakeCheck(QWidget* parent, int x, int y, int w) {
  auto* box = new QCheckBox(parent);
  box->setGeometry(x, y, w, 22);
  return box;
}

// Two- and three-way settings files use different extensions in both the load and the save dialog.
std::string_view SettingsExtension(bool threeWay) { return threeWay ? ".eq3" : ".eq2"; }

}  // namespace

// A pointer rather than a function, so assigning another allocator changes what FormShow passes to
// AllocateResponseBufferOrClose; the default fills kLoudspeakerResponseLength zeros.
void (*TFormQELMonitorSetup::AllocateResponseBuffer)(std::vector<double>& buffer) = [](std::vector<double>& buffer) {
  buffer.assign(kLoudspeakerResponseLength, 0.0);
};

// --- construction -------------------------------------------------------------------------

TFormQELMonitorSetup::TFormQELMonitorSetup(TFormQELMain& main, QWidget* parent) : AcousticEditorWindow(main, SetupEditorStep::LoudspeakerEditorMoved, "TFormQELMonitorSetup", parent) {
  // threeWay_ is read before the mute boxes are arranged below, and BuildLayout must precede
  // SetTexts, which sets texts on and places the widgets it creates.
  setObjectName(QStringLiteral("FormQELMonitorSetup"));
  threeWay_ = IsSelectedThreeWay();
  PixelsPerDecade = ::PixelsPerDecade(kLoudspeakerGraph);
  ZeroDbRow = ::ZeroDbRow(kLoudspeakerGraph);
  HzPerBin = kHzPerBin;
  ResponseViewOpen = 0;
  BuildMenus();
  BuildLayout();
  SetTexts();
  Timer1 = new QTimer(this);
  SendStep = new QTimer(this);
  InitMonitorEditor();
  BuildGraphControls();
  MonitorConnectionLost = 0;

  // A two-way model has no mid driver, so its mute box is disabled and hidden.
  if (!threeWay_) {
    RadioBoxMuteM->setEnabled(false);
    RadioBoxMuteM->hide();
    // The woofer box moves up beside the others instead of leaving a hole.
    RadioBoxMuteW->move(RadioBoxMuteM->pos());
  }
  const auto node = static_cast<uint8_t>(GetSelectedNode());
  // GroupBox1 has the axis box's geometry and fills its background, so once shown and raised it
  // covers the axis controls of a node that lacks axis trim.
  GroupBox1->setVisible(LacksAxisTrim(node));
  GroupBox1->raise();
  // Fixed to the size hint, so the window cannot be resized.
  setFixedSize(sizeHint());
}

TFormQELMonitorSetup::~TFormQELMonitorSetup() = default;

void TFormQELMonitorSetup::BuildMenus() {
  const EditorMenus menus = BuildEditorMenus(*this);
  Load1 = menus.load;
  SaveAs1 = menus.saveAs;
  Exit1 = menus.exit;
  ReadNVRAM1 = menus.read;
  WriteNVRAM1 = menus.write;
  EqHelp1 = menus.eqHelp;
  connect(Load1, &QAction::triggered, this, [this] { Load1Click(); });
  connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
  // Exit1Click: the menu's Exit closes as Ok does.
  connect(Exit1, &QAction::triggered, this, [this] { Button_ExitClick(); });
  connect(ReadNVRAM1, &QAction::triggered, this, [this] { ReadNVRAM1Click(); });
  connect(WriteNVRAM1, &QAction::triggered, this, [this] { WriteNVRAM1Click(); });
}

void TFormQELMonitorSetup::BuildLayout() {
  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(Client);
  Client->setFixedSize(kClientWidth, kClientHeight);

  Panel1 = MakeLabel(Client, 8, 4, kClientWidth - 16, 24);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setTextFormat(Qt::PlainText);

  // Left, below the plot: placement on the first line, the filter rows below it.
  GroupBoxRoom = new QGroupBox(Client);
  // Height 660 - 304 = 356 puts the frame's bottom at 656; the list and check box get their places
  // in SetTexts once their texts are known.
  GroupBoxRoom->setGeometry(4, 300, 416, kClientHeight - 304);
  labelPlacement_ = MakeLabel(GroupBoxRoom, 8, 18, 112, 34);
  ComboBoxMonitorLocation = new QComboBox(GroupBoxRoom);
  RadioBoxTop = new QCheckBox(GroupBoxRoom);

  // Right column.
  GroupBoxLevel = new QGroupBox(Client);
  GroupBoxLevel->setGeometry(kRightColumn, 36, kRightWidth, 116);
  labelLevel_ = MakeLabel(GroupBoxLevel, 10, 26, 66, 22);
  TrackBar_Sensitivity = new QSlider(Qt::Horizontal, GroupBoxLevel);
  TrackBar_Sensitivity->setGeometry(78, 26, 170, 22);
  // The slider counts tenths, from the lowest level step up to 0; a page step is 10 tenths.
  TrackBar_Sensitivity->setRange(kAcousticLevelStepMin.tenths(), 0);
  TrackBar_Sensitivity->setPageStep(10);
  Edit_Sensitivity = MakeField(GroupBoxLevel, 254, 25, 58);
  labelDistance_ = MakeLabel(GroupBoxLevel, 10, 56, 66, 22);
  EditDistance = MakeField(GroupBoxLevel, 78, 55, 70);
  ComboBoxUnit = new QComboBox(GroupBoxLevel);
  ComboBoxUnit->setGeometry(154, 55, 94, 24);
  ComboBoxUnit->addItems({QStringLiteral("meters"), QStringLiteral("inches")});
  labelDelay_ = MakeLabel(GroupBoxLevel, 10, 86, 200, 22);
  LabelDelay = MakeLabel(GroupBoxLevel, 214, 86, 98, 22);

  GroupBoxAxis = new QGroupBox(Client);
  GroupBoxAxis->setGeometry(kRightColumn, 156, kRightWidth, 58);
  labelAxis_ = MakeLabel(GroupBoxAxis, 10, 26, 96, 22);
  TrackBar_Axis = new QSlider(Qt::Horizontal, GroupBoxAxis);
  TrackBar_Axis->setGeometry(108, 26, 140, 22);
  // Positions are steps; Edit_AxisKeyPress maps a typed value to about a quarter of it, so -2..5
  // covers typed values near -8 to 20.
  TrackBar_Axis->setRange(-2, 5);
  TrackBar_Axis->setPageStep(1);
  Edit_Axis = MakeField(GroupBoxAxis, 254, 25, 58);
  // Models without the axis parameter: an empty box over the axis controls.
  GroupBox1 = new QGroupBox(Client);
  GroupBox1->setGeometry(GroupBoxAxis->geometry());
  GroupBox1->setAutoFillBackground(true);

  PanelOptionalSensitivity = new QWidget(Client);
  PanelOptionalSensitivity->setGeometry(kRightColumn, 218, kRightWidth, 28);
  labelExtraGain_ = MakeLabel(PanelOptionalSensitivity, 10, 3, 140, 22);
  OptionalSensitivity = new QComboBox(PanelOptionalSensitivity);
  OptionalSensitivity->setGeometry(154, 2, 96, 24);
  // The item index times 6 is the extra gain in dB, as FormShow and OptionalSensitivityChange use
  // it.
  OptionalSensitivity->addItems(
      {QStringLiteral("  0dB"), QStringLiteral("+6dB"), QStringLiteral("+12dB"), QStringLiteral("+18dB")});

  GroupBoxTest = new QGroupBox(Client);
  GroupBoxTest->setGeometry(kRightColumn, 250, kRightWidth, 78);
  RadioBoxPink = MakeCheck(GroupBoxTest, 10, 24, 150);
  RadioBoxMuteTW = MakeCheck(GroupBoxTest, 164, 24, 150);
  RadioBoxMuteM = MakeCheck(GroupBoxTest, 10, 50, 150);
  RadioBoxMuteW = MakeCheck(GroupBoxTest, 164, 50, 150);

  GroupBoxInput = new QGroupBox(Client);
  GroupBoxInput->setGeometry(kRightColumn, 332, kRightWidth, 62);
  ComboBoxInput = new QComboBox(GroupBoxInput);
  ComboBoxInput->setGeometry(10, 26, 170, 26);
  ButtonSolo = new QPushButton(GroupBoxInput);
  ButtonSolo->setGeometry(192, 24, 120, 30);
  ButtonSolo->setCheckable(true);

  GroupBoxPreview = new QGroupBox(Client);
  GroupBoxPreview->setGeometry(kRightColumn, 398, kRightWidth, 58);
  RadioBoxModified = new QRadioButton(GroupBoxPreview);
  RadioBoxModified->setGeometry(10, 26, 150, 22);
  RadioBoxQELSettings = new QRadioButton(GroupBoxPreview);
  RadioBoxQELSettings->setGeometry(164, 26, 150, 22);
  // Opened, the node plays what it has stored.
  RadioBoxQELSettings->setChecked(true);

  ButtonGRR = new QPushButton(Client);
  ButtonGRR->setGeometry(kRightColumn, 466, kRightWidth, 30);
  ButtonGRR->hide();

  const int buttonsTop = kClientHeight - 40;
  // (322 - 16) / 3 = 102 pixels each, placed at 430, 540 and 650 with 8-pixel gaps.
  const int buttonWidth = (kRightWidth - 2 * 8) / 3;
  ButtonCancel = new QPushButton(Client);
  ButtonCancel->setGeometry(kRightColumn, buttonsTop, buttonWidth, 30);
  ButtonApply = new QPushButton(Client);
  ButtonApply->setGeometry(kRightColumn + buttonWidth + 8, buttonsTop, buttonWidth, 30);
  // Disabled at start; a taken value, a loaded file or a read from the node enables it.
  ButtonApply->setEnabled(false);
  Button_Exit = new QPushButton(Client);
  Button_Exit->setGeometry(kRightColumn + 2 * (buttonWidth + 8), buttonsTop, buttonWidth, 30);

  ConnectControls();
}

void TFormQELMonitorSetup::ConnectControls() {
  OnUserSlide(*TrackBar_Sensitivity, this, [this] { InputSensitivityChange(true); });
  OnUserSlide(*TrackBar_Axis, this, [this] { VerticalAxisChange(true); });
  // Leaving each of the three fields is its key handler with Enter (Edit_SensitivityExit,
  // Edit_AxisExit, EditDistanceExit): TypedField commits so.
  TypedField::Attach(Edit_Sensitivity, [this](char& key) { return Edit_SensitivityKeyPress(key); });
  TypedField::Attach(Edit_Axis, [this](char& key) { return Edit_AxisKeyPress(key); });
  TypedField::Attach(EditDistance, [this](char& key) { return EditDistanceKeyPress(key); });
  OnUserChoice(*ComboBoxUnit, this, [this] { DistanceUnitChange(); });
  OnUserChoice(*ComboBoxMonitorLocation, this, [this] { CompensationsClick(true); });
  OnUserClick(*RadioBoxTop, this, [this] { CompensationsClick(true); });
  OnUserChoice(*OptionalSensitivity, this, [this] { OptionalSensitivityChange(true); });
  // All four boxes share PinkNoise, which sends the four states together.
  for (QCheckBox* box : {RadioBoxPink, RadioBoxMuteTW, RadioBoxMuteM, RadioBoxMuteW}) {
    OnUserClick(*box, this, [this] { PinkNoise(); });
  }
  OnUserChoice(*ComboBoxInput, this, [this] { ComboBoxInputChange(); });
  OnUserClick(*ButtonSolo, this, [this] { ButtonSoloClick(true); });
  OnPreviewRadio(*RadioBoxModified, this, [this] { ModifiedSettings(); });
  OnPreviewRadio(*RadioBoxQELSettings, this, [this] { QELSettings(); });
  OnUserClick(*ButtonCancel, this, [this] { Cancel(); });
  OnUserClick(*ButtonApply, this, [this] { Apply(); });
  OnUserClick(*Button_Exit, this, [this] { Button_ExitClick(); });
  OnUserClick(*ButtonGRR, this, [this] { OpenInteractiveEditor(); });
}

void TFormQELMonitorSetup::SetTexts() {
  setWindowTitle(Str(672));
  // 673 and 674 label the plot, 683..687 the filter rows: the graph sets those.
  GroupBoxLevel->setTitle(Str(675));
  labelLevel_->setText(Str(676));
  labelDistance_->setText(Str(677));
  labelDelay_->setText(Str(678));
  GroupBoxAxis->setTitle(Str(679));
  labelAxis_->setText(Str(680));
  GroupBoxRoom->setTitle(Str(681));
  labelPlacement_->setText(Str(682));
  labelExtraGain_->setText(Str(kExtraGainLabel));
  GroupBoxTest->setTitle(Str(688));
  RadioBoxPink->setText(Str(689));
  RadioBoxMuteTW->setText(Str(690));
  RadioBoxMuteW->setText(Str(691));
  RadioBoxMuteM->setText(QStringLiteral("Mute mid"));
  GroupBoxInput->setTitle(Str(692));
  // Ids 693 to 697 fill the input list in index order; the index is what ComboBoxInputChange
  // sends.
  for (int32_t id = 693; id <= 697; ++id) ComboBoxInput->addItem(Str(id));
  ButtonSolo->setText(Str(698));
  GroupBoxPreview->setTitle(Str(699));
  RadioBoxModified->setText(Str(700));
  RadioBoxQELSettings->setText(Str(701));
  ButtonCancel->setText(Str(702));
  ButtonApply->setText(Str(703));
  Button_Exit->setText(Str(704));
  SetEditorMenuTexts(*this, {Load1, SaveAs1, Exit1, ReadNVRAM1, WriteNVRAM1, EqHelp1}, 705);
  ButtonGRR->setText(Str(714));
  RadioBoxTop->setText(Str(715));
  for (int32_t id = 378; id <= 381; ++id) ComboBoxMonitorLocation->addItem(Str(id));

  // The placement line: the label on one line and the list beside it, each as
  // wide as its text; the box beside them when the frame holds all three,
  // else below the list at the frame's right edge, clear of the filter rows'
  // headings, which end before the frame's middle.
  ComboBoxMonitorLocation->adjustSize();
  RadioBoxTop->adjustSize();
  labelPlacement_->setWordWrap(false);
  labelPlacement_->adjustSize();
  constexpr int kLineTop = 20;
  const int lineHeight = ComboBoxMonitorLocation->height();
  // Centred on the list's height: a 24-high list and a 16-high label put the label 4 pixels lower.
  labelPlacement_->move(8, kLineTop + (lineHeight - labelPlacement_->height()) / 2);
  int x = labelPlacement_->x() + labelPlacement_->width() + 6;
  ComboBoxMonitorLocation->move(x, kLineTop);
  x += ComboBoxMonitorLocation->width() + 10;
  const int right = GroupBoxRoom->width() - 8;
  // Example: a label 60 wide ends at 68, the list starts at 74, and a list 120 wide gives x = 204;
  // the box sits beside it only if it ends by 408 (416 - 8).
  if (x + RadioBoxTop->width() <= right) {
    RadioBoxTop->move(x, kLineTop + (lineHeight - RadioBoxTop->height()) / 2);
  } else {
    RadioBoxTop->move(right - RadioBoxTop->width(), kLineTop + lineHeight + 2);
  }
}

// --- show --------------------------------------------------------------------------------------

void TFormQELMonitorSetup::FormShow() {
  // Without a buffer the helper closes the window, and nothing below runs.
  if (!AllocateResponseBufferOrClose(*this, ResponseBuffer, AllocateResponseBuffer)) return;
  SetIndexAndRun(*ComboBoxInput, GetLoudspeakerInputMode(), [this] { ComboBoxInputChange(); });

  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  Panel1->setText(QText(NodeCaptionText(name, model, key)));
  // Parsed in base 10; a key that does not start with digits gives 0.
  LoudspeakerKey = static_cast<int32_t>(std::strtol(key.c_str(), nullptr, 10));

  PanelOptionalSensitivity->setVisible(IsNewGenerationModel(model));
  int32_t extraGain = 0;
  GetExtraGain(extraGain);
  // Extra gain in dB over 6 gives the index, e.g. 12 dB selects +12dB.
  SetIndexDetached(*OptionalSensitivity, extraGain / 6);

  // Inside the bracket CompensationsClick returns before placing handles or drawing the curve.
  BeginSettingsLoad();
  AcousticLevelStep level;
  int32_t axisStep = 0, placement = 0;
  LoadEditBuffer(0, level, axisStep, placement);
  // The fields show their values also when a bar already stood there.
  if (!SetPositionAndRun(*TrackBar_Axis, axisStep, [this] { VerticalAxisChange(true); })) VerticalAxisChange(false);
  if (!SetPositionAndRun(*TrackBar_Sensitivity, level.tenths(), [this] { InputSensitivityChange(true); })) {
    InputSensitivityChange(false);
  }
  // Shown as they stand: realigning here would put every node's delay to its distance.
  EditDistance->setText(QText(FormatLoudspeakerDistance()));
  LabelDelay->setText(QText(FormatLoudspeakerDelay()) + QStringLiteral(" ms"));
  ShowFilterHandles();
  int32_t unit = 0;
  GetOrSetDistanceUnit(false, unit);
  SetIndexDetached(*ComboBoxUnit, unit);
  // Detached: the compensations would flatten the copy's filters before anything changed.
  SetPlacementDetached(placement);
  EndSettingsLoad();

  // The GRR button appears only when a measured response exists for this key.
  const bool measured = MeasuredResponseExists(LoudspeakerKey);
  ButtonGRR->setVisible(measured);
  ButtonGRR->setEnabled(measured);
}

void TFormQELMonitorSetup::SetPlacementDetached(int32_t placement) {
  // The masked low bits select the location item and kDesktopCompensation the check box, splitting
  // what CompensationsClick adds together.
  SetIndexDetached(*ComboBoxMonitorLocation, placement & kLocationMask);
  SetCheckedDetached(*RadioBoxTop, (placement & kDesktopCompensation) != 0);
}

// --- value handlers ------------------------------------------------------------------------------

int TFormQELMonitorSetup::Edit_SensitivityKeyPress(char& key) {
  return EnterLevelKey(*Edit_Sensitivity, *TrackBar_Sensitivity, key, TypedLevelStep,
                       [this](bool bySender) { InputSensitivityChange(bySender); });
}

void TFormQELMonitorSetup::VerticalAxisChange(bool bySender) {
  const int position = TrackBar_Axis->value();
  // The setter's returned text shows what the engine kept for this position; RunSetter passes
  // bySender on.
  RunSetter(bySender, [this, position](bool& modified, bool& apply) {
    Edit_Axis->setText(QText(SetVerticalAxis(position, modified, apply)));
  });
}

int TFormQELMonitorSetup::Edit_AxisKeyPress(char& key) {
  double value = 0;
  // Answer 1 applies the parsed value and 255 rewrites the field from the current step; any other
  // answer is returned untouched.
  const int result = ParseValueKeyPress(Edit_Axis->text().toStdString(), key, value);
  if (result == 1) {
    // Steps of 4, the typed value rounded half away from zero to the nearest.
    const auto typed = static_cast<int32_t>(std::trunc(value));
    const int32_t rest = typed % 4;
    int32_t step = typed / 4;
    // Trace: 10 gives rest 2 and step 3; 9 gives step 2; -7 gives rest -3 and step -2; 7.9 is
    // truncated to 7 first, giving step 2.
    if (typed >= 0 && rest >= 2) ++step;
    if (typed < 0 && rest <= -2) --step;
    // An unchanged or out-of-range step rewrites the field from the current position instead, e.g.
    // 24 gives step 6, above 5.
    if (step != TrackBar_Axis->value() && step >= TrackBar_Axis->minimum() && step <= TrackBar_Axis->maximum()) {
      SetPositionAndRun(*TrackBar_Axis, step, [this] { VerticalAxisChange(true); });
    } else {
      VerticalAxisChange(false);
    }
    Edit_Axis->selectAll();
  } else if (result == 255) {
    VerticalAxisChange(false);
  }
  return result;
}

void TFormQELMonitorSetup::DistanceUnitChange() {
  int32_t unit = ComboBoxUnit->currentIndex();
  // The unit is stored first, so the refreshed texts use it.
  GetOrSetDistanceUnit(true, unit);
  RefreshDistanceTexts();
}

void TFormQELMonitorSetup::CompensationsClick(bool bySender) {
  int32_t flags = ComboBoxMonitorLocation->currentIndex();
  // Location index plus the desktop bit; SetPlacementDetached splits them again.
  if (RadioBoxTop->isChecked()) flags += kDesktopCompensation;
  RunSetter(bySender, [flags](bool& modified, bool& apply) { SetRoomCompensations(true, flags, modified, apply); });
  // While loading, or while Timer1 runs, the handles and curve are left as they are.
  if (IsSettingsLoading() || Timer1->isActive()) return;
  PlaceFilterHandles();
  DrawResponseCurve();
}

void TFormQELMonitorSetup::OptionalSensitivityChange(bool bySender) {
  // Pink noise off and the three drivers muted while the gain changes; PinkNoise then restores
  // what the boxes show.
  SetDriverMutes(false, true, true, true);
  const int32_t gain = OptionalSensitivity->currentIndex() * 6;
  RunSetter(bySender, [gain](bool& modified, bool& apply) { SetOptionalSensitivity(gain, modified, apply); });
  PinkNoise();
}

void TFormQELMonitorSetup::PinkNoise() {
  SetDriverMutes(RadioBoxPink->isChecked(), RadioBoxMuteTW->isChecked(), RadioBoxMuteM->isChecked(),
                 RadioBoxMuteW->isChecked());
}

void TFormQELMonitorSetup::ComboBoxInputChange() {
  SendInputMode(static_cast<uint8_t>(GetSelectedNode()), ComboBoxInput->currentIndex());
}

void TFormQELMonitorSetup::ButtonSoloClick(bool) {
  // Checked identifies the node; unchecked rebuilds the group tree and resets the node's mode;
  // either way the input mode is sent again.
  if (ButtonSolo->isChecked()) {
    IdentifyNode();
  } else {
    main_.RebuildGroupTree();
    SetNodeMode(static_cast<uint8_t>(GetSelectedNode()), true, false, true);
  }
  ComboBoxInputChange();
}

// --- preview, Apply, Cancel, Ok --------------------------------------------------------------------

void TFormQELMonitorSetup::QELSettings() {
  // The same mute bracket as OptionalSensitivityChange, around sending all stored settings; Apply
  // stays disabled while the stored settings play.
  SetDriverMutes(false, true, true, true);
  SendAllAcousticSettings();
  ButtonApply->setEnabled(false);
  PinkNoise();
}

void TFormQELMonitorSetup::ModifiedSettings() {
  SetDriverMutes(false, true, true, true);
  SendModifiedAcousticSettings();
  // Apply is enabled only while the settings are marked modified.
  ButtonApply->setEnabled(AreSettingsModified());
  PinkNoise();
}

void TFormQELMonitorSetup::StoreEditBuffer() {
  // Two- and three-way models store their working copy through separate engine calls.
  if (threeWay_) {
    StoreThreeWayEditBuffer();
  } else {
    StoreTwoWayEditBuffer();
  }
}

void TFormQELMonitorSetup::Apply() {
  // StoreEditBuffer runs inside StoreAndSaveSetup; clearing the mark afterwards keeps
  // FormCloseQuery from asking.
  StoreAndSaveSetup(main_, [this] { StoreEditBuffer(); });
  ClearSettingsModified();
  // The stored settings just changed: the node gets them also when they were shown already.
  if (!CheckPreviewRadio(*RadioBoxQELSettings, [this] { QELSettings(); })) QELSettings();
  // What was applied is the stored curve now: computed again, drawn and shown.
  BeginSettingsLoad();
  DrawResponseCurve();
  EndSettingsLoad();
}

void TFormQELMonitorSetup::Cancel() {
  // The node gets the stored settings back before closing, and the cleared mark means
  // FormCloseQuery does not ask.
  SendAllAcousticSettings();
  ClearSettingsModified();
  close();
}

void TFormQELMonitorSetup::Button_ExitClick() { close(); }

// --- closing --------------------------------------------------------------------------------------

bool TFormQELMonitorSetup::FormCloseQuery() {
  // No question when the stored settings are previewed, nothing is modified, or the connection was
  // lost.
  if (!RadioBoxModified->isChecked() || !AreSettingsModified() || MonitorConnectionLost) return true;
  // The question gets the store callback and the resend of stored settings; its answer decides
  // whether closing goes on.
  return AskToWriteChanges(main_, GetSelectedNode() != 0, [this] { StoreEditBuffer(); }, [] { SendAllAcousticSettings(); });
}

void TFormQELMonitorSetup::FormClose() {
  // The node keeps the last dragged value, whatever the close question stored.
  SendStep->stop();
  // SendStep is already stopped, so no tick queues a send after FinishFilterSends.
  FinishFilterSends();
  // Mutes and pink noise off and the loudspeaker's input mode restored before the view and buffer
  // are released.
  SetDriverMutes(false, false, false, false);
  SetIndexAndRun(*ComboBoxInput, GetLoudspeakerInputMode(), [this] { ComboBoxInputChange(); });
  CloseResponseView(ResponseViewOpen);
  ResponseBuffer = {};
  // Cleared before deleteLater, so the page registry no longer refers to this window; the main
  // window then shows the editor page.
  ClearPageVariable(PageClass::QELMonitorSetup, this);
  deleteLater();
  main_.ShowSetupEditorPage(SetupEditorStep::BackToEditor);
}

// --- settings files ----------------------------------------------------------------------------------

void TFormQELMonitorSetup::Load1Click() {
  const std::optional<std::string> path = ChooseSettingsPath(false, SettingsExtension(threeWay_));
  // A refused file changes nothing, the preview choice included.
  if (!path || !LoadSettingsFile(main_, threeWay_ ? kAcousticThreeWay : kAcousticTwoWay, *path)) return;
  CheckPreviewRadio(*RadioBoxModified, [this] { ModifiedSettings(); });
  // Only three-way models with the extra-gain panel visible take the file's extra gain into the
  // list.
  if (threeWay_ && !PanelOptionalSensitivity->isHidden()) {
    SetIndexDetached(*OptionalSensitivity, GetOptionalSensitivity() / 6);
  }
  AcousticLevelStep level;
  int32_t axisStep = 0, placement = 0;
  // Fills level, axis step and placement from the loaded copy for the controls below.
  SendLoadedEditBuffer(level, axisStep, placement);
  RefreshDistanceTexts();
  SetPositionAndRun(*TrackBar_Axis, axisStep, [this] { VerticalAxisChange(true); });
  SetPositionAndRun(*TrackBar_Sensitivity, level.tenths(), [this] { InputSensitivityChange(true); });
  // Both controls first, then their handler once: it applies the file's placement as a whole.
  SetPlacementDetached(placement);
  CompensationsClick(true);
  ShowFilterHandles();
  // A loaded file counts as a modification that Apply can store.
  MarkSettingsModified();
  ButtonApply->setEnabled(true);
}

void TFormQELMonitorSetup::SaveAs1Click() {
  const std::optional<std::string> path = ChooseSettingsPath(true, SettingsExtension(threeWay_));
  if (path) SaveSettingsFile(main_, threeWay_ ? kAcousticThreeWay : kAcousticTwoWay, *path);
}

// --- stored settings in the loudspeaker ---------------------------------------------------------------

void TFormQELMonitorSetup::ReadNVRAM1Click() {
  // Nothing is read unless the main window's confirmation succeeds and the editor is online.
  if (!main_.ConfirmAndRecallAcousticSettings(static_cast<uint8_t>(GetSelectedNode())) || IsOffline()) return;
  BeginSettingsLoad();
  ReadLoudspeakerSettings();
  RefreshDistanceTexts();
  LabelDelay->setText(QText(FormatLoudspeakerDelay()) + QStringLiteral(" ms"));
  SetPositionAndRun(*TrackBar_Axis, GetVerticalAxis(), [this] { VerticalAxisChange(true); });
  SetPositionAndRun(*TrackBar_Sensitivity, GetInputSensitivity().tenths(), [this] { InputSensitivityChange(true); });
  SetIndexDetached(*OptionalSensitivity, GetOptionalSensitivity() / 6);
  // Detached, as at opening: the node's placement as read, the filters untouched.
  SetPlacementDetached(GetRoomCompensations(true));
  CheckPreviewRadio(*RadioBoxModified, [this] { ModifiedSettings(); });
  MarkSettingsModified();
  EndSettingsLoad();
  // Handles are shown after EndSettingsLoad, once the read values are in place.
  ShowFilterHandles();
  ButtonApply->setEnabled(true);
}

void TFormQELMonitorSetup::WriteNVRAM1Click() {
  // Only the main window's confirm-and-store runs; no control here changes.
  main_.ConfirmAndStoreAcousticSettings(static_cast<uint8_t>(GetSelectedNode()));
}

// --- response view ---------------------------------------------------------------------------------------

void TFormQELMonitorSetup::OpenInteractiveEditor() { ShowResponseViewFor(LoudspeakerKey); }
