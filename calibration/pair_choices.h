#pragma once
// What the pair dialogs choose for the pair tools: the calibration window
// holds one and the dialogs fill it before the tools run.

struct PairChoices {
  int StereoPairCount = 0;       // pairs of symmetric loudspeakers written to "pavrel.txt"
  bool StereoEqRequested = false;
  int CancelPairCount = 0;       // subwoofer pairs written to "hollimard.txt"
  bool CancelEqRequested = false;
  double CancelDistance = 0.0;   // metres, to the back wall
};
