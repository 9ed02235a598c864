#pragma once
// TFormQELSPLCalibration: ties the main window's level readout to a sound
// level meter. One loudspeaker at a time plays band-limited noise at the test
// level; the user types the meter's reading, which OK stores as the setup's
// reference level (with whether the readout shows dB SPL) and saves. The
// editor router's step 16 opens it; closing it, every way, returns to the
// main window with the level it had.

#include <QDialog>
#include <cstdint>
#include <string_view>

#include "shell/routed_page.h"
#include "shell/close_once.h"

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TFormQELMain;
class UpDownControl;

// Up-down positions of the level (one step is 0.5 dB SPL: 50.0 .. 100.0).
inline constexpr int kSplPositionMin = 100;
inline constexpr int kSplPositionMax = 200;

// The up-down position a typed level stands for: rounded to the nearest half
// dB (a quarter rounds up), limited to the range. A text that is no number
// (or not a finite one) reads as 0, so it ends at the minimum.
int SplPositionFromText(std::string_view text);

class TFormQELSPLCalibration final : public QDialog, public RoutedPage {
  Q_OBJECT
 public:
  explicit TFormQELSPLCalibration(TFormQELMain& main);
  ~TFormQELSPLCalibration() override;

  QWidget* Window() override { return this; }

  uint8_t TestSignalLevel = 0;  // 0 off, 3 noise on
  uint8_t TestSignalMode = 4;

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Tip1 = nullptr;
  QLabel* Tip2 = nullptr;
  QLabel* Tip3 = nullptr;
  QLabel* Tip4 = nullptr;
  QPushButton* ButtonNextLS = nullptr;  // Find
  QPushButton* ButtonSwitch = nullptr;  // a toggle: down while the test tone plays
  QLabel* LabelSPL = nullptr;
  QLineEdit* EditLevel = nullptr;
  UpDownControl* UpDownLevel = nullptr;
  QLabel* LabelWarning = nullptr;
  QCheckBox* CheckBoxDisable = nullptr;  // "Enable Reference Level"
  QPushButton* ButtonFinish = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void FormShow();
  void FindNext();
  void Switch();
  void UpDownLevelChange();
  // The level field's keys; 1 when consumed.
  int EditLevelKeyPress(char& key);
  void EditLevelExit();
  void Finish();
  void ButtonCancelClick();
  bool FormKeyDown(QKeyEvent& event);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Esc closes through the same path as the close box.
  void reject() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELSPLCalibration>(*this, action); }
  void BuildControls();
  // Runs once, however the dialog closes.
  void FormClose();
  // The test signal goes only to a loudspeaker that is online: in demo mode,
  // or once the loudspeakers vanished, the selection names none.
  static bool SelectedIsOnlineLoudspeaker();

  TFormQELMain& main_;
  CloseOnce closing_;
};

// The dialog's factory for the editor router's step 16. Called once at start.
void RegisterSplCalibrationPage(TFormQELMain& main);
