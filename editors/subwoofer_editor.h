#pragma once
// TFormQELSubwooferSetup: the acoustic settings editor of one subwoofer (the
// node in SubwooferNodeAddress, 0 for the acoustic wizard's phase page). A
// thin client of the engine's subwoofer working copy: each handler calls one
// engine setter and writes back the marks it answers. The window's controls
// and handlers live in subwoofer_editor.cpp; the response graph (plot, notch
// markers, Q bar, legend and the four notch rows) in subwoofer_graph.cpp.
//
// Handlers keep their names. A handler that a control may run or code may
// call takes `bySender`: true when the control itself ran it.
//
// Layout, in the client widget's coordinates (below the menu bar), fixed size:
//   - Panel1, the title panel, across the top (y 4..28).
//   - The plot Image2 at 35, 64, 317 x 200 (kSubwooferGraph); "Gain [dB]"
//     above its left edge, dB labels left of it, Hz labels 10..100 below it,
//     "Frequency [Hz]" under those; the Q bar Image1 (200 high, labels 0, 5,
//     10, 15, 20) right of it with "Q-value" above; the legend ("QEL
//     Settings" blue, "Modified Settings" green, "Above Crossover" red) under
//     the plot. Markers, ImageFreq and Image_Q are children of the client
//     widget, raised above the plot. All of this is left of x 430, above y 330.
//   - Below that (from y 330), GroupBoxRoom "Room Response Controls" with
//     "Notch Filters:" and four rows (button "Notch n", F, G, Q) and the
//     column labels, built by BuildGraphControls.
//   - Right column (from x 430): "Level and Distance" (with the hidden
//     cancel-mode controls), "Phase" (slider, scale, value, Invert), "Main
//     Channel Crossover", "LFE Channel", "Bass Roll-off", "Test Signal",
//     Solo, "Preview", ButtonGRR, and Cancel / Apply / Ok at the bottom.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/reference_picture.h"
#include "editors/response_graph.h"
#include "editors/acoustic_editor_window.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class DragHandle;
class TFormQELMain;
class TFormQELRealResponse;

inline constexpr int kSubwooferNotches = 4;

class TFormQELSubwooferSetup final : public AcousticEditorWindow {
  Q_OBJECT

 public:
  // Built hidden; its factory sets SubwooferNodeAddress from the router's request.
  explicit TFormQELSubwooferSetup(TFormQELMain& main, QWidget* parent = nullptr);
  ~TFormQELSubwooferSetup() override;

  // --- fields -------------------------------------------------------------------
  int32_t RememberedPhaseStep = -12;
  int32_t SubwooferKey = 0;
  int32_t SubwooferNodeAddress = 0;
  uint8_t SubwooferConnectionLost = 0;
  uint8_t ReadingStoredSettings = 0;
  // The graph's fields.
  double PixelsPerDecade = 0;
  int32_t ZeroDbRow = 0;
  double HzPerBin = 0.48828125;
  std::vector<double> ResponseBuffer;  // empty until shown, freed on close
  DragHandle* ActiveMarker = nullptr;
  // NotchControls, by notch: the markers and the fields.
  std::array<DragHandle*, kSubwooferNotches> Markers{};  // ImageNotch1 .. ImageNotch4
  std::array<QLineEdit*, kSubwooferNotches> EditF{};     // EditF1 .. EditF4
  std::array<QLineEdit*, kSubwooferNotches> EditG{};     // EditG1 .. EditG4
  std::array<QLineEdit*, kSubwooferNotches> EditQ{};     // EditQ1 .. EditQ4
  std::array<QPushButton*, kSubwooferNotches> NotchButtons{};  // Button_Notch1 .. Button_Notch4
  uint8_t DraggingQ = 0;
  int32_t FocusedNotch = 0;

  // --- controls -----------------------------------------------------------------
  QWidget* Client = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* Image2 = nullptr;     // the plot
  QWidget* ImageFreq = nullptr;  // the focused notch's frequency column
  QLabel* Image1 = nullptr;     // the Q bar
  DragHandle* Image_Q = nullptr;
  QGroupBox* GroupBoxRoom = nullptr;
  QGroupBox* GroupBoxLevel = nullptr;
  QLabel* LabelCancelMode = nullptr;
  QCheckBox* RadioBoxCancel = nullptr;
  QLineEdit* EditCancelDistance = nullptr;
  QLabel* LabelCancelDistance = nullptr;
  QLabel* LabelCancelUnit = nullptr;
  QGroupBox* GroupBoxPhase = nullptr;
  QSlider* TrackBar_Phase = nullptr;
  QLabel* LabelPhaseValue = nullptr;
  QPushButton* ButtonInvert = nullptr;
  QGroupBox* GroupBoxCrossover = nullptr;
  QComboBox* ComboBox_Bandwidth = nullptr;
  QGroupBox* GroupBoxLFE = nullptr;
  QComboBox* ComboBox_LFEBandwidth = nullptr;
  QComboBox* ComboBox_LFEGain = nullptr;
  QCheckBox* CheckRadioBoxRedirect = nullptr;
  QGroupBox* GroupBoxRollOff = nullptr;
  QComboBox* ComboBoxBRolloff = nullptr;
  QLabel* LabelRollOff = nullptr;
  QGroupBox* GroupBoxTest = nullptr;
  QComboBox* ComboBoxTestSignal = nullptr;
  QComboBox* ComboBoxChannel = nullptr;
  QPushButton* ButtonSolo = nullptr;  // checkable
  QGroupBox* GroupBoxPreview = nullptr;
  QRadioButton* RadioBoxQELSettings = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonGRR = nullptr;
  QAction* Load1 = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Read1 = nullptr;
  QAction* Write1 = nullptr;
  QAction* EqHelp1 = nullptr;
  QTimer* Timer_Position = nullptr;  // the drag tick, 100 ms

  // --- the window (subwoofer_editor.cpp) ------------------------------------------
  void FormShow() override;
  // The controls from the working copy (FormatSubwooferOptions), then the graph.
  void LoadSettingsToControls();
  // Key handlers take the key as TypedField hands it; they answer 1 when it is consumed.
  int Edit_SensitivityKeyPress(char& key);
  void DistanceUnitChange();
  void PhaseChange(bool bySender);
  void BandwidthChange(bool bySender);
  void LFEBandwidthChange(bool bySender);
  void LFEGainRedirectChange(bool bySender);
  void BRolloffChange(bool bySender);
  void CancelClick(bool bySender);
  int EditCancelDistanceKeyPress(char& key);
  void TestSignalChange();
  void QELSettings();
  void ModifiedSettings() override;
  void ButtonSoloClick(bool bySender) override;
  void MarkConnectionLost() override { SubwooferConnectionLost = 1; }
  void Invert();
  void Apply();
  void Cancel();
  void ButtonOkClick();
  // True when the window may close.
  bool FormCloseQuery() override;
  void FormClose() override;
  void LoadClick();
  void SaveAs1Click();
  void Read1Click();
  void Write1Click();
  void OpenInteractiveEditor();

  // --- the graph (subwoofer_graph.cpp) ----------------------------------------------
  // The plot, the markers, ImageFreq, the Q bar and its marker, the legend,
  // and the four notch rows in GroupBoxRoom, with their connections.
  void BuildGraphControls();
  void PlaceNotchMarkers();
  void SetNochFocus(int notch);
  void DrawResponseCurve() override;
  void LoadGraphBackground();
  void SaveResponseImage();
  void Filter_ImageMouseDown(int notch);
  void Filter_ImageMouseUp();
  void Image_QMouseDown();
  void Image_QMouseUp();
  void Timer_PositionTimer();
  int EditF1KeyPress(int notch, char& key);
  int EditG1KeyPress(int notch, char& key);
  int EditQ1KeyPress(int notch, char& key);
  void SelectText(QLineEdit* field);

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELSubwooferSetup>(*this, action); }
  void BuildLayout();
  void BuildMenus();
  void SetTexts();
  // The plot's cached stored-settings picture and the picture shown.
  ReferencePicture reference_;
  QImage plot_;
  // The graph: true while a draw rebuilds the reference in the stored settings' pen.
  bool storedPen_ = false;
  // The window's own helpers (subwoofer_editor.cpp).
  void ConnectControls();
  // "none - OFF" and the channels the subwoofer plays, one entry per slot code.
  void FillChannelList();
  QLabel* labelLevel_ = nullptr;
  QLabel* labelDistance_ = nullptr;
  QLabel* labelDelay_ = nullptr;
  QLabel* labelPhase_ = nullptr;
  QLabel* labelCrossover_ = nullptr;
  QLabel* labelLfeCorner_ = nullptr;
  QLabel* labelLfeGain_ = nullptr;
  QLabel* labelRollOff_ = nullptr;
  QLabel* labelSignal_ = nullptr;
  QLabel* labelChannel_ = nullptr;

 public:
  // How the show allocates ResponseBuffer; tests replace it with one that fails.
  static void (*AllocateResponseBuffer)(std::vector<double>& buffer);
};
