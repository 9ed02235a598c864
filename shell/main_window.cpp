#include "shell/main_window.h"

#include <QAction>
#include <QBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "platform/knob.h"
#include "shell/command_line.h"
#include "shell/data_folders.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/start_window.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_registry.h"

namespace {

QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

constexpr int kFastTickMs = 500;
constexpr int kSlowTickMs = 1000;
constexpr int kSliderMin = -140;
constexpr int kMarkerHeight = 16;
constexpr int kNarrowWidth = 517;

}  // namespace

// The level slider with its scale on the left and the three preset markers on
// the right; the markers' tops follow the preset levels.
class LevelScale : public QWidget {
 public:
  explicit LevelScale(TFormQELMain& main) : main_(main) { setMinimumHeight(260); }

  // Slider geometry inside this widget.
  static constexpr int kScaleWidth = 38;
  static constexpr int kSliderWidth = 26;
  static constexpr int kPad = 4;

 protected:
  void resizeEvent(QResizeEvent*) override {
    QSlider* slider = main_.Slider_Volume;
    const int sliderHeight = std::max(40, height() - 2 * kPad);
    slider->setGeometry(kScaleWidth + 4, kPad, kSliderWidth, sliderHeight);
    // Scale marks at 0, -10, ... -60 dB and off: 20 level steps apart, then 20 more to off.
    const int handle = 14;
    for (int i = 0; i < 8; ++i) {
      QLabel* label = main_.ScaleLabels[static_cast<size_t>(i)];
      const double fraction = i * 20.0 / 140.0;
      const int y = kPad + handle / 2 + static_cast<int>(std::lround(fraction * (sliderHeight - handle)));
      label->setGeometry(0, y - 8, kScaleWidth, 16);
    }
    main_.PlacePresetMarkers();
  }

 private:
  TFormQELMain& main_;
};

TFormQELMain::TFormQELMain(const Options& options, QWidget* parent) : QMainWindow(parent), routers_(*this) {
  BuildLayout();
  CancelModeEnabled = false;
  SetTexts();
  ResetSessionState();
  PrepareUserDataFolder(options.home, options.installData);
  const StartupFile startup = ReadCommandLine(options.arguments);
  OpenFileAtStart = startup.openFileAtStart;
  StartupFileName = startup.fileName;

  Hooks.ReopenKnob = [this] {
    if (PowerMateHandle >= 0) ClosePowerMate();
    OpenPowerMate();
    PowerMateHandle = GetPowerMateHandle();
    if (PowerMateHandle >= 0) LoadPowermateSettings();
  };
}

TFormQELMain::~TFormQELMain() = default;

void TFormQELMain::BuildLayout() {
  setObjectName(QStringLiteral("TFormQELMain"));
  setWindowTitle(QStringLiteral("Korvena Ambrevalint Virelan  [ New ]"));
  setMinimumSize(466, 557);
  resize(660, 600);

  // --- menus ---
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File"));
  auto item = [](QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  item(file, "New", QStringLiteral("New"));
  item(file, "Open", QStringLiteral("Open"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  item(file, "Save", QStringLiteral("Save"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  item(file, "SaveAs1", QStringLiteral("Save As"));
  QAction* recentSeparator = file->addSeparator();
  recentSeparator->setObjectName(QStringLiteral("N2"));
  recentSeparator->setVisible(false);
  for (int n = 0; n < 5; ++n) {
    RecentFileItems[static_cast<size_t>(n)] = item(file, "", QString());
    RecentFileItems[static_cast<size_t>(n)]->setObjectName(QStringLiteral("OpenedFile%1").arg(n + 1));
    RecentFileItems[static_cast<size_t>(n)]->setVisible(false);
  }
  file->addSeparator();
  item(file, "Exit1", QStringLiteral("Exit"));

  QMenu* setup = menuBar()->addMenu(QStringLiteral("Setup"));
  setup->setObjectName(QStringLiteral("Setup2"));
  item(setup, "Setstartuplevel1", QStringLiteral("Set QEL Startup Level"));
  item(setup, "CalibrateSPLlevel1", QStringLiteral("Calibrate Reference Level"));
  QMenu* tilt = setup->addMenu(QStringLiteral("Global High Frequncies Tilt Selections"));
  tilt->setObjectName(QStringLiteral("SystemHFProfile1"));
  item(tilt, "ZerogainHFShelve2used1", QStringLiteral("Remove Global Settings"));
  for (int n = 0; n < 5; ++n) {
    QAction* profile = item(tilt, "", QStringLiteral("Profile%1").arg(n + 1));
    profile->setObjectName(QStringLiteral("Profile%1").arg(n + 1));
    profile->setCheckable(true);
    ProfileItems[static_cast<size_t>(n)] = profile;
  }
  QMenu* sleep = setup->addMenu(QStringLiteral("UQX Power Saving"));
  sleep->setObjectName(QStringLiteral("UQXSleepTimer1"));
  item(sleep, "SleepNever", QStringLiteral("Sleep Never"));
  item(sleep, "SleepHalfhour1", QStringLiteral("Sleep after 0.5 hour"));
  item(sleep, "Sleepafter1hour1", QStringLiteral("Sleep after 1 hour"));
  item(sleep, "Sleepafter2hours1", QStringLiteral("Sleep after 2 hours"));
  item(sleep, "Sleepafter3hours1", QStringLiteral("Sleep after 3 hours"));
  item(sleep, "Sleepafter4hours1", QStringLiteral("Sleep after 4 hours"));
  sleep->setEnabled(false);
  QMenu* extra = setup->addMenu(QStringLiteral("Optional Sensitivity"));
  extra->setObjectName(QStringLiteral("ExtraGain1"));
  item(extra, "N0dB1", QStringLiteral("0 dB"));
  item(extra, "N6dB1", QStringLiteral("+6 dB"));
  item(extra, "N12dB1", QStringLiteral("+12 dB"));
  item(extra, "N18dB1", QStringLiteral("+18 dB"));
  extra->setEnabled(false);
  item(setup, "ConfigurePowermateControls1", QStringLiteral("Configure Powermate Controls"));
  item(setup, "ChangeChannelOrder1", QStringLiteral("Change Channel Order Listing"));
  QMenu* password = setup->addMenu(QStringLiteral("Password Protection"));
  password->setObjectName(QStringLiteral("PasswordProtection1"));
  item(password, "SetPassword", QStringLiteral("Set Password"));
  item(password, "RemovePassword1", QStringLiteral("Remove Password"));
  setup->addSeparator();
  item(setup, "QELAcousticWizard1", QStringLiteral("Acoustical Setup Wizard"));
  item(setup, "QELSystemSetup1", QStringLiteral("QEL System Setup Editor"));
  setup->addSeparator();
  item(setup, "StoreAcousticSettingstoNVRAM1", QStringLiteral("StoreAcousticSettingstoNVRAM1"));
  item(setup, "StoreAcousticSettingsCurrentLevel",
       QStringLiteral("Store Acoustic Settings to All Online Loudspeakers (With Current Master Level)"));
  item(setup, "RecallAcousticSettingsfromAllOnlineLoudspeakers1",
       QStringLiteral("Recall Acoustic Settings from All Online Loudspeakers"));

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help2"));
  Help3 = item(help, "Help3", QStringLiteral("Help"));
  item(help, "About", QStringLiteral("About"));
  connect(Help3, &QAction::triggered, this, &TFormQELMain::Help);

  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("MainPanel"));
  setCentralWidget(central);

  // --- level ---
  GroupBoxLevel = new QGroupBox(QStringLiteral("GroupBoxLevel"));
  GroupBoxLevel->setObjectName(QStringLiteral("GroupBoxLevel"));
  GroupBoxLevel->setFixedWidth(168);
  levelScale_ = new LevelScale(*this);
  levelScale_->setObjectName(QStringLiteral("LevelScale"));
  Slider_Volume = new QSlider(Qt::Vertical, levelScale_);
  Slider_Volume->setObjectName(QStringLiteral("Slider_Volume"));
  Slider_Volume->setRange(kSliderMin, 0);
  Slider_Volume->setValue(kSliderMin);
  Slider_Volume->setPageStep(1);
  const char* scale[8] = {"0", "-10", "-20", "-30", "-40", "-50", "-60", "-inf"};
  for (int i = 0; i < 8; ++i) {
    auto* label = new QLabel(QString::fromLatin1(scale[i]), levelScale_);
    label->setObjectName(QStringLiteral("Label_%1").arg(i + 1));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ScaleLabels[static_cast<size_t>(i)] = label;
  }
  PopupMenu_Preset = new QMenu(this);
  PopupMenu_Preset->setObjectName(QStringLiteral("PopupMenu_Preset"));
  item(PopupMenu_Preset, "Setpresetvaluetothecurrentlevel1", QStringLiteral("Set preset value to the current level"));
  item(PopupMenu_Preset, "Cancel2", QStringLiteral("Cancel"));
  for (int n = 0; n < 3; ++n) {
    auto* marker = new QToolButton(levelScale_);
    marker->setObjectName(QStringLiteral("SpeedButtonP%1").arg(n + 1));
    marker->setText(QStringLiteral("P%1").arg(n + 1));
    marker->setFixedSize(30, kMarkerHeight);
    marker->setProperty("Tag", n);
    PresetMarkers[static_cast<size_t>(n)] = marker;
  }
  Edit_Volume = new QLineEdit(QStringLiteral("--"));
  Edit_Volume->setObjectName(QStringLiteral("Edit_Volume"));
  Edit_Volume->setMaxLength(5);
  Edit_Volume->setAlignment(Qt::AlignRight);
  Edit_Volume->setFixedWidth(64);
  Label_Volume = new QLabel(QStringLiteral("dB"));
  Label_Volume->setObjectName(QStringLiteral("Label_Volume"));
  auto toggle = [](const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(name));
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    return b;
  };
  ButtonMute = toggle("ButtonMute");
  ButtonDim = toggle("ButtonDim");
  ButtonBypass = toggle("ButtonBypass");
  auto* levelText = new QHBoxLayout;
  levelText->addStretch();
  levelText->addWidget(Edit_Volume);
  levelText->addWidget(Label_Volume);
  levelText->addStretch();
  auto* levelLayout = new QVBoxLayout(GroupBoxLevel);
  levelLayout->addWidget(levelScale_, 1);
  levelLayout->addLayout(levelText);
  levelLayout->addWidget(ButtonMute);
  levelLayout->addWidget(ButtonDim);
  levelLayout->addWidget(ButtonBypass);

  // --- presets ---
  GroupBoxPresets = new QGroupBox(QStringLiteral("GroupBoxPresets"));
  GroupBoxPresets->setObjectName(QStringLiteral("GroupBoxPresets"));
  auto* presets = new QGridLayout(GroupBoxPresets);
  for (int n = 0; n < 3; ++n) {
    auto* button = new QPushButton(QStringLiteral("Preset %1").arg(n + 1));
    button->setObjectName(QStringLiteral("ButtonP%1").arg(n + 1));
    button->setProperty("Tag", n);
    auto* edit = new QLineEdit(QStringLiteral("--"));
    edit->setObjectName(QStringLiteral("EditP%1").arg(n + 1));
    edit->setProperty("Tag", n);
    edit->setMaxLength(5);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(58);
    presets->addWidget(button, n, 0);
    presets->addWidget(edit, n, 1);
    presets->addWidget(new QLabel(QStringLiteral("dB")), n, 2);
    PresetButtons[static_cast<size_t>(n)] = button;
    PresetEdits[static_cast<size_t>(n)] = edit;
    connect(button, &QPushButton::clicked, this, [this, n] { ButtonP1Click(n); });
  }

  // --- reference level, display choice, setup and fader ---
  GroupBoxReference = new QGroupBox;
  GroupBoxReference->setObjectName(QStringLiteral("GroupBoxReference"));
  LabelReferece = new QLabel(QStringLiteral("LabelReferece"));
  LabelReferece->setObjectName(QStringLiteral("LabelReferece"));
  LabelRL = new QLabel(QStringLiteral("-"));
  LabelRL->setObjectName(QStringLiteral("LabelRL"));
  LabelRL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* reference = new QHBoxLayout(GroupBoxReference);
  reference->addWidget(LabelReferece);
  reference->addWidget(LabelRL, 1);
  GroupBoxReference->hide();
  bsSkinCheckRadioBox1 = new QCheckBox(QStringLiteral("Opt. dB Display"));
  bsSkinCheckRadioBox1->setObjectName(QStringLiteral("bsSkinCheckRadioBox1"));
  ButtonSetup = new QPushButton(QStringLiteral("ButtonSetup"));
  ButtonSetup->setObjectName(QStringLiteral("ButtonSetup"));
  ButtonFader = new QPushButton(QStringLiteral("ButtonFader"));
  ButtonFader->setObjectName(QStringLiteral("ButtonFader"));
  auto* side = new QVBoxLayout;
  side->addWidget(GroupBoxReference);
  side->addWidget(bsSkinCheckRadioBox1);
  side->addStretch();
  side->addWidget(ButtonSetup);
  side->addWidget(ButtonFader);
  topRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  topRow_->addWidget(GroupBoxPresets, 1);
  topRow_->addLayout(side, 1);

  // --- groups: tree, channel strips beside its rows ---
  GroupBoxGroups = new QGroupBox(QStringLiteral("GroupBoxGroups"));
  GroupBoxGroups->setObjectName(QStringLiteral("GroupBoxGroups"));
  PanelCaption = new QLabel;
  PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
  TreeView_Main = new QTreeWidget;
  TreeView_Main->setObjectName(QStringLiteral("TreeView_Main"));
  TreeView_Main->setHeaderHidden(true);
  TreeView_Main->setToolTip(QStringLiteral("The Monitor group list."));
  TreeView_Main->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Groups")}));
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(118);
  for (int k = 0; k < 32; ++k) {
    auto* strip = new QFrame(Panel1);
    strip->setObjectName(QStringLiteral("PanelC%1").arg(k + 1));
    strip->setGeometry(0, k * 24, 118, 22);
    auto* solo = new QPushButton(QStringLiteral("Solo"), strip);
    solo->setObjectName(QStringLiteral("ButtonS%1").arg(k + 1));
    solo->setCheckable(true);
    solo->setGeometry(2, 1, 54, 20);
    auto* mute = new QPushButton(QStringLiteral("Mute"), strip);
    mute->setObjectName(QStringLiteral("ButtonM%1").arg(k + 1));
    mute->setCheckable(true);
    mute->setGeometry(60, 1, 54, 20);
    strip->hide();
    ChannelPanels[static_cast<size_t>(k)] = strip;
    ChannelSoloButtons[static_cast<size_t>(k)] = solo;
    ChannelMuteButtons[static_cast<size_t>(k)] = mute;
    connect(solo, &QPushButton::clicked, this, &TFormQELMain::Solo);
    connect(mute, &QPushButton::clicked, this, &TFormQELMain::Mute);
  }
  ScrollBar_Groups = new QScrollBar(Qt::Vertical);
  ScrollBar_Groups->setObjectName(QStringLiteral("ScrollBar_Groups"));
  ScrollBar_Groups->hide();
  ButtonPlayAll = new QPushButton(QStringLiteral("ButtonPlayAll"));
  ButtonPlayAll->setObjectName(QStringLiteral("ButtonPlayAll"));
  connect(ButtonPlayAll, &QPushButton::clicked, this, &TFormQELMain::ResetSoloMuteClick);
  auto* scrollBox = new QHBoxLayout;
  scrollBox->setSpacing(4);
  scrollBox->addWidget(TreeView_Main, 1);
  scrollBox->addWidget(Panel1);
  scrollBox->addWidget(ScrollBar_Groups);
  auto* playAll = new QHBoxLayout;
  playAll->addStretch();
  playAll->addWidget(ButtonPlayAll);
  auto* groups = new QVBoxLayout(GroupBoxGroups);
  groups->addWidget(PanelCaption);
  groups->addLayout(scrollBox, 1);
  groups->addLayout(playAll);

  Label1 = new QLabel(central);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->hide();

  auto* right = new QVBoxLayout;
  right->addLayout(topRow_);
  right->addWidget(GroupBoxGroups, 1);
  auto* main = new QHBoxLayout(central);
  main->setContentsMargins(8, 8, 8, 8);
  main->setSpacing(8);
  main->addWidget(GroupBoxLevel);
  main->addLayout(right, 1);

  // --- status bar ---
  bsSkinStatusBar1 = statusBar();
  bsSkinStatusBar1->setObjectName(QStringLiteral("bsSkinStatusBar1"));
  bsSkinStatusBar1->setSizeGripEnabled(false);
  auto panel = [this](const char* name, bool permanent) {
    auto* label = new QLabel(QString::fromLatin1(name));
    label->setObjectName(QString::fromLatin1(name));
    if (permanent) {
      bsSkinStatusBar1->addPermanentWidget(label);
    } else {
      bsSkinStatusBar1->addWidget(label);
    }
    return label;
  };
  NetStatus = panel("NetStatus", false);
  StatusAudio = panel("StatusAudio", false);
  StatusAudio->clear();
  StatusOnline = panel("StatusOnline", false);
  StatusPanelX = panel("StatusPanelX", false);
  StatusPanelX->hide();
  StatusPanelVDC = panel("StatusPanelVDC", true);

  Timer_Race = new QTimer(this);
  Timer_Race->setObjectName(QStringLiteral("Timer_Race"));
  Timer_Race->setInterval(kFastTickMs);
  connect(Timer_Race, &QTimer::timeout, this, &TFormQELMain::Timer_RaceTimer);
  connect(Slider_Volume, &QSlider::valueChanged, this, &TFormQELMain::Volume_Change);
  connect(ButtonMute, &QPushButton::clicked, this, &TFormQELMain::Button_Mute_Click);
}

void TFormQELMain::SetTexts() {
  for (size_t k = 0; k < 32; ++k) {
    ChannelSoloButtons[k]->setText(Str(610));
    ChannelMuteButtons[k]->setText(Str(611));
  }
  struct Text {
    const char* name;
    int32_t id;
  };
  static constexpr Text kMenuTexts[] = {
      {"File", 577},           {"New", 578},
      {"Open", 579},           {"Save", 580},
      {"SaveAs1", 581},        {"Exit1", 582},
      {"Setup2", 583},         {"Setstartuplevel1", 584},
      {"CalibrateSPLlevel1", 585}, {"ChangeChannelOrder1", 586},
      {"PasswordProtection1", 587}, {"SetPassword", 588},
      {"RemovePassword1", 589}, {"QELAcousticWizard1", 590},
      {"QELSystemSetup1", 591}, {"StoreAcousticSettingstoNVRAM1", 592},
      {"Help2", 593},          {"Help3", 594},
      {"About", 595},
  };
  for (const Text& t : kMenuTexts) {
    const QString name = QString::fromLatin1(t.name);
    if (auto* menu = findChild<QMenu*>(name)) {
      menu->setTitle(Str(t.id));
    } else if (auto* action = findChild<QAction*>(name)) {
      action->setText(Str(t.id));
    }
  }
  ButtonMute->setText(Str(596));
  ButtonBypass->setText(Str(598));
  LabelReferece->setText(Str(600));
  GroupBoxLevel->setTitle(Str(603));
  GroupBoxPresets->setTitle(Str(604));
  ButtonDim->setText(Str(605));
  ButtonSetup->setText(Str(606));
  ButtonFader->setText(Str(607));
  GroupBoxGroups->setTitle(Str(608));
  ButtonPlayAll->setText(Str(609));
}

// --- start -------------------------------------------------------------------

void TFormQELMain::FormCreate() {
  ShiftShortcutActive = false;
  tray_.Set(TrayStatus::kImageNormal, QStringLiteral("QEL"));
  tray_.Show();
  // The first tick opens the Network Interface; the session only resets the
  // master gain and looks for the knob.
  StartEngineSession();
  PowerMateHandle = GetPowerMateHandle();
  for (int n = 1; n <= kProfileCount; ++n) {
    std::string name;
    GetProfileName(n, name);
    ProfileItems[static_cast<size_t>(n - 1)]->setText(QString::fromStdString(name));
  }
  PlacePresetMarkers();
}

TFormQELStart* TFormQELMain::BeginStartForm() {
  quitAtStart_ = false;
  FormQELStart = new TFormQELStart(*this);
  FormQELStart->FormCreate();
  return FormQELStart;
}

TFormQELMain::StartResult TFormQELMain::EndStartForm() {
  delete FormQELStart.data();
  FormQELStart = nullptr;
  return quitAtStart_ ? StartResult::Quit : StartResult::Continue;
}

TFormQELMain::StartResult TFormQELMain::RunStartForm() {
  TFormQELStart* start = BeginStartForm();
  start->exec();
  return EndStartForm();
}

// --- polling loop ----------------------------------------------------------------

bool TFormQELMain::IsCurrent(PageClass page) const { return IsPageInstance(CurrentForm, page); }

bool TFormQELMain::EditorCurrentAndVisible() const {
  return CurrentForm && CurrentForm.data() == FormQELSystemSetup.data() && FormQELSystemSetup->isVisible();
}

bool TFormQELMain::MasterLevelHeldByPage() const {
  for (PageClass page : {PageClass::WizardConnections, PageClass::RapidMark, PageClass::AcuPlacement,
                         PageClass::AcuLowest, PageClass::AcuLevel, PageClass::AcuXO, PageClass::AcuPhase}) {
    if (IsCurrent(page)) return true;
  }
  return false;
}

void TFormQELMain::ShowTrayForMute() {
  if (ButtonMute->isChecked()) {
    tray_.Set(TrayStatus::kImageMuted, Str(623));
  } else {
    tray_.Set(TrayStatus::kImageNormal, Str(624));
  }
}

void TFormQELMain::Timer_RaceTimer() {
  // A message box inside a tick runs a nested loop in which the timer fires again.
  if (tickRunning_) return;
  tickRunning_ = true;
  MainThreadBusy = true;
  bool treeRebuilt = false;

  if (QueryInterfaceVersion() != 0) {
    if (Timer_Race->interval() != kFastTickMs) Timer_Race->setInterval(kFastTickMs);
    NetStatus->setText(Str(612) + Str(614));
    ShowTrayForMute();
    const bool muteDown = ButtonMute->isChecked();

    if (PollNewNodes()) {
      if (FormQELSystemSetup && FormQELSystemSetup->isVisible() && Hooks.RefreshLoudspeakerList) {
        Hooks.RefreshLoudspeakerList();
      }
      if ((CurrentForm && CurrentForm.data() == FormQELVolume.data()) || CurrentForm.data() == this ||
          EditorCurrentAndVisible()) {
        RebuildGroupTree();
        TreeView_MainExpanded(ActiveGroupNode);
        treeRebuilt = true;
      }
      if (muteDown && !IsIdToneOn()) SetNodeMode(kBroadcastAddress, false, false, false);
      if (IsCurrent(PageClass::QELReplace) && Hooks.CloseReplaceWhenNodeBack) Hooks.CloseReplaceWhenNodeBack();
    }

    int32_t editedNodeLost = 0;
    if (ForgetVanishedNodes(editedNodeLost) && CurrentForm && CurrentForm.data() != FormQELStart.data()) {
      treeRebuilt = true;
      if (FormQELSystemSetup && FormQELSystemSetup->isVisible()) {
        if (Hooks.RefreshLoudspeakerList) Hooks.RefreshLoudspeakerList();
      } else if (IsCurrent(PageClass::Balivor)) {
        CurrentForm = nullptr;
        if (Hooks.AbortCalibration) Hooks.AbortCalibration(true);
      } else if (CurrentForm.data() == FormQELSystemSetup.data() && editedNodeLost != 0) {
        if (Hooks.EditedNodeLost) Hooks.EditedNodeLost();
      }
      if (CurrentForm.data() == this || EditorCurrentAndVisible()) {
        RebuildGroupTree();
        TreeView_MainExpanded(ActiveGroupNode);
        if (ButtonMute->isChecked() && !IsIdToneOn()) SetNodeMode(kBroadcastAddress, false, false, false);
      }
    }

    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    StatusOnline->setText(Str(620) + QString::number(twoWay + threeWay + subwoofers));
    if (IsCurrent(PageClass::WizardNodes) && Hooks.ShowOnlineCounts) {
      Hooks.ShowOnlineCounts(twoWay + threeWay, subwoofers);
    }

    uint32_t frames = 0, errors = 0;
    GetLinkCounters(frames, errors);
    const QString counters = QString::number(frames) + QLatin1Char('/') + QString::number(errors);
    StatusPanelX->setText(counters);
    Label1->setText(counters);

    if (IsIdToneOn()) {
      CountDownIdTone();
      if (!IsIdToneOn() && IsCurrent(PageClass::AcuPhase) && Hooks.RestartPhaseTone) Hooks.RestartPhaseTone();
    } else if (!MasterLevelHeldByPage()) {
      SetMasterVolume(Slider_Volume->value());
    }
  } else {
    if (Timer_Race->interval() != kSlowTickMs) Timer_Race->setInterval(kSlowTickMs);
    NetStatus->setText(Str(612) + Str(615));
    tray_.Set(TrayStatus::kImageNotConnected, Str(621));
    if (IsCurrent(PageClass::Balivor)) {
      CurrentForm = nullptr;
      if (Hooks.AbortCalibration) Hooks.AbortCalibration(false);
    }
  }

  if (CurrentForm && CurrentForm.data() == FormQELStart.data() && FormQELStart->isVisible()) {
    SendMasterVolumeGain(0);
    FormQELStart->AdvanceStartSearch();
  }
  MainThreadBusy = false;

  if (treeRebuilt && CurrentForm.data() == this) {
    bool muted = false;
    for (size_t k = 0; k < ChannelPanels.size() && !ChannelPanels[k]->isHidden(); ++k) {
      if (ChannelMuteButtons[k]->isChecked()) {
        muted = true;
        break;
      }
    }
    if (muted) {
      Mute();
    } else {
      Solo();
    }
  }
  if (treeRebuilt && CurrentForm && CurrentForm.data() == FormQELVolume.data()) ShowMuteAllState();
  UpdateLevelWindow();
  tickRunning_ = false;
}

// --- messages -------------------------------------------------------------------------

bool TFormQELMain::CaptionHasTestedForm() const {
  const QString caption = windowTitle();
  return caption.size() > 28 && caption[0] == QLatin1Char('K') && caption[8] == QLatin1Char('A') &&
         caption[20] == QLatin1Char('V') && caption[28] == QLatin1Char('[');
}

uint32_t TFormQELMain::CompanionMessage(const QByteArray& text) {
  // Until a setup was opened or saved the companion cannot find this window.
  if (!CaptionHasTestedForm()) return 0;
  if (text.size() == 1) {
    switch (text[0]) {
      case '1':
        ButtonMute->setChecked(!ButtonMute->isChecked());
        Button_Mute_Click();
        break;
      case '2': Slider_Volume->setValue(Slider_Volume->value() + 1); break;
      case '3': Slider_Volume->setValue(Slider_Volume->value() - 1); break;
      case '4':
      case '5':
      case '6': ButtonP1Click(text[0] - '4'); break;
      default: break;
    }
    return 1;
  }
  // A setup replaced under an open wizard or editor would leave that page on
  // records that are gone: paths are taken only on the main or compact window.
  if (!CurrentForm || (CurrentForm.data() != this && CurrentForm.data() != FormQELVolume.data())) return 1;
  // A NUL would end the path early and name another file.
  if (text.contains('\0')) return 1;
  const std::string path(text.constData(), static_cast<size_t>(text.size()));
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !IsStartupSetupFile(path)) {
    ShowErrorMessage(5128, "\n" + path);
    return 1;
  }
  if (isVisible() && IsSetupModified()) {
    int out = 1;
    AskSaveChanges(out);
    if (out == 0) return 1;
  }
  OpenSetupFileByName(path);
  return 1;
}

void TFormQELMain::WMDeviceChange() {
  if (Hooks.ReopenKnob) Hooks.ReopenKnob();
  if (!IsOffline() && QueryInterfaceVersion() != 0 && !Timer_Race->isActive()) Timer_Race->start();
}

void TFormQELMain::WMQueryEndSession() { SessionEnding = true; }

void TFormQELMain::FrontCurrentPage() {
  QWidget* candidates[] = {CurrentForm.data(), FormQELStart.data(), this};
  for (QWidget* w : candidates) {
    if (!w || !w->isVisible()) continue;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
    return;
  }
}

// --- message boxes ----------------------------------------------------------------------

void TFormQELMain::ShowErrorMessage(int32_t id, const std::string& extra) { MessageBoxes::ShowErrorMessage(id, extra); }
void TFormQELMain::ShowWarningMessage(int32_t id) { MessageBoxes::ShowWarningMessage(id); }
bool TFormQELMain::AskConfirmation(int32_t id, const std::string& extra) {
  return MessageBoxes::AskConfirmation(id, extra);
}
void TFormQELMain::ShowInfoMessage(int32_t id) { MessageBoxes::ShowInfoMessage(id); }
int TFormQELMain::AskYesNoCancel(int32_t id) { return MessageBoxes::AskYesNoCancel(id); }

// --- controls --------------------------------------------------------------------------

void TFormQELMain::Volume_Change() {
  const int level = Slider_Volume->value();
  if (isVisible() && CurrentForm.data() == this) SliderTag = level;
  std::string levelText, splText;
  // Recorded only: the next tick sends the level.
  FormatVolumeTexts(level, levelText, splText, false);
  Edit_Volume->setText(QString::fromStdString(levelText));
  if (splText != "-") {
    GroupBoxReference->show();
    LabelRL->setText(QString::fromStdString(splText) + QLatin1Char(' ') + Str(1284));
  } else {
    GroupBoxReference->hide();
  }
  UpdateLevelWindow();
}

void TFormQELMain::ShowMuteAllState() {
  ButtonMute->setText(Str(ButtonMute->isChecked() ? 162 : 161));
  ShowTrayForMute();
  if (Hooks.MirrorMuteAll) Hooks.MirrorMuteAll(ButtonMute->isChecked());
}

void TFormQELMain::Button_Mute_Click() {
  uint8_t state = 0;
  ToggleMute(state);
  ShowMuteAllState();
  if (!ButtonMute->isChecked()) Volume_Change();
  UpdateLevelWindow();
}

void TFormQELMain::ButtonP1Click(int preset) { Slider_Volume->setValue(GetPresetLevel(preset)); }

void TFormQELMain::ResetSoloMuteClick() {
  for (size_t k = 0; k < 32; ++k) {
    ChannelSoloButtons[k]->setChecked(false);
    ChannelMuteButtons[k]->setChecked(false);
  }
}

void TFormQELMain::PlacePresetMarkers() {
  const QRect slider = Slider_Volume->geometry();
  const double scale = static_cast<double>(slider.height() - kMarkerHeight) / (0 - kSliderMin);
  for (int n = 0; n < 3; ++n) {
    QToolButton* marker = PresetMarkers[static_cast<size_t>(n)];
    const int top = static_cast<int>(std::lround(slider.top() - GetPresetLevel(n) * scale));
    marker->move(slider.right() + 6, top);
    std::string text;
    FormatPresetLevel(n, text);
    PresetEdits[static_cast<size_t>(n)]->setText(QString::fromStdString(text));
  }
}

void TFormQELMain::RebuildGroupTree() {}
void TFormQELMain::TreeView_MainExpanded(QTreeWidgetItem*) {}
void TFormQELMain::Solo() {}
void TFormQELMain::Mute() {}
void TFormQELMain::UpdateLevelWindow() { ++levelWindowUpdates_; }
void TFormQELMain::AskSaveChanges(int&) {}
void TFormQELMain::LoadPowermateSettings() {}

void TFormQELMain::Help() {
  const std::string manual = GetDataFolder() + "Manual.pdf";
  std::error_code ec;
  if (std::filesystem::exists(manual, ec)) {
    DdeOpen(nullptr, "0");
  } else {
    ShowErrorMessage(5123);
  }
}

// --- setups ----------------------------------------------------------------------------

void TFormQELMain::OpenSetupFileByName(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    ShowErrorMessage(5122);
    return;
  }
  if (!std::filesystem::is_regular_file(path, ec) || !IsSetupFile(path)) {
    ShowErrorMessage(5128, "\n" + path);
    return;
  }
  if (!IsPageInstance(CurrentForm, PageClass::WizardConnectionResult) &&
      !IsPageInstance(CurrentForm, PageClass::WizardGroups)) {
    ResetSoloMuteClick();
  }
  // The engine reads the current path; a refused file puts the previous one back.
  SetSetupFilePath(path);
  if (!LoadSetupFile(true)) {
    ShowErrorMessage(5128, "\n" + path);
    return;
  }
  setWindowTitle(Str(576) + QStringLiteral(" [ ") + QString::fromStdString(GetSetupFileBaseName()) +
                 QStringLiteral(".qel ]"));
  if (!ShiftShortcutActive) PushRecentFile();
  if (IsOffline()) {
    RebuildNodeTable();
  } else {
    Timer_Race->stop();
    ScanNetwork();
    Timer_Race->start();
  }
  PlacePresetMarkers();
  Slider_Volume->setValue(GetStartupVolume());
}

// --- window events -----------------------------------------------------------------------

void TFormQELMain::FormShow() {
  SessionEnding = false;
  const QWidget* current = CurrentForm.data();
  const bool pageKeepsSetup = (current && (current == FormQELVolume.data() || current == FormQELSystemSetup.data())) ||
                              IsPageInstance(current, PageClass::QELSPLCalibration) ||
                              IsPageInstance(current, PageClass::QELLoadList) ||
                              IsPageInstance(current, PageClass::WizardToAcoustic);
  if (!pageKeepsSetup && IsWizardFlowActive()) OpenSetupFileByName(GetSetupFilePath());
  SetWizardFlowActive(false);
  if (!current || current != FormQELVolume.data()) {
    RebuildGroupTree();
    TreeView_MainExpanded(ActiveGroupNode);
  }
  int32_t videoDelayMs = 0;
  SetVideoDelay(false, videoDelayMs);
  StatusPanelVDC->setText(Str(601) + QLatin1Char(':') + QString::number(videoDelayMs) + Str(1285));
}

void TFormQELMain::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QMainWindow::showEvent(event);
}

void TFormQELMain::closeEvent(QCloseEvent* event) {
  if (!closed_ && !SessionEnding && isVisible() && IsSetupModified()) {
    int out = 1;
    AskSaveChanges(out);
    if (out == 0) {
      event->ignore();
      return;
    }
  }
  FormClose();
  event->accept();
}

void TFormQELMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (FormQELSystemSetup) FormQELSystemSetup->close();
  Timer_Race->stop();
  int32_t lost = 0;
  ForgetVanishedNodes(lost);
  ForgetVanishedNodes(lost);
  EndEngineSession();
  // The last frames reach the nodes before the program ends.
  GetEngineClock().SleepMs(200);
  // A session that ends under the start window or a message box ends their
  // loops too: quit() reaches only the main loop.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible() && w->isModal()) w->close();
  }
  if (FormQELStart) FormQELStart->Close();
  QCoreApplication::quit();
}

void TFormQELMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TFormQELMain::FormResize() {
  // A narrow window stacks the presets over the reference level and buttons.
  topRow_->setDirection(width() < kNarrowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void TFormQELMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && !(event->modifiers() & Qt::ShiftModifier)) {
    if (isVisible()) {
      ShowHelpForWindow("TFormQELMain");
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}
