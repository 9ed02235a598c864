#pragma once
// The compact volume window: a narrow always-on-top fader with Mute All, the
// bypass and the three preset markers. It stands in for the main window in
// compact mode ("Show Fader Only", where it is the current page) and beside
// the System Setup editor and its sub-windows. Everything done in it is
// handed to the main window's operations, which keep the level, mute and
// bypass; this window follows their changes through the main window's change notices.

#include <QMargins>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class LevelScale;
class LevelSlider;
class PresetMarker;
class ChangeNotices;
class TFormQELMain;

class TFormQELVolume final : public QWidget {
  Q_OBJECT
 public:
  explicit TFormQELVolume(QWidget* parent = nullptr);

  LevelScale* Scale = nullptr;
  LevelSlider* Slider_Volume = nullptr;
  QLineEdit* Edit_Volume = nullptr;
  QLabel* LabelLev = nullptr;
  QLabel* LabelUnit = nullptr;
  QPushButton* ButtonMute = nullptr;
  QPushButton* ButtonBypass = nullptr;
  QPushButton* ButtonNormal = nullptr;  // "Back to Main Page", compact mode only

  void FormShow();
  void VolumeChange();
  // withSender: the button or the Pause key (the main window's handler runs);
  // without, the main window asks for its caption only.
  void Mute(bool withSender);
  void ButtonBypassClick(bool withSender);
  // A marker clicked: the fader goes to the preset's level.
  void GoToPreset(int preset);
  // A marker dragged with Shift and the left button.
  void PresetChage(int preset, const QMouseEvent& event);
  void PlacePresetMarkers();
  // The key table; true when the key is consumed.
  bool FormKeyDown(QKeyEvent& event);
  void NormalView();
  // The first visible setup window moves to this window's right.
  void DockSetupWindows();
  // The first visible setup window: the one this window stands beside.
  QWidget* DockedWindow() const;
  // Beside a setup window, this window's own frame becoming known (or changing) calls place with that
  // window: a placement made before the window system framed it went by another window's frame.
  void OnFrameChanged(std::function<void(QWidget& docked)> place);

  // What the main window hands over (through its change notices): level, Mute All, bypass.
  void MirrorLevel(int level);
  void MirrorMuteAll(bool down);
  void MirrorBypass(bool down);
  // Fader Only and the editor's fader take the main window's level, unit and scale texts.
  void CopyLevelFromMain();
  // Fader Only begins: the main window's level and captions, its Mute All and bypass put down where
  // they are down, placed where the main window stands, with "Back to Main Page".
  void EnterFaderOnly(const TFormQELMain& main);
  // The fader stands beside the setup editor: hiding it no longer brings the main window back.
  void StandBesideEditor();
  // The bypass applies only while the setup is bass-managed.
  void EnableBypass(bool enabled);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Connects the mirrors above to the main window's change notices.
  void FollowMainWindow(ChangeNotices& changes);
  void TypedKey(char& key);
  void NoticeFrame();
  bool docking_ = false;
  QMargins framed_;
  std::function<void(QWidget&)> placeBeside_;
  bool placing_ = false;
};
