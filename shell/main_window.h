#pragma once
// TFormQELMain: the program's main window and the hub of every other window.
// Its constructor prepares the data folders and reads the command line; its
// race timer polls the Network Interface and drives the start window; its
// routers and message boxes serve every page; it answers the companion.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_routers.h"
#include "shell/tray_status.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFormQELStart;
class LevelScale;

// What a tick does for windows built later: one hook each, empty until then.
struct TickHooks {
  // The System Setup editor's loudspeaker list, after nodes came or went.
  std::function<void()> RefreshLoudspeakerList;
  // The replace window is current and nodes came: it closes when the replaced key is back.
  std::function<void()> CloseReplaceWhenNodeBack;
  // The calibration window was current (already cleared): mark it aborted and
  // close the phase alignment window, with the pair windows when nodes vanished.
  std::function<void(bool nodesVanished)> AbortCalibration;
  // The hidden editor lost its edited node: close the open editor with 4609.
  std::function<void()> EditedNodeLost;
  // The "Loudspeakers Online" page is current: its two counts.
  std::function<void(int mains, int subwoofers)> ShowOnlineCounts;
  // The identification tone ended on the phase page.
  std::function<void()> RestartPhaseTone;
  // The compact volume window mirrors Mute All.
  std::function<void(bool down)> MirrorMuteAll;
  // A device came or went: the knob is looked for again.
  std::function<void()> ReopenKnob;
};

class TFormQELMain : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    std::string home;                    // the user's home folder
    std::string installData;             // the install's data folder
    std::vector<std::string> arguments;  // the command line after the program's name
  };

  // Throws std::runtime_error ("Cannot create ...") when a data folder cannot be made.
  explicit TFormQELMain(const Options& options, QWidget* parent = nullptr);
  ~TFormQELMain() override;

  // --- fields other windows read or write ---------------------------------
  QPointer<QWidget> CurrentForm;
  bool SessionEnding = false;
  int PowerMateHandle = -1;
  QTreeWidgetItem* ActiveGroupNode = nullptr;
  std::array<QFrame*, 32> ChannelPanels{};
  std::array<QPushButton*, 32> ChannelMuteButtons{};
  std::array<QPushButton*, 32> ChannelSoloButtons{};
  bool CancelModeEnabled = false;
  bool OpenFileAtStart = false;
  std::string StartupFileName;
  bool ShiftShortcutActive = false;
  int RightClickedPreset = 0;
  int SliderTag = -140;  // the level kept while another page is current
  // Set for a whole tick; the knob reader stays off the knob meanwhile.
  std::atomic<bool> MainThreadBusy{false};
  TickHooks Hooks;

  // --- controls -------------------------------------------------------------
  QTimer* Timer_Race = nullptr;
  QSlider* Slider_Volume = nullptr;
  QLineEdit* Edit_Volume = nullptr;
  QLabel* Label_Volume = nullptr;
  std::array<QLabel*, 8> ScaleLabels{};  // Label_1 .. Label_8
  QPushButton* ButtonMute = nullptr;
  QPushButton* ButtonDim = nullptr;
  QPushButton* ButtonBypass = nullptr;
  std::array<QPushButton*, 3> PresetButtons{};      // ButtonP1 .. ButtonP3
  std::array<QToolButton*, 3> PresetMarkers{};      // SpeedButtonP1 .. SpeedButtonP3
  std::array<QLineEdit*, 3> PresetEdits{};          // EditP1 .. EditP3
  QMenu* PopupMenu_Preset = nullptr;
  QGroupBox* GroupBoxLevel = nullptr;
  QGroupBox* GroupBoxPresets = nullptr;
  QGroupBox* GroupBoxReference = nullptr;
  QGroupBox* GroupBoxGroups = nullptr;
  QLabel* LabelReferece = nullptr;
  QLabel* LabelRL = nullptr;
  QCheckBox* bsSkinCheckRadioBox1 = nullptr;
  QPushButton* ButtonSetup = nullptr;
  QPushButton* ButtonFader = nullptr;
  QPushButton* ButtonPlayAll = nullptr;
  QLabel* PanelCaption = nullptr;
  QTreeWidget* TreeView_Main = nullptr;
  QWidget* Panel1 = nullptr;
  QScrollBar* ScrollBar_Groups = nullptr;
  QLabel* Label1 = nullptr;  // hidden: link counters
  QStatusBar* bsSkinStatusBar1 = nullptr;
  QLabel* NetStatus = nullptr;
  QLabel* StatusAudio = nullptr;
  QLabel* StatusOnline = nullptr;
  QLabel* StatusPanelX = nullptr;  // hidden: link counters
  QLabel* StatusPanelVDC = nullptr;
  std::array<QAction*, 5> ProfileItems{};      // Profile1 .. Profile5
  std::array<QAction*, 5> RecentFileItems{};   // OpenedFile1 .. OpenedFile5
  QAction* Help3 = nullptr;

  // --- start ----------------------------------------------------------------
  // Tray icon, engine session, knob handle, profile captions.
  void FormCreate();
  enum class StartResult { Quit, Continue };
  // Runs the start window modally until the interface search has decided.
  StartResult RunStartForm();
  // The two halves of RunStartForm around the start window's modal loop.
  TFormQELStart* BeginStartForm();
  StartResult EndStartForm();
  // Declining demo mode or closing the start window ends the program.
  void RequestQuitAtStart() { quitAtStart_ = true; }

  // --- polling loop and messages ----------------------------------------------
  void Timer_RaceTimer();
  // The companion's text: 1 when handled, 0 while no setup was opened or saved.
  uint32_t CompanionMessage(const QByteArray& text);
  void WMDeviceChange();
  // Log-off or shut-down: the window closes without the save question.
  void WMQueryEndSession();
  // A second start asked for the program: its current page comes to the front.
  void FrontCurrentPage();
  bool HasClosed() const { return closed_; }

  // --- message boxes ----------------------------------------------------------
  void ShowErrorMessage(int32_t id, const std::string& extra = {});
  void ShowWarningMessage(int32_t id);
  bool AskConfirmation(int32_t id, const std::string& extra = {});
  void ShowInfoMessage(int32_t id);
  int AskYesNoCancel(int32_t id);

  // --- page routers -------------------------------------------------------------
  void ShowAcousticWizardPage(unsigned step) { routers_.ShowAcousticWizardPage(step); }
  void ShowSetupWizardPage(unsigned step) { routers_.ShowSetupWizardPage(step); }
  void ShowSetupEditorPage(unsigned step) { routers_.ShowSetupEditorPage(step); }

  // --- the controls' handlers --------------------------------------------------
  void Volume_Change();
  void Button_Mute_Click();
  void ButtonP1Click(int preset);
  void ResetSoloMuteClick();
  void PlacePresetMarkers();
  void RebuildGroupTree();
  void TreeView_MainExpanded(QTreeWidgetItem* node);
  void Solo();
  void Mute();
  void UpdateLevelWindow();
  int LevelWindowUpdates() const { return levelWindowUpdates_; }
  void Help();

  // --- setups ------------------------------------------------------------------
  void OpenSetupFileByName(const std::string& path);
  void AskSaveChanges(int& out);
  void LoadPowermateSettings();
  // The caption the companion looks for: 'K', 'A', 'V', '[' at 0, 8, 20, 28.
  bool CaptionHasTestedForm() const;

  TrayStatus& Tray() { return tray_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  void SetTexts();
  void FormShow();
  void FormClose();
  void FormResize();
  void ShowMuteAllState();
  void ShowTrayForMute();
  bool IsCurrent(PageClass page) const;
  bool EditorCurrentAndVisible() const;
  bool MasterLevelHeldByPage() const;

  PageRouters routers_;
  TrayStatus tray_;
  LevelScale* levelScale_ = nullptr;
  QBoxLayout* topRow_ = nullptr;
  bool tickRunning_ = false;
  bool quitAtStart_ = false;
  bool closed_ = false;
  int levelWindowUpdates_ = 0;
};
