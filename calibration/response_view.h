#pragma once
// TFormQELRealResponse: the acoustic editors' measured-response view. The
// editors drive it through these four members while it is open; the window
// itself (its curves, smoothing and cursor readout) comes with the audio
// capture and analysis. Until then no router step creates one, so the
// editors find none open and call nothing.

#include <QWidget>
#include <cstdint>

class TFormQELRealResponse : public QWidget {
 public:
  explicit TFormQELRealResponse(QWidget* parent = nullptr) : QWidget(parent) {}

  // 1: keep the filter curve as it is on the next redraw.
  int32_t KeepFilterResponse = 0;
  // The editor's level in dB, added to the measured curve.
  double SensitivityOffset = 0;
  // Reads the measured response of the loudspeaker with the key.
  void LoadMeasuredResponse(int32_t key) { (void)key; }
  void RedrawResponseGraph(int mode) { (void)mode; }
};
