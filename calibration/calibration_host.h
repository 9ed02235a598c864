#pragma once
// What the calibration window gives the parts of its procedure (the input
// calibration, the recordings, the measurement pass, the tool runs): its
// memo and progress bar, the main window's level slider, and the one check
// every step makes first. The parts know the window only through this, so
// their dependencies point one way: window -> parts -> host.

#include <QString>

#include "calibration/level_search.h"

class CalibrationHost {
 public:
  virtual void AddMemo(const QString& line) = 0;
  virtual void ClearMemo() = 0;
  // The progress bar's next swing.
  virtual void StepProgress() = 0;
  // True when the procedure must not go on: the window is closing, or the
  // calibration was aborted (the connection lost), which this then carries out.
  virtual bool StopIfAborted() = 0;
  virtual bool Closing() const = 0;
  // The interface or the node measured has gone: everything stops and the window closes.
  virtual void AbortOnConnectionLost() = 0;
  // The user ended the procedure: the window closes as by its own button.
  virtual void CloseWindow() = 0;
  // The main window's level slider, in half-dB steps; a pass starts each loudspeaker at -10 dB.
  static constexpr int kSliderStart = level_search::kSliderStart;
  virtual int Slider() const = 0;
  virtual void SetSlider(int value) = 0;

 protected:
  ~CalibrationHost() = default;
};
