#pragma once
// The main window's controls and the state it shares with its parts: the
// window builds them all and hands each part (the level controls, the group
// tree, the channel strips, the File and Setup menus) only the controls it
// owns, its base below; the key table and the knob get only the flags they
// set. One part reaches another's controls through that part's operations,
// and other windows through the window's.

#include <array>
#include <atomic>

#include "shell/channel_strips.h"
#include "shell/group_tree.h"
#include "shell/level_controls.h"
#include "shell/setup_files_actions.h"
#include "shell/setup_menu.h"

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

struct MainWindowControls : LevelWidgets, GroupTreeControls, ChannelStripControls {
  // --- state the window hands on --------------------------------------------
  // Set while a Shift key shortcut runs: an open it makes leaves the recent files as they are.
  bool ShiftShortcutActive = false;
  // Set for a whole tick; the knob reader stays off the knob meanwhile.
  std::atomic<bool> MainThreadBusy{false};

  // --- the window's own controls --------------------------------------------
  QLabel* Label_Volume = nullptr;
  std::array<QLabel*, 8> ScaleLabels{};  // Label_1 .. Label_8
  QGroupBox* GroupBoxLevel = nullptr;
  QGroupBox* GroupBoxPresets = nullptr;
  QGroupBox* GroupBoxGroups = nullptr;
  QLabel* LabelReferece = nullptr;
  QPushButton* ButtonSetup = nullptr;
  QPushButton* ButtonFader = nullptr;
  QLabel* Label1 = nullptr;  // hidden: link counters
  QStatusBar* bsSkinStatusBar1 = nullptr;
  QLabel* NetStatus = nullptr;
  QLabel* StatusAudio = nullptr;
  QLabel* StatusOnline = nullptr;
  QLabel* StatusPanelX = nullptr;  // hidden: link counters
  QLabel* StatusPanelVDC = nullptr;
  QAction* Help3 = nullptr;

  // The menus' items; the File and Setup menus' own are their parts'.
  struct MenuItems : SetupFileControls, SetupMenuControls {
    // The menu bar's menus and their submenus as their entries (text is title).
    QAction* File = nullptr;
    QAction* Setup2 = nullptr;
    QAction* PasswordProtection1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About = nullptr;
  } Menu;
};
