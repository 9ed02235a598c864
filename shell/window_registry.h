#pragma once
// Every window class has one variable holding its current instance, null when
// there is none. The main window, the windows made on their first showing, the
// level display and the start window have typed variables. The pages the
// routers open are listed by class.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class TFormQELMain;
class TFormQELVolume;
class SystemSetupWindow;
class TFormLevel;
class TFormQELStart;

extern QPointer<TFormQELMain> FormQELMain;
extern QPointer<TFormQELVolume> FormQELVolume;
extern QPointer<SystemSetupWindow> FormQELSystemSetup;
extern QPointer<TFormLevel> FormLevel;
extern QPointer<TFormQELStart> FormQELStart;

// The System Setup editor and the compact volume window are made the first
// time they are shown, not at start: a start builds only what it shows. Until
// then their variables are null, which reads as hidden. These return the
// window, made first if need be; null while no start has said how to make it.
SystemSetupWindow* SystemSetupEditorMade();
TFormQELVolume* VolumeWindowMade();
struct WindowMakers {
  std::function<SystemSetupWindow*()> systemSetup;
  std::function<TFormQELVolume*()> volume;
};
// The start's makers; empty ones make nothing more.
void SetWindowMakers(WindowMakers makers);

// The window classes the three page routers show.
enum class PageClass {
  // setup wizard router
  RapidSystem,
  RapidMark,
  WizardConnectionResult,
  WizardDemo,
  WizardIntro,
  QELLoadList,
  WizardAES,
  WizardCables,
  WizardSignal,
  WizardCableResult,
  WizardConnections,
  WizardGroups,
  WizardToAcoustic,
  WizardWelcome,
  WizardNodes,
  Balivor,
  // acoustic wizard router
  AcuPlacement,
  AcuLowest,
  AcuLevel,
  AcuXO,
  AcuPhase,
  AcuResult,
  // setup editor router (the editor itself is the one instance its first showing makes); the
  // knob settings page is a new instance each time
  QELMonitorSetup,
  QELSubwooferSetup,
  QELSetupContent,
  QELSPLCalibration,
  QELReplace,
  QELRealResponse,
  PowermateConfig,
  Count
};

// "TFormWizardNodes" and so on.
const char* PageClassName(PageClass page);
QPointer<QWidget>& PageVariable(PageClass page);
// Whether w is the instance the page class's variable holds (false for null).
bool IsPageInstance(const QWidget* w, PageClass page);
// The page class whose variable holds w.
std::optional<PageClass> PageClassOf(const QWidget* w);
// A closing window clears its variable only while the variable still names
// it: a newer instance may already have replaced it.
void ClearPageVariable(PageClass page, const QWidget* window);
// Deletes every page still open (the end of the program, the end of a test).
void DeleteAllPages();
