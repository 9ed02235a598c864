#include "calibration/balivor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "calibration/auto_cancel_mode.h"
#include "calibration/capture_api.h"
#include "calibration/measurement_list.h"
#include "calibration/mixer.h"
#include "calibration/pair_lines.h"
#include "calibration/stereo_eq.h"
#include "calibration/syncpulse.h"
#include "calibration/tool_runner.h"
#include "calibration/tornevale.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/atomic_file.h"
#include "engine/calibration_import.h"
#include "engine/cabling.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/measurement_tools.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/strings.h"
#include "shell/data_folders.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/setup_folder.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace fs = std::filesystem;

namespace {

constexpr char kListFile[] = "vimbra.txt";
constexpr char kLoopbackMat[] = "_SystemLoopback.mat";
constexpr char kLoopbackFile[] = "Loopback.txt";
constexpr char kLastMicFile[] = "Last_Mic.txt";
constexpr char kNodeListFile[] = "plot_nodes.txt";
constexpr char kDoneFile[] = "done.txt";
constexpr char kErrorFile[] = "error.txt";
constexpr size_t kSmallFileMax = 4096;
constexpr size_t kListFileMax = 1 << 20;
constexpr size_t kNameMax = 64;
constexpr int kSliderStart = -20;  // -10 dB
constexpr int kSliderLowest = -140;
constexpr int kSliderStepDown = 12;  // 6 dB
// Texts of the pass.
constexpr int32_t kSignalClippedText = 9745;
constexpr int32_t kFolderNotWritableText = 9746;

// Written as "Mulen" in the measurement list: the tools know them by that family.
constexpr std::string_view kMulenModels[] = {
    "Hyrsa", "Hyrsar", "Hulmo", "Hulmor", "Holva", "Holvar", "Hinku", "Hinkur", "Hesta",
    "Hestar", "Hapsu", "Hapsur", "Hulmod", "Mulek", "Pesko", "Peskon", "Nubi",  "Nuda",
    "Nufe",  "Nugar", "Nuwer", "Nuwe",  "Nuka",  "Nuzo",  "Maros", "Miros", "Hulmof"};

bool IsVirtualClock() { return dynamic_cast<VirtualClock*>(&GetEngineClock()) != nullptr; }

// A file the window reads: bounded, regular; empty when it does not open.
std::optional<std::string> ReadText(const fs::path& path, size_t maxBytes) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path.string(), maxBytes, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

bool WriteText(const fs::path& path, std::string_view text) {
  return WriteFileAtomically(path.string(),
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The first white-space-separated word of a text, empty when there is none.
std::string FirstWord(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  return std::string(text.substr(0, text.find_first_of(" \t\r\n")));
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A serial as typed: decimal digits only, at most 6 of them.
std::optional<int> SerialNumber(const QString& text) {
  const std::string s = text.toStdString();
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// Why nothing can be written in a folder, "" when a file can be made there.
std::string FolderWriteProblem(const fs::path& folder) {
  std::string pattern = (folder / ".write-check.XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(pattern.c_str());
  return {};
}

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

static QPointer<TFormBalivor> openWindow;

TFormBalivor* OpenCalibrationWindow() { return openWindow.data(); }

TFormBalivor::FileStamp TFormBalivor::Stamp(const fs::path& path) {
  struct stat st {};
  FileStamp stamp;
  std::error_code ec;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.time = fs::last_write_time(path, ec);
  stamp.inode = st.st_ino;
  return stamp;
}

TFormBalivor::TFormBalivor(QWidget* parent) : QWidget(parent, Qt::Window) {
  openWindow = this;
  main_ = FormQELMain.data();
  Recording_Timer = new StepTimer(this);
  Process_Timer = new StepTimer(this);
  wait_ = new StepTimer(this);
  toolPoll_ = new QTimer(this);
  toolPoll_->setSingleShot(true);
  connect(toolPoll_, &QTimer::timeout, this, [this] { Process_TimerTimer(); });
  runner_ = new ToolRunner(this);
  // A run that ends is seen at once, not only at the next second.
  connect(runner_, &ToolRunner::processGone, this, [this] {
    if (Process_Timer->IsActive() || toolPoll_->isActive()) {
      toolPoll_->stop();
      Process_Timer->Start(0, [this] { Process_TimerTimer(); });
    }
  });

  BuildLayout();
  // 1.
  CalibrationAborted = 0;
  RecalibrationDeclined = false;
  DigitalGain = 1.0f;
  // 5.
  PulseLevel = 0;
  recordingLineName_ = "Microphone";
  // 6.
  InitMeasurementPaths();
  // 7.
  LoadLastMicrophone();
  // 8.
  SetSlider(kSliderStart);
  MeasurementPositionCount = 0;
  progressStep_ = 1;
  ResultsPending = true;
  Cancelled = false;
}

TFormBalivor::~TFormBalivor() {
  if (openWindow == this) openWindow = nullptr;
  // A window deleted without closing still gives the folder it made current back.
  std::error_code ec;
  if (!savedCurrentDir_.empty()) fs::current_path(savedCurrentDir_, ec);
}

void TFormBalivor::SetToolTimeoutMs(int ms) { runner_->SetTimeout(std::chrono::milliseconds(ms)); }

TFormQELMain* TFormBalivor::Main() const { return main_ ? main_ : FormQELMain.data(); }

int TFormBalivor::Slider() const {
  TFormQELMain* m = Main();
  return m && m->Slider_Volume ? m->Slider_Volume->value() : kSliderStart;
}

void TFormBalivor::SetSlider(int value) {
  TFormQELMain* m = Main();
  if (m && m->Slider_Volume) m->Slider_Volume->setValue(std::clamp(value, -140, 0));
}

// ---------------------------------------------------------------------------
// Layout

void TFormBalivor::BuildLayout() {
  setWindowTitle(Str(880));
  setObjectName(QStringLiteral("FormBalivor"));
  auto* outer = new QHBoxLayout(this);

  // Left: the steps, one tip each.
  auto* steps = new QVBoxLayout;
  auto* info = new QLabel(Str(9460), this);
  info->setObjectName(QStringLiteral("LabelInfo"));
  QFont bold = info->font();
  bold.setBold(true);
  info->setFont(bold);
  steps->addWidget(info);
  LabelDemo = new QLabel(QStringLiteral("In Demo Mode"), this);
  LabelDemo->setVisible(false);
  steps->addWidget(LabelDemo);
  for (int32_t id : {9462, 9463}) {
    auto* tip = new QLabel(Str(id), this);
    tip->setWordWrap(true);
    steps->addWidget(tip);
  }
  auto* micRow = new QHBoxLayout;
  micRow->addWidget(new QLabel(Str(9458), this));
  EditMic = new QLineEdit(QStringLiteral("000000"), this);
  EditMic->setMaxLength(6);
  EditMic->setFixedWidth(90);
  EditMic->installEventFilter(this);
  micRow->addWidget(EditMic);
  micRow->addStretch();
  steps->addLayout(micRow);

  auto* modeRow = new QHBoxLayout;
  CheckBoxSingle = new QCheckBox(Str(881), this);
  CheckBoxMulti = new QCheckBox(Str(882), this);
  CheckBoxSingle->setChecked(true);
  modeRow->addWidget(CheckBoxSingle);
  modeRow->addWidget(CheckBoxMulti);
  modeRow->addStretch();
  steps->addLayout(modeRow);
  // The two mode boxes exclude each other.
  connect(CheckBoxSingle, &QCheckBox::clicked, this, [this] {
    CheckBoxSingle->setChecked(true);
    CheckBoxMulti->setChecked(false);
    CheckBoxMultiClick();
  });
  connect(CheckBoxMulti, &QCheckBox::clicked, this, [this] {
    CheckBoxMulti->setChecked(true);
    CheckBoxSingle->setChecked(false);
    CheckBoxMultiClick();
  });

  for (int32_t id : {9464}) {
    auto* tip = new QLabel(Str(id), this);
    tip->setWordWrap(true);
    steps->addWidget(tip);
  }

  auto* positions = new QGridLayout;
  ButtonPrimary = Button(Str(9450), this);
  ButtonPrimary->setFixedSize(44, 32);
  Label_P = new QLabel(QStringLiteral("\u2714"), this);
  Label_P->setVisible(false);
  positions->addWidget(ButtonPrimary, 0, 0);
  positions->addWidget(Label_P, 1, 0, Qt::AlignHCenter);
  LabelX = new QLabel(Str(9468), this);
  LabelX->setVisible(false);
  positions->addWidget(LabelX, 2, 0, 1, 4);
  for (int i = 0; i < 3; ++i) {
    ButtonS[i] = Button(Str(9451 + i), this);
    ButtonS[i]->setFixedSize(44, 32);
    ButtonS[i]->setEnabled(false);
    ButtonS[i]->setVisible(false);
    Label_D[i] = new QLabel(QStringLiteral("\u2714"), this);
    Label_D[i]->setVisible(false);
    ImageA[i] = new QLabel(this);
    ImageA[i]->setFixedSize(64, 56);  // the pictures are drawn at this size
    ImageA[i]->setVisible(false);
    positions->addWidget(ButtonS[i], 0, i + 1);
    positions->addWidget(Label_D[i], 1, i + 1, Qt::AlignHCenter);
    positions->addWidget(ImageA[i], 3, i + 1);
    QPushButton* b = ButtonS[i];
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonSecClick(b); });
  }
  DrawPositionPictures();
  positions->setColumnStretch(4, 1);
  steps->addLayout(positions);
  ButtonPrimary->setEnabled(false);
  connect(ButtonPrimary, &QPushButton::clicked, this, [this] { ButtonStartClick(ButtonPrimary); });

  auto* tip4 = new QLabel(Str(9465), this);
  tip4->setWordWrap(true);
  steps->addWidget(tip4);
  RadioBoxStereoEq = new QCheckBox(QStringLiteral("Calculate Symmetrical Placement Eq's"), this);
  RadioBoxCancelEq = new QCheckBox(QStringLiteral("Calculate Subwoofer Cancel Mode Eq's"), this);
  RadioBoxStereoEq->setEnabled(false);
  RadioBoxCancelEq->setEnabled(false);
  steps->addWidget(RadioBoxStereoEq);
  steps->addWidget(RadioBoxCancelEq);
  connect(RadioBoxStereoEq, &QCheckBox::clicked, this, [this] { CheckBoxMultiClick(); });
  connect(RadioBoxCancelEq, &QCheckBox::clicked, this, [this] { CheckBoxMultiClick(); });
  ButtonCalculate = Button(Str(9454), this);
  ButtonCalculate->setEnabled(false);
  connect(ButtonCalculate, &QPushButton::clicked, this, [this] { ButtonCalculateClick(); });
  steps->addWidget(ButtonCalculate, 0, Qt::AlignLeft);

  auto* tornevaleRow = new QHBoxLayout;
  bsSkinStdLabel3 = new QLabel(QStringLiteral("5."), this);
  Tip7 = new QLabel(Str(9467), this);
  Tornevale = Button(Str(9457), this);
  connect(Tornevale, &QPushButton::clicked, this, [this] { TornevaleClick(); });
  tornevaleRow->addWidget(bsSkinStdLabel3);
  tornevaleRow->addWidget(Tip7);
  tornevaleRow->addWidget(Tornevale);
  tornevaleRow->addStretch();
  steps->addLayout(tornevaleRow);
  auto* tip5 = new QLabel(Str(9466), this);
  tip5->setWordWrap(true);
  steps->addWidget(tip5);
  steps->addStretch();
  outer->addLayout(steps, 1);

  // Right: the sound card, the progress and the buttons.
  auto* right = new QVBoxLayout;
  LabelCard = new QLabel(Str(9459), this);
  LabelSCInfo = new QLabel(this);
  LabelInputLine = new QLabel(this);
  auto* card = new QGridLayout;
  card->addWidget(LabelCard, 0, 0);
  card->addWidget(LabelSCInfo, 0, 1);
  card->addWidget(new QLabel(Str(9469), this), 1, 0);
  card->addWidget(LabelInputLine, 1, 1);
  card->setColumnStretch(1, 1);
  right->addLayout(card);
  auto* act = new QLabel(Str(9461), this);
  right->addWidget(act);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setMinimumSize(420, 260);
  right->addWidget(Memo, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 10);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  right->addWidget(ProgressBar1);
  Panel2 = new QFrame(this);
  Panel2->setVisible(false);
  BuildResultPanel();
  right->addWidget(Panel2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Finish = Button(Str(9455), this);
  Finish->setEnabled(false);
  ButtonCancel = Button(Str(9456), this);
  connect(Finish, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  buttons->addWidget(Finish);
  buttons->addWidget(ButtonCancel);
  right->addLayout(buttons);
  outer->addLayout(right, 1);
  // The wrapped tips give the layout no firm height: room for the positions and the phase step.
  setMinimumSize(760, 580);
}

// The listening positions seen from above: the loudspeakers at the front, the
// primary position in the middle and the marked secondary one.
void TFormBalivor::DrawPositionPictures() {
  for (int i = 0; i < 3; ++i) {
    QPixmap picture(64, 56);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(0, 0, 63, 55);
    p.setBrush(Qt::darkGray);
    p.drawRect(8, 4, 8, 6);
    p.drawRect(48, 4, 8, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::gray, 1));
    p.drawEllipse(QPointF(32, 30), 4, 4);  // the primary position
    const QPointF marks[3] = {{20, 36}, {44, 36}, {32, 46}};
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(marks[i], 4, 4);
    p.end();
    ImageA[i]->setPixmap(picture);
  }
}

// ---------------------------------------------------------------------------
// Opening, showing, closing

void TFormBalivor::InitMeasurementPaths() {
  const fs::path data = GetDataFolder();
  measurementFolder_ = data / kMeasurementFolderName;
  setupResultFolder_ = SetupFolderOf(GetSetupFilesFolder(), GetSetupFileBaseName());
  std::error_code ec;
  measurementDemo_ = fs::exists(measurementFolder_ / "demo.txt", ec);
  LabelDemo->setVisible(measurementDemo_);
  fs::create_directory(setupResultFolder_, ec);
  savedCurrentDir_ = fs::current_path(ec);
  fs::current_path(measurementFolder_, ec);
  for (const char* status : {"done.txt", "done2.txt", "balivor.txt", "pavrel.txt", "error.txt"}) {
    fs::remove(measurementFolder_ / status, ec);
  }
}

std::string TFormBalivor::MeasurementPath(const std::string& name) const { return (measurementFolder_ / name).string(); }

void TFormBalivor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the router's own steps: the show handler may close the window.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TFormBalivor::FormShow() {
  if (Stopped()) return;
  DetectSoundCard();
  if (closing_) return;
  ShowAvailableOptions();
  Stopped();
}

void TFormBalivor::ShowAvailableOptions() {
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  const bool phase = subwoofers > 0 && IsDigitalCabling();
  for (QWidget* w : std::initializer_list<QWidget*>{Tip7, bsSkinStdLabel3, Tornevale}) {
    w->setVisible(phase);
    w->setEnabled(phase);
  }
  const bool stereo = twoWay >= 2 || threeWay >= 2;
  RadioBoxStereoEq->setVisible(stereo);
  if (!stereo) RadioBoxStereoEq->setEnabled(false);
  TFormQELMain* m = Main();
  const bool cancel = subwoofers > 1 && m && m->CancelModeEnabled;
  RadioBoxCancelEq->setVisible(cancel);
  if (!cancel) RadioBoxCancelEq->setEnabled(false);
}

void TFormBalivor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpForWindow("TFormBalivor");
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TFormBalivor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditMic) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) EditMicKeyDown(13);
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat())
        EditMicKeyUp(key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? 13 : key->key());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormBalivor::FinishClick() { close(); }

void TFormBalivor::ButtonCancelClick() {
  Cancelled = true;
  close();
}

void TFormBalivor::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    if (!FormCloseQuery()) {
      event->ignore();
      return;
    }
    closing_ = true;
    FormClose();
  }
  event->accept();
  ClearPageVariable(PageClass::Balivor, this);
  deleteLater();
}

void TFormBalivor::FormClose() {
  Recording_Timer->Stop();
  Process_Timer->Stop();
  wait_->Stop();
  toolPoll_->stop();
  // Only a recording that runs is stopped; what it held is not saved.
  if (recording_) {
    Capture().StopCapture();
    Capture().FreeCapture();
    recording_ = false;
  }
  // Only the level that was read at the first detection goes back.
  if (savedLevelRead_ && !noLevelControl_) SetRecordingLevel(SavedRecordingLevel, mixerId_, recordingLineName_);
  std::error_code ec;
  if (!savedCurrentDir_.empty()) fs::current_path(savedCurrentDir_, ec);
  savedCurrentDir_.clear();
  if (runner_->State() == ToolState::Starting || runner_->State() == ToolState::Running) runner_->Terminate();
  // The measured nodes get their record's settings back (the imported ones after Yes).
  if (nodesBypassed_) BypassAllEq(false);
  nodesBypassed_ = false;
  if (TFormQELMain* m = Main()) {
    // Showing the main window reopens the setup, which sets its start-up level and keeps that as the Tag: the
    // level from before the window opened is read first, set before (an open that fails gives it back) and after.
    const int level = m->SliderTag;
    if (m->Slider_Volume) m->Slider_Volume->setValue(level);
    m->ShowAcousticWizardPage(0);
    if (m->Slider_Volume) m->Slider_Volume->setValue(level);
  }
  if (QueryInterfaceVersion() == '4') SetInterfaceMode2(false);
}

bool TFormBalivor::Stopped() {
  if (closing_) return true;
  if (CalibrationAborted) {
    AbortOnConnectionLost();
    return true;
  }
  return false;
}

void TFormBalivor::AbortOnConnectionLost() {
  if (aborting_ || closing_) return;
  aborting_ = true;
  Recording_Timer->Stop();
  Process_Timer->Stop();
  wait_->Stop();
  toolPoll_->stop();
  Cancelled = true;
  // Stopped and freed only while one runs, and never saved.
  if (recording_) {
    Capture().StopCapture();
    Capture().FreeCapture();
    recording_ = false;
  }
  if (runner_->State() == ToolState::Starting || runner_->State() == ToolState::Running) runner_->Terminate();
  SetNodeMode(kBroadcastAddress, false, false, false);
  MessageBoxes::ShowErrorMessage(5133);
  close();
}

// ---------------------------------------------------------------------------
// Microphone serial

void TFormBalivor::LoadLastMicrophone() {
  const std::optional<std::string> text = ReadText(measurementFolder_ / kLastMicFile, kSmallFileMax);
  if (text) {
    EditMic->setText(QString::fromStdString(FirstWord(*text).substr(0, 39)));
    LoadMicrophoneCalibration(0);
  } else {
    EditMic->setText(QStringLiteral("0"));
  }
  const std::optional<int> n = SerialNumber(EditMic->text());
  if (n) {
    microphoneSerial_ = *n;
  } else {
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    microphoneSerial_ = 0;
    EditMic->setText(QStringLiteral("0"));
  }
}

void TFormBalivor::LoadMicrophoneCalibration(int key) {
  const std::optional<int> parsed = SerialNumber(EditMic->text());
  if (!parsed) {
    // A serial names a file only as decimal digits.
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    EditMic->setText(QString::number(microphoneSerial_));
    ButtonPrimary->setEnabled(false);
    return;
  }
  const int n = *parsed;
  EditMic->setText(n == 0 ? QStringLiteral("0") : QString::number(n));
  const bool isDefault = n == 0;
  const std::string file = isDefault ? "KorvenaVesmi000000.txt" : "KorvenaVesmi" + std::to_string(n) + ".txt";
  const fs::path source = fs::path(InstallDataFolder()) / kMeasurementFolderName / "Microphones" / file;
  const fs::path target = measurementFolder_ / "Microphones" / file;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  const bool exists = fs::is_regular_file(target, ec);
  if (exists) {
    WriteText(measurementFolder_ / kLastMicFile, EditMic->text().toStdString());
    microphoneSerial_ = n;
    if (isDefault) {
      EditMic->selectAll();
      if (isVisible()) MessageBoxes::ShowInfoMessage(5129);
    }
  } else {
    if (!isDefault || key == 13) MessageBoxes::ShowErrorMessage(5130);
    EditMic->setText(QString::number(microphoneSerial_));
    if (isDefault) EditMic->selectAll();
  }
  ButtonPrimary->setEnabled(exists);
  Stopped();
}

void TFormBalivor::EditMicKeyDown(int key) {
  if (key == 13) LoadMicrophoneCalibration(13);
}

void TFormBalivor::EditMicKeyUp(int key) {
  const QString text = EditMic->text();
  if (text.size() > 5 || key == 13) {
    if (text.size() == 6) LoadMicrophoneCalibration(0);
    return;
  }
  const std::optional<int> n = SerialNumber(text);
  if (!n || *n != 0) {
    ButtonPrimary->setEnabled(false);
  } else {
    LoadMicrophoneCalibration(0);
  }
}

// ---------------------------------------------------------------------------
// Sound card and input level

void TFormBalivor::SetLevel(uint32_t percent) {
  if (!noLevelControl_) SetRecordingLevel(percent, mixerId_, recordingLineName_);
}

void TFormBalivor::DetectSoundCard() {
  if (Capture().CountCaptureDevices() <= 0) {
    MessageBoxes::ShowErrorMessage(5134);
    ButtonCancelClick();
    return;
  }
  std::string name, lineName;
  uint8_t found = 0, error = 0;
  int32_t channels = 0;
  if (InputDeviceIndex != 0) {
    FindMeasurementInput(name, lineName, found, true, mixerId_, noLevelControl_, error);
    captureDeviceIndex_ = InputDeviceIndex;
    LabelSCInfo->setText(
        QString::fromStdString(Capture().GetCaptureDeviceName(static_cast<int32_t>(InputDeviceIndex), channels)));
    LabelInputLine->clear();
    inputLineValid_ = true;
  } else {
    FindMeasurementInput(name, lineName, found, false, mixerId_, noLevelControl_, error);
    LabelInputLine->setText(QString::fromStdString(lineName.substr(0, kNameMax)));
    LabelSCInfo->setText(QString::fromStdString(Capture().GetCaptureDeviceName(1, channels)));
    std::string line;
    FindMeasurementInput(name, line, found, false, mixerId_, noLevelControl_, error);
    inputLineValid_ = found != 0;
    if (found) recordingLineName_ = line;
    captureDeviceIndex_ = 0;
  }
  // The level to restore on close: read once, at the first detection, for either card.
  if (!savedLevelRead_ && !noLevelControl_) {
    uint32_t percent = 0;
    if (GetRecordingLevel(percent, mixerId_, recordingLineName_) == 0) {
      SavedRecordingLevel = percent;
      savedLevelRead_ = true;
    }
  }
  if (!inputLineValid_) {
    ButtonPrimary->setEnabled(false);
    EditMic->setEnabled(false);
    Dialogs().Show(MessageDialogs::Kind::Information, 906, Str(880), Str(906));
  }
}

void TFormBalivor::TestRecording() {
  if (Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), 0.5) != 0) return;
  Capture().StopCapture();
  Capture().SaveCaptureWav(MeasurementPath("test.wav"));
  Capture().FreeCapture();
}

// "Loopback.txt": recording level, attenuation, card and line names, gain.
// False when it does not open; what a line does not give stays as it was.
bool TFormBalivor::ReadLoopbackFile() {
  const std::optional<std::string> text = ReadText(measurementFolder_ / kLoopbackFile, kSmallFileMax);
  if (!text) return false;
  const std::vector<std::string_view> lines = Lines(*text);
  const auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
  const std::string_view level = line(0).substr(0, 9);
  uint32_t percent = 0;
  const auto r = std::from_chars(level.data(), level.data() + level.size(), percent);
  if (r.ec == std::errc() && percent <= 100) RecordingLevel = percent;
  AttenuationOn = line(1).empty() || line(1).front() != '0';
  storedSoundCardName_ = std::string(line(2).substr(0, kNameMax));
  storedInputLineName_ = std::string(line(3).substr(0, kNameMax));
  const std::string_view gain = line(4).substr(0, 9);
  float g = 1.0f;
  const auto rg = std::from_chars(gain.data(), gain.data() + gain.size(), g);
  if (rg.ec == std::errc() && std::isfinite(g) && g > 0.0f && g < 100.0f) DigitalGain = g;
  return true;
}

void TFormBalivor::LoadInputCalibration() {
  SetInterfaceMode1(false);
  std::error_code ec;
  const auto startSearch = [this] {
    TestRecording();
    InputCalibrationPhase = true;
    PulseLevel = 0;
    recordingIntervalMs_ = 1000;
    RunLoopbackTool();
  };
  if (!fs::exists(measurementFolder_ / kLoopbackMat, ec) || !fs::exists(measurementFolder_ / kLoopbackFile, ec)) {
    startSearch();
    return;
  }
  ReadLoopbackFile();
  std::string card, line;
  int32_t channels = 0;
  if (InputDeviceIndex != 0) {
    captureDeviceIndex_ = InputDeviceIndex;
    card = Capture().GetCaptureDeviceName(static_cast<int32_t>(InputDeviceIndex), channels);
  } else {
    std::string name;
    uint8_t found = 0, error = 0;
    FindMeasurementInput(name, line, found, false, mixerId_, noLevelControl_, error);
    if (found) recordingLineName_ = line;
    SetLevel(RecordingLevel);
    captureDeviceIndex_ = 0;
    card = Capture().GetCaptureDeviceName(1, channels);
  }
  card = card.substr(0, kNameMax);
  line = line.substr(0, kNameMax);
  if (card != storedSoundCardName_ || line != storedInputLineName_) {
    DigitalGain = 1.0f;
    if (!storedSoundCardName_.empty()) {
      RecalibrationDeclined = true;
      const std::string extra = " [" + storedSoundCardName_ + " - " + storedInputLineName_ + "].";
      if (MessageBoxes::AskConfirmation(4122, extra)) {
        AttenuationOn = false;
        SetInterfaceMode1(false);
        RecalibrationDeclined = false;
        startSearch();
      }
    } else {
      startSearch();
    }
  } else {
    RecalibrationDeclined = false;
    SetInterfaceMode1(AttenuationOn);
    TestRecording();
  }
}

void TFormBalivor::RunLoopbackTool() {
  if (PulseLevel < 0.7 || PulseLevel > 0.9) {
    StartInputCalibration();
    return;
  }
  loopbackBefore_ = Stamp(measurementFolder_ / kLoopbackMat);
  runner_->Start(measurementFolder_.string(), MeasurementTool::Loopback, {});
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void TFormBalivor::StartInputCalibration() {
  AddMemo(Str(904));
  CalibrationRounds = 0;
  PulseLevel = 0;
  LevelSearchValue = 0;
  LevelSearchStep = 100;
  RecordingLevel = 0;
  SetLevel(0);
  InputCalibrationStep();
}

void TFormBalivor::InputCalibrationStep() {
  int l = LevelSearchValue;
  int s = LevelSearchStep;
  const double p = PulseLevel;
  const int previous = l;
  if (p < 0.7) l += s;
  else if (p > 0.9) l -= s;
  // A step larger than the level left counts as reaching 0.
  if (l < 0) l = 0;
  const auto record = [this](int level) {
    calibrationRecording_ = true;
    RecordingLevel = static_cast<uint32_t>(level);
    SetLevel(RecordingLevel);
    searchLevels_.push_back(level);
    StartRecording([this] { Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); }); });
  };
  if (l != previous && l > 0 && l <= 100) {
    s /= 2;
    if (s < 1) s = 2;
    LevelSearchValue = l;
    LevelSearchStep = s;
    record(l);
  } else if (l == 0 && !AttenuationOn) {
    AttenuationOn = true;
    SetInterfaceMode1(true);
    LevelSearchValue = 100;
    LevelSearchStep = 50;
    record(100);
  } else if (l >= 100 && p > 0.25 && DigitalGain <= 1.0f) {
    LevelSearchValue = l;
    DigitalGain = static_cast<float>(0.8 / p);
    calibrationRecording_ = true;
    searchLevels_.push_back(static_cast<int>(RecordingLevel));
    StartRecording([this] { Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); }); });
  } else {
    LevelSearchValue = l;
    InputCalibrationFailed(l == 0 ? 5132 : 5131);
  }
  Stopped();
}

void TFormBalivor::InputCalibrationFailed(int32_t stringId) {
  AddMemo(Str(898));
  ProgressBar1->setValue(0);
  MessageBoxes::ShowErrorMessage(stringId);
  PulseLevel = 0;
  EnableStartControls();
  Label_P->setVisible(false);
}

void TFormBalivor::EnableStartControls() {
  ButtonPrimary->setEnabled(true);
  CheckBoxSingle->setEnabled(true);
  CheckBoxMulti->setEnabled(true);
}

void TFormBalivor::EvaluateInputCalibration() {
  StopRecording([this](bool recorded) {
    calibrationRecording_ = false;
    if (Stopped()) return;
    // A recording that failed counts as one without a pulse.
    if (!recorded) PulseLevel = 0;
    if ((PulseLevel < 0.7 || PulseLevel > 0.9) && CalibrationRounds < 30) {
      InputCalibrationStep();
      ++CalibrationRounds;
    } else if (CalibrationRounds >= 30) {
      AddMemo(Str(898));
      EnableStartControls();
      AttenuationOn = false;
    } else {
      RunLoopbackTool();
    }
  });
}

int32_t TFormBalivor::AnalyseRecording(const std::string& path) {
  WavAnalyzer analyzer;
  // A demo folder's recordings already carry the gain they were analysed with once.
  InitWavAnalyzer(analyzer, 0.6, 0.95, measurementDemo_ ? 1.0f : DigitalGain);
  // A demo folder's recordings were not made now: their pulse is where it always was.
  analyzer.pulseAskedFrame = measurementDemo_ ? -1 : pulseAskedFrame_;
  double signal = SignalLevel, pulse = PulseLevel;
  int32_t width = pulseWidth_;
  // A demo folder's recordings are analysed as they are, never amplified again.
  const int32_t status = AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width,
                                              measurementDemo_ ? GainWriteBack::Off : GainWriteBack::On);
  SignalLevel = signal;
  PulseLevel = pulse;
  pulseWidth_ = width;
  signalClipped_ = status != kWavNotRead && analyzer.signalClipped;
  return status;
}

void TFormBalivor::Process_TimerTimer() {
  if (Stopped()) return;
  const ToolState state = runner_->Poll();
  if (state == ToolState::Running) ToolStarted = false;
  if (state == ToolState::Starting || state == ToolState::Running) {
    StepProgress();
    // The results show from the first tick that sees a tool at work; the layout places them.
    if (!InputCalibrationPhase && state == ToolState::Running) {
      Panel2->setVisible(true);
      Button2Click();
    }
    // On a virtual clock no time passes while the tool works for real: look again
    // soon without moving the clock (its end is also seen at once).
    if (IsVirtualClock()) toolPoll_->start(20);
    else Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
    return;
  }
  if (InputCalibrationPhase) LoopbackEnded();
  else ToolEnded();
}

void TFormBalivor::LoopbackEnded() {
  Process_Timer->Stop();
  toolPoll_->stop();
  const FileStamp after = Stamp(measurementFolder_ / kLoopbackMat);
  const bool written = !runner_->Failed() && runner_->ExitCode() == 0 && after.exists && !(after == loopbackBefore_);
  if (written && PulseLevel >= 0.7 && PulseLevel <= 0.9 && CalibrationRounds < 30) {
    const std::string text = std::to_string(RecordingLevel) + "\n" + (AttenuationOn ? "1" : "0") + "\n" +
                             LabelSCInfo->text().toStdString().substr(0, kNameMax) + "\n" +
                             LabelInputLine->text().toStdString().substr(0, kNameMax) + "\n" +
                             FormatLevelOffset(DigitalGain);
    WriteText(measurementFolder_ / kLoopbackFile, text);
    ButtonStartClick(ButtonPrimary);
    return;
  }
  // A tool that left no result: the run stops here, as after a failed search.
  AddMemo(Str(898));
  ProgressBar1->setValue(0);
  PulseLevel = 0;
  EnableStartControls();
  Label_P->setVisible(false);
}

// ---------------------------------------------------------------------------
// The measurement passes

void TFormBalivor::AddMemo(const QString& line) { Memo->appendPlainText(line); }

bool TFormBalivor::MeasurementFolderWritable() {
  const std::string problem = FolderWriteProblem(measurementFolder_);
  if (problem.empty()) return true;
  const QString text = Str(kFolderNotWritableText)
                           .arg(QString::fromStdString(measurementFolder_.string()), QString::fromStdString(problem));
  AddMemo(text);
  Dialogs().Show(MessageDialogs::Kind::Error, kFolderNotWritableText, Str(880), text);
  return false;
}

void TFormBalivor::ReportSaveFailure() {
  AddMemo(Str(901));
  const std::string problem = FolderWriteProblem(measurementFolder_);
  if (!problem.empty())
    AddMemo(Str(kFolderNotWritableText)
                .arg(QString::fromStdString(measurementFolder_.string()), QString::fromStdString(problem)));
}

void TFormBalivor::StepProgress() {
  int value = ProgressBar1->value() + progressStep_;
  if (value >= ProgressBar1->maximum() || value <= ProgressBar1->minimum()) progressStep_ = -progressStep_;
  value = std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum());
  ProgressBar1->setValue(value);
}

void TFormBalivor::ButtonStartClick(QObject* sender) {
  pulseTooWide_ = false;
  if (Stopped()) return;
  // Every recording goes into the measurement folder: a run that cannot write there never starts.
  if (sender && !measurementDemo_ && !MeasurementFolderWritable()) return;
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, Finish, CheckBoxMulti, CheckBoxSingle, Tornevale})
    w->setEnabled(false);
  if (sender == ButtonPrimary && (Label_P->isHidden() || CheckBoxSingle->isChecked())) {
    ResetMeasurementRun();
  } else if (sender == ButtonPrimary) {
    SelectFirstOrLastNode(1);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
    CheckBoxMulti->setEnabled(false);
    CheckBoxSingle->setEnabled(false);
  }
  if (closing_) return;
  if (RecalibrationDeclined) {
    close();
    return;
  }
  if (InputCalibrationPhase) return;
  if (sender) {
    RunStartCountdown(5, [this] {
      bool noiseTooHigh = false;
      if (!measurementDemo_) {
        noiseTooHigh = true;
        if (!CheckBackgroundNoise(noiseTooHigh)) return;
      }
      if (Stopped()) return;
      if (noiseTooHigh) {
        ButtonPrimary->setEnabled(true);
        return;
      }
      MeasureNextLoudspeaker();
    });
    return;
  }
  MeasureNextLoudspeaker();
}

void TFormBalivor::ResetMeasurementRun() {
  ButtonCalculate->setEnabled(false);
  RadioBoxStereoEq->setEnabled(false);
  RadioBoxCancelEq->setEnabled(false);
  singleRunDone_ = multiRunDone_ = ResultsPending = false;
  if (CheckBoxMulti->isChecked()) multiRunDone_ = true;
  else singleRunDone_ = true;
  if (!InputCalibrationPhase) Memo->clear();
  for (int i = 0; i < 3; ++i) {
    ButtonS[i]->setEnabled(false);
    Label_D[i]->setVisible(false);
  }
  positionMeasured_ = {};
  currentPosition_ = 0;
  MeasurementPositionCount = 0;
  MeasuredLoudspeakerCount = 0;
  InputCalibrationPhase = false;
  if (!measurementDemo_) {
    // An earlier run's results would otherwise be imported for nodes this run does not measure.
    std::error_code ec;
    for (const char* status : {"done.txt", "done2.txt", kListFile}) fs::remove(measurementFolder_ / status, ec);
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      const int32_t key = EngineState().NodeKey[a];
      if (key <= 0) continue;
      for (const char* ext : {".txt", ".tt", ".gra", ".grr", ".gtd"})
        fs::remove(measurementFolder_ / (std::to_string(key) + ext), ec);
    }
  }
  LoadInputCalibration();
  if (closing_) return;
  SelectFirstOrLastNode(1);
}

void TFormBalivor::RunStartCountdown(int second, std::function<void()> then) {
  if (second == 5) Memo->clear();
  AddMemo(QStringLiteral("%1 sec until start of measurement").arg(second));
  wait_->Start(1000, [this, second, then = std::move(then)]() mutable {
    if (Stopped()) return;
    if (second > 1) RunStartCountdown(second - 1, std::move(then));
    else then();
  });
}

bool TFormBalivor::CheckBackgroundNoise(bool& noiseTooHigh) {
  AddMemo(QStringLiteral("Checking the background noise in the room..."));
  SetLevel(RecordingLevel);
  if (Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), 0.5) != 0) {
    AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  const std::string path = MeasurementPath("b_noise.wav");
  const bool stopped = Capture().StopCapture() == 0;
  const bool saved = stopped && Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (Stopped()) return false;
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.0, 0.0, DigitalGain);
  float rms = 0, peak = 0;
  // A noise recording that did not come out says nothing about the room.
  if (!saved || MeasureWavLevel(analyzer, path, 0, rms, peak) != kLevelMeasured) {
    AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  AddMemo(QString::asprintf("Background noise: Peak  %.1fdB / RMS  %.1fdB", peak, rms));
  if (peak > -14.0f) {
    noiseTooHigh = true;
    ShowPlainMessage(Str(880), QStringLiteral("Backgroud noise too high, Balivor cannot operate!"), false);
  } else {
    AddMemo(Str(896));
    noiseTooHigh = false;
  }
  return true;
}

void TFormBalivor::MeasureNextLoudspeaker() {
  bool wasSubwoofer = IsSelectedSubwoofer();
  if (GetSelectedNode() < 2 && !IsDigitalCabling()) {
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    for (int32_t i = 0; i < subwoofers; ++i) NextWizardNode();
    wasSubwoofer = false;
  }
  if (NextWizardNode()) {
    MeasuredNode = static_cast<uint32_t>(GetSelectedNode());
    LevelOffset = 0;
    if (wasSubwoofer && !IsSelectedSubwoofer()) SetSlider(kSliderStart);
    if ((!secondaryPass_ && Label_P->isHidden()) || CheckBoxSingle->isChecked()) ++MeasuredLoudspeakerCount;
    StartLoudspeakerMeasurement(true);
  } else {
    MeasuredNode = 0;
    FinishMeasurementPass();
  }
}

void TFormBalivor::StartLoudspeakerMeasurement(bool readIdentity) {
  if (readIdentity) ReadNodeIdentity();
  ResetNetwork(false);
  // The node is measured as it is, not through the trims, delay and filters an
  // earlier calibration gave it: those would count twice in the new results.
  if (readIdentity) {
    BypassNodeEq(static_cast<uint8_t>(GetSelectedNode()), true);
    nodesBypassed_ = true;
  }
  if (!IsSelectedSubwoofer()) {
    if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
      bool preview = false, apply = false;
      SetVerticalAxis(r->acousticAxis / 2, preview, apply);
    }
  }
  // The level this recording is judged at reaches the node before the recording starts.
  SetMasterVolume(Slider());
  recordingIntervalMs_ = 3000;
  StartRecording([this] {
    Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); });
    IdentifyNode();
    const int s = Slider();
    SetSlider(s - 1);
    SetSlider(s);
  });
}

void TFormBalivor::ReadNodeIdentity() {
  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  // Names and versions go into a TAB-separated list: no control characters.
  for (std::string* text : {&name, &model, &hardware}) {
    for (char& c : *text)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  nodeKey_ = key;
  nodeName_ = name.substr(0, kNameMax);
  nodeVersion_ = hardware.substr(0, kNameMax);
  nodeModel_ = model.substr(0, kNameMax);
  const size_t entry = static_cast<size_t>(std::clamp(MeasuredLoudspeakerCount, 1, kLastNodeAddress)) - 1;
  if (MeasuredKeys.size() <= entry) {
    MeasuredKeys.resize(entry + 1);
    MeasuredNames.resize(entry + 1);
  }
  MeasuredKeys[entry] = nodeKey_;
  MeasuredNames[entry] = nodeName_;
  if (std::find(std::begin(kMulenModels), std::end(kMulenModels), nodeModel_) != std::end(kMulenModels))
    nodeModel_ = "Mulen";
  const bool primary = !secondaryPass_ && (Label_P->isHidden() || CheckBoxSingle->isChecked());
  if (primary && !measurementDemo_) {
    std::string list;
    if (MeasuredLoudspeakerCount > 1) list = ReadText(measurementFolder_ / kNodeListFile, kListFileMax).value_or("");
    list += nodeKey_ + "\n";
    WriteText(measurementFolder_ / kNodeListFile, list);
    // The tools write each node's results for the kind the import reads them as.
    std::string kinds;
    if (MeasuredLoudspeakerCount > 1) kinds = ReadText(measurementFolder_ / kNodeKindsFileName, kListFileMax).value_or("");
    kinds += FormatNodeKindLine(nodeKey_, ResultFileKindOfRecord(RecordKindAt(EngineState().SelectedNode)));
    WriteText(measurementFolder_ / kNodeKindsFileName, kinds);
  }
}

void TFormBalivor::StartRecording(std::function<void()> then) {
  const double seconds = calibrationRecording_ ? 2.0 : 4.0;
  const bool started = Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), seconds) == 0;
  SetLevel(RecordingLevel);
  recording_ = started;
  if (!started) {
    AddMemo(Str(899));
    then();
    return;
  }
  const bool calibration = calibrationRecording_;
  if (!calibration) ResetSelectedNodeRouting();
  pulseAskedFrame_ = -1;
  wait_->Start(200, [this, calibration, then = std::move(then)] {
    if (Stopped()) return;
    // On a busy machine this comes late: the analysis looks for the pulse from here.
    pulseAskedFrame_ = Capture().FramesRecorded();
    PrepareMeasurementSignal(calibration);
    then();
  });
}

void TFormBalivor::StopRecording(std::function<void(bool recorded)> then) {
  const bool calibration = calibrationRecording_;
  bool recorded = false;
  if (recording_) {
    recording_ = false;
    if (Capture().StopCapture() != 0) {
      AddMemo(Str(921));
      Capture().FreeCapture();
    } else if (calibration) {
      bool saved = true;
      if (!measurementDemo_) saved = Capture().SaveCaptureWav(MeasurementPath("sync.wav")) == 0;
      if (!saved) ReportSaveFailure();
      Capture().FreeCapture();
      // The pause after the save, then the analysis of what was saved.
      wait_->Start(500, [this, saved, then = std::move(then)] {
        if (Stopped()) return;
        bool ok = saved;
        if (saved) ok = AnalyseRecording(MeasurementPath("sync.wav")) != kWavNotRead;
        then(ok);
      });
      return;
    } else {
      recorded = SaveMeasurementWav();
    }
  }
  if (!calibration) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    ResetTestSignal();
  }
  then(recorded);
}

bool TFormBalivor::SaveMeasurementWav() {
  std::string base = nodeKey_;
  if (currentPosition_ != 0 && secondaryPass_) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  const std::string path = MeasurementPath(base + ".wav");
  bool saved = true;
  if (!measurementDemo_) saved = Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (!saved) {
    ReportSaveFailure();
    return false;
  }
  SignalLevel = 0;
  const int32_t status = AnalyseRecording(path);
  if (status == kPulseTooLow) AddMemo(Str(902));
  else if (status == kPulseTooHigh) AddMemo(Str(903));
  else if (status == kPulseWidthOut) pulseTooWide_ = true;
  return status != kWavNotRead;
}

void TFormBalivor::Recording_TimerTimer() {
  if (Stopped()) return;
  Recording_Timer->Stop();
  StepProgress();
  if (calibrationRecording_) {
    EvaluateInputCalibration();
    return;
  }
  StopRecording([this](bool recorded) {
    if (Stopped()) return;
    // Nothing usable came back: as a recording without a pulse, never the previous node's levels.
    if (!recorded) {
      PulseLevel = 0;
      SignalLevel = 0;
      HandleSyncPulseError();
      return;
    }
    // A clipped signal can hide the pulse (too wide, too high): lower the level before asking anything.
    if (signalClipped_ && Slider() > kSliderLowest) {
      pulseTooWide_ = false;
      AddMemo(Str(kSignalClippedText));
      SetSlider(Slider() - kSliderStepDown);
      StartLoudspeakerMeasurement(false);
      return;
    }
    if (!pulseTooWide_) {
      EvaluateMeasurementLevel();
      return;
    }
    AddMemo(QStringLiteral("The Sync Pulse too wide."));
    pulseTooWide_ = false;
    SetNodeMode(kBroadcastAddress, false, false, false);
    const bool again = MessageBoxes::AskConfirmation(4123);
    if (Stopped()) return;
    if (again) {
      StartLoudspeakerMeasurement(false);
    } else {
      Memo->clear();
      AddMemo(QStringLiteral("Measurement canceled."));
      ProgressBar1->setValue(0);
    }
  });
}

void TFormBalivor::EvaluateMeasurementLevel() {
  const int s = Slider();
  const double p = PulseLevel;
  const double v = SignalLevel;
  double a = 0, b = 0, c = 0;
  if (s < 0 && p > 0.65) {
    a = 20 * std::log10(p) - 6;
    b = 20 * std::log10(p) - 12;
    c = 20 * std::log10(v);
  }
  if ((v < 0.05 && s == 0) || p < 0.05 || p > 0.99) {
    HandleSyncPulseError();
    return;
  }
  if (b > c && s < 0) {
    LevelOffset = static_cast<float>(a - c + 2);
    const double raised = s + 2.0 * LevelOffset;
    SetSlider(raised > 0 ? 0 : static_cast<int>(std::trunc(raised)));
    StartLoudspeakerMeasurement(false);
  } else if (v >= p) {
    LevelOffset = -6;
    SetSlider(s - 12);
    StartLoudspeakerMeasurement(false);
  } else {
    LevelOffset = static_cast<float>((s + 20) * 0.5);
    if (!measurementDemo_) WriteMeasurementListLine();
    if (secondaryPass_) ButtonSecClick(nullptr);
    else ButtonStartClick(nullptr);
  }
}

void TFormBalivor::HandleSyncPulseError() {
  if (GetSelectedNode() != static_cast<int32_t>(MeasuredNode) || CalibrationAborted) {
    AbortOnConnectionLost();
    return;
  }
  SetNodeMode(kBroadcastAddress, false, false, false);
  const double p = PulseLevel;
  bool again = false;
  if (p < 0.5) {
    again = MessageBoxes::AskConfirmation(4119);
  } else if (p > 0.9) {
    again = MessageBoxes::AskConfirmation(4126);
    if (!again && MessageBoxes::AskConfirmation(4127)) {
      if (Stopped()) return;
      SetInterfaceMode1(false);
      AttenuationOn = false;
      DetectSoundCard();
      std::error_code ec;
      fs::remove(measurementFolder_ / kLoopbackFile, ec);
      DigitalGain = 1.0f;
      PulseLevel = 0;
      Memo->clear();
      AddMemo(Str(923));
      AddMemo(Str(924));
      EnableStartControls();
      for (QPushButton* b : ButtonS) b->setEnabled(false);
      Label_P->setVisible(false);
      for (QLabel* l : Label_D) l->setVisible(false);
      return;
    }
  } else {
    again = MessageBoxes::AskConfirmation(4118);
  }
  if (Stopped()) return;
  if (again) {
    AddMemo(QStringLiteral("Measuring..."));
    StartLoudspeakerMeasurement(false);
  } else {
    close();
  }
}

void TFormBalivor::WriteMeasurementListLine() {
  const bool listed = secondaryPass_ ? positionMeasured_[currentPosition_]
                                     : (!Label_P->isHidden() && !CheckBoxSingle->isChecked());
  if (listed) {
    RewriteMeasurementListLine();
    return;
  }
  std::string base = nodeKey_;
  if (secondaryPass_ && currentPosition_ != 0) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  MeasurementListLine line;
  line.recording = base + ".wav";
  line.model = nodeModel_;
  line.version = nodeVersion_;
  line.microphone = microphoneSerial_ == 0 ? "000000" : std::to_string(microphoneSerial_);
  line.graphFile = base + ".gtd";
  line.levelOffset = FormatLevelOffset(LevelOffset);
  line.name = nodeName_;
  std::string list = ReadText(measurementFolder_ / kListFile, kListFileMax).value_or("");
  list += FormatMeasurementListLine(line);
  WriteText(measurementFolder_ / kListFile, list);
}

void TFormBalivor::RewriteMeasurementListLine() {
  const std::optional<std::string> list = ReadText(measurementFolder_ / kListFile, kListFileMax);
  if (!list) return;
  std::string base = nodeKey_;
  if (secondaryPass_ && currentPosition_ != 0) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  WriteText(measurementFolder_ / kListFile, RewriteLevelOffset(*list, base, LevelOffset));
}

void TFormBalivor::FinishMeasurementPass() {
  Recording_Timer->Stop();
  SetNodeMode(kBroadcastAddress, false, false, false);
  secondaryPass_ = false;
  Label_P->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(true);
  if (!ButtonS[0]->isHidden()) {
    AddMemo(Str(897));
    for (QPushButton* b : ButtonS) b->setEnabled(true);
    if (currentPosition_ >= 1 && currentPosition_ <= 3) {
      positionMeasured_[currentPosition_] = true;
      Label_D[currentPosition_ - 1]->setVisible(true);
    }
    AddMemo(Str(895));
  } else {
    AddMemo(Str(897));
    AddMemo(Str(919));
  }
}

void TFormBalivor::ButtonSecClick(QObject* sender) {
  pulseTooWide_ = false;
  const auto it = std::find(ButtonS.begin(), ButtonS.end(), sender);
  if (sender && it != ButtonS.end()) {
    currentPosition_ = static_cast<int>(it - ButtonS.begin()) + 1;
    if (!positionMeasured_[currentPosition_]) {
      ++MeasurementPositionCount;
      positionNumber_[currentPosition_] = MeasurementPositionCount;
    }
    AddMemo(Str(896));
    SelectFirstOrLastNode(1);
    secondaryPass_ = true;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
  for (QPushButton* b : ButtonS) b->setEnabled(false);
  ButtonStartClick(sender);
}

void TFormBalivor::CheckBoxMultiClick() {
  const bool multi = CheckBoxMulti->isChecked();
  for (QPushButton* b : ButtonS) b->setVisible(multi);
  LabelX->setVisible(multi);
  for (QLabel* l : ImageA) l->setVisible(multi);
  // The positions take room: the window grows to hold them.
  layout()->activate();
  resize(size().expandedTo(minimumSizeHint()));
  if (multi) {
    Label_P->setVisible(multiRunDone_);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(multiRunDone_);
    for (int i = 0; i < 3; ++i) Label_D[i]->setVisible(positionMeasured_[i + 1]);
  } else {
    for (QLabel* l : Label_D) l->setVisible(false);
    Label_P->setVisible(singleRunDone_);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(singleRunDone_);
  }
}

// ---------------------------------------------------------------------------
// The tool runs: the optimiser and the pair tools, and the results on closing

void TFormBalivor::ButtonCalculateClick() {
  StereoRunning = false;
  CancelRunning = false;
  if (Stopped()) return;
  bool stereoOk = true, cancelOk = true;
  Pairs.StereoEqRequested = false;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  if (twoWay + threeWay > 1 && RadioBoxStereoEq->isChecked()) {
    auto* dialog = new TFormStereoEq(Pairs, measurementFolder_, MeasuredLoudspeakerCount, MeasurementPositionCount, this);
    dialog->exec();
    delete dialog;
    stereoOk = Pairs.StereoEqRequested;
  }
  if (Stopped()) return;
  if (subwoofers > 1 && RadioBoxCancelEq->isChecked()) {
    auto* dialog = new TAutoCancelMode(Pairs, measurementFolder_, MeasuredLoudspeakerCount, this);
    dialog->exec();
    delete dialog;
    cancelOk = Pairs.CancelEqRequested;
  }
  if (Stopped()) return;
  if (stereoOk && cancelOk) {
    // A new run's list and graph start empty, fed by the poll again.
    RemoveSpecialListRows();
    bsSkinListBox1->clear();
    bsSkinListBox1->setEnabled(false);
    ShownGraphKey.clear();
    StartTool(MeasurementTool::Optimiser,
              {QString::number(MeasuredLoudspeakerCount), QString::number(MeasurementPositionCount + 1)});
    AddMemo(Str(905));
    // The mode boxes too: a click on them would offer Calculate again while the tool runs.
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq,
                                                      ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
      w->setEnabled(false);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
  }
  Stopped();
}

void TFormBalivor::StartTool(MeasurementTool tool, const QStringList& arguments) {
  // An earlier run's status files would report this one's outcome.
  std::error_code ec;
  fs::remove(measurementFolder_ / kDoneFile, ec);
  fs::remove(measurementFolder_ / kErrorFile, ec);
  runner_->Start(measurementFolder_.string(), tool, arguments);
  ToolStarted = true;
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void TFormBalivor::ToolEnded() {
  std::error_code ec;
  // Only a tool that ran to its end and reported done counts; anything else ends the chain.
  const bool done = !runner_->Failed() && runner_->ExitCode() == 0 && fs::exists(measurementFolder_ / kDoneFile, ec) &&
                    !fs::exists(measurementFolder_ / kErrorFile, ec);
  if (done && Pairs.StereoEqRequested) {
    StartTool(MeasurementTool::Pairs,
              {QString::number(Pairs.StereoPairCount), QString::number(MeasurementPositionCount + 1)});
    Pairs.StereoEqRequested = false;
    StereoRunning = true;
    AddSpecialListRow(QStringLiteral("Symmetrical Placement EQ's"));
    AddMemo(QStringLiteral("Optimizing Symmetrical Placement EQ's."));
    return;
  }
  if (done && Pairs.CancelEqRequested) {
    if (StereoRunning) RemoveSpecialListRows();
    StereoRunning = false;
    StartTool(MeasurementTool::Cancellation, CancellationToolArguments(Pairs));
    Pairs.CancelEqRequested = false;
    CancelRunning = true;
    AddSpecialListRow(QStringLiteral("Subwoofer Cancel Mode EQ's"));
    AddMemo(QStringLiteral("Optimizing Subwoofer Cancel Mode EQ's (graph update is slow)."));
    return;
  }
  Process_Timer->Stop();
  toolPoll_->stop();
  ToolStarted = false;
  Pairs.StereoEqRequested = false;
  Pairs.CancelEqRequested = false;
  if (done) {
    const bool phase = !Tornevale->isHidden();
    AddMemo(Str(phase ? 908 : 922));
    ProgressBar1->setValue(ProgressBar1->maximum());
    // A run that ended between two polls has results all the same.
    Panel2->setVisible(true);
    RemoveSpecialListRows();
    ListUnlistedMeasuredNodes();
    if (bsSkinListBox1->count() > 0) bsSkinListBox1->setCurrentRow(bsSkinListBox1->count() - 1);
    bsSkinListBox1->setEnabled(true);
    Button2Click();
    Tornevale->setEnabled(true);
    SetNodeMode(kBroadcastAddress, false, false, false);
    MessageBoxes::ShowInfoMessage(phase ? 4638 : 4636);
  } else {
    // Results the run did not finish are never imported.
    fs::remove(measurementFolder_ / kDoneFile, ec);
    RemoveSpecialListRows();
    const std::optional<std::string> error = ReadText(measurementFolder_ / kErrorFile, kSmallFileMax);
    const std::string word = error ? FirstWord(*error) : std::string();
    if (!word.empty()) {
      SetNodeMode(kBroadcastAddress, false, false, false);
      ShowPlainMessage(Str(880), QString::fromStdString(word), false);
    } else {
      AddMemo(Str(907));
    }
  }
  StereoRunning = false;
  CancelRunning = false;
  if (closing_) return;
  for (QWidget* w : std::initializer_list<QWidget*>{Finish, ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
    w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
}

void TFormBalivor::ImportResults() {
  const BalivorImportSummary summary = ImportBalivorResults();
  if (summary.skippedKeys.empty() && summary.wrongKindKeys.empty() && summary.levelsFileError.empty()) return;
  QString text = Str(9500);
  const auto listKeys = [&text](int32_t id, const std::vector<int32_t>& list) {
    if (list.empty()) return;
    QStringList keys;
    for (int32_t key : list) keys << QString::number(key);
    text += QLatin1Char('\n') + Str(id) + keys.join(QStringLiteral(", "));
  };
  listKeys(9501, summary.skippedKeys);
  listKeys(9825, summary.wrongKindKeys);
  if (!summary.levelsFileError.empty())
    text += QLatin1Char('\n') + Str(9502) + QString::fromStdString(summary.levelsFileError);
  Dialogs().Show(MessageDialogs::Kind::Information, 9500, Str(880), text);
}

void TFormBalivor::TornevaleClick() {
  if (Stopped()) return;
  if (!Panel2->isHidden()) {
    ImportResults();
  } else if (!MessageBoxes::AskConfirmation(4120)) {
    return;
  }
  if (Stopped()) return;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  if (subwoofers > 0 && Label_P->isHidden()) {
    // No pass in this window: the recording level and gain of the last input calibration.
    if (ReadLoopbackFile()) {
      SetLevel(RecordingLevel);
      SetInterfaceMode1(AttenuationOn);
    } else {
      ShowPlainMessage(Str(880), QStringLiteral("Error in reading LoopBack.txt"), true);
      DigitalGain = 1.0f;
    }
  }
  if (Stopped()) return;
  // The phase is aligned with the settings the nodes keep.
  if (nodesBypassed_) BypassAllEq(false);
  nodesBypassed_ = false;
  ScanNetwork();
  ResendInputRouting();
  SetSlider(-50);
  auto* dialog = new TQELTornevale(this);
  dialog->TornevaleInputDevice = InputDeviceIndex;
  const int result = dialog->exec();
  delete dialog;
  if (closing_) return;
  if (result == 1) AddMemo(Str(920));
  Stopped();
}

bool TFormBalivor::FormCloseQuery() {
  std::error_code ec;
  const fs::path done = measurementFolder_ / kDoneFile;
  const bool ask = (fs::exists(done, ec) || ResultsPending) && !Cancelled;
  if (!ask) {
    fs::remove(done, ec);
    return true;
  }
  SetNodeMode(kBroadcastAddress, false, false, false);
  const int answer = MessageBoxes::AskYesNoCancel(4353);
  if (answer == 0) return false;
  if (answer == 1) {
    if (!Panel2->isHidden()) {
      ImportResults();
      CopyResultsToSetupFolder();
    }
    TFormQELMain* m = Main();
    // A failed save has said why; the window stays with the results in the records.
    if (!m || !m->SaveSetup(false)) return false;
    const fs::path setup = GetSetupFilePath();
    fs::copy_file(setup, setupResultFolder_ / (GetSetupFileBaseName() + ".bak"), fs::copy_options::overwrite_existing,
                  ec);
  }
  fs::remove(done, ec);
  return true;
}

void TFormBalivor::CopyResultsToSetupFolder() {
  const std::optional<std::string> nodes = ReadText(measurementFolder_ / kNodeListFile, kListFileMax);
  if (!nodes) return;
  std::vector<std::string> names;
  std::string_view text(*nodes);
  for (int words = 0; words < 41; ++words) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) break;
    text.remove_prefix(first);
    const std::string word(text.substr(0, text.find_first_of(" \t\r\n")));
    text.remove_prefix(word.size());
    // A word names files only as a key: never a path.
    if (!IsFileNameKey(word)) continue;
    for (const char* ext : {".gra", ".gtd", ".grr", ".txt"}) names.push_back(word + ext);
  }
  for (const char* name : {kListFile, "sync.wav", kLoopbackMat}) names.emplace_back(name);
  names.push_back(BalivorLevelsFilePath().filename().string());
  for (const char* name : {kLoopbackFile, kLastMicFile, "soundcardLF.txt"}) names.emplace_back(name);
  std::error_code ec;
  fs::create_directories(setupResultFolder_, ec);
  for (const std::string& name : names) {
    const fs::path source = measurementFolder_ / name;
    if (!fs::is_regular_file(source, ec)) continue;
    fs::copy_file(source, setupResultFolder_ / name, fs::copy_options::overwrite_existing, ec);
  }
}
