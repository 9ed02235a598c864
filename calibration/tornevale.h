#pragma once
// TQELTornevale: sets every subwoofer's phase against a loudspeaker playing
// the same channel, from the calibration microphone at the listening
// position. Opened modally by the calibration window.

#include <QDialog>

#include <cstdint>

class TFormBalivor;

class TQELTornevale : public QDialog {
  Q_OBJECT

 public:
  explicit TQELTornevale(TFormBalivor* owner);
  ~TQELTornevale() override;

  uint32_t TornevaleInputDevice = 0;  // the capture device, from the calibration window
};
