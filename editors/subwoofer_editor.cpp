#include "editors/subwoofer_editor.h"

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
#include "shell/main_window.h"

// A first cut: the controls the graph works with, and the load on show.

TFormQELSubwooferSetup::TFormQELSubwooferSetup(TFormQELMain& main, QWidget* parent)
    : QMainWindow(parent), main_(main), reference_(kSubwooferPictures) {
  Client = new QWidget(this);
  setCentralWidget(Client);
  Client->setFixedSize(800, 560);
  GroupBoxRoom = new QGroupBox(Client);
  GroupBoxRoom->setGeometry(8, 330, 410, 200);
  ComboBox_Bandwidth = new QComboBox(Client);
  for (int i = 0; i <= 10; ++i) ComboBox_Bandwidth->addItem(QString::asprintf("%3d Hz", 50 + 5 * i));
  TrackBar_Sensitivity = new QSlider(Qt::Horizontal, Client);
  TrackBar_Sensitivity->setRange(-400, 0);
  RadioBoxModified = new QRadioButton(Client);
  RadioBoxQELSettings = new QRadioButton(Client);
  ButtonApply = new QPushButton(Client);
  Timer_Position = new QTimer(this);
  PixelsPerDecade = ::PixelsPerDecade(kSubwooferGraph);
  ZeroDbRow = ::ZeroDbRow(kSubwooferGraph);
  InitSubwooferEditor();
  BuildGraphControls();
}

TFormQELSubwooferSetup::~TFormQELSubwooferSetup() = default;

void TFormQELSubwooferSetup::RunHandler(const char*) {}

void TFormQELSubwooferSetup::FormShow() {
  ResponseBuffer.assign(kSubwooferResponseLength / 8 + 1, 0.0);
  BeginSettingsLoad();
  SnapshotSubwooferSettings(0);
  LoadSettingsToControls();
  EndSettingsLoad();
}

void TFormQELSubwooferSetup::LoadSettingsToControls() {
  SubwooferOptions o;
  FormatSubwooferOptions(o);
  ComboBox_Bandwidth->setCurrentIndex(o.crossoverStep);
  PlaceNotchMarkers();
}

void TFormQELSubwooferSetup::InputSensitivityChange(bool) {}
int TFormQELSubwooferSetup::Edit_SensitivityKeyPress(char&) { return 0; }
int TFormQELSubwooferSetup::EditDistanceKeyPress(char&) { return 0; }
void TFormQELSubwooferSetup::DistanceUnitChange() {}
void TFormQELSubwooferSetup::PhaseChange(bool) {}
void TFormQELSubwooferSetup::BandwidthChange(bool) {}
void TFormQELSubwooferSetup::LFEBandwidthChange(bool) {}
void TFormQELSubwooferSetup::LFEGainRedirectChange(bool) {}
void TFormQELSubwooferSetup::BRolloffChange(bool) {}
void TFormQELSubwooferSetup::CancelClick(bool) {}
int TFormQELSubwooferSetup::EditCancelDistanceKeyPress(char&) { return 0; }
void TFormQELSubwooferSetup::TestSignalChange() {}
void TFormQELSubwooferSetup::QELSettings() {}
void TFormQELSubwooferSetup::ModifiedSettings() {}
void TFormQELSubwooferSetup::ButtonSoloClick(bool) {}
void TFormQELSubwooferSetup::Invert() {}
void TFormQELSubwooferSetup::Apply() {}
void TFormQELSubwooferSetup::Cancel() {}
void TFormQELSubwooferSetup::ButtonOkClick() { close(); }
bool TFormQELSubwooferSetup::FormCloseQuery() { return true; }
void TFormQELSubwooferSetup::FormClose() {}
void TFormQELSubwooferSetup::LoadClick() {}
void TFormQELSubwooferSetup::SaveAs1Click() {}
void TFormQELSubwooferSetup::Read1Click() {}
void TFormQELSubwooferSetup::Write1Click() {}
void TFormQELSubwooferSetup::OpenInteractiveEditor() {}
TFormQELRealResponse* TFormQELSubwooferSetup::ResponseView() const { return nullptr; }

void TFormQELSubwooferSetup::BuildLayout() {}
void TFormQELSubwooferSetup::BuildMenus() {}
void TFormQELSubwooferSetup::SetTexts() {}

void TFormQELSubwooferSetup::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}
void TFormQELSubwooferSetup::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void TFormQELSubwooferSetup::moveEvent(QMoveEvent* event) { QMainWindow::moveEvent(event); }
void TFormQELSubwooferSetup::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
