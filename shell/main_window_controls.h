#pragma once
// The main window's controls and the state its parts share: the window
// builds them, and only its own parts (the level controls, the group tree
// and channel strips, the File and Setup menus, the knob and the key table)
// are handed them. Other windows go through the window's operations.

#include <array>
#include <atomic>

#include "shell/setup_menu.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class LevelScale;
class LevelSlider;
class PresetMarker;

struct MainWindowControls {
  // --- state the parts share ------------------------------------------------
  QTreeWidgetItem* ActiveGroupNode = nullptr;
  // Set while a Shift key shortcut runs: an open it makes leaves the recent files as they are.
  bool ShiftShortcutActive = false;
  // File > New made a setup that has no file yet: it has the new setup's presets.
  bool NewSetupMade = false;
  int RightClickedPreset = 0;
  int SliderTag = -140;  // the level kept while another page is current
  // Set for a whole tick; the knob reader stays off the knob meanwhile.
  std::atomic<bool> MainThreadBusy{false};
  int levelWindowUpdates = 0;

  // --- controls -------------------------------------------------------------
  LevelScale* Scale = nullptr;
  LevelSlider* Slider_Volume = nullptr;
  QLineEdit* Edit_Volume = nullptr;
  QLabel* Label_Volume = nullptr;
  std::array<QLabel*, 8> ScaleLabels{};  // Label_1 .. Label_8
  QPushButton* ButtonMute = nullptr;
  QPushButton* ButtonDim = nullptr;
  QPushButton* ButtonBypass = nullptr;
  std::array<QPushButton*, 3> PresetButtons{};    // ButtonP1 .. ButtonP3
  std::array<PresetMarker*, 3> PresetMarkers{};   // SpeedButtonP1 .. SpeedButtonP3
  std::array<QLineEdit*, 3> PresetEdits{};        // EditP1 .. EditP3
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
  std::array<QAction*, 5> RecentFileItems{};   // OpenedFile1 .. OpenedFile5
  QAction* Help3 = nullptr;

  // The menus' items the parts attach their handlers to; the Setup menu's
  // (Profile1 .. Profile5 among them) are the Setup menu part's own.
  struct MenuItems : SetupMenuControls {
    // The menu bar's menus and their submenus as their entries (text is title).
    QAction* File = nullptr;
    QAction* Setup2 = nullptr;
    QAction* PasswordProtection1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About = nullptr;
    QAction* New = nullptr;
    QAction* Open = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* N2 = nullptr;  // the separator above the recent files
    QAction* Exit1 = nullptr;
    QMenu* UQXSleepTimer1 = nullptr;
    QMenu* ExtraGain1 = nullptr;
  } Menu;
};
