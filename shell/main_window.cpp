/*
 * Builds the main window and runs its polling loop. The constructor makes the level controls,
 * group tree, channel strips, file actions and setup menu first, because BuildLayout creates the
 * widgets and then attaches each part to them; most handlers further down only forward to one of
 * these parts. Timer_Race's tick sends the slider's level, runs node discovery and the presence
 * poll within a time budget, and refreshes the status bar and level display. The zero-interval
 * presenceStep_ continues an unfinished poll between events. tickRunning_ keeps a tick or poll
 * step from starting inside another one's nested message-box loop, and MainThreadBusy stays true
 * while either polls.
 */
#include "shell/main_window.h"

#include <QAction>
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
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/filter_send_queue.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "platform/knob.h"
#include "shell/about_window.h"
#include "shell/main_window_knob.h"
#include "shell/channel_strips.h"
#include "shell/command_line.h"
#include "shell/data_folders.h"
#include "shell/group_tree.h"
#include "shell/key_shortcuts.h"
#include "shell/level_controls.h"
#include "shell/level_scale.h"
#include "shell/level_window.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/password_dialog.h"
#include "shell/setup_menu.h"
#include "shell/start_window.h"
#include "shell/system_setup_window.h"
#include "shell/ui_text.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"

namespace {

// Tick intervals: 500 ms while the interface answers, 1000 ms while it does not.
constexpr int kFastTickMs = 500;
constexpr int kSlowTickMs = 1000;
// FormResize puts the groups box under the presets below this width: 516 pixels is narrow, 517
// wide.
constexpr int kNarrowWidth = 517;
constexpr int kLevelBoxWidth = 140;
// The window's stored minimum; the layout may need more (a font, a status text).
constexpr QSize kStoredMinimum(466, 557);

// The status bar's panels: one row while they fit, else two, so none is cut.
class StatusPanels final : public QWidget {
 public:
  StatusPanels() { setObjectName(QStringLiteral("StatusPanels")); }
  std::vector<QLabel*> left;  // in order; the first half goes on the first row when two are needed
  QLabel* right = nullptr;    // stands at the right edge

  // Width 0: the status bar gives the panel its width through the stretch set in BuildStatusBar,
  // so only the height of one or two rows is asked for.
  QSize sizeHint() const override { return {0, rows_ * RowHeight()}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  int Rows() const { return rows_; }

 protected:
  // A layout request, as when a panel label's text changes its size hint, re-arranges the panels
  // before the base handling.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) Arrange();
    return QWidget::event(e);
  }
  void resizeEvent(QResizeEvent*) override { Arrange(); }

 private:
  static constexpr int kGap = 6;
  // The tallest shown label, at least 16 pixels, so the bar keeps one row's height when every
  // panel is empty or hidden.
  int RowHeight() const {
    int h = 0;
    for (const QLabel* l : Shown()) h = std::max(h, l->sizeHint().height());
    return std::max(h, 16);
  }
  // Hidden labels take no place; the right panel, when shown, comes last.
  std::vector<QLabel*> Shown() const {
    std::vector<QLabel*> shown;
    for (QLabel* l : left) {
      if (!l->isHidden()) shown.push_back(l);
    }
    if (right && !right->isHidden()) shown.push_back(right);
    return shown;
  }
  // One row when every shown label plus a 6-pixel gap each fits the width, else two. Example with
  // four shown panels on two rows: firstRow is (4 + 1) / 2 = 2, so panels 0 and 1 go above with
  // panel 1 pushed to the right edge, and panels 2 and 3 go below with the right panel at the
  // edge. Five panels put three above.
  void Arrange() {
    const std::vector<QLabel*> shown = Shown();
    int total = 0;
    for (const QLabel* l : shown) total += l->sizeHint().width() + kGap;
    const int rows = total <= width() ? 1 : 2;
    const int h = RowHeight();
    // Two rows: the first half of the panels above, the rest below with the right panel at the edge.
    const size_t firstRow = rows == 1 ? shown.size() : (shown.size() + 1) / 2;
    int x = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      QLabel* l = shown[i];
      const int row = i < firstRow ? 0 : 1;
      if (i == firstRow) x = 0;
      // A label wider than the whole bar is cut to the bar's width.
      const int w = std::min(l->sizeHint().width(), std::max(0, width()));
      const bool atRight = l == right || (rows == 2 && i + 1 == firstRow);
      l->setGeometry(atRight ? width() - w : x, row * h, w, h);
      x += w + kGap;
    }
    // updateGeometry runs only when the row count changes, so the status bar asks for the new
    // height without a new request after every arrangement.
    if (rows != rows_) {
      rows_ = rows;
      updateGeometry();
    }
  }
  int rows_ = 1;
};

}  // namespace

TFormQELMain::TFormQELMain(const Options& options, QWidget* parent) : QMainWindow(parent), routers_(*this) {
  // The strips stand beside the group tree's rows and reach them through it.
  strips_ = std::make_unique<ChannelStrips>(
      *this, MainThreadBusy,
      StripRows{[this] { return static_cast<const QTreeWidgetItem*>(tree_->ActiveGroupNode()); },
                [this](const QTreeWidgetItem* row) { return tree_->RowRect(row); }, [this] { return tree_->RowsArea(); }});
  // The strips' row lambdas read tree_ when they are called, not when they are made, so tree_ has
  // to be set before their first call rather than before strips_.
  tree_ = std::make_unique<GroupTree>(*this);
  level_ = std::make_unique<LevelControls>(*this);
  files_ = std::make_unique<SetupFileActions>(*this, ShiftShortcutActive);
  setupMenu_ = std::make_unique<SetupMenu>(*this);
  // BuildLayout uses all the parts made above: it calls strips_->Build and the Attach of the level
  // controls, the tree, the file actions and the setup menu.
  BuildLayout();
  cancelModeEnabled_ = false;
  // SetTexts writes into the actions and widgets that BuildLayout made, so it must come after it.
  SetTexts();
  ResetSessionState();
  PrepareUserDataFolder(options.home, options.installData);
  // A named startup file waits for OpenStartupFile; a refused name waits for BeginStartForm, which
  // reports it before the start window's search begins.
  const StartupFile startup = ReadCommandLine(options.arguments);
  openFileAtStart_ = startup.openFileAtStart;
  startupFileName_ = startup.fileName;
  StartupRefused = startup.refused;

  // WMDeviceChange emits DevicesChanged, which reopens the knob through this connection.
  connect(&changes_, &ChangeNotices::DevicesChanged, this, &TFormQELMain::ReopenKnob);
  knob_ = new MainWindowKnob(*this, MainThreadBusy);
  knob_->Install();
  // services_ is made from the knob, so the knob has to exist first; UseServices may replace
  // services_ afterwards.
  services_ = MakeShellWindowServices(*knob_);
}

// Replaces the services that StartKnobReader and StopKnobReader call.
void TFormQELMain::UseServices(std::unique_ptr<MainWindowServices> services) { services_ = std::move(services); }

TFormQELMain::~TFormQELMain() {
  // The reader's handlers act on the controls: it ends first.
  StopKnobReader();
  // The knob that the services were made from is freed only after the reader has stopped.
  delete knob_;
  knob_ = nullptr;
  // keys_ was installed on the whole application in BuildLayout, so it is removed from there.
  if (keys_) qApp->removeEventFilter(keys_);
  // The page factories hand this window to their pages, which follow its changes: none outlives it.
  for (size_t c = 0; c < static_cast<size_t>(PageClass::Count); ++c) SetPageFactory(static_cast<PageClass>(c), {});
}

// The texts given here stay only on entries missing from SetTexts' table: the tilt, power-saving,
// sensitivity, knob, store-at-level, recall and popup entries. Each menu's own action goes into
// Menu, so a text set on that action becomes the menu's title.
void TFormQELMain::BuildMenus() {
  auto item = [](QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File"));
  Menu.File = file->menuAction();
  Menu.New = item(file, "New", QStringLiteral("New"));
  Menu.Open = item(file, "Open", QStringLiteral("Open"));
  Menu.Open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Menu.Save = item(file, "Save", QStringLiteral("Save"));
  Menu.Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  Menu.SaveAs1 = item(file, "SaveAs1", QStringLiteral("Save As"));
  // The separator N2 and the five recent-file entries start hidden; each entry carries its index
  // 0..4 in Tag.
  QAction* recentSeparator = file->addSeparator();
  recentSeparator->setObjectName(QStringLiteral("N2"));
  recentSeparator->setVisible(false);
  Menu.N2 = recentSeparator;
  for (int n = 0; n < 5; ++n) {
    // Made with an empty name, then named OpenedFile1 .. OpenedFile5.
    QAction* recent = item(file, "", QString());
    recent->setObjectName(QStringLiteral("OpenedFile%1").arg(n + 1));
    recent->setProperty("Tag", n);
    recent->setVisible(false);
    Menu.RecentFileItems[static_cast<size_t>(n)] = recent;
  }
  file->addSeparator();
  Menu.Exit1 = item(file, "Exit1", QStringLiteral("Exit"));

  QMenu* setup = menuBar()->addMenu(QStringLiteral("Setup"));
  setup->setObjectName(QStringLiteral("Setup2"));
  Menu.Setup2 = setup->menuAction();
  Menu.Setstartuplevel1 = item(setup, "Setstartuplevel1", QStringLiteral("Set QEL Startup Level"));
  Menu.CalibrateSPLlevel1 = item(setup, "CalibrateSPLlevel1", QStringLiteral("Calibrate Reference Level"));
  QMenu* tilt = setup->addMenu(QStringLiteral("Global High Frequncies Tilt Selections"));
  tilt->setObjectName(QStringLiteral("SystemHFProfile1"));
  tilt->menuAction()->setCheckable(true);
  Menu.SystemHFProfile1 = tilt;
  Menu.ZerogainHFShelve2used1 = item(tilt, "ZerogainHFShelve2used1", QStringLiteral("Remove Global Settings"));
  // Tag 0 removes the global tilt and the profiles carry Tag 1..5, the same numbers FormCreate
  // passes to GetProfileName for each item.
  Menu.ZerogainHFShelve2used1->setProperty("Tag", 0);
  for (int n = 0; n < 5; ++n) {
    QAction* profile = item(tilt, "", QStringLiteral("Profile%1").arg(n + 1));
    profile->setObjectName(QStringLiteral("Profile%1").arg(n + 1));
    profile->setProperty("Tag", n + 1);
    profile->setCheckable(true);
    Menu.ProfileItems[static_cast<size_t>(n)] = profile;
  }
  QMenu* sleep = setup->addMenu(QStringLiteral("UQX Power Saving"));
  sleep->setObjectName(QStringLiteral("UQXSleepTimer1"));
  Menu.UQXSleepTimer1 = sleep;
  Menu.Sleeps = {item(sleep, "SleepNever", QStringLiteral("Sleep Never")),
                 item(sleep, "SleepHalfhour1", QStringLiteral("Sleep after 0.5 hour")),
                 item(sleep, "Sleepafter1hour1", QStringLiteral("Sleep after 1 hour")),
                 item(sleep, "Sleepafter2hours1", QStringLiteral("Sleep after 2 hours")),
                 item(sleep, "Sleepafter3hours1", QStringLiteral("Sleep after 3 hours")),
                 item(sleep, "Sleepafter4hours1", QStringLiteral("Sleep after 4 hours"))};
  // The power-saving and sensitivity submenus both start disabled.
  sleep->setEnabled(false);
  QMenu* extra = setup->addMenu(QStringLiteral("Optional Sensitivity"));
  extra->setObjectName(QStringLiteral("ExtraGain1"));
  Menu.ExtraGain1 = extra;
  Menu.ExtraGains = {item(extra, "N0dB1", QStringLiteral("0 dB")), item(extra, "N6dB1", QStringLiteral("+6 dB")),
                     item(extra, "N12dB1", QStringLiteral("+12 dB")), item(extra, "N18dB1", QStringLiteral("+18 dB"))};
  extra->setEnabled(false);
  Menu.ConfigurePowermateControls1 =
      item(setup, "ConfigurePowermateControls1", QStringLiteral("Configure Powermate Controls"));
  Menu.ChangeChannelOrder1 = item(setup, "ChangeChannelOrder1", QStringLiteral("Change Channel Order Listing"));
  QMenu* password = setup->addMenu(QStringLiteral("Password Protection"));
  password->setObjectName(QStringLiteral("PasswordProtection1"));
  Menu.PasswordProtection1 = password->menuAction();
  Menu.SetPassword = item(password, "SetPassword", QStringLiteral("Set Password"));
  Menu.RemovePassword1 = item(password, "RemovePassword1", QStringLiteral("Remove Password"));
  setup->addSeparator();
  Menu.QELAcousticWizard1 = item(setup, "QELAcousticWizard1", QStringLiteral("Acoustical Setup Wizard"));
  Menu.QELSystemSetup1 = item(setup, "QELSystemSetup1", QStringLiteral("QEL System Setup Editor"));
  setup->addSeparator();
  Menu.StoreAcousticSettingstoNVRAM1 =
      item(setup, "StoreAcousticSettingstoNVRAM1", QStringLiteral("StoreAcousticSettingstoNVRAM1"));
  Menu.StoreAcousticSettingsCurrentLevel =
      item(setup, "StoreAcousticSettingsCurrentLevel",
           QStringLiteral("Store Acoustic Settings to All Online Loudspeakers (With Current Master Level)"));
  Menu.RecallAcousticSettingsfromAllOnlineLoudspeakers1 =
      item(setup, "RecallAcousticSettingsfromAllOnlineLoudspeakers1",
           QStringLiteral("Recall Acoustic Settings from All Online Loudspeakers"));

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help2"));
  Menu.Help2 = help->menuAction();
  Help3 = item(help, "Help3", QStringLiteral("Help"));
  Menu.About = item(help, "About", QStringLiteral("About"));
  // Only Help and About are connected here; the Menu table itself goes to the file actions and the
  // setup menu at their Attach.
  connect(Help3, &QAction::triggered, this, &TFormQELMain::Help);
  connect(Menu.About, &QAction::triggered, this, &TFormQELMain::ShowAbout);

  // The popup's two actions are kept only in the menu; the level controls get the menu itself
  // through their widgets.
  PopupMenu_Preset = new QMenu(this);
  PopupMenu_Preset->setObjectName(QStringLiteral("PopupMenu_Preset"));
  item(PopupMenu_Preset, "Setpresetvaluetothecurrentlevel1", QStringLiteral("Set preset value to the current level"));
  item(PopupMenu_Preset, "Cancel2", QStringLiteral("Cancel"));
}

void TFormQELMain::BuildLayout() {
  setObjectName(QStringLiteral("TFormQELMain"));
  // This starting title fails CaptionHasTestedForm, because its character 28 is a blank and not
  // '['. CompanionMessage therefore answers 0 until another title is set.
  setWindowTitle(QStringLiteral("Korvena Ambrevalint Virelan  [ New ]"));
  // The stored minimum; KeepLayoutMinimum raises it whenever the layout needs more.
  setMinimumSize(kStoredMinimum);
  resize(640, 600);
  BuildMenus();

  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("MainPanel"));
  setCentralWidget(central);

  // --- level: scale, slider and markers; the level as text; Mute All, Dim, bypass ---
  GroupBoxLevel = new QGroupBox(QStringLiteral("GroupBoxLevel"));
  GroupBoxLevel->setObjectName(QStringLiteral("GroupBoxLevel"));
  GroupBoxLevel->setFixedWidth(kLevelBoxWidth);
  Scale = new LevelScale;
  // The window keeps its own pointers to the scale's slider, labels and markers, which stay
  // children of the scale.
  Slider_Volume = Scale->Slider;
  for (size_t i = 0; i < 8; ++i) ScaleLabels[i] = Scale->Labels[i];
  for (size_t n = 0; n < 3; ++n) PresetMarkers[n] = Scale->Markers[n];
  Edit_Volume = new QLineEdit(QStringLiteral("--"));
  Edit_Volume->setObjectName(QStringLiteral("Edit_Volume"));
  Edit_Volume->setMaxLength(5);
  Edit_Volume->setAlignment(Qt::AlignRight);
  Edit_Volume->setFixedWidth(58);
  Label_Volume = new QLabel(QStringLiteral("dB"));
  Label_Volume->setObjectName(QStringLiteral("Label_Volume"));
  // All three are checkable, so MuteAllDown and BypassDown read the state straight from isChecked.
  auto toggle = [](const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(name));
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    return b;
  };
  ButtonMute = toggle("ButtonMute");
  ButtonDim = toggle("ButtonDim");
  ButtonBypass = toggle("ButtonBypass");
  // Enabled once the active group's setup has a bass-managed channel.
  ButtonBypass->setEnabled(false);
  auto* levelText = new QHBoxLayout;
  levelText->addStretch();
  levelText->addWidget(Edit_Volume);
  levelText->addWidget(Label_Volume);
  levelText->addStretch();
  auto* levelLayout = new QVBoxLayout(GroupBoxLevel);
  levelLayout->setSpacing(6);
  // The scale takes all the spare height in the level box.
  levelLayout->addWidget(Scale, 1);
  levelLayout->addLayout(levelText);
  levelLayout->addWidget(ButtonMute);
  levelLayout->addWidget(ButtonDim);
  levelLayout->addWidget(ButtonBypass);

  // --- presets ---
  GroupBoxPresets = new QGroupBox(QStringLiteral("GroupBoxPresets"));
  GroupBoxPresets->setObjectName(QStringLiteral("GroupBoxPresets"));
  // A maximum vertical policy keeps the presets box at its hint height, at the top of its grid
  // cell.
  GroupBoxPresets->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* presets = new QGridLayout(GroupBoxPresets);
  presets->setHorizontalSpacing(6);
  for (int n = 0; n < 3; ++n) {
    auto* button = new QPushButton(QStringLiteral("P%1").arg(n + 1));
    button->setObjectName(QStringLiteral("ButtonP%1").arg(n + 1));
    // Tag holds the preset index 0..2 on both the button and its edit.
    button->setProperty("Tag", n);
    button->setFixedWidth(44);
    auto* edit = new QLineEdit(QStringLiteral("--"));
    edit->setObjectName(QStringLiteral("EditP%1").arg(n + 1));
    edit->setProperty("Tag", n);
    edit->setMaxLength(5);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(52);
    auto* unit = new QLabel(QStringLiteral("dB"));
    unit->setObjectName(QStringLiteral("LabelP%1dB").arg(n + 1));
    presets->addWidget(button, n, 0);
    presets->addWidget(edit, n, 1);
    presets->addWidget(unit, n, 2);
    PresetButtons[static_cast<size_t>(n)] = button;
    PresetEdits[static_cast<size_t>(n)] = edit;
  }

  // --- reference level, display choice, setup and fader ---
  GroupBoxReference = new QGroupBox;
  GroupBoxReference->setObjectName(QStringLiteral("GroupBoxReference"));
  LabelReferece = new QLabel(QStringLiteral("LabelReferece"));
  LabelReferece->setObjectName(QStringLiteral("LabelReferece"));
  LabelRL = new QLabel(QStringLiteral("-"));
  LabelRL->setObjectName(QStringLiteral("LabelRL"));
  LabelRL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* reference = new QVBoxLayout(GroupBoxReference);
  reference->addWidget(LabelReferece);
  reference->addWidget(LabelRL);
  GroupBoxReference->hide();
  bsSkinCheckRadioBox1 = new QCheckBox(QStringLiteral("Opt. dB Display"));
  bsSkinCheckRadioBox1->setObjectName(QStringLiteral("bsSkinCheckRadioBox1"));
  ButtonSetup = new QPushButton(QStringLiteral("ButtonSetup"));
  ButtonSetup->setObjectName(QStringLiteral("ButtonSetup"));
  ButtonFader = new QPushButton(QStringLiteral("ButtonFader"));
  ButtonFader->setObjectName(QStringLiteral("ButtonFader"));
  connect(ButtonSetup, &QPushButton::clicked, this, &TFormQELMain::ButtonSetupClick);
  connect(ButtonFader, &QPushButton::clicked, this, &TFormQELMain::ButtonFaderClick);
  sidePanel_ = new QWidget;
  sidePanel_->setObjectName(QStringLiteral("SidePanel"));
  auto* side = new QVBoxLayout(sidePanel_);
  // Level with the group boxes' frames beside it.
  side->setContentsMargins(0, 10, 0, 0);
  side->addWidget(GroupBoxReference);
  side->addWidget(bsSkinCheckRadioBox1);
  side->addStretch();
  side->addWidget(ButtonSetup);
  side->addWidget(ButtonFader);

  // --- groups: the active group's name, the tree with the strips beside its rows ---
  GroupBoxGroups = new QGroupBox(QStringLiteral("GroupBoxGroups"));
  GroupBoxGroups->setObjectName(QStringLiteral("GroupBoxGroups"));
  PanelCaption = new QLabel;
  PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
  TreeView_Main = new QTreeWidget;
  TreeView_Main->setObjectName(QStringLiteral("TreeView_Main"));
  TreeView_Main->setHeaderHidden(true);
  TreeView_Main->setIndentation(14);
  TreeView_Main->setUniformRowHeights(true);
  TreeView_Main->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TreeView_Main->setToolTip(QStringLiteral("The Monitor group list."));
  // With only ItemIsEnabled set, the root row cannot be selected.
  auto* root = new QTreeWidgetItem(TreeView_Main, QStringList{QStringLiteral("Groups")});
  root->setFlags(Qt::ItemIsEnabled);
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  ScrollBar_Groups = new QScrollBar(Qt::Vertical);
  ScrollBar_Groups->setObjectName(QStringLiteral("ScrollBar_Groups"));
  ScrollBar_Groups->hide();
  strips_->Build(*this);
  ButtonPlayAll = new QPushButton(QStringLiteral("ButtonPlayAll"));
  ButtonPlayAll->setObjectName(QStringLiteral("ButtonPlayAll"));
  auto* scrollBox = new QHBoxLayout;
  scrollBox->setSpacing(4);
  // The tree takes the extra width; Panel1 and the scroll bar keep their own.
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

  // Label1 is hidden, and each connected tick writes the same frames/errors counters into it as
  // into StatusPanelX.
  Label1 = new QLabel(central);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->hide();

  grid_ = new QGridLayout(central);
  grid_->setContentsMargins(8, 8, 8, 8);
  grid_->setSpacing(8);
  narrow_ = true;  // the first arrangement below is the wide one
  // resize gave a width of 640, so narrow comes out false and differs from the forced narrow_,
  // which makes FormResize place every box; had narrow_ started false, nothing would go into the
  // grid.
  FormResize();

  BuildStatusBar();

  // Neither timer runs yet: StartTick starts Timer_Race, and presenceStep_ starts only from
  // ContinuePresencePollLater.
  Timer_Race = new QTimer(this);
  Timer_Race->setObjectName(QStringLiteral("Timer_Race"));
  Timer_Race->setInterval(kFastTickMs);
  connect(Timer_Race, &QTimer::timeout, this, &TFormQELMain::Timer_RaceTimer);
  presenceStep_ = new QTimer(this);
  // A zero interval times out once the waiting events are processed; ContinuePresencePoll stops it
  // on entry, so each start gives one step.
  presenceStep_->setInterval(0);
  connect(presenceStep_, &QTimer::timeout, this, &TFormQELMain::ContinuePresencePoll);

  // Each part takes only its own controls: its base of the window's.
  level_->Attach(*this);
  tree_->Attach(*this);
  files_->Attach(Menu);
  setupMenu_->Attach(Menu);
  keys_ = new MainKeyPreview(*this, ShiftShortcutActive);
  // Installed on the application, the key filter sees key events for every window and widget.
  qApp->installEventFilter(keys_);
}

void TFormQELMain::BuildStatusBar() {
  bsSkinStatusBar1 = statusBar();
  bsSkinStatusBar1->setObjectName(QStringLiteral("bsSkinStatusBar1"));
  bsSkinStatusBar1->setSizeGripEnabled(false);
  // The panels widget is added with stretch 1 so that it spans the bar, and Arrange uses that
  // width to choose one or two rows.
  auto* panels = new StatusPanels;
  auto panel = [panels](const char* name) {
    auto* label = new QLabel(QString::fromLatin1(name), panels);
    label->setObjectName(QString::fromLatin1(name));
    return label;
  };
  NetStatus = panel("NetStatus");
  StatusAudio = panel("StatusAudio");
  StatusOnline = panel("StatusOnline");
  // Empty until the first tick, demo mode or a setup fills them.
  for (QLabel* l : {NetStatus, StatusAudio, StatusOnline}) l->clear();
  StatusPanelX = panel("StatusPanelX");
  // StatusPanelX stays in the left list while hidden, but Shown leaves it out of the arrangement.
  StatusPanelX->hide();
  StatusPanelVDC = panel("StatusPanelVDC");
  panels->left = {NetStatus, StatusAudio, StatusOnline, StatusPanelX};
  panels->right = StatusPanelVDC;
  bsSkinStatusBar1->addWidget(panels, 1);
}

void TFormQELMain::SetTexts() {
  // A menu's title is the text of its entry in the menu above it.
  const std::pair<QAction*, int32_t> menuTexts[] = {
      {Menu.File, 577},
      {Menu.New, 578},
      {Menu.Open, 579},
      {Menu.Save, 580},
      {Menu.SaveAs1, 581},
      {Menu.Exit1, 582},
      {Menu.Setup2, 583},
      {Menu.Setstartuplevel1, 584},
      {Menu.CalibrateSPLlevel1, 585},
      {Menu.ChangeChannelOrder1, 586},
      {Menu.PasswordProtection1, 587},
      {Menu.SetPassword, 588},
      {Menu.RemovePassword1, 589},
      {Menu.QELAcousticWizard1, 590},
      {Menu.QELSystemSetup1, 591},
      {Menu.StoreAcousticSettingstoNVRAM1, 592},
      {Menu.Help2, 593},
      {Help3, 594},
      {Menu.About, 595},
  };
  for (const auto& [entry, id] : menuTexts) entry->setText(Str(id));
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
  // Only a handle of 0 or more starts the reader.
  PowerMateHandle = GetPowerMateHandle();
  if (PowerMateHandle >= 0) StartKnobReader();
  // Profile numbers run from 1, the menu items from index 0.
  for (int n = 1; n <= kProfileCount; ++n) {
    std::string name;
    GetProfileName(n, name);
    Menu.ProfileItems[static_cast<size_t>(n - 1)]->setText(QString::fromStdString(name));
  }
  PlacePresetMarkers();
}

void TFormQELMain::StartKnobReader() {
  // knobReaderStarted_ makes repeated calls do nothing, so FormCreate and ReopenKnob may both
  // start the reader.
  if (knobReaderStarted_) return;
  services_->StartKnobReader();
  knobReaderStarted_ = true;
}

void TFormQELMain::StopKnobReader() {
  if (!knobReaderStarted_) return;
  knobReaderStarted_ = false;
  services_->StopKnobReader();
}

// The window passed in, or the one made here, becomes FormQELStart, and EndStartForm deletes it
// either way; quitAtStart_ starts false for each run.
TFormQELStart* TFormQELMain::BeginStartForm(TFormQELStart* shown) {
  quitAtStart_ = false;
  // Before the search starts ticking: a file the user named is not silently
  // dropped (nor hidden under the start window, which stays on top).
  if (!StartupRefused.empty()) {
    if (shown) shown->hide();
    files_->ShowOpenRefusal(StartupRefused);
    StartupRefused.clear();
  }
  FormQELStart = shown ? shown : new TFormQELStart;
  FormQELStart->FormCreate(*this);
  return FormQELStart;
}

TFormQELMain::StartResult TFormQELMain::EndStartForm() {
  delete FormQELStart.data();
  FormQELStart = nullptr;
  // Quit only if quitAtStart_ was set during the run.
  return quitAtStart_ ? StartResult::Quit : StartResult::Continue;
}

TFormQELMain::StartResult TFormQELMain::RunStartForm(TFormQELStart* shown) {
  TFormQELStart* start = BeginStartForm(shown);
  start->exec();
  return EndStartForm();
}

// --- polling loop ----------------------------------------------------------------

bool TFormQELMain::IsCurrent(PageClass page) const { return IsPageInstance(currentForm_, page); }

// True only while the start window is both the current page and visible; each tick then runs a
// whole discovery and advances its search.
bool TFormQELMain::StartSearchShown() const {
  return currentForm_ && currentForm_.data() == FormQELStart.data() && FormQELStart->isVisible();
}

bool TFormQELMain::EditorCurrentAndVisible() const {
  return currentForm_ && currentForm_.data() == FormQELSystemSetup.data() && FormQELSystemSetup->isVisible();
}

// Pages that set the master level themselves; while one of them is current, the tick leaves the
// slider's level unsent.
bool TFormQELMain::MasterLevelHeldByPage() const {
  for (PageClass page : {PageClass::WizardConnections, PageClass::RapidMark, PageClass::AcuPlacement,
                         PageClass::AcuLowest, PageClass::AcuLevel, PageClass::AcuXO, PageClass::AcuPhase}) {
    if (IsCurrent(page)) return true;
  }
  return false;
}

void TFormQELMain::Timer_RaceTimer() {
  // A message box inside a tick runs a nested loop in which the timer fires again.
  if (tickRunning_) return;
  // MainThreadBusy, handed to the strips and the knob, stays true until this tick's polling is
  // done; the resend after a rebuild and the level display run after it is cleared.
  tickRunning_ = true;
  MainThreadBusy = true;
  bool treeRebuilt = false;
  const uint64_t tickStart = GetEngineClock().NowMs();

  if (QueryInterfaceVersion() != 0) {
    // The tick goes back to the fast interval as soon as the interface answers again.
    if (Timer_Race->interval() != kFastTickMs) Timer_Race->setInterval(kFastTickMs);
    ShowNetStatus(Str(614));
    level_->ShowTrayForMute();

    // The level goes out first: a frame after a poll's slice would take the
    // link from its reply, which would then be waited for again.
    if (IsIdToneOn()) {
      // IdToneEnded goes out once, on the tick in which the countdown switches the tone off.
      CountDownIdTone();
      if (!IsIdToneOn()) emit changes_.IdToneEnded();
    } else if (!MasterLevelHeldByPage()) {
      // The slider's level goes out on every connected tick, changed or not, unless an ID tone is
      // counting down or a page holds the level.
      SetMasterVolume(LevelStep(Slider_Volume->value()));
    }

    // Discovery, then the presence poll, take what is left of a frame's link
    // time; the rest of them runs between the events. A drag's sends poll
    // for themselves meanwhile: two polls taking the link from each other
    // would wait for a silent node without end. The start window decides
    // from the nodes each of its ticks found, so its discovery goes whole.
    const bool grew = StartSearchShown() ? PollNewNodes(LostAddresses::LeftToSteppedPoll)
                                         : PollNewNodesWithin(FilterSendsPending() ? 0 : PresenceBudgetLeft(tickStart));
    if (grew && ShowNewNodes()) treeRebuilt = true;
    // The presence poll gets no time while filter sends are pending or discovery is still under
    // way; otherwise it gets what is left of this tick's budget since tickStart.
    const uint32_t budget = FilterSendsPending() || NodeDiscoveryUnderWay() ? 0 : PresenceBudgetLeft(tickStart);
    int32_t editedNodeLost = 0;
    // editedNodeLost is passed on from the forget step to ShowVanishedNodes, which emits
    // EditedNodeLost when it is non-zero.
    if (ForgetVanishedNodesWithin(budget, editedNodeLost) && ShowVanishedNodes(editedNodeLost)) treeRebuilt = true;
    ShowOnlineCounts();

    uint32_t frames = 0, errors = 0;
    GetLinkCounters(frames, errors);
    // Shown as frames/errors: for example, 1200 frames and 3 errors give "1200/3".
    const QString counters = QString::number(frames) + QLatin1Char('/') + QString::number(errors);
    StatusPanelX->setText(counters);
    Label1->setText(counters);
  } else {
    // While the interface does not answer, the tick slows to one second and InterfaceLost goes out
    // on each such tick.
    if (Timer_Race->interval() != kSlowTickMs) Timer_Race->setInterval(kSlowTickMs);
    ShowNetStatus(Str(615));
    tray_.Set(TrayStatus::kImageNotConnected, Str(621));
    emit changes_.InterfaceLost();
  }

  if (StartSearchShown()) {
    // While the start search is shown, each tick, connected or not, sends master gain 0 and takes
    // the search one step further.
    SendMasterVolumeGain(0);
    FormQELStart->AdvanceStartSearch();
  }
  MainThreadBusy = false;

  if (treeRebuilt) ResendAfterTreeRebuilt();
  UpdateLevelWindow();
  tickRunning_ = false;
  // tickRunning_ is cleared first, because ContinuePresencePoll refuses to run while it is set.
  ContinuePresencePollLater();
}

bool TFormQELMain::ShowNewNodes() {
  emit changes_.NodeListChanged();
  bool treeRebuilt = false;
  // The tree is rebuilt only when the main window, the compact window or the visible editor is
  // current; other pages learn of new nodes through the signals alone.
  if ((currentForm_ && currentForm_.data() == FormQELVolume.data()) || currentForm_.data() == this ||
      EditorCurrentAndVisible()) {
    RebuildGroupTreeAndStrips();
    treeRebuilt = true;
  }
  // While Mute All is down and no ID tone runs, the broadcast SetNodeMode goes out again whenever
  // nodes appear.
  if (ButtonMute->isChecked() && !IsIdToneOn()) SetNodeMode(kBroadcastAddress, false, false, false);
  emit changes_.NodeBackForReplace();
  return treeRebuilt;
}

bool TFormQELMain::ShowVanishedNodes(int32_t editedNodeLost) {
  // With no current page, or the start window current, nothing is shown and false is returned.
  if (!currentForm_ || currentForm_.data() == FormQELStart.data()) return false;
  // With the editor visible the loss is reported as a changed node list, not as a lost node.
  if (FormQELSystemSetup && FormQELSystemSetup->isVisible()) {
    emit changes_.NodeListChanged();
  } else {
    emit changes_.NodeLost();
    if (editedNodeLost != 0) emit changes_.EditedNodeLost();
  }
  if (currentForm_.data() == this || EditorCurrentAndVisible()) {
    RebuildGroupTreeAndStrips();
    if (ButtonMute->isChecked() && !IsIdToneOn()) SetNodeMode(kBroadcastAddress, false, false, false);
  }
  // Returns true for every other page, whether or not the tree was rebuilt here;
  // ResendAfterTreeRebuilt checks the current page itself.
  return true;
}

void TFormQELMain::ShowOnlineCounts() {
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // The status shows the total, while the signal keeps two- and three-way speakers apart from
  // subwoofers.
  StatusOnline->setText(Str(620) + QString::number(twoWay + threeWay + subwoofers));
  emit changes_.OnlineCounts(twoWay + threeWay, subwoofers);
}

void TFormQELMain::ResendAfterTreeRebuilt() {
  // The strips resend only when the main window is current; on the compact window, Mute All's
  // state is shown again instead.
  if (currentForm_.data() == this) strips_->ResendAfterRebuild();
  if (currentForm_ && currentForm_.data() == FormQELVolume.data()) level_->ShowMuteAllState();
}

void TFormQELMain::ContinuePresencePoll() {
  // Inside a tick (a message box's nested loop) the link is the tick's; a
  // drag's sends poll for themselves. Whoever ends then starts it again.
  presenceStep_->stop();
  if (tickRunning_ || FilterSendsPending()) return;
  tickRunning_ = true;
  MainThreadBusy = true;
  const uint64_t turnStart = GetEngineClock().NowMs();
  // Discovery gets at most kPresenceStepBudgetMs of the step; the presence poll gets the rest only
  // once discovery has finished.
  const bool grew = NodeDiscoveryUnderWay() && PollNewNodesWithin(kPresenceStepBudgetMs);
  bool treeRebuilt = grew && ShowNewNodes();
  int32_t editedNodeLost = 0;
  const uint32_t budget = NodeDiscoveryUnderWay() ? 0 : PresenceBudgetLeft(turnStart);
  const bool forgot = ForgetVanishedNodesWithin(budget, editedNodeLost);
  if (forgot && ShowVanishedNodes(editedNodeLost)) treeRebuilt = true;
  // The online counts refresh only when a node came or went.
  if (grew || forgot) ShowOnlineCounts();
  MainThreadBusy = false;
  if (treeRebuilt) ResendAfterTreeRebuilt();
  tickRunning_ = false;
  ContinuePresencePollLater();
}

void TFormQELMain::ContinuePresencePollLater() {
  // Another step starts only while ticks are on, discovery or the presence poll is unfinished and
  // no filter sends are pending, so after StopTick no more steps start.
  if (tickOn_ && (NodeDiscoveryUnderWay() || PresencePollUnderWay()) && !FilterSendsPending()) presenceStep_->start();
}

// --- messages -------------------------------------------------------------------------

bool TFormQELMain::CaptionHasTestedForm() const {
  const QString caption = windowTitle();
  // Needs more than 28 characters, with K, A, V and '[' at positions 0, 8, 20 and 28.
  return caption.size() > 28 && caption[0] == QLatin1Char('K') && caption[8] == QLatin1Char('A') &&
         caption[20] == QLatin1Char('V') && caption[28] == QLatin1Char('[');
}

uint32_t TFormQELMain::CompanionMessage(const QByteArray& text) {
  // Until a setup was opened or saved the companion cannot find this window.
  if (!CaptionHasTestedForm()) return 0;
  // A single byte is a command: 1 toggles Mute All and runs its handler, 2 and 3 move the slider
  // one step up or down, and 4 to 6 press presets 0 to 2; any other byte is ignored but still
  // answered with 1.
  if (text.size() == 1) {
    switch (text[0]) {
      case '1':
        ButtonMute->setChecked(!ButtonMute->isChecked());
        Button_Mute_Click();
        break;
      // setValue keeps the value inside the slider's range, so a step past 0 or kLevelOff has no
      // effect.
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
  if (!currentForm_ || (currentForm_.data() != this && currentForm_.data() != FormQELVolume.data())) return 1;
  // A NUL would end the path early and name another file.
  if (text.contains('\0')) return 1;
  // The open asks the save question itself, once.
  OpenSetupFileByName(std::string(text.constData(), static_cast<size_t>(text.size())));
  // Every message that passes the caption test is answered with 1, whether it was acted on or not.
  return 1;
}

void TFormQELMain::StartTick() {
  tickOn_ = true;
  // On the engine's virtual clock the timer stays off, but tickOn_ still lets the presence poll
  // continue.
  if (!EngineOnVirtualClock()) Timer_Race->start();
}

void TFormQELMain::StopTick() {
  tickOn_ = false;
  Timer_Race->stop();
  // Both timers stop, and tickOn_ being false keeps ContinuePresencePollLater from starting
  // presenceStep_ again.
  presenceStep_->stop();
}

int TFormQELMain::TickIntervalMs() const { return Timer_Race->interval(); }

void TFormQELMain::ReopenKnob() {
  // An open knob is closed before the reopen; its settings load and the reader starts only when a
  // handle of 0 or more comes back.
  if (PowerMateHandle >= 0) ClosePowerMate();
  OpenPowerMate();
  PowerMateHandle = GetPowerMateHandle();
  if (PowerMateHandle >= 0) {
    LoadPowermateSettings();
    StartKnobReader();
  }
}

void TFormQELMain::WMDeviceChange() {
  emit changes_.DevicesChanged();
  // Ticks restart only if they are off, the program is online and the interface answers.
  if (!IsOffline() && QueryInterfaceVersion() != 0 && !tickOn_) StartTick();
}

// FormShow clears this flag again.
void TFormQELMain::WMQueryEndSession() { sessionEnding_ = true; }

void TFormQELMain::OpenStartupFile() {
  OpenSetupFileByName(startupFileName_);
  // Cleared, so the startup file is opened only once.
  startupFileName_.clear();
}

void TFormQELMain::FrontCurrentPage() {
  // The first visible window among the current page, the start window and this window is
  // unminimised, raised and activated; if none is visible, nothing happens.
  QWidget* candidates[] = {currentForm_.data(), FormQELStart.data(), this};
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

// --- level, Mute All, Dim, bypass, presets ------------------------------------------------
// The one-line handlers below keep the names other windows and the router
// steps call; each hands the work to the level controls, which own it.

LevelStep TFormQELMain::Level() const { return LevelStep(level_->Level()); }
void TFormQELMain::SetLevel(LevelStep level) { level_->SetLevel(level.count()); }
// SetLevel limits the level to the slider's range: at 0, StepLevel(3) leaves the level at 0.
void TFormQELMain::StepLevel(int steps) { level_->SetLevel(level_->Level() + steps); }
bool TFormQELMain::LevelFocused() const { return focusWidget() == Slider_Volume; }
void TFormQELMain::FocusLevel(Qt::FocusReason reason) { Slider_Volume->setFocus(reason); }

// Returns -1 when the focus is on none of the three preset buttons.
int TFormQELMain::FocusedPreset() const {
  const QWidget* focus = focusWidget();
  for (int n = 0; n < 3; ++n) {
    if (focus == PresetButtons[static_cast<size_t>(n)]) return n;
  }
  return -1;
}

void TFormQELMain::ExitFocusedPresetEdit(int preset) {
  // at() throws std::out_of_range for a preset outside 0..2; the edit's exit handler runs only if
  // that edit holds the focus.
  QLineEdit* edit = PresetEdits.at(static_cast<size_t>(preset));
  if (focusWidget() == edit) EditExit(edit);
}
void TFormQELMain::ReleaseMuteAll() { level_->ReleaseMuteAll(); }
// Stores the slider's current position; KeptLevel hands it back as a LevelStep.
void TFormQELMain::KeepLevel() { level_->KeepLevel(Level().count()); }
LevelStep TFormQELMain::KeptLevel() const { return LevelStep(level_->KeptLevel()); }
int TFormQELMain::LevelWindowUpdates() const { return level_->LevelWindowUpdates(); }
void TFormQELMain::ShowBypassAvailable(bool available) { level_->ShowBypassAvailable(available); }
void TFormQELMain::ReleaseBypassAndDim() { level_->ReleaseBypassAndDim(); }
void TFormQELMain::ReleaseDim() { level_->ReleaseDim(); }
QString TFormQELMain::LevelText() const { return Edit_Volume->text(); }
QString TFormQELMain::LevelUnitText() const { return Label_Volume->text(); }
QString TFormQELMain::ScaleLabelText(size_t index) const { return ScaleLabels.at(index)->text(); }
bool TFormQELMain::MuteAllDown() const { return ButtonMute->isChecked(); }
QString TFormQELMain::MuteAllCaption() const { return ButtonMute->text(); }
bool TFormQELMain::BypassDown() const { return ButtonBypass->isChecked(); }
bool TFormQELMain::BypassEnabled() const { return ButtonBypass->isEnabled(); }
QString TFormQELMain::BypassCaption() const { return ButtonBypass->text(); }

void TFormQELMain::TakeMuteAll(bool down, bool click) {
  ButtonMute->setChecked(down);
  // Without click, only the button's state changes; with it, Button_Mute_Click runs too.
  if (click) Button_Mute_Click();
}

void TFormQELMain::TakeBypass(bool down, bool click) {
  ButtonBypass->setChecked(down);
  if (click) Bypass();
}

bool TFormQELMain::PresetMarkerShown(int preset) const {
  // Visibility relative to this window, so the answer does not depend on whether the main window
  // itself is shown.
  return PresetMarkers.at(static_cast<size_t>(preset))->isVisibleTo(this);
}

void TFormQELMain::LevelDisplayClosed() { level_->LevelDisplayClosed(); }
bool TFormQELMain::LevelDisplayChosen() const { return level_->LevelDisplayChosen(); }
void TFormQELMain::TakeLevelDisplay(bool on) { level_->TakeLevelDisplay(on); }
void TFormQELMain::ShowNetStatus(const QString& state) { NetStatus->setText(Str(612) + state); }
void TFormQELMain::ShowOnlineStatus(const QString& text) { StatusOnline->setText(text); }
void TFormQELMain::ShowAudioMode(const QString& text) { StatusAudio->setText(text); }
// These handlers keep the names their callers use and pass straight to the level controls;
// FormKeyDown instead goes to the key filter.
void TFormQELMain::Volume_Change() { level_->VolumeChange(); }
void TFormQELMain::Slider_VolumeMouseWheelUp() { level_->WheelNotch(+1); }
void TFormQELMain::Slider_VolumeMouseWheelDown() { level_->WheelNotch(-1); }
void TFormQELMain::Edit_VolumeKeyPress(char& key) { level_->VolumeKey(key); }
void TFormQELMain::Button_Mute_Click() { level_->MuteClick(); }
void TFormQELMain::ButtonDimClick() { level_->DimClick(); }
void TFormQELMain::Bypass() { level_->BypassClick(); }
void TFormQELMain::ReleaseMuteAndDim() { level_->ReleaseMuteAndDim(); }
void TFormQELMain::ButtonP1Click(int preset) { level_->PresetClick(preset); }
void TFormQELMain::SpeedButtonP1Click(int preset) { level_->MarkerClick(preset); }
void TFormQELMain::ButtonP1MouseDown(int preset, Qt::MouseButton button) { level_->PresetMouseDown(preset, button); }
void TFormQELMain::Setpresetvaluetothecurrentlevel1Click() { level_->SetPresetToCurrentLevel(); }
void TFormQELMain::SpeedButtonP2MouseMove(int preset, const QMouseEvent& event) { level_->MarkerDrag(preset, event); }
void TFormQELMain::EditP1KeyPress(int preset, char& key) { level_->PresetKey(preset, key); }
void TFormQELMain::EditExit(QLineEdit* edit) { level_->EditExit(edit); }
void TFormQELMain::PlacePresetMarkers() { level_->PlaceMarkers(); }
void TFormQELMain::UpdateLevelWindow() { level_->UpdateLevelWindow(); }
void TFormQELMain::bsSkinCheckRadioBox1Click() { level_->LevelDisplayClick(); }
bool TFormQELMain::FormKeyDown(QKeyEvent& event) { return keys_->KeyDown(event); }

void TFormQELMain::ShowVideoDelay() {
  int32_t videoDelayMs = 0;
  // The value left in videoDelayMs after SetVideoDelay(false, ...) is the one shown.
  SetVideoDelay(false, videoDelayMs);
  // Blanks around the figure, as everywhere else the delay is shown.
  StatusPanelVDC->setText(Str(601) + QStringLiteral(": ") + QString::number(videoDelayMs) + QLatin1Char(' ') +
                          Str(1285).trimmed());
}

void TFormQELMain::ButtonFaderClick() {
  // The compact window is made on demand, and when none comes back the click does nothing.
  // Otherwise the compact window becomes the current page and is shown, and only then is this
  // window hidden.
  TFormQELVolume* volume = VolumeWindowMade();
  if (!volume) return;
  volume->EnterFaderOnly(*this);
  currentForm_ = volume;
  volume->show();
  hide();
}

void TFormQELMain::ButtonSetupClick() {
  // A wrong password ends the click; once the editor is open, the compact window, if it exists, is
  // moved beside it.
  if (!PassPasswordGate(WrongPassword::ShowError4613)) return;
  ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  if (FormQELVolume) FormQELVolume->StandBesideEditor();
}

void TFormQELMain::RunAcousticWizard1Click() {
  if (!PassPasswordGate(WrongPassword::ShowError4613)) return;
  ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
}

void TFormQELMain::Help() {
  // The manual opens only if Manual.pdf is present in the data folder; otherwise error 5123 is
  // shown.
  const std::string manual = GetDataFolder() + "Manual.pdf";
  std::error_code ec;
  // The error_code form of exists does not throw; an error counts as no manual.
  if (std::filesystem::exists(manual, ec)) {
    DdeOpen(nullptr, "0");
  } else {
    ShowErrorMessage(5123);
  }
}

void TFormQELMain::ManualForMainWindow() { ShowHelpForWindow("TFormQELMain"); }

void TFormQELMain::ShowAbout() {
  // Made, shown modally and destroyed each time.
  TFormQELAbout about(this);
  about.exec();
}

// --- group tree and channel strips -------------------------------------------------------
// Named handlers kept for their callers: the group tree and the channel strips do the work.

void TFormQELMain::RebuildGroupTree() { tree_->Rebuild(); }
void TFormQELMain::AddGroupNodes(QTreeWidgetItem* root) { tree_->AddGroupNodes(root); }
void TFormQELMain::AddChannelNodes(QTreeWidgetItem* group) { tree_->AddChannelNodes(group); }
// A static of GroupTree that works on the row alone.
void TFormQELMain::SetNodeImage(QTreeWidgetItem* node, int image) { GroupTree::SetNodeImage(node, image); }
void TFormQELMain::Activegroup1Click() { tree_->ActivateSelected(); }
void TFormQELMain::ActivateFirstGroup() { tree_->ActivateFirstGroup(); }
void TFormQELMain::ResetSoloMuteClick() { tree_->PlayAll(); }
void TFormQELMain::Solo() { strips_->Solo(); }
void TFormQELMain::Mute() { strips_->Mute(); }
void TFormQELMain::TreeView_MainClick(bool withSender, QTreeWidgetItem* hit) { tree_->Click(withSender, hit); }
bool TFormQELMain::TreeView_MainKeyDown(QKeyEvent& event) { return tree_->KeyDown(event); }
void TFormQELMain::TreeView_MainExpanded(QTreeWidgetItem* node) { strips_->Place(node); }
// The tree is rebuilt first, then the strips are placed beside the new active group row.
void TFormQELMain::RebuildGroupTreeAndStrips() {
  RebuildGroupTree();
  TreeView_MainExpanded(tree_->ActiveGroupNode());
}
void TFormQELMain::ScrollBar_GroupsChange() { strips_->Align(); }
void TFormQELMain::StepActiveGroup(int direction) { tree_->StepActiveGroup(direction); }
void TFormQELMain::ChangeChannelOrder1Click() { tree_->ChangeChannelOrder(); }

// --- setups ----------------------------------------------------------------------------
// Named handlers kept for their callers: the setup files' actions do the work.

void TFormQELMain::OpenFile() { files_->OpenFile(std::nullopt); }
bool TFormQELMain::OpenSetupFileByName(const std::string& path) { return files_->OpenSetupFileByName(path); }
void TFormQELMain::OpenedFileClick(int n) { files_->OpenedFileClick(n); }
bool TFormQELMain::RecentFileShown(int n) const { return files_->RecentFileShown(n); }
void TFormQELMain::UpdateRecentFilesMenu() { files_->UpdateRecentFilesMenu(); }
void TFormQELMain::MakeNewSetup() { files_->MakeNewSetup(); }
bool TFormQELMain::NewSetupMade() const { return files_->NewSetupMade(); }
void TFormQELMain::SaveFile(bool saveAs) { files_->SaveFile(saveAs); }
bool TFormQELMain::SaveSetup(bool passwordCheck) { return files_->SaveSetup(passwordCheck); }
bool TFormQELMain::SaveSetupAs() { return files_->SaveSetupAs(); }
void TFormQELMain::AskSaveChanges(int& out) { out = files_->AskSaveChanges(); }
// close() goes through closeEvent, which may refuse.
void TFormQELMain::Exit() { close(); }
void TFormQELMain::SaveLevelWindowSettings() { files_->SaveLevelWindowSettings(); }
void TFormQELMain::LoadLevelWindowSettings() { files_->LoadLevelWindowSettings(); }
void TFormQELMain::LoadPowermateSettings() { files_->LoadPowermateSettings(); }
void TFormQELMain::SetPasswordClick() { setupMenu_->SetPasswordClick(); }
void TFormQELMain::RemovePassword1Click() { setupMenu_->RemovePasswordClick(); }

// --- Setup menu ---------------------------------------------------------------------------

void TFormQELMain::SetStartupVolume() { setupMenu_->SetStartupVolume(); }
void TFormQELMain::CalibrateSPLlevel1Click() { setupMenu_->CalibrateReferenceLevel(); }
void TFormQELMain::ConfirmAndStoreAcousticSettings(uint8_t node) { setupMenu_->ConfirmAndStore(node); }
bool TFormQELMain::ConfirmAndRecallAcousticSettings(uint8_t node) { return setupMenu_->ConfirmAndRecall(node); }
// The menu's store goes to the broadcast address, reaching every node with one call.
void TFormQELMain::StoreAcousticSettingtoNVRAM1Click() { setupMenu_->ConfirmAndStore(kBroadcastAddress); }
void TFormQELMain::StoreAcousticSettingsCurrentLevelClick() { setupMenu_->StoreAtCurrentLevel(); }
void TFormQELMain::RecallAcousticSettingsfromAllOnlineLoudspeakers1Click() { setupMenu_->RecallFromAll(); }
void TFormQELMain::Profile1Click(int n) { setupMenu_->ApplyProfile(n); }
void TFormQELMain::ZerogainHFShelve2used1Click() { setupMenu_->RemoveProfile(); }
void TFormQELMain::UQXSleepClick(uint8_t minutes) { setupMenu_->UqxSleep(minutes); }
void TFormQELMain::ExtraGainClick(int32_t db) { setupMenu_->ExtraGain(db); }
void TFormQELMain::ConfigurePowermateControls1Click() { setupMenu_->ConfigureKnob(); }
void TFormQELMain::CheckProfileItems(int32_t index) { setupMenu_->CheckProfileItems(index); }
void TFormQELMain::OfferNewGenerationItems(bool offered) { setupMenu_->OfferNewGenerationItems(offered); }

// --- window events -----------------------------------------------------------------------

void TFormQELMain::FormShow() {
  sessionEnding_ = false;
  const QWidget* current = currentForm_.data();
  // Pages after which the open setup is left as it is: the compact window, the editor,
  // calibration, the load list and the wizard's step to acoustics.
  const bool pageKeepsSetup = (current && (current == FormQELVolume.data() || current == FormQELSystemSetup.data())) ||
                              IsPageInstance(current, PageClass::QELSPLCalibration) ||
                              IsPageInstance(current, PageClass::QELLoadList) ||
                              IsPageInstance(current, PageClass::WizardToAcoustic);
  // A wizard left before any setup was saved has nothing to open again.
  if (!pageKeepsSetup && IsWizardFlowActive() && !GetSetupFilePath().empty()) {
    OpenSetupFileByName(GetSetupFilePath());
    UpdateRecentFilesMenu();
  }
  // The wizard flow ends each time the main window is shown.
  SetWizardFlowActive(false);
  // Coming back from the compact window keeps the tree as it is; every other return rebuilds it
  // with the strips.
  if (!current || current != FormQELVolume.data()) {
    RebuildGroupTreeAndStrips();
  }
  ShowVideoDelay();
}

void TFormQELMain::showEvent(QShowEvent* event) {
  // Only shows that the program asks for run FormShow; spontaneous ones from the window system,
  // such as a restore, do not.
  if (!event->spontaneous()) FormShow();
  QMainWindow::showEvent(event);
}

void TFormQELMain::closeEvent(QCloseEvent* event) {
  // Once closing_ reports closed, the close goes ahead without CloseQuery; otherwise CloseQuery
  // may refuse, and the close is then ignored.
  if (!closing_.Closed() && !files_->CloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TFormQELMain::FormClose() {
  // The shutdown steps run only when closing_.Start() returns true.
  if (!closing_.Start()) return;
  files_->Close();
  // A session that ends under the start window or a message box ends their
  // loops too: quit() reaches only the main loop.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // This window is skipped; only the other visible modal top-level windows are closed.
    if (w != this && w->isVisible() && w->isModal()) w->close();
  }
  if (FormQELStart) FormQELStart->Close();
  // exit(), not quit(): quit() first offers every other window a close, and a
  // page that asks its question or refuses would keep the program running
  // after the shutdown steps above, or route on to another page. Outside any
  // loop there is nothing to end, and an exit() would end the next loop at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void TFormQELMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

bool TFormQELMain::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // The minimum is checked after the base class has handled the layout request.
  if (event->type() == QEvent::LayoutRequest) KeepLayoutMinimum();
  return handled;
}

void TFormQELMain::KeepLayoutMinimum() {
  // An explicit minimum stops the layout from setting its own: take the larger.
  const QSize needed = layout()->totalMinimumSize().expandedTo(kStoredMinimum);
  if (minimumSize() != needed) setMinimumSize(needed);
}

void TFormQELMain::FormResize() {
  // Below 517 pixels the groups box moves under the presets and spans to the right edge.
  const bool narrow = width() < kNarrowWidth;
  // The grid changes only when the width crosses the threshold, while the strips are aligned on
  // every resize.
  if (narrow != narrow_) {
    narrow_ = narrow;
    for (QWidget* w : {static_cast<QWidget*>(GroupBoxLevel), static_cast<QWidget*>(GroupBoxPresets), sidePanel_,
                       static_cast<QWidget*>(GroupBoxGroups)}) {
      grid_->removeWidget(w);
    }
    // Both arrangements keep the level box in column 0 across both rows and the presets at the top
    // of column 1, with column 2 taking the extra width.
    grid_->addWidget(GroupBoxLevel, 0, 0, 2, 1);
    grid_->addWidget(GroupBoxPresets, 0, 1, Qt::AlignTop);
    if (narrow) {
      // Narrow: the side panel goes beside the presets and the groups box under them, spanning
      // columns 1 and 2.
      grid_->addWidget(sidePanel_, 0, 2);
      grid_->addWidget(GroupBoxGroups, 1, 1, 1, 2);
      grid_->setColumnStretch(1, 0);
      grid_->setColumnStretch(2, 1);
    } else {
      // Wide: the side panel goes under the presets and the groups box into column 2 across both
      // rows.
      grid_->addWidget(sidePanel_, 1, 1);
      grid_->addWidget(GroupBoxGroups, 0, 2, 2, 1);
      grid_->setColumnStretch(1, 0);
      grid_->setColumnStretch(2, 1);
    }
    grid_->setRowStretch(0, 0);
    grid_->setRowStretch(1, 1);
    // activate() brings the layout's minimum up to date before KeepLayoutMinimum reads it.
    grid_->activate();
    KeepLayoutMinimum();
  }
  ScrollBar_GroupsChange();
}
