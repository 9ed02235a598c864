#pragma once
// The main window's level controls: the slider with its edit, wheel and
// markers, Mute All, Dim, the bass-management bypass, the three presets
// (buttons, markers, edits and their popup) and the always-on-top level
// display. The engine keeps the level law and the states; the slider only
// records the level, the next race-timer tick sends it.

#include <QObject>
#include <QString>

class QLineEdit;
class QMouseEvent;
class TFormQELMain;
struct MainWindowControls;

// The level display's digits for the slider's position and the level text.
QString LevelDisplayText(int position, int minimum, const QString& levelText);

class LevelControls final : public QObject {
  Q_OBJECT
 public:
  LevelControls(TFormQELMain& main, MainWindowControls& controls);
  // Binds the controls' signals and key filters to the window's handlers.
  void Attach();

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The edit's typed keys, entry and exit go to its key handler.
  void AttachField(QLineEdit* edit);
  void EditKey(QLineEdit* edit, char& key);
  int PresetOf(const QObject* control) const;

  TFormQELMain& main_;
  MainWindowControls& controls_;
};
