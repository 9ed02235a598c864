#include "calibration/tornevale.h"

#include "calibration/balivor.h"

TQELTornevale::TQELTornevale(TFormBalivor* owner) : QDialog(owner) {}

TQELTornevale::~TQELTornevale() = default;
