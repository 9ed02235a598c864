/*
 * Drives the main window's File menu: opening a setup from the dialog or by name, saving, Save As,
 * New, the recent-files menu, closing, and the per-setup settings read after each open. A path
 * from the dialog passes the dialog limits here (200 characters for the path, 60 for the name) and
 * then RefusePathBeforeLoad's existence, extension, kind and first-bytes checks before the engine
 * loads it. A successful load goes through OpenLoaded and then EndSteps; each refusal after the
 * level was lowered runs giveUp to put it back. Several handlers call back through the main window
 * (its SaveSetup, SaveSetupAs, OpenSetupFileByName) rather than each other directly.
 */
#include "shell/setup_files_actions.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "engine/cabling.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/groups.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/password.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/file_dialogs.h"
#include "shell/level_window.h"
#include "shell/channel_strips.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/password_dialog.h"
#include "shell/setup_folder.h"
#include "shell/system_setup_window.h"
#include "shell/ui_text.h"
#include "shell/volume_window.h"
#include "shell/window_registry.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDialogPath = 200;
constexpr size_t kMaxFileName = 60;
// A longer path is refused as unreadable before the engine sees it.
constexpr size_t kMaxNamedPath = 299;

bool SetupExtension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  // Only these two exact spellings pass, so a name ending in ".Qel" is refused.
  return extension == ".qel" || extension == ".QEL";
}

// The name with its extension, without the folders.
size_t FileNameLength(const std::string& path) { return fs::path(path).filename().string().size(); }

void Plain(const char* text) { ShowPlainMessage(QStringLiteral("QEL"), QString::fromLatin1(text), false); }

}  // namespace

std::string RefusalText(const std::string& path, const std::string& reason) {
  // For path "a.qel" and reason "bad" this gives "\na.qel\nbad"; with an empty reason, just
  // "\na.qel".
  return "\n" + path + (reason.empty() ? std::string() : "\n" + reason);
}

QPoint KeepOnDesktop(QPoint position, const QRect& desktop) {
  // A coordinate exactly on the right or bottom edge is kept. With desktop 0,0 1920x1080 a
  // position of 2500,500 becomes 0,500. An empty QRect makes any non-zero coordinate 0.
  if (position.x() < desktop.left() || position.x() > desktop.left() + desktop.width()) position.setX(0);
  if (position.y() < desktop.top() || position.y() > desktop.top() + desktop.height()) position.setY(0);
  return position;
}

int32_t RefusePathBeforeLoad(const std::string& path, std::string& reason) {
  reason.clear();
  std::error_code ec;
  // An empty path, a missing one, or an error while checking gives 5122 with an empty reason.
  if (path.empty() || !fs::exists(path, ec)) return 5122;
  if (!SetupExtension(path)) {
    reason = LoadStr(9055);
    return 5128;
  }
  // A FIFO or a device would block the read; only a regular file is tried.
  if (path.size() > kMaxNamedPath || !fs::is_regular_file(path, ec)) {
    reason = DescribeSetupLoadError(SetupLoadError::CannotRead);
    return 5128;
  }
  if (!IsSetupFile(path)) {
    reason = DescribeSetupLoadError(SetupLoadError::BadMagic);
    return 5128;
  }
  return 0;
}

// Holds a reference to the flag, so each open reads its value at that moment; the flag must
// outlive this object. Parented to the main window, so Qt deletes it with that window.
SetupFileActions::SetupFileActions(TFormQELMain& main, const bool& shiftShortcutActive)
    : QObject(&main), main_(main), shiftShortcutActive_(shiftShortcutActive) {}

void SetupFileActions::Attach(const SetupFileControls& controls) {
  controls_ = controls;
  TFormQELMain* m = &main_;
  const SetupFileControls& menu = controls_;
  // The main window is each connection's context, so the connections end with it.
  connect(menu.New, &QAction::triggered, m, [m] { m->MakeNewSetup(); });
  connect(menu.Open, &QAction::triggered, m, [m] { m->OpenFile(); });
  connect(menu.Save, &QAction::triggered, m, [m] { m->SaveFile(false); });
  connect(menu.SaveAs1, &QAction::triggered, m, [m] { m->SaveFile(true); });
  connect(menu.Exit1, &QAction::triggered, m, [m] { m->Exit(); });
  for (int n = 0; n < 5; ++n) {
    // n is captured by value, so each of the five items opens its own index.
    connect(controls_.RecentFileItems[static_cast<size_t>(n)], &QAction::triggered, m, [m, n] { m->OpenedFileClick(n); });
  }
}

void SetupFileActions::SetCaption() {
  // A setup without a file yet is called New until Save As names it.
  const QString name = GetSetupFilePath().empty()
                           ? QStringLiteral("New")
                           : QString::fromStdString(GetSetupFileBaseName()) + QStringLiteral(".qel");
  // The title becomes text 576 followed by " [ Living.qel ]", or " [ New ]" before the first Save
  // As.
  main_.setWindowTitle(Str(576) + QStringLiteral(" [ ") + name + QStringLiteral(" ]"));
}

bool SetupFileActions::SaveQuestionApplies() const {
  if (!IsSetupModified()) return false;
  // A modified setup with the main window visible always asks.
  if (main_.isVisible()) return true;
  // The compact volume window stands in for the hidden main window.
  return FormQELVolume && main_.CurrentForm() == FormQELVolume.data() && FormQELVolume->isVisible();
}

int SetupFileActions::AskSaveChanges() {
  // 1 is Yes, which goes on only if the save worked; 2 is No, which goes on without saving;
  // anything else is Cancel.
  switch (main_.AskYesNoCancel(4355)) {
    case 1: return main_.SaveSetup(true) ? 1 : 0;
    case 2: return 1;
    default: return 0;
  }
}

bool SetupFileActions::OpenSetupFileByName(const std::string& path) {
  std::string reason;
  if (const int32_t refused = RefusePathBeforeLoad(path, reason); refused != 0) {
    // Not found is shown without the path; the other refusals show the path and the reason.
    if (refused == 5122) {
      main_.ShowErrorMessage(5122);
    } else {
      main_.ShowErrorMessage(5128, RefusalText(path, reason));
    }
    return false;
  }
  // The named branch of OpenFile skips the dialog checks and RefusePathBeforeLoad, so they run
  // here first.
  return OpenFile(path);
}

void SetupFileActions::ShowOpenRefusal(const std::string& path) {
  std::string reason;
  const int32_t refused = RefusePathBeforeLoad(path, reason);
  // With no refusal found, the load itself failed: 5128 with the path alone.
  main_.ShowErrorMessage(refused == 0 ? 5128 : refused, RefusalText(path, reason));
}

bool SetupFileActions::OpenFile(const std::optional<std::string>& named) {
  const bool fromMenu = !named;
  if (FormLevel) FormLevel->hide();
  // Cancel, or a Yes whose save failed, stops before the level or the setup changes; EndSteps
  // still reads the settings again.
  if (SaveQuestionApplies() && AskSaveChanges() == 0) {
    EndSteps();
    return false;
  }
  // Only the menu's open needs the main window to be the current form; a named open goes on from
  // any form.
  if (fromMenu && main_.CurrentForm() != &main_) {
    EndSteps();
    return false;
  }
  // Quiet while the setup changes; an open that does not happen gives the level back.
  const LevelStep levelBefore = main_.Level();
  main_.SetLevel(kLevelOffStep);
  GetEngineClock().SleepMs(100);
  const auto giveUp = [&] {
    main_.SetLevel(levelBefore);
    if (fromMenu) main_.RebuildGroupTreeAndStrips();
  };

  std::string path;
  if (fromMenu) {
    const std::optional<std::string> chosen = FileDialogs().ChooseSetupToOpen(GetSetupFilesFolder());
    path = chosen.value_or(std::string());
    if (!chosen || path.size() > kMaxDialogPath) {
      if (path.size() > kMaxDialogPath) Plain("Root + File name is too long (max 200).");
      giveUp();
      return false;
    }
    // A name typed into the dialog can end in anything: say why it is not opened.
    if (!SetupExtension(path)) {
      main_.ShowErrorMessage(5128, RefusalText(path, LoadStr(9055)));
      giveUp();
      return false;
    }
    if (FileNameLength(path) > kMaxFileName) {
      Plain("File name is too long (max 60 with extension).");
      giveUp();
      return false;
    }
    std::string reason;
    // Runs again because a typed name may not exist or may not be a setup file; here a missing
    // file is also shown with its path.
    if (const int32_t refused = RefusePathBeforeLoad(path, reason); refused != 0) {
      main_.ShowErrorMessage(refused, RefusalText(path, reason));
      giveUp();
      return false;
    }
  } else {
    path = *named;
  }

  // The engine reads the file whole or not at all, and keeps the old path when it refuses.
  SetSetupFilePath(path);
  SetupLoadError reason = SetupLoadError::None;
  if (!LoadSetupFile(true, &reason)) {
    main_.ShowErrorMessage(5128, RefusalText(path, DescribeSetupLoadError(reason)));
    giveUp();
    return false;
  }
  // After success the level is not given back: OpenLoaded sets the setup's start-up level.
  OpenLoaded(fromMenu);
  return true;
}

void SetupFileActions::OpenLoaded(bool fromMenu) {
  TFormQELMain& m = main_;
  // A loaded setup is no longer one made by File > New.
  newSetupMade_ = false;
  // A menu open with the window visible and online resets the network with the level off and the
  // tick stopped.
  if (fromMenu && m.isVisible() && !IsOffline()) {
    m.SetLevel(kLevelOffStep);
    m.StopTick();
    ResetNetwork(true);
    m.StartTick();
  }
  SetCaption();
  // An open from the load-list page closes that page and brings the main window back.
  if (fromMenu && IsPageInstance(m.CurrentForm(), PageClass::QELLoadList)) {
    m.CurrentForm()->close();
    m.show();
    m.repaint();
  }
  // Solo and mute belonged to the setup that is gone (the wizard pages keep theirs).
  if (!fromMenu && !IsPageInstance(m.CurrentForm(), PageClass::WizardConnectionResult) &&
      !IsPageInstance(m.CurrentForm(), PageClass::WizardGroups)) {
    m.Strips().ReleaseAll();
  }
  m.PlacePresetMarkers();
  if (IsOffline()) {
    RebuildNodeTable();
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    // For 4 two-way, 2 three-way and 1 subwoofer the status reads "DEMO Loudspeakers: 7".
    m.ShowOnlineStatus(QStringLiteral("DEMO Loudspeakers: ") + QString::number(twoWay + threeWay + subwoofers));
  }
  if (!shiftShortcutActive_) {
    PushRecentFile();
    UpdateRecentFilesMenu();
  }
  // The scan runs with the tick stopped; offline it stays stopped.
  m.StopTick();
  ScanNetwork();
  if (!IsOffline()) m.StartTick();
  if (!CheckNodeIdsPresent(true, 0)) m.ShowWarningMessage(4864);
  if (std::string models; ListUnsupportedModels(models)) {
    ShowPlainMessage(QStringLiteral("QEL"),
                     QStringLiteral("Non supported model(s) found, update QEL to control new models.\n\n") +
                         QString::fromStdString(models),
                     false);
  }
  // Group 1 becomes active before the tree is rebuilt and its first group activated.
  SetActiveGroupIndex(1);
  m.RebuildGroupTree();
  m.ActivateFirstGroup();
  std::string audio;
  GetAudioModeText(audio);
  m.ShowAudioMode(QString::fromStdString(audio));
  m.SetLevel(LevelStep(GetStartupVolume()));
  m.ShowVideoDelay();
  m.ButtonDimClick();
  EndSteps();
}

// Runs after a successful open and when the save question or the current form stops one; the
// refusals after the level was lowered do not run it.
void SetupFileActions::EndSteps() {
  TFormQELMain& m = main_;
  m.Volume_Change();
  LoadPowermateSettings();
  LoadLevelWindowSettings();
  m.CheckProfileItems(GetProfileIndex());
  const bool newGeneration = SetupHasNewGenerationModel();
  m.OfferNewGenerationItems(newGeneration);
}

void SetupFileActions::OpenedFileClick(int n) { main_.OpenSetupFileByName(GetRecentFile(n)); }

// at() throws for n outside 0..4.
bool SetupFileActions::RecentFileShown(int n) const { return controls_.RecentFileItems.at(static_cast<size_t>(n))->isVisible(); }

void SetupFileActions::UpdateRecentFilesMenu() {
  bool any = false;
  for (int n = 0; n < 5; ++n) {
    QAction* item = controls_.RecentFileItems[static_cast<size_t>(n)];
    const std::string entry = GetRecentFile(n);
    // An empty entry's item is hidden; the separator shows only when some entry is there.
    item->setVisible(!entry.empty());
    if (entry.empty()) continue;
    any = true;
    // "&&" keeps an ampersand of the path from becoming a mnemonic.
    item->setText(QStringLiteral("&%1 ").arg(n + 1) + QString::fromStdString(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
  controls_.N2->setVisible(any);
}

void SetupFileActions::MakeNewSetup() {
  TFormQELMain& m = main_;
  // Only Cancel, or a Yes whose save failed, stops New.
  if (SaveQuestionApplies() && AskSaveChanges() == 0) return;
  ResetForNewSetup();
  newSetupMade_ = true;
  SetCaption();
  m.PlacePresetMarkers();
  // The new setup starts at its start-up level, never above the level playing now.
  if (GetStartupVolume() < m.Level().count()) m.SetLevel(LevelStep(GetStartupVolume()));
  // The wizard for the new setup, as the recent-setups page runs it, without a page.
  m.Services().RunSetupWizard();
  m.ReleaseMuteAll();
  SetNodeMode(kBroadcastAddress, false, false, false);
  m.ReleaseDim();
  // The main window is hidden once the wizard has been started.
  m.hide();
}

void SetupFileActions::SaveFile(bool saveAs) {
  if (!saveAs) {
    // With the main window hidden, Save does nothing.
    if (main_.isVisible()) main_.SaveSetup(true);
    return;
  }
  if (!main_.isVisible()) {
    // With the main window hidden, the setup's folder is not carried over.
    main_.SaveSetupAs();
    return;
  }
  const std::string oldBase = GetSetupFileBaseName();
  // The old base name is taken before the save, so after a successful Save As its folder is
  // carried to the new name.
  if (main_.SaveSetupAs()) CarrySetupFolder(GetSetupFilesFolder(), oldBase, GetSetupFileBaseName(), GetEngineClock());
}

void SetupFileActions::ShowSaveError(const std::string& path, const std::string& reason) {
  MessageBoxes::ShowErrorMessage(9001, "\n'" + path + "'\n" + reason);
}

bool SetupFileActions::SaveSetup(bool passwordCheck) {
  const std::string path = GetSetupFilePath();
  // A setup never saved has no file to save to.
  if (path.empty()) return main_.SaveSetupAs();
  if (passwordCheck && IsPasswordSet()) {
    const PasswordAnswer answer = AskSetupPassword();
    if (answer == PasswordAnswer::Wrong) main_.ShowErrorMessage(5121);
    // A cancelled prompt stops silently; a wrong password also shows 5121. Neither saves.
    if (answer != PasswordAnswer::Right) return false;
  }
  std::string error;
  if (!SaveSetupFile(path, &error)) {
    ShowSaveError(path, error);
    return false;
  }
  return true;
}

bool SetupFileActions::SaveSetupAs() {
  // The dialog opens in the setup folder with the current path proposed.
  const std::optional<std::string> chosen = FileDialogs().ChooseSetupToSave(GetSetupFilesFolder(), GetSetupFilePath());
  if (!chosen) return false;
  const std::string& path = *chosen;
  // The same limits as Open, with their own messages.
  if (path.size() > kMaxDialogPath) {
    Plain("You root + file were too long (max 200).");
    return false;
  }
  if (!SetupExtension(path)) {
    ShowSaveError(path, LoadStr(9055));
    return false;
  }
  if (FileNameLength(path) > kMaxFileName) {
    Plain("You file name was too long (max 60 with extension).");
    return false;
  }
  bool targetProtected = false;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::string stored;
    // True when the existing file is password protected; stored then holds its password for the
    // check.
    targetProtected = ReadSetupHeader(stored, path);
    if (targetProtected) {
      std::optional<std::string> typed = Prompts().AskPassword(Str(628));
      // The comparison is made before either text is wiped; the stored one is wiped even when the
      // prompt was cancelled.
      const bool right = typed && StoredPasswordMatches(stored, *typed);
      WipeText(stored);
      if (!typed) return false;
      WipeText(*typed);
      if (!right) {
        main_.ShowErrorMessage(5121, "\n'" + path + "'");
        return false;
      }
    }
  }
  // The password locks a file: a copy to an unprotected or new file goes without it.
  const PasswordSnapshot before;
  if (!targetProtected) ClearPassword();
  std::string error;
  if (!SaveSetupFile(path, &error)) {
    // A failed save puts the password back as it was before.
    before.Restore();
    ShowSaveError(path, error);
    return false;
  }
  // Caption and recent menu follow the new path only after the file is in place.
  SetCaption();
  UpdateRecentFilesMenu();
  return true;
}

bool SetupFileActions::CloseQuery() {
  // When the session ends the program closes without the save question.
  if (main_.SessionEnding()) return true;
  const bool go = !SaveQuestionApplies() || AskSaveChanges() != 0;
  // The 200 ms wait happens whether or not the close goes on.
  GetEngineClock().SleepMs(200);
  return go;
}

void SetupFileActions::Close() {
  TFormQELMain& m = main_;
  // Saved first, while the level window still exists.
  SaveLevelWindowSettings();
  if (FormQELSystemSetup) FormQELSystemSetup->close();
  m.StopTick();
  int32_t lost = 0;
  // Run before and after the knob reader stops.
  ForgetVanishedNodes(lost);
  // Whether or not the knob is still there: a reader that was started is stopped and joined.
  m.StopKnobReader();
  ForgetVanishedNodes(lost);
  EndEngineSession();
  // The last frames reach the nodes before the program ends.
  GetEngineClock().SleepMs(200);
}

void SetupFileActions::LoadPowermateSettings() {
  main_.Services().ReadKnobSettings();
}

void SetupFileActions::LoadLevelWindowSettings() {
  const LevelWindowSettings settings = main_.Services().ReadLevelWindowSettings();
  QRect desktop;
  // Without a primary screen the desktop stays an empty QRect, so the window goes to 0 on any
  // non-zero axis.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) desktop = screen->virtualGeometry();
  const QPoint at = KeepOnDesktop(QPoint(settings.x, settings.y), desktop);
  if (FormLevel) FormLevel->move(at);
  // Kept so that a save without the level window writes back the value read.
  transparency_ = settings.transparency;
  if (FormLevel) FormLevel->TrackBar1->setValue(settings.transparency);
  // Setting the box runs its handler, as the level display expects.
  main_.TakeLevelDisplay(settings.visible);
}

void SetupFileActions::SaveLevelWindowSettings() {
  LevelWindowSettings settings;
  settings.visible = main_.LevelDisplayChosen();
  // Without the level window x and y stay 0 and the transparency is the one last read.
  settings.transparency = FormLevel ? FormLevel->TrackBar1->value() : transparency_;
  if (FormLevel) {
    settings.x = FormLevel->x();
    settings.y = FormLevel->y();
  }
  main_.Services().WriteLevelWindowSettings(settings);
}
