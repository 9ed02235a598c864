#pragma once
// The File menu and everything that opens, saves or closes a setup from the
// main window: Open, a named setup (start, recent menu, companion, the show
// handler's reload), the recent-files menu, New, Save, Save As with the
// setup's own folder, the save question, closing, and the per-setup settings
// read after every open.
//
// A setup is replaced only by a file the engine has read whole: the path,
// the caption and the network follow a successful load. A save is one
// engine call that changes the file, the path and the flags only when the
// file is in place; a Yes to the save question whose save did not happen
// stops what asked it.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <array>
#include <optional>
#include <string>

class QAction;
class TFormQELMain;

// The File menu's items, built by the main window and handed on at attach.
struct SetupFileControls {
  QAction* New = nullptr;
  QAction* Open = nullptr;
  QAction* Save = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* N2 = nullptr;  // the separator above the recent files
  std::array<QAction*, 5> RecentFileItems{};  // OpenedFile1 .. OpenedFile5
  QAction* Exit1 = nullptr;
};

// The level display's settings of the current setup.
struct LevelWindowSettings {
  bool visible = false;
  int transparency = 255;
  int x = 0;
  int y = 0;
};

// A position left of, right of, above or below the whole virtual desktop
// comes back as 0 on that axis (a monitor no longer attached).
QPoint KeepOnDesktop(QPoint position, const QRect& desktop);

// Why a path cannot be opened: 5122 (not there) or 5128 (not a setup file by
// its name, its kind or its first bytes) with why in reason; 0 when the
// engine may try it.
int32_t RefusePathBeforeLoad(const std::string& path, std::string& reason);
// What follows 5122 or 5128 in a refusal: a line break, the path and, when
// there is one, the reason after another.
std::string RefusalText(const std::string& path, const std::string& reason);

class SetupFileActions final : public QObject {
  Q_OBJECT
 public:
  // shiftShortcutActive: set while a Shift key shortcut runs; an open it makes
  // leaves the recent files as they are.
  SetupFileActions(TFormQELMain& main, const bool& shiftShortcutActive);
  // Takes the menu's items and binds them to the window's handlers.
  void Attach(const SetupFileControls& controls);

  // named: the path of OpenSetupFileByName; none: the Open menu's dialog.
  // True when the setup was opened.
  bool OpenFile(const std::optional<std::string>& named);
  bool OpenSetupFileByName(const std::string& path);
  // Why the path is not opened: "File not found." or the unreadable-file
  // text, each with the path (and the reason).
  void ShowOpenRefusal(const std::string& path);
  void OpenedFileClick(int n);
  // The File menu lists a recent file at n (0..4).
  bool RecentFileShown(int n) const;
  void UpdateRecentFilesMenu();
  void MakeNewSetup();
  // File > New made a setup that has no file yet: it has the new setup's presets.
  bool NewSetupMade() const { return newSetupMade_; }
  void SaveFile(bool saveAs);
  bool SaveSetup(bool passwordCheck);
  bool SaveSetupAs();
  // 1 go on (saved, or No), 0 stop (Cancel, or a Yes whose save failed).
  int AskSaveChanges();
  // The save question is due: the setup is modified and the main window, or
  // the compact volume window standing in for it, is in front.
  bool SaveQuestionApplies() const;
  // False keeps the program running.
  bool CloseQuery();
  void Close();
  void SaveLevelWindowSettings();
  void LoadLevelWindowSettings();
  void LoadPowermateSettings();
  void SetCaption();
  // A save that failed: the reason and the path.
  static void ShowSaveError(const std::string& path, const std::string& reason);

 private:
  void EndSteps();
  // Everything an open does once the engine has read the file.
  void OpenLoaded(bool fromMenu);

  TFormQELMain& main_;
  const bool& shiftShortcutActive_;
  SetupFileControls controls_;
  bool newSetupMade_ = false;
  int transparency_ = 255;
};
