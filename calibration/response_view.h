#pragma once
// TFormQELRealResponse: the acoustic editors' view of a node's in-room
// response: measured (red), its filters (blue) and the filters applied to
// the measurement (green), 10 Hz to 20 kHz, third-octave smoothed, with a
// cursor readout. The editors drive it through its four public members;
// the editor router's step 19 creates it.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/routed_page.h"

class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;

class TFormQELRealResponse : public QWidget, public RoutedPage {
  Q_OBJECT

 public:
  explicit TFormQELRealResponse(QWidget* parent = nullptr);
  ~TFormQELRealResponse() override;

  // 1: only the sensitivity changed: the filter response and the prepared
  // red and green points are drawn again as they are.
  int32_t KeepFilterResponse = 0;
  // The editor's level in dB: green moves by its difference to the level
  // the calibration's import gave the node.
  double SensitivityOffset = 0;
  // Reads the node's measured-response file and redraws.
  void LoadMeasuredResponse(int32_t key);
  // Redraws the three curves (mode is always 0).
  void RedrawResponseGraph(int mode);

  QWidget* Window() override { return this; }

  // The controls, named as their handlers know them.
  QLabel* Image1 = nullptr;
  QRadioButton* RadioBox5dB = nullptr;
  QRadioButton* RadioBox10dB = nullptr;
  QRadioButton* RadioBoxThird = nullptr;
  QRadioButton* RadioBoxAccu = nullptr;
  QRadioButton* RadioBoxMulti = nullptr;
  QRadioButton* RadioBoxSingle = nullptr;
  QLabel* Label[8] = {};  // Label1..Label8, the level scale
  QLabel* Label11 = nullptr;  // cursor frequency
  QLabel* Label9 = nullptr;   // cursor level
  QPushButton* ButtonClose = nullptr;

  void Scale5dB();
  void Scale10dB();
  // A smoothing or response box was chosen (null: none in particular).
  void LoadNewResponse(QRadioButton* clicked);
  void Image1MouseMove(int x, int y);
  void CloseClick();

  // The picture as last drawn, and the scale it was drawn with.
  const QImage& Picture() const { return drawn_; }
  double PixelsPerDecade() const { return pixelsPerDecade_; }
  double PixelsPerDb() const { return pixelsPerDb_; }
  int ZeroDbRow() const { return zeroDbRow_; }
  bool ResponseFileMissing() const { return responseFileMissing_ != 0; }
  // The node's calibration result could not be taken: no red or green curve.
  bool ResultUnusable() const { return resultUnusable_; }

  // The filter response and the smoothing the view runs; tests count them.
  using ResponseComputer = bool (*)(std::span<float> out, int32_t n);
  using Smoother = void (*)(std::span<float> freq, std::span<float> level, float fraction, int32_t& points,
                            int32_t count);
  // Null restores the engine's and the unit's own.
  static void SetResponseComputer(ResponseComputer compute);
  static void SetSmoother(Smoother smooth);
  // What closing the view does for the editors that drive it (they live
  // above this library): set once at start.
  static void SetClosedHook(std::function<void()> closed);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELRealResponse>(*this, action); }
  void BuildControls();
  void InterpolateResponseToLinearGrid();
  void DrawFilterResponse(QPainter& painter);
  void DrawMeasuredResponse(QPainter& painter);
  void DrawOptimizedResponse(QPainter& painter);
  class CurvePen;
  // The red or green points from index 1 (levels plus offset dB); green
  // starts at its first point, red from the left edge.
  void PlotPoints(CurvePen& pen, int32_t count, std::span<const float> freq, std::span<const float> level,
                  double offset, bool startAtFirst);
  void FormClose();
  std::filesystem::path ResultFolder() const;
  std::string ResponseFilePath(int32_t key) const;

  static constexpr int32_t kWorkSize = 65536;

  std::string dataFolder_;
  float smoothingFraction_ = 1.0f / 3.0f;
  std::vector<float> filterMagnitude_, gridLevels_;
  std::vector<float> pointFrequency_, pointLevel_, otherColumn_;
  std::vector<float> redFrequency_, redLevel_, greenFrequency_, greenLevel_;
  int32_t pointCount_ = 0, redCount_ = 0, greenCount_ = 0;
  uint8_t responseFileMissing_ = 0;
  uint8_t redPrepared_ = 0;
  float savedLevel_ = 0;  // the level the import gave the node
  bool resultChecked_ = false, resultUnusable_ = false;
  uint32_t currentKey_ = 0;
  double pixelsPerDecade_ = 0, pixelsPerDb_ = 0;
  int zeroDbRow_ = 0;
  int32_t startBin_ = 0;
  QImage background_;  // the grid picture, loaded once
  QImage drawn_;
  bool closed_ = false;
};
