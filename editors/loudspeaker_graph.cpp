#include "editors/loudspeaker_editor.h"

// A first cut: the graph's methods, empty.

void TFormQELMonitorSetup::BuildGraphControls() {}
void TFormQELMonitorSetup::PlaceFilterHandles() {}
void TFormQELMonitorSetup::ShowFilterHandles() {}
void TFormQELMonitorSetup::Button_Hi1Click(int) {}
void TFormQELMonitorSetup::ImageLoShelve1MouseDown(int) {}
void TFormQELMonitorSetup::ImageLoShelve2MouseUp() {}
void TFormQELMonitorSetup::Image_FocusMouseDown() {}
void TFormQELMonitorSetup::Image_FocusMouseUp() {}
void TFormQELMonitorSetup::Image_QMouseDown() {}
void TFormQELMonitorSetup::Image_QMouseUp() {}
void TFormQELMonitorSetup::Timer1Timer() {}
void TFormQELMonitorSetup::DragFilterHandle(int, int) {}
void TFormQELMonitorSetup::UpdateFilterFromHandle() {}
void TFormQELMonitorSetup::DrawResponseCurve() {}
void TFormQELMonitorSetup::LoadPlotBackground() {}
void TFormQELMonitorSetup::SetPlotPen(int) {}
void TFormQELMonitorSetup::DrawReferenceCurveAndCache() {}
int TFormQELMonitorSetup::EditF1KeyPress(char&) { return 0; }
int TFormQELMonitorSetup::EditG1KeyPress(char&) { return 0; }
int TFormQELMonitorSetup::EditQ5KeyPress(char&) { return 0; }
void TFormQELMonitorSetup::SelectText(QLineEdit*) {}
int TFormQELMonitorSetup::ActiveSection() const { return -1; }
