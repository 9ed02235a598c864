#pragma once
// TFormBalivor: the automatic room calibration window. It puts the
// microphone's correction file in place, calibrates the input level against
// the Network Interface's sync pulse (and runs the loopback tool once), then
// records every node at one to four positions, adjusting the master level
// until the node's signal sits below the pulse, and writes the measurement
// list the optimiser reads. The procedure is a chain of single-shot steps on
// the engine's clock: no handler waits in a nested loop, every step first
// looks at CalibrationAborted and at the window closing, and the window is
// deleted only through deleteLater.

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calibration/pair_choices.h"
#include "engine/measurement_tools.h"
#include "shell/routed_page.h"

class QCheckBox;
class QFrame;
class QPainter;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class StepTimer;
class ToolRunner;
class TFormQELMain;

class TFormBalivor : public QWidget, public RoutedPage {
  Q_OBJECT
  // Set by the setup router's step 23 from the choice page.
  Q_PROPERTY(uint InputDeviceIndex MEMBER InputDeviceIndex)

 public:
  explicit TFormBalivor(QWidget* parent = nullptr);
  ~TFormBalivor() override;

  QWidget* Window() override { return this; }

  // --- fields other windows read or write ----------------------------------
  uint InputDeviceIndex = 0;         // the sound card chosen on the method page (0 = default)
  uint8_t CalibrationAborted = 0;    // set by the polling loop on a lost interface or node
  float DigitalGain = 1.0f;          // read by the phase alignment
  int MeasurementPositionCount = 0;  // secondary positions measured in this run
  int MeasuredLoudspeakerCount = 0;  // nodes measured in the primary pass
  PairChoices Pairs;                 // filled by the pair dialogs

  // --- controls --------------------------------------------------------------
  QPushButton* ButtonPrimary = nullptr;
  std::array<QPushButton*, 3> ButtonS{};  // ButtonS1..ButtonS3
  QCheckBox* CheckBoxMulti = nullptr;
  QCheckBox* CheckBoxSingle = nullptr;
  QCheckBox* RadioBoxStereoEq = nullptr;
  QCheckBox* RadioBoxCancelEq = nullptr;
  QPushButton* ButtonCalculate = nullptr;
  QPushButton* Finish = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* Tornevale = nullptr;
  QLineEdit* EditMic = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label_P = nullptr;
  std::array<QLabel*, 3> Label_D{};  // Label_D1..Label_D3
  std::array<QLabel*, 3> ImageA{};   // ImageA1..ImageA3, the position pictures
  QLabel* LabelX = nullptr;
  QLabel* LabelDemo = nullptr;
  QLabel* LabelSCInfo = nullptr;
  QLabel* LabelInputLine = nullptr;
  QLabel* LabelCard = nullptr;
  QLabel* Tip7 = nullptr;
  QLabel* bsSkinStdLabel3 = nullptr;
  QFrame* Panel2 = nullptr;
  QListWidget* bsSkinListBox1 = nullptr;  // in Panel2: the loudspeakers the optimiser has done
  QLabel* Image1 = nullptr;               // in Panel2: the result graph
  StepTimer* Recording_Timer = nullptr;
  StepTimer* Process_Timer = nullptr;

  // --- handlers ----------------------------------------------------------------
  void FormShow();
  // sender: ButtonPrimary, a position button (through ButtonSecClick), or null to go on.
  void ButtonStartClick(QObject* sender);
  void ButtonSecClick(QObject* sender);
  void CheckBoxMultiClick();
  void Recording_TimerTimer();
  void Process_TimerTimer();
  void FinishClick();
  void ButtonCancelClick();
  void ButtonCalculateClick();
  void TornevaleClick();
  // The result graph and the loudspeaker list (balivor_results.cpp).
  void Button2Click();
  void bsSkinListBox1Click();
  // The results question; false keeps the window open.
  bool FormCloseQuery();
  void CopyResultsToSetupFolder();
  void EditMicKeyDown(int key);
  void EditMicKeyUp(int key);

  // --- state tests and the look test read -------------------------------------
  std::filesystem::path MeasurementFolder() const { return measurementFolder_; }
  std::filesystem::path SetupResultFolder() const { return setupResultFolder_; }
  int MicrophoneSerial() const { return microphoneSerial_; }
  bool MeasurementDemo() const { return measurementDemo_; }
  double PulseLevel = 0;
  double SignalLevel = 0;
  float LevelOffset = 0;
  uint32_t RecordingLevel = 0;
  uint32_t SavedRecordingLevel = 0;
  bool AttenuationOn = false;
  int LevelSearchValue = 0;
  int LevelSearchStep = 0;
  int CalibrationRounds = 0;
  bool InputCalibrationPhase = false;
  bool RecalibrationDeclined = false;
  std::vector<std::string> MeasuredKeys;   // by measured node, up to 123
  std::vector<std::string> MeasuredNames;
  uint32_t MeasuredNode = 0;
  bool Cancelled = false;
  bool ResultsPending = true;  // nothing measured in this window yet: closing asks all the same
  // --- the tool runs ---------------------------------------------------------
  bool ToolStarted = false;
  bool StereoRunning = false;
  bool CancelRunning = false;
  std::string ShownGraphKey;
  // What the graph file holds: frequency (Hz), measured, filter and optimised level (dB).
  struct ResponseRow {
    float frequency = 0, measured = 0, filter = 0, optimised = 0;
  };
  std::vector<ResponseRow> ResponseRows;  // at most 32768
  // The graph's scale, from the picture.
  double PixelsPerDecade = 0;
  int PixelsPerDb = 0;
  int ZeroDbY = 0;
  const ToolRunner& Runner() const { return *runner_; }
  // The levels the search set, in order (also what the mixer was told).
  const std::vector<int>& SearchLevels() const { return searchLevels_; }

  // Time-out of the loopback tool (tests shorten it).
  void SetToolTimeoutMs(int ms);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  // The result panel: the list and the graph (balivor_results.cpp).
  void BuildResultPanel();
  void DrawResponseGraph();
  void DrawFilterCurve(QPainter& painter);
  void DrawMeasuredCurve(QPainter& painter);
  void DrawOptimisedCurve(QPainter& painter);
  // A row of the list that is no loudspeaker ("Symmetrical Placement EQ's" ...): added and selected.
  void AddSpecialListRow(const QString& text);
  // Removes the rows AddSpecialListRow added, and no other.
  void RemoveSpecialListRows();
  // At the end of a run: the measured nodes no poll saw, in measurement order.
  void ListUnlistedMeasuredNodes();
  // How many of MeasuredKeys and MeasuredNames this run measured.
  size_t MeasuredCount() const;
  friend struct BalivorResultsProbe;  // the tests' way to the list's steps
  // The window (balivor.cpp): its layout, its opening and closing.
  void DrawPositionPictures();
  TFormQELMain* Main() const;
  int Slider() const;
  void SetSlider(int value);
  static constexpr int kSliderStart = -20;  // -10 dB
  void InitMeasurementPaths();
  std::string MeasurementPath(const std::string& name) const;
  void ShowAvailableOptions();
  void AddMemo(const QString& line);
  void StepProgress();

  // True when the procedure must not go on: the window is closing, or the
  // calibration was aborted (the connection lost), which this then carries out.
  bool StopIfAborted();
  void AbortOnConnectionLost();
  void FormClose();

  // The microphone, the sound card and the input level (balivor_input_calibration.cpp).
  void LoadLastMicrophone();
  void LoadMicrophoneCalibration(int key);
  void DetectSoundCard();
  // The sound card's recording level in percent, where the card has a mixer control.
  void SetInputLevel(uint32_t percent);
  void TestRecording();
  void LoadInputCalibration();
  void RunLoopbackTool();
  void StartInputCalibration();
  void InputCalibrationStep();
  void InputCalibrationFailed(int32_t stringId);
  void EnableStartControls();
  void EvaluateInputCalibration();
  void LoopbackEnded();
  bool ReadLoopbackFile();

  // The recordings (balivor_recording.cpp).
  void StartRecording(std::function<void()> then);
  // Stops, saves and analyses; false when nothing usable was recorded.
  void StopRecording(std::function<void(bool recorded)> then);
  bool SaveMeasurementWav();
  int32_t AnalyseRecording(const std::string& path);
  // "Error Saving!!", and which folder cannot be written and why when that is the cause.
  void ReportSaveFailure();
  // False, having said which folder and why, when the measurement folder cannot be written.
  bool MeasurementFolderWritable();

  // The measurement passes (balivor_measurement_pass.cpp).
  void ResetMeasurementRun();
  void RunStartCountdown(int second, std::function<void()> then);
  bool CheckBackgroundNoise(bool& noiseTooHigh);
  void MeasureNextLoudspeaker();
  void StartLoudspeakerMeasurement(bool readIdentity);
  void ReadNodeIdentity();
  void EvaluateMeasurementLevel();
  void HandleSyncPulseError();
  // The last recording clipped and the level can still go down: it is taken
  // again 6 dB lower, and the clip is the cause the user is told.
  bool ClipMeasuredAgain() const;
  void WriteMeasurementListLine();
  void RewriteMeasurementListLine();
  void LeaveOutNode();
  void FinishMeasurementPass();

  // The tool chain (balivor_tool_runs.cpp): each start clears the status files; the end of each run decides the next.
  void StartTool(MeasurementTool tool, const QStringList& arguments);
  void ToolEnded();
  // ImportBalivorResults, telling the user what it left out (balivor_result_files.cpp).
  void ImportResults();

  TFormQELMain* main_ = nullptr;
  StepTimer* wait_ = nullptr;  // the countdown seconds and the settling pauses
  QTimer* toolPoll_ = nullptr;
  ToolRunner* runner_ = nullptr;
  std::filesystem::path measurementFolder_;
  std::filesystem::path setupResultFolder_;
  std::filesystem::path savedCurrentDir_;
  bool measurementDemo_ = false;
  bool closing_ = false;
  bool aborting_ = false;
  bool shownOnce_ = false;

  int microphoneSerial_ = 0;
  uint32_t captureDeviceIndex_ = 0;
  uint32_t mixerId_ = 0;
  uint8_t noLevelControl_ = 0;
  std::string recordingLineName_ = "Microphone";
  bool inputLineValid_ = false;
  bool savedLevelRead_ = false;
  std::string storedSoundCardName_;
  std::string storedInputLineName_;
  bool calibrationRecording_ = false;
  bool recording_ = false;  // a capture runs and has not been stopped
  bool captureStarted_ = false;
  int32_t pulseWidth_ = 0;
  int64_t pulseAskedFrame_ = -1;  // where the recording stood when its pulse was asked for
  bool signalClipped_ = false;     // the last analysed recording clipped after its pulse
  bool nodesBypassed_ = false;     // a measured node plays without its record's trims
  bool pulseTooWide_ = false;
  bool secondaryPass_ = false;
  int currentPosition_ = 0;
  std::array<int, 4> positionNumber_{};
  std::array<bool, 4> positionMeasured_{};
  bool singleRunDone_ = false;
  bool multiRunDone_ = false;
  int progressStep_ = 1;
  uint32_t recordingIntervalMs_ = 3000;
  std::string nodeKey_, nodeName_, nodeModel_, nodeVersion_;
  std::vector<int> searchLevels_;
  // What "_SystemLoopback.mat" was before the loopback run: the run counts only when it changed it.
  struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type time{};
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  FileStamp loopbackBefore_;
  QImage graphPicture_;  // "Images/logx.bmp", loaded once
  static FileStamp Stamp(const std::filesystem::path& path);
};

// The window that is open, or null.
TFormBalivor* OpenCalibrationWindow();
