#pragma once
// Every window class has one variable holding its current instance, null when
// there is none. The five windows made at start, and the start window, have
// typed variables. The pages the routers open are listed by class.

#include <QPointer>
#include <QWidget>
#include <optional>

class TFormQELMain;
class TFormQELVolume;
class SystemSetupWindow;
class TFormLevel;
class TFormPowermateConfig;
class TFormQELStart;

extern QPointer<TFormQELMain> FormQELMain;
extern QPointer<TFormQELVolume> FormQELVolume;
extern QPointer<SystemSetupWindow> FormQELSystemSetup;
extern QPointer<TFormLevel> FormLevel;
extern QPointer<TFormPowermateConfig> FormPowermateConfig;
extern QPointer<TFormQELStart> FormQELStart;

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
  // setup editor router (the editor itself is the instance made at start); the
  // knob settings page is a new instance each time, apart from the one made at start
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
