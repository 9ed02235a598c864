#pragma once
// The main window's level controls: the slider with its edit, wheel and
// markers, Mute All, Dim, the bass-management bypass, the three presets
// (buttons, markers, edits and their popup) and the always-on-top level
// display. The engine keeps the level law and the states; the slider only
// records the level, the next race-timer tick sends it.

#include <QObject>
#include <QString>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class LevelScale;
class LevelSlider;
class PresetMarker;
class TFormQELMain;

// The level controls' widgets, built by the main window and handed on at attach.
struct LevelWidgets {
  LevelScale* Scale = nullptr;
  LevelSlider* Slider_Volume = nullptr;
  QLineEdit* Edit_Volume = nullptr;
  QPushButton* ButtonMute = nullptr;
  QPushButton* ButtonDim = nullptr;
  QPushButton* ButtonBypass = nullptr;
  std::array<QPushButton*, 3> PresetButtons{};   // ButtonP1 .. ButtonP3
  std::array<PresetMarker*, 3> PresetMarkers{};  // SpeedButtonP1 .. SpeedButtonP3
  std::array<QLineEdit*, 3> PresetEdits{};       // EditP1 .. EditP3
  QMenu* PopupMenu_Preset = nullptr;
  QGroupBox* GroupBoxReference = nullptr;
  QLabel* LabelRL = nullptr;
  QCheckBox* bsSkinCheckRadioBox1 = nullptr;  // the level display's box
};

// The level display's digits for the slider's position and the level text.
QString LevelDisplayText(int position, int minimum, const QString& levelText);

class LevelControls final : public QObject {
  Q_OBJECT
 public:
  explicit LevelControls(TFormQELMain& main);
  // Takes the widgets and binds their signals and key filters to the window's handlers.
  void Attach(const LevelWidgets& controls);

  void VolumeChange();
  // The slider's level; setting it is limited to the slider's range.
  int Level() const;
  void SetLevel(int level);
  void WheelNotch(int direction);
  // The edits' key handlers; key in and out as the engine's key functions take it.
  void VolumeKey(char& key);
  void PresetKey(int n, char& key);
  void MuteClick();
  // Texts, tray, strips and the compact window as Mute All shows its state.
  void ShowMuteAllState();
  // The tray icon and its hint follow Mute All.
  void ShowTrayForMute();
  void DimClick();
  void BypassClick();
  void ReleaseMuteAll();
  void ReleaseMuteAndDim();
  void ReleaseBypassAndDim();
  void ReleaseDim();
  // The bypass is offered only where the active group is bass-managed.
  void ShowBypassAvailable(bool available);
  void PresetClick(int n);
  void MarkerClick(int n);
  void PresetMouseDown(int n, Qt::MouseButton button);
  void SetPresetToCurrentLevel();
  void MarkerDrag(int n, const QMouseEvent& event);
  void EditExit(QLineEdit* edit);
  void PlaceMarkers();
  void UpdateLevelWindow();
  void LevelDisplayClick();
  // The display closed itself: the box goes off and its handler runs.
  void LevelDisplayClosed();
  // The level display's box: taking it runs its handler, as a click does.
  bool LevelDisplayChosen() const;
  void TakeLevelDisplay(bool on);
  // A page that takes the level over keeps it here for its return.
  void KeepLevel(int level) { SliderTag = level; }
  int KeptLevel() const { return SliderTag; }
  int LevelWindowUpdates() const { return levelWindowUpdates; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The edit's typed keys, entry and exit go to its key handler.
  void AttachField(QLineEdit* edit);
  void EditKey(QLineEdit* edit, char& key);
  int PresetOf(const QObject* control) const;

  TFormQELMain& main_;
  LevelWidgets controls_;
  int SliderTag = -140;  // the level kept while another page is current
  int RightClickedPreset = 0;
  int levelWindowUpdates = 0;
};
