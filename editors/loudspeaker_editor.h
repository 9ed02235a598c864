#pragma once
// TFormQELMonitorSetup: the acoustic settings editor of one two-way or
// three-way loudspeaker (the selected node). A thin client of the engine's
// working copy: each handler calls one engine operation and writes back what
// it answers. The window's own controls and handlers live in
// loudspeaker_editor.cpp; the response graph (plot, drag handles, Q scale,
// the filter rows and their fields) in loudspeaker_graph.cpp.
//
// Handlers keep their names. A handler that a control may run or code may
// call takes `bySender`: true when the control itself ran it (only then are
// the preview radio and the Apply button written back from the engine's
// marks).
//
// Layout, in the client widget's coordinates (below the menu bar), fixed size:
//   - Panel1, the title panel, across the top (y 4..28).
//   - The plot Image2 at 35, 64, 317 x 200 (kLoudspeakerGraph); "Gain [dB]"
//     above its left edge, dB labels left of it, Hz labels below it,
//     "Frequency [Hz]" under those; the Q scale strip (QScaleOf) right of it
//     with "Q-value" above. Handles, ImageFilter1_1 and Image_Q are children
//     of the client widget, raised above the plot.
//   - Below the plot (from y 300), GroupBoxRoom "Room Response Controls":
//     the placement label and list on its first line, "Desktop Compensation"
//     beside them or, where the frame is too narrow, below at its right, then
//     the filter rows built by BuildGraphControls: "Shelve Filters:" with
//     four rows (button, F field, G field) and "Notch Filters:" with up to
//     six rows (button, F, G, Q), column labels "Freq", "Gain", "Q-value".
//   - Right column (from x 430): "Level and Distance", "Vertical Axis Trim"
//     (covered by GroupBox1 for models without axis trim), the optional
//     sensitivity panel, "Test Signal", "Force Input / Solo", "Preview",
//     ButtonGRR, and Cancel / Apply / Ok at the bottom.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/reference_picture.h"
#include "editors/response_graph.h"
#include "engine/value_limits.h"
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


class TFormQELMonitorSetup final : public AcousticEditorWindow {
  Q_OBJECT

 public:
  // Built hidden for the selected node; the router shows it.
  explicit TFormQELMonitorSetup(TFormQELMain& main, QWidget* parent = nullptr);
  ~TFormQELMonitorSetup() override;

  // --- fields -------------------------------------------------------------------
  int32_t LoudspeakerKey = 0;
  uint8_t MonitorConnectionLost = 0;
  // The graph's fields.
  double PixelsPerDecade = 0;
  int32_t ZeroDbRow = 0;
  double HzPerBin = kHzPerBin;
  std::vector<double> ResponseBuffer;  // empty until shown, freed on close
  DragHandle* ActiveMarker = nullptr;
  // By section: ImageHiShelve1, ImageHiShelve2, ImageLoShelve1, ImageLoShelve2, ImageFilterHiNotch_1,
  // ImageFilterLoNotch_1, ImageFilterHiNotch_2, ImageFilterLoNotch_2, ImageFilterLoNotch_3, ImageFilterLoNotch_4.
  std::array<DragHandle*, kLoudspeakerSections> Handles{};
  // By section: Button_Hi1, Button_Hi2, Button_Lo1, Button_Lo2, Button_HFN1, Button_LFN1, Button_HFN2,
  // Button_LFN2, Button_LFN3, Button_LFN4.
  std::array<QPushButton*, kLoudspeakerSections> FilterButtons{};
  std::array<QLineEdit*, kLoudspeakerSections> EditF{};             // EditF1 .. EditF10
  std::array<QLineEdit*, kLoudspeakerSections> EditG{};             // EditG1 .. EditG10
  std::array<QLineEdit*, kLoudspeakerSections> EditQ{};             // null for the shelves; EditQ5 .. EditQ10
  uint8_t DraggingQ = 0;
  int32_t FocusedSection = 0;

  // --- controls -----------------------------------------------------------------
  QWidget* Client = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* Image2 = nullptr;           // the plot
  QWidget* ImageFilter1_1 = nullptr;  // the selected filter's marker column
  DragHandle* Image_Q = nullptr;
  QLabel* ImageQScale = nullptr;
  QGroupBox* GroupBoxLevel = nullptr;
  QGroupBox* GroupBoxAxis = nullptr;
  QSlider* TrackBar_Axis = nullptr;
  QLineEdit* Edit_Axis = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // covers the axis group
  QGroupBox* GroupBoxRoom = nullptr;
  QComboBox* ComboBoxMonitorLocation = nullptr;
  QCheckBox* RadioBoxTop = nullptr;  // Desktop Compensation
  QWidget* PanelOptionalSensitivity = nullptr;
  QComboBox* OptionalSensitivity = nullptr;
  QGroupBox* GroupBoxTest = nullptr;
  QCheckBox* RadioBoxPink = nullptr;
  QCheckBox* RadioBoxMuteTW = nullptr;
  QCheckBox* RadioBoxMuteM = nullptr;
  QCheckBox* RadioBoxMuteW = nullptr;
  QGroupBox* GroupBoxInput = nullptr;
  QComboBox* ComboBoxInput = nullptr;
  QPushButton* ButtonSolo = nullptr;  // checkable
  QGroupBox* GroupBoxPreview = nullptr;
  QRadioButton* RadioBoxQELSettings = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* Button_Exit = nullptr;  // Ok
  QPushButton* ButtonGRR = nullptr;
  QAction* Load1 = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* ReadNVRAM1 = nullptr;
  QAction* WriteNVRAM1 = nullptr;
  QAction* EqHelp1 = nullptr;
  QTimer* Timer1 = nullptr;  // the drag tick
  // Takes the drag's sections to the node between events, one exchange a step.
  QTimer* SendStep = nullptr;

  // --- the window (loudspeaker_editor.cpp) ---------------------------------------
  void FormShow() override;
  // Key handlers take the key as TypedField hands it; they answer 1 when it is consumed.
  int Edit_SensitivityKeyPress(char& key);
  void VerticalAxisChange(bool bySender);
  int Edit_AxisKeyPress(char& key);
  void DistanceUnitChange();
  void CompensationsClick(bool bySender);
  void OptionalSensitivityChange(bool bySender);
  // The four test-signal boxes to the node (PinkNoise, RadioBoxMuteTWClick, RadioBoxMuteWClick).
  void PinkNoise();
  void ComboBoxInputChange();
  void ButtonSoloClick(bool bySender) override;
  void MarkConnectionLost() override { MonitorConnectionLost = 1; }
  void QELSettings();
  void ModifiedSettings() override;
  void Apply();
  void Cancel();
  void Button_ExitClick();
  // True when the window may close.
  bool FormCloseQuery() override;
  void FormClose() override;
  void Load1Click();
  void SaveAs1Click();
  void ReadNVRAM1Click();
  void WriteNVRAM1Click();
  void OpenInteractiveEditor();

  // --- the graph (loudspeaker_graph.cpp) ------------------------------------------
  // The plot, the handles, the marker, the Q handle and scale, the filter
  // buttons and their F, G and Q fields, with their connections; the rows go
  // into GroupBoxRoom. A two-way node gets eight rows.
  void BuildGraphControls();
  void PlaceFilterHandles();
  void ShowFilterHandles();
  void Button_Hi1Click(int section);
  // A handle pressed or released (the handle's own mouse events).
  void ImageLoShelve1MouseDown(int section);
  void ImageLoShelve2MouseUp();
  void Image_FocusMouseDown();
  void Image_FocusMouseUp();
  void Image_QMouseDown();
  void Image_QMouseUp();
  void Timer1Timer();
  void DragFilterHandle(int x, int y);
  void UpdateFilterFromHandle();
  void DrawResponseCurve() override;
  void LoadPlotBackground();
  void SetPlotPen(int mode);
  void DrawReferenceCurveAndCache();
  // Leaving a field is Enter to these (EditF1Exit, EditG1Exit, EditQ5Exit), as TypedField commits.
  int EditF1KeyPress(char& key);
  int EditG1KeyPress(char& key);
  int EditQ5KeyPress(char& key);
  void SelectText(QLineEdit* field);
  // The section of the active handle; -1 when none.
  int ActiveSection() const;

 public:
  // How the show allocates ResponseBuffer; tests replace it with one that fails.
  static void (*AllocateResponseBuffer)(std::vector<double>& buffer);

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELMonitorSetup>(*this, action); }
  void BuildLayout();
  void BuildMenus();
  void SetTexts();
  // Whether the selected node is three-way, fixed when the window is built.
  bool threeWay_ = false;
  // The plot's current picture and the reference it starts from.
  ReferencePicture reference_;
  QImage plot_;
  int plotPen_ = 1;  // 1 green (working copy), 0 blue (stored)
  // The window's own helpers (loudspeaker_editor.cpp).
  void ConnectControls();
  void SetPlacementDetached(int32_t placement);
  void StoreEditBuffer();
  QLabel* labelPlacement_ = nullptr;
  QLabel* labelLevel_ = nullptr;
  QLabel* labelDistance_ = nullptr;
  QLabel* labelDelay_ = nullptr;
  QLabel* labelAxis_ = nullptr;
  QLabel* labelExtraGain_ = nullptr;
};
