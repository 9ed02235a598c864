#pragma once
// TQELTornevale: sets every subwoofer's phase against a loudspeaker playing
// the same channel, from the calibration microphone at the listening
// position. Opened modally by the calibration window, which deletes it once
// exec() has returned; what it needs of that window comes in its
// PhaseAlignmentInputs, so it never reads the window itself.
//
// A run is a chain of single-shot steps on the engine's clock (countdown,
// settling waits, the end of each recording): no handler waits in a nested
// loop, so Cancel, the close box and the calibration abort stop it at its
// next step. Closing stops and frees a running capture, and a sweep that
// does not reach its result gives the subwoofer back the phase it had.

#include <QDialog>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/syncpulse.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class StepTimer;

// What the window that opens the phase alignment gives it.
struct PhaseAlignmentInputs {
  std::filesystem::path measurementFolder;  // where the recordings and "rms.txt" go
  float digitalGain = 1.0f;                 // the input calibration's, which the recordings are measured with
  uint32_t inputDevice = 0;                 // the capture device
  // Every row has its phase: the opener may now offer its own Finish.
  std::function<void()> rowsDone;
};

class TQELTornevale : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRows = 10;
  static constexpr int kSweepSteps = 25;  // -12..12, 15 degrees each
  static constexpr int kProgressPerRow = 28;

  TQELTornevale(QWidget* parent, PhaseAlignmentInputs inputs);
  ~TQELTornevale() override;

  // The dialog while it exists, or null (the calibration abort closes it).
  static TQELTornevale* OpenInstance();

  uint8_t SkipToneRouting = 0;
  float NoiseLevel = 0;
  int32_t TornevaleState = 0;  // 0 subwoofer tone next, 1 and 2 tones recorded, 153 sweep
  int32_t CurrentRow = 0;      // 1..10 while a run goes, else 0
  int32_t PhaseStep = -12;
  float MinSweepLevel = 0;
  std::array<float, kSweepSteps> SweepLevels{};
  int32_t MinSweepStep = 0;
  float LastSweepLevel = 0;
  float SubwooferLevel = 0;
  float PairLevel = 0;
  int32_t SubwooferAddress = 0;
  int32_t LoudspeakerAddress = 0;
  uint32_t TornevaleInputDevice = 0;  // the capture device, from PhaseAlignmentInputs
  bool RowsFilling = false;           // the list handlers do nothing while set

  // --- controls ----------------------------------------------------------------
  QGroupBox* GroupBox = nullptr;
  std::array<QLineEdit*, kRows> Edit_S{};      // Edit_S1 .. Edit_S10, the subwoofer
  std::array<QComboBox*, kRows> Xo{};          // Xo_1 .. Xo_10, the crossover
  std::array<QComboBox*, kRows> ComboBox_C{};  // ComboBox_C1 .. ComboBox_C10, the subwoofer's channel
  std::array<QComboBox*, kRows> ComboBox_M{};  // ComboBox_M1 .. ComboBox_M10, the loudspeaker
  std::array<QLabel*, kRows> Phase{};          // Phase1 .. Phase10, the phase found
  QPushButton* ButtonCalibrate = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* Finish = nullptr;
  QPushButton* ButtonId = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* LabelCount = nullptr;
  QLabel* Tip = nullptr;
  StepTimer* Phase_Timer = nullptr;

  // --- handlers (row: 0-based) -------------------------------------------------
  void FormShow();
  void ComboBox_C1Change(QComboBox* sender);
  void Xo_1Change(int row);
  void Edit_S1Enter(int row);
  void ButtonIdClick();
  void ButtonCalibrateClick();
  void Phase_TimerTimer();
  void ButtonCancelClick();
  void FinishClick();

  // What tests read: the SubwooferChannelSlots index of each channel list entry of a row.
  const std::vector<int32_t>& ChannelSlotIndexes(int row) const { return channelSlots_[row]; }
  // A wait or a recording's end is pending.
  bool StepPending() const;
  // A capture was started and has not been stopped.
  bool Recording() const { return recording_; }
  std::filesystem::path MeasurementFolder() const { return folder_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  void done(int result) override;

 private:
  void BuildLayout();
  void FormClose();
  void FillRow(int row);
  void Countdown(int second);
  void RecordNoise();
  void EndNoise();
  void NoiseFailed();
  void TornevaleNextSubwoofer();
  void TornevaleAdvanceState();
  void RecordSubwooferTone();
  void RecordPair();
  void RecordSweepStep();
  void StartRecording();
  void EvaluateTone();
  void EvaluateSweepStep();
  // A level measurement's result: false after its message stopped the run.
  bool Measured(int32_t result, const std::string& file);
  void FinishSweep();
  // A weak tone or a failed noise recording: the window is ready for another run.
  void ResetRun();
  // A failure the run does not recover from: nodes normal, the sweep's phase
  // given back, the message, and the controls stay as they are.
  void StopRun(const char* message);
  void RestoreSweepPhase();
  void StopCaptureIfRunning();
  void SetMainSlider(int value);
  int MainSlider() const;
  void StepProgress();
  void SetSubwooferPhaseStep(int32_t step);
  int32_t RouteIndex(int row);

  std::filesystem::path folder_;
  std::function<void()> rowsDone_;
  WavAnalyzer analyzer_;
  StepTimer* wait_ = nullptr;
  std::array<std::vector<int32_t>, kRows> channelSlots_;
  bool shownOnce_ = false;
  bool closed_ = false;
  bool recording_ = false;
  bool sweepPhaseSaved_ = false;   // savedPhaseDeg_ holds the subwoofer's phase before its sweep
  int32_t savedPhaseDeg_ = 0;
};
