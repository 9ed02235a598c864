#include "editors/subwoofer_editor.h"

// A first cut: the graph's methods, empty.

void TFormQELSubwooferSetup::BuildGraphControls() {}
void TFormQELSubwooferSetup::PlaceNotchMarkers() {}
void TFormQELSubwooferSetup::SetNochFocus(int) {}
void TFormQELSubwooferSetup::DrawResponseCurve() {}
void TFormQELSubwooferSetup::LoadGraphBackground() {}
void TFormQELSubwooferSetup::SaveResponseImage() {}
void TFormQELSubwooferSetup::Filter_ImageMouseDown(int) {}
void TFormQELSubwooferSetup::Filter_ImageMouseUp() {}
void TFormQELSubwooferSetup::Image_QMouseDown() {}
void TFormQELSubwooferSetup::Image_QMouseUp() {}
void TFormQELSubwooferSetup::Timer_PositionTimer() {}
int TFormQELSubwooferSetup::EditF1KeyPress(int, char&) { return 0; }
int TFormQELSubwooferSetup::EditG1KeyPress(int, char&) { return 0; }
int TFormQELSubwooferSetup::EditQ1KeyPress(int, char&) { return 0; }
void TFormQELSubwooferSetup::SelectText(QLineEdit*) {}
