#pragma once
// TFormQELMain: the program's main window and the hub of every other window.
// Its constructor prepares the data folders and reads the command line; its
// race timer polls the Network Interface and drives the start window; its
// routers and message boxes serve every page; it answers the companion.
//
// The handlers keep their names and stay thin: the level controls, the group
// tree with its channel strips, the File menu and the Setup menu each live
// in a unit of their own, and the handlers call into them.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/units.h"
#include "shell/change_notices.h"
#include "shell/main_window_controls.h"
#include "shell/page_routers.h"
#include "shell/setup_files_actions.h"
#include "shell/tray_status.h"
#include "shell/close_once.h"
#include "shell/main_window_services.h"

class QGridLayout;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QTimer;
class QTreeWidgetItem;
class ChannelStrips;
class GroupTree;
class LevelControls;
class MainKeyPreview;
class MainWindowKnob;
class SetupMenu;
class TFormQELStart;

class TFormQELMain : public QMainWindow, private MainWindowControls {
  Q_OBJECT
  // The tests reach the controls through it (tests/shell/main_window_access.h).
  friend struct MainWindowAccess;

 public:
  struct Options {
    std::string home;                    // the user's home folder
    std::string installData;             // the install's data folder
    std::vector<std::string> arguments;  // the command line after the program's name
  };

  // Throws std::runtime_error ("Cannot create ...") when a data folder cannot be made.
  explicit TFormQELMain(const Options& options, QWidget* parent = nullptr);
  ~TFormQELMain() override;

  // --- what other windows read or set --------------------------------------------
  // The page the user works in: this window, a router's page, the start window, or none.
  QWidget* CurrentForm() const { return currentForm_.data(); }
  void SetCurrentForm(QWidget* page) { currentForm_ = page; }
  // Log-off or shut-down is under way: no save question.
  bool SessionEnding() const { return sessionEnding_; }
  // The cancel mode: the subwoofer editor and the calibration offer it while it is set.
  bool CancelModeEnabled() const { return cancelModeEnabled_; }
  void SetCancelModeEnabled(bool enabled) { cancelModeEnabled_ = enabled; }
  // The command line named a setup file: the start opens it once connected.
  bool OpenFileAtStart() const { return openFileAtStart_; }
  const std::string& StartupFileName() const { return startupFileName_; }
  // The start window's open of the command line's setup file, once.
  void OpenStartupFile();

  // --- start ----------------------------------------------------------------
  // Tray icon, engine session, knob handle and reader, profile captions.
  void FormCreate();
  enum class StartResult { Quit, Continue };
  // Runs the start window modally until the interface search has decided;
  // `shown` is one already on screen (it is then owned here), else one is made.
  StartResult RunStartForm(TFormQELStart* shown = nullptr);
  // The two halves of RunStartForm around the start window's modal loop.
  TFormQELStart* BeginStartForm(TFormQELStart* shown = nullptr);
  StartResult EndStartForm();
  // Declining demo mode or closing the start window ends the program.
  void RequestQuitAtStart() { quitAtStart_ = true; }

  // --- polling loop and messages ----------------------------------------------
  void Timer_RaceTimer();
  // The tick's discovery and presence poll go on between the window's
  // events, a display frame's share of link time a turn, until both are over.
  void ContinuePresencePoll();
  void ContinuePresencePollLater();
  // The periodic tick on its timer, or held (demo mode, a network reset).
  // On virtual time the tick is on but its timer stays still: whoever drives
  // that time ticks by hand, so a loaded machine cannot move it.
  void StartTick();
  void StopTick();
  bool TickOn() const { return tickOn_; }
  int TickIntervalMs() const;
  // The companion's text: 1 when handled, 0 while no setup was opened or saved.
  uint32_t CompanionMessage(const QByteArray& text);
  void WMDeviceChange();
  // Log-off or shut-down: the window closes without the save question.
  void WMQueryEndSession();
  // A second start asked for the program: its current page comes to the front.
  void FrontCurrentPage();
  bool HasClosed() const { return closing_.Closed(); }
  // The program ends without the closing steps (the wizard left at first run).
  void SkipClosingSteps() { closing_.Start(); }

  // --- message boxes ----------------------------------------------------------
  void ShowErrorMessage(int32_t id, const std::string& extra = {});
  void ShowWarningMessage(int32_t id);
  bool AskConfirmation(int32_t id, const std::string& extra = {});
  void ShowInfoMessage(int32_t id);
  int AskYesNoCancel(int32_t id);

  // --- page routers -------------------------------------------------------------
  void ShowAcousticWizardPage(AcousticWizardStep step) { routers_.ShowAcousticWizardPage(step); }
  void ShowSetupWizardPage(SetupWizardStep step) { routers_.ShowSetupWizardPage(step); }
  void ShowSetupEditorPage(SetupEditorStep step) { routers_.ShowSetupEditorPage(step); }

  // --- what other windows ask of the level and Mute All ----------------------------
  // The master level the slider holds.
  LevelStep Level() const;
  // Moves the slider, limited to off..0; the slider records the level for the next tick.
  void SetLevel(LevelStep level);
  // Moves the slider by steps, limited as SetLevel.
  void StepLevel(int steps);
  // The window's focus (kept also while it is hidden or inactive) on the level slider.
  bool LevelFocused() const;
  void FocusLevel(Qt::FocusReason reason);
  // The preset button (0..2) that has the window's focus, or -1.
  int FocusedPreset() const;
  // The preset's edit, when it has the focus, is left as its exit takes it.
  void ExitFocusedPresetEdit(int preset);
  // Mute All goes off as its button's click takes it off; nothing when it is off.
  void ReleaseMuteAll();
  // A page that takes the level over keeps it here for its return.
  void KeepLevel();
  LevelStep KeptLevel() const;
  // The bypass is offered only where the active group is bass-managed.
  void ShowBypassAvailable(bool available);
  // The nodes play as they are: the bypass (where it applies) and Dim go off as their clicks take them off.
  void ReleaseBypassAndDim();
  // Dim goes off as its click takes it off; nothing when it is off.
  void ReleaseDim();

  // --- what the compact fader mirrors and hands back --------------------------------
  // The level's figure, its unit and the scale's labels (0 the top).
  QString LevelText() const;
  QString LevelUnitText() const;
  QString ScaleLabelText(size_t index) const;
  bool MuteAllDown() const;
  QString MuteAllCaption() const;
  bool BypassDown() const;
  // The bypass applies only to a bass-managed setup.
  bool BypassEnabled() const;
  QString BypassCaption() const;
  // The fader's button state is taken; click: the handler runs as for a click here.
  void TakeMuteAll(bool down, bool click);
  void TakeBypass(bool down, bool click);
  // A preset's marker is shown only with a setup.
  bool PresetMarkerShown(int preset) const;

  // --- what the other small windows ask ------------------------------------------------
  // The level display closed itself: its box goes off as its click takes it off.
  void LevelDisplayClosed();
  // The level display's box; taking it runs its handler, as a click does.
  bool LevelDisplayChosen() const;
  void TakeLevelDisplay(bool on);
  // The status bar's network panel: its caption, then the state.
  void ShowNetStatus(const QString& state);
  // The status bar's loudspeaker count and audio mode panels.
  void ShowOnlineStatus(const QString& text);
  void ShowAudioMode(const QString& text);

  // --- level, Mute All, Dim, bypass, presets --------------------------------------
  void Volume_Change();
  void Slider_VolumeMouseWheelUp();
  void Slider_VolumeMouseWheelDown();
  void Edit_VolumeKeyPress(char& key);
  void Button_Mute_Click();
  void ButtonDimClick();
  void Bypass();
  void ReleaseMuteAndDim();
  void ButtonP1Click(int preset);
  void SpeedButtonP1Click(int preset);
  void ButtonP1MouseDown(int preset, Qt::MouseButton button);
  void Setpresetvaluetothecurrentlevel1Click();
  void SpeedButtonP2MouseMove(int preset, const QMouseEvent& event);
  void EditP1KeyPress(int preset, char& key);
  void EditExit(QLineEdit* edit);
  void PlacePresetMarkers();
  void UpdateLevelWindow();
  int LevelWindowUpdates() const;
  // The routers' handler calls a page did not take (none in a sound program).
  unsigned RefusedPageCalls() const { return routers_.RefusedCalls(); }
  void bsSkinCheckRadioBox1Click();
  // The key table; true when the key is consumed.
  bool FormKeyDown(QKeyEvent& event);
  void FormKeyPress() {}
  void ButtonFaderClick();
  void ButtonSetupClick();
  void RunAcousticWizard1Click();
  void Help();
  // F1: the manual at the main window's own destination.
  void ManualForMainWindow();
  void ShowAbout();
  void TrayIcon1Click() {}
  // StatusPanelVDC from the engine's video delay.
  void ShowVideoDelay();

  // --- group tree and channel strips --------------------------------------------
  void RebuildGroupTree();
  // The tree built anew and the active group's strips placed.
  void RebuildGroupTreeAndStrips();
  // The tick's answer to nodes its discovery found: the lists, the tree, a
  // held mute; true when the tree was rebuilt.
  bool ShowNewNodes();
  // The tick's answer to nodes the presence poll forgot: the lists, a lost
  // edited node, the tree; true when the tree was rebuilt.
  bool ShowVanishedNodes(int32_t editedNodeLost);
  void ShowOnlineCounts();
  // After a rebuilt tree: the strips' solo and mute, or Mute All, sent again.
  void ResendAfterTreeRebuilt();
  void AddGroupNodes(QTreeWidgetItem* root);
  void AddChannelNodes(QTreeWidgetItem* group);
  void SetNodeImage(QTreeWidgetItem* node, int image);
  void Activegroup1Click();
  // After an open: the first group active, with the strips beside its rows.
  void ActivateFirstGroup();
  void ResetSoloMuteClick();
  void Solo();
  void Mute();
  // withSender: a click on the tree, hit the node under the pointer.
  void TreeView_MainClick(bool withSender, QTreeWidgetItem* hit);
  bool TreeView_MainKeyDown(QKeyEvent& event);
  void TreeView_MainExpanded(QTreeWidgetItem* node);
  void ScrollBar_GroupsChange();
  void StepActiveGroup(int direction);
  void ChangeChannelOrder1Click();

  // --- setups ------------------------------------------------------------------
  // The Open menu: the dialog, then the open.
  void OpenFile();
  // True when the setup was opened; a refused file shows why and changes nothing.
  bool OpenSetupFileByName(const std::string& path);
  void OpenedFileClick(int n);
  // The File menu lists a recent file at n (0..4).
  bool RecentFileShown(int n) const;
  void UpdateRecentFilesMenu();
  void MakeNewSetup();
  // File > New made a setup that has no file yet: it has the new setup's presets.
  bool NewSetupMade() const;
  void SaveFile(bool saveAs);
  // True when the setup is in its file.
  bool SaveSetup(bool passwordCheck);
  bool SaveSetupAs();
  void AskSaveChanges(int& out);
  void Exit();
  void SaveLevelWindowSettings();
  void LoadLevelWindowSettings();
  void LoadPowermateSettings();
  void SetPasswordClick();
  void RemovePassword1Click();
  // The caption the companion looks for: 'K', 'A', 'V', '[' at 0, 8, 20, 28.
  bool CaptionHasTestedForm() const;

  // --- Setup menu -----------------------------------------------------------------
  void SetStartupVolume();
  void CalibrateSPLlevel1Click();
  void ConfirmAndStoreAcousticSettings(uint8_t node);
  bool ConfirmAndRecallAcousticSettings(uint8_t node);
  void StoreAcousticSettingtoNVRAM1Click();
  void StoreAcousticSettingsCurrentLevelClick();
  void RecallAcousticSettingsfromAllOnlineLoudspeakers1Click();
  void Profile1Click(int n);
  void ZerogainHFShelve2used1Click();
  void UQXSleepClick(uint8_t minutes);
  void ExtraGainClick(int32_t db);
  void ConfigurePowermateControls1Click();
  void CheckProfileItems(int32_t index);
  // Power saving and the optional sensitivity apply only to a setup with a new-generation model.
  void OfferNewGenerationItems(bool offered);

  // --- knob reader ------------------------------------------------------------------
  void StartKnobReader();
  void StopKnobReader();
  MainWindowKnob& Knob() { return *knob_; }

  // What the layers above the shell give this window. Until the program hands
  // its own, the shell's: the knob and the settings files, and no wizard.
  void UseServices(std::unique_ptr<MainWindowServices> services);
  MainWindowServices& Services() { return *services_; }

  // What changed, for the windows that follow it.
  ChangeNotices& Changes() { return changes_; }
  TrayStatus& Tray() { return tray_; }
  ChannelStrips& Strips() { return *strips_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Keeps the minimum size at what the layout needs whenever it changes.
  bool event(QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void BuildStatusBar();
  void SetTexts();
  void FormShow();
  void FormClose();
  void FormResize();
  // The stored 466 x 557, or more when the controls need more.
  void KeepLayoutMinimum();
  bool IsCurrent(PageClass page) const;
  // A device came or went: the knob is opened again, and its reader started when one is there.
  void ReopenKnob();
  // The start window is current and shown: its search runs on the ticks.
  bool StartSearchShown() const;
  bool EditorCurrentAndVisible() const;
  bool MasterLevelHeldByPage() const;

  // First: the windows made by the members below may already follow it.
  ChangeNotices changes_;
  PageRouters routers_;
  TrayStatus tray_;
  std::unique_ptr<ChannelStrips> strips_;
  std::unique_ptr<GroupTree> tree_;
  std::unique_ptr<LevelControls> level_;
  std::unique_ptr<SetupFileActions> files_;
  std::unique_ptr<SetupMenu> setupMenu_;
  MainWindowKnob* knob_ = nullptr;  // a child: the reader stops before the controls go
  std::unique_ptr<MainWindowServices> services_;  // never null once constructed
  MainKeyPreview* keys_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* sidePanel_ = nullptr;
  QGridLayout* statusGrid_ = nullptr;
  bool narrow_ = false;
  // The tick's own timer: only StartTick and StopTick run it, so that its
  // state and tickOn_ agree.
  QTimer* Timer_Race = nullptr;
  // Zero interval: a turn of the presence poll whenever the events are done.
  QTimer* presenceStep_ = nullptr;
  bool tickRunning_ = false;
  bool tickOn_ = false;
  bool quitAtStart_ = false;
  CloseOnce closing_;
  bool knobReaderStarted_ = false;
  QPointer<QWidget> currentForm_;
  bool sessionEnding_ = false;
  int PowerMateHandle = -1;
  bool cancelModeEnabled_ = false;
  bool openFileAtStart_ = false;
  std::string startupFileName_;
  // A command-line argument that named no setup file; the start says why.
  std::string StartupRefused;
};
