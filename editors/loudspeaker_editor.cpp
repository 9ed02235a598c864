#include "editors/loudspeaker_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "calibration/response_view.h"
#include "engine/acoustic_editor.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/main_window.h"

// A first cut: the controls the graph works with, and the load on show.

TFormQELMonitorSetup::TFormQELMonitorSetup(TFormQELMain& main, QWidget* parent) : QMainWindow(parent), main_(main) {
  threeWay_ = SlotKind(EngineState().NodeSlot[GetSelectedNode()]) == kKindThreeWay;
  Client = new QWidget(this);
  setCentralWidget(Client);
  Client->setFixedSize(760, 640);
  GroupBoxRoom = new QGroupBox(Client);
  GroupBoxRoom->setGeometry(8, 300, 410, 330);
  ComboBoxMonitorLocation = new QComboBox(GroupBoxRoom);
  ComboBoxMonitorLocation->addItems({"Free Field", "Wall", "Corner", "Manual EQ"});
  RadioBoxTop = new QCheckBox(GroupBoxRoom);
  TrackBar_Sensitivity = new QSlider(Qt::Horizontal, Client);
  TrackBar_Sensitivity->setRange(-300, 0);
  RadioBoxModified = new QRadioButton(Client);
  RadioBoxQELSettings = new QRadioButton(Client);
  ButtonApply = new QPushButton(Client);
  Timer1 = new QTimer(this);
  PixelsPerDecade = ::PixelsPerDecade(kLoudspeakerGraph);
  ZeroDbRow = ::ZeroDbRow(kLoudspeakerGraph);
  InitMonitorEditor();
  BuildGraphControls();
}

TFormQELMonitorSetup::~TFormQELMonitorSetup() = default;

void TFormQELMonitorSetup::RunHandler(const char*) {}

void TFormQELMonitorSetup::FormShow() {
  ResponseBuffer.assign(kLoudspeakerResponseLength, 0.0);
  BeginSettingsLoad();
  int32_t level = 0, axis = 0, placement = 0;
  LoadEditBuffer(0, level, axis, placement);
  TrackBar_Sensitivity->setValue(level);
  ShowFilterHandles();
  ComboBoxMonitorLocation->setCurrentIndex(placement & 0xFF);
  RadioBoxTop->setChecked((placement & 0x10000) != 0);
  EndSettingsLoad();
}

void TFormQELMonitorSetup::InputSensitivityChange(bool) {}
int TFormQELMonitorSetup::Edit_SensitivityKeyPress(char&) { return 0; }
void TFormQELMonitorSetup::VerticalAxisChange(bool) {}
int TFormQELMonitorSetup::Edit_AxisKeyPress(char&) { return 0; }
int TFormQELMonitorSetup::EditDistanceKeyPress(char&) { return 0; }
void TFormQELMonitorSetup::DistanceUnitChange() {}
void TFormQELMonitorSetup::CompensationsClick(bool) {}
void TFormQELMonitorSetup::OptionalSensitivityChange(bool) {}
void TFormQELMonitorSetup::PinkNoise() {}
void TFormQELMonitorSetup::ComboBoxInputChange() {}
void TFormQELMonitorSetup::ButtonSoloClick(bool) {}
void TFormQELMonitorSetup::QELSettings() {}
void TFormQELMonitorSetup::ModifiedSettings() {}
void TFormQELMonitorSetup::Apply() {}
void TFormQELMonitorSetup::Cancel() {}
void TFormQELMonitorSetup::Button_ExitClick() { close(); }
bool TFormQELMonitorSetup::FormCloseQuery() { return true; }
void TFormQELMonitorSetup::FormClose() {}
void TFormQELMonitorSetup::Load1Click() {}
void TFormQELMonitorSetup::SaveAs1Click() {}
void TFormQELMonitorSetup::ReadNVRAM1Click() {}
void TFormQELMonitorSetup::WriteNVRAM1Click() {}
void TFormQELMonitorSetup::OpenInteractiveEditor() {}
TFormQELRealResponse* TFormQELMonitorSetup::ResponseView() const { return nullptr; }

void TFormQELMonitorSetup::BuildLayout() {}
void TFormQELMonitorSetup::BuildMenus() {}
void TFormQELMonitorSetup::SetTexts() {}

void TFormQELMonitorSetup::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}
void TFormQELMonitorSetup::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void TFormQELMonitorSetup::moveEvent(QMoveEvent* event) { QMainWindow::moveEvent(event); }
void TFormQELMonitorSetup::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
