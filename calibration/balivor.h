#pragma once
// TFormBalivor: the automatic room calibration window. It puts the
// microphone's correction file in place, calibrates the input level against
// the Network Interface's sync pulse (and runs the loopback tool once), then
// records every node at one to four positions, adjusting the master level
// until the node's signal sits below the pulse, and writes the measurement
// list the optimiser reads. The procedure is a chain of single-shot steps on
// the engine's clock: no handler waits in a nested loop, every step first
// looks at CalibrationAborted and at the window closing, and the window is
// deleted only through deleteLater. The procedure's parts (the input
// calibration, the recordings, the measurement pass, the tool runs and the
// result files) each keep their own state and reach the window only through
// CalibrationHost and the events it gives them.

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/balivor_input_calibration.h"
#include "calibration/balivor_measurement_pass.h"
#include "calibration/balivor_recording.h"
#include "calibration/balivor_result_files.h"
#include "calibration/balivor_tool_runs.h"
#include "calibration/calibration_host.h"
#include "shell/close_once.h"
#include "shell/page_operations.h"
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
class TFormQELMain;
struct PhaseAlignmentInputs;

class TFormBalivor : public QWidget, public RoutedPage, public InputCalibrationPage, private CalibrationHost {
  Q_OBJECT

 public:
  explicit TFormBalivor(QWidget* parent = nullptr);
  ~TFormBalivor() override;

  QWidget* Window() override { return this; }
  // The setup router's calibration step, from the choice page.
  void SetInputDevice(uint32_t device) override { InputDeviceIndex = device; }

  // --- fields other windows read or write ----------------------------------
  uint InputDeviceIndex = 0;       // the sound card chosen on the method page (0 = default)
  uint8_t CalibrationAborted = 0;  // set by the polling loop on a lost interface or node

  // --- controls --------------------------------------------------------------
  QPushButton* ButtonPrimary = nullptr;
  std::array<QPushButton*, 3> ButtonS{};  // ButtonS1, ButtonS2, ButtonS3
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

  // --- handlers ----------------------------------------------------------------
  void FormShow();
  // sender: ButtonPrimary, a position button (through ButtonSecClick), or null to go on.
  void ButtonStartClick(QObject* sender);
  void ButtonSecClick(QObject* sender);
  void CheckBoxMultiClick();
  void FinishClick();
  void ButtonCancelClick();
  void ButtonCalculateClick();
  void TornevaleClick();
  // The result graph and the loudspeaker list (balivor_results.cpp).
  void Button2Click();
  void bsSkinListBox1Click();
  // The results question; false keeps the window open.
  bool FormCloseQuery();
  void EditMicKeyDown(int key);
  void EditMicKeyUp(int key);

  // --- what tests and the phase alignment read ---------------------------------
  std::filesystem::path MeasurementFolder() const { return measurementFolder_; }
  std::filesystem::path SetupResultFolder() const { return files_->SetupResultFolder(); }
  int MicrophoneSerial() const { return microphoneSerial_; }
  bool MeasurementDemo() const { return measurementDemo_; }
  // The procedure's parts, each with its own state.
  const InputCalibration& Input() const { return *input_; }
  const CalibrationRecording& Recording() const { return *recording_; }
  const MeasurementPass& Pass() const { return *pass_; }
  const CalibrationToolRuns& ToolRuns() const { return *tools_; }
  // The tests' way to a part's steps and settings.
  CalibrationToolRuns& ToolRuns() { return *tools_; }
  CalibrationRecording& Recording() { return *recording_; }
  // The pairs the dialogs chose for the pair tools, read as the optimiser ends.
  PairChoices& Pairs() { return tools_->Pairs(); }
  // What a pass would have measured: the result list's tests and benchmark start from it.
  void SetMeasured(std::vector<std::string> keys, std::vector<std::string> names, int count);
  // What closing asks about: results not asked for yet, and whether the user
  // cancelled (the close question's tests set them without a run).
  void SetCloseState(bool resultsPending, bool cancelled) {
    ResultsPending = resultsPending;
    cancelled_ = cancelled;
  }
  // The digital gain the input calibration found, which the phase alignment records with.
  float DigitalGain() const;
  // What the phase alignment opens with: this window's folder, gain and sound
  // card, and its Finish offered once every subwoofer has its phase.
  PhaseAlignmentInputs PhaseAlignment();
  // The result panel: the node key whose graph the running optimiser shows
  // ("" until a poll saw one), the rows last read from a graph file and the
  // graph's scale, which the picture sets.
  const std::string& ShownGraphKey() const { return shownGraphKey_; }
  // What the graph file holds: frequency (Hz), measured, filter and optimised level (dB).
  struct ResponseRow {
    float frequency = 0, measured = 0, filter = 0, optimised = 0;
  };
  const std::vector<ResponseRow>& ResponseRows() const { return responseRows_; }
  double PixelsPerDecade() const { return pixelsPerDecade_; }
  int PixelsPerDb() const { return pixelsPerDb_; }
  int ZeroDbY() const { return zeroDbY_; }

  // Time-out of the tools (tests shorten it).
  void SetToolTimeoutMs(int ms);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::Balivor>(*this, action); }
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
  friend struct BalivorResultsProbe;  // the tests' way to the list's steps and the rows it shows
  // The end of the optimiser's chain: the results, or why there are none.
  void ToolChainEnded(bool done);

  // The window (balivor.cpp): its layout, its opening and closing, and the parts.
  void DrawPositionPictures();
  TFormQELMain* Main() const;
  void InitMeasurementPaths();
  void MakeParts();
  void ShowAvailableOptions();
  // What the procedure's parts ask of the window.
  void AddMemo(const QString& line) override;
  void ClearMemo() override;
  void StepProgress() override;
  bool StopIfAborted() override;
  bool Closing() const override { return closing_.Closed(); }
  void AbortOnConnectionLost() override;
  void CloseWindow() override { close(); }
  int Slider() const override;
  void SetSlider(int value) override;
  void FormClose();

  // The microphone's correction file chosen by its serial (balivor_microphone.cpp).
  void LoadLastMicrophone();
  void LoadMicrophoneCalibration(int key);

  // The passes' buttons and what the window shows of them (balivor_pass_buttons.cpp).
  void DetectSoundCard();
  void ResetMeasurementRun();
  void EnableStartControls();
  void InputCalibrationFailed(int32_t errorId, bool clearProgress);
  void PassEnded();
  void RecalibrateInput();
  void PassCancelled();

  TFormQELMain* main_ = nullptr;
  std::filesystem::path measurementFolder_;
  bool measurementDemo_ = false;
  CloseOnce closing_;
  bool aborting_ = false;
  bool shownOnce_ = false;
  bool cancelled_ = false;
  bool ResultsPending = true;  // nothing measured in this window yet: closing asks all the same
  int microphoneSerial_ = 0;
  // The mode the last run was started in: what the mode boxes show as measured.
  bool SingleRunDone = false;
  bool MultiRunDone = false;
  int ProgressStep = 1;  // +1 or -1: the way the bouncing progress bar moves
  std::unique_ptr<CalibrationResultFiles> files_;
  std::unique_ptr<CalibrationToolRuns> tools_;
  std::unique_ptr<CalibrationRecording> recording_;
  std::unique_ptr<InputCalibration> input_;
  std::unique_ptr<MeasurementPass> pass_;
  QImage graphPicture_;  // "Images/logx.bmp", loaded once
  std::string shownGraphKey_;
  std::vector<ResponseRow> responseRows_;  // at most 32768
  double pixelsPerDecade_ = 0;
  int pixelsPerDb_ = 0;
  int zeroDbY_ = 0;
};

// The window that is open, or null.
TFormBalivor* OpenCalibrationWindow();
