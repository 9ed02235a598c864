#pragma once
// What a router step asks of a page beyond its actions: a state it carries
// from one page to the next, or what it tells a page before showing it. Each
// class that is asked names its interface below; a page type registered for
// the class must implement it (OffersOperationsOf), so a step's call is one
// the compiler checks against the page that takes it.

#include <cstdint>
#include <type_traits>

#include "shell/window_registry.h"

// The acoustic wizard's level and lowest-level pages: their test-signal
// toggle goes from one page to the other with the step between them.
class TestSignalPage {
 public:
  virtual ~TestSignalPage() = default;
  // Whether the toggle is down (the signal on).
  virtual bool TestSignalOn() const = 0;
  // Puts the toggle down or up without its handler: the step runs that next.
  virtual void SetTestSignalOn(bool on) = 0;
};

// The placement page: at the start of the wizard there is no page to go back to.
class PlacementPage {
 public:
  virtual ~PlacementPage() = default;
  virtual void SetBackEnabled(bool enabled) = 0;
};

// The choice of the acoustic method: the capture device it picked.
class InputDeviceChoicePage {
 public:
  virtual ~InputDeviceChoicePage() = default;
  // The capture's numbering; 0, the default input, until one is picked.
  virtual uint32_t SelectedInputDevice() const = 0;
};

// The calibration window: it records through the device the choice picked.
class InputCalibrationPage {
 public:
  virtual ~InputCalibrationPage() = default;
  virtual void SetInputDevice(uint32_t device) = 0;
};

// The setup content report: the one node of the editor's selected row.
class NodeReportPage {
 public:
  virtual ~NodeReportPage() = default;
  // The report shows that node of the open setup, not a file (0: no node).
  virtual void ShowNodeReport(int32_t nodeKey) = 0;
};

// The interface of each class a step asks something of; void for the others.
template <PageClass Class>
struct ClassOperations {
  using Type = void;
};
#define QEL_CLASS_OPERATIONS(CLASS, INTERFACE) \
  template <>                                  \
  struct ClassOperations<PageClass::CLASS> {   \
    using Type = INTERFACE;                    \
  }
QEL_CLASS_OPERATIONS(AcuLevel, TestSignalPage);
QEL_CLASS_OPERATIONS(AcuLowest, TestSignalPage);
QEL_CLASS_OPERATIONS(AcuPlacement, PlacementPage);
QEL_CLASS_OPERATIONS(WizardToAcoustic, InputDeviceChoicePage);
QEL_CLASS_OPERATIONS(Balivor, InputCalibrationPage);
QEL_CLASS_OPERATIONS(QELSetupContent, NodeReportPage);
#undef QEL_CLASS_OPERATIONS

template <PageClass Class>
using OperationsOf = typename ClassOperations<Class>::Type;

// Whether Page implements what the steps ask of a page of Class.
template <class Page, PageClass Class>
constexpr bool OffersOperationsOf = std::is_void_v<OperationsOf<Class>> || std::is_base_of_v<OperationsOf<Class>, Page>;

// The shown page of the class as its interface; null without one (or for a
// stand-in page that does not implement it).
template <PageClass Class>
OperationsOf<Class>* ShownPageOperations() {
  return dynamic_cast<OperationsOf<Class>*>(PageVariable(Class).data());
}
