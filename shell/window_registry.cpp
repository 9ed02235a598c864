/*
 * Keeps one QPointer per window class, and each one reads null again once its window is deleted.
 * The System Setup editor and the volume window are built lazily by makers that SetWindowMakers
 * installs; MadeOnce calls a maker only while its variable is null. Router pages live in an array
 * indexed by PageClass, with a parallel table of class names. DeleteAllPages finds pages by their
 * "qelPage" property rather than through this array.
 */
#include "shell/window_registry.h"

#include <QApplication>
#include <array>
#include <vector>

#include "shell/level_window.h"
#include "shell/main_window.h"
#include "shell/start_window.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"

QPointer<TFormQELMain> FormQELMain;
QPointer<TFormQELVolume> FormQELVolume;
QPointer<SystemSetupWindow> FormQELSystemSetup;
QPointer<TFormLevel> FormLevel;
QPointer<TFormQELStart> FormQELStart;

namespace {

// A function-local static, so it is constructed on first use whatever order the globals start in.
WindowMakers& Makers() {
  static WindowMakers makers;
  return makers;
}

template <class Window>
Window* MadeOnce(QPointer<Window>& variable, const std::function<Window*()>& make) {
  // An empty maker leaves the variable null. So does a maker that returns null, and the next call
  // then tries again.
  if (!variable && make) variable = make();
  return variable.data();
}

}  // namespace

// Replacing the makers leaves any window already made in place.
void SetWindowMakers(WindowMakers makers) { Makers() = std::move(makers); }
SystemSetupWindow* SystemSetupEditorMade() { return MadeOnce(FormQELSystemSetup, Makers().systemSetup); }
TFormQELVolume* VolumeWindowMade() { return MadeOnce(FormQELVolume, Makers().volume); }

namespace {

constexpr int kPageCount = static_cast<int>(PageClass::Count);

// Entry i names PageClass value i, so a new class needs its name at the same position in the enum
// and in this list.
constexpr std::array<const char*, kPageCount> kPageNames = {
    "TFormRapidSystem",       "TFormRapidMark",        "TFormWizardConnectionResult", "TFormWizardDemo",
    "TFormWizardIntro",       "TFormQELLoadList",      "TFormWizardAES",              "TFormWizardCables",
    "TFormWizardSignal",      "TFormWizardCableResult", "TFormWizardConnections",     "TFormWizardGroups",
    "TFormWizardToAcoustic",  "TFormWizardWelcome",    "TFormWizardNodes",            "TFormBalivor",
    "TFormAcuPlacement",      "TFormAcuLowest",        "TFormAcuLevel",               "TFormAcuXO",
    "TFormAcuPhase",          "TFormAcuResult",        "TFormQELMonitorSetup",        "TFormQELSubwooferSetup",
    "TFormQELSetupContent",   "TFormQELSPLCalibration", "TFormQELReplace",            "TFormQELRealResponse",
    "TFormPowermateConfig",
};

std::array<QPointer<QWidget>, kPageCount>& Variables() {
  static std::array<QPointer<QWidget>, kPageCount> variables;
  return variables;
}

}  // namespace

const char* PageClassName(PageClass page) {
  const int i = static_cast<int>(page);
  // Out-of-range values such as Count give "".
  return i >= 0 && i < kPageCount ? kPageNames[i] : "";
}

// The caller must pass a value below Count; the index is not checked.
QPointer<QWidget>& PageVariable(PageClass page) { return Variables()[static_cast<size_t>(page)]; }

bool IsPageInstance(const QWidget* w, PageClass page) { return w && PageVariable(page).data() == w; }

std::optional<PageClass> PageClassOf(const QWidget* w) {
  if (!w) return std::nullopt;
  for (int i = 0; i < kPageCount; ++i) {
    // A linear search that returns the first class whose variable holds w.
    if (Variables()[i].data() == w) return static_cast<PageClass>(i);
  }
  return std::nullopt;
}

void ClearPageVariable(PageClass page, const QWidget* window) {
  QPointer<QWidget>& variable = PageVariable(page);
  // If page A closes after page B replaced it in the variable, the variable points at B and is
  // kept.
  if (variable.data() == window) variable = nullptr;
}

void DeleteAllPages() {
  // Every instance, also those a newer one replaced in their variable.
  // Guarded: deleting a page also deletes its own top-level children (a list's popup).
  std::vector<QPointer<QWidget>> windows;
  // The list is copied first because each deletion changes topLevelWidgets.
  for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
  for (const QPointer<QWidget>& w : windows) {
    if (w && w->property("qelPage").toBool()) delete w.data();
  }
  // Also resets variables whose windows lacked the property and so were not deleted above.
  for (QPointer<QWidget>& v : Variables()) v = nullptr;
}
