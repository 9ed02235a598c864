#pragma once
// The page handlers the page routers call, and which page class takes which.
// The routers name the class and the action together, so a step that calls a
// handler its page class does not have fails to build; each page's
// RoutedPage::Run takes exactly the actions listed here for its class.

#include <cstdint>

#include "shell/window_registry.h"

enum class PageAction : uint8_t {
  Next,
  Back,
  TestSignal,
  TestSignalToggle,
  ButtonNextClick,
  ButtonBackClick,
  NewCable,
  AddGroupClick,
  BuildGroupTree,
  Count
};

// A set of actions, one bit each.
using PageActions = uint32_t;

constexpr PageActions ActionBit(PageAction action) { return PageActions{1} << static_cast<unsigned>(action); }

// The actions a router may call on a page of that class.
constexpr PageActions ActionsOf(PageClass page) {
  using A = PageAction;
  switch (page) {
    case PageClass::AcuXO:
    case PageClass::AcuPhase:
    case PageClass::AcuPlacement:
    case PageClass::WizardConnections: return ActionBit(A::Next) | ActionBit(A::Back);
    case PageClass::AcuLevel: return ActionBit(A::Next) | ActionBit(A::Back) | ActionBit(A::TestSignal);
    case PageClass::AcuLowest: return ActionBit(A::TestSignalToggle);
    case PageClass::RapidMark: return ActionBit(A::ButtonNextClick) | ActionBit(A::ButtonBackClick);
    case PageClass::WizardCables: return ActionBit(A::NewCable);
    case PageClass::WizardGroups: return ActionBit(A::AddGroupClick) | ActionBit(A::BuildGroupTree);
    default: return 0;
  }
}

constexpr bool Offers(PageClass page, PageAction action) { return (ActionsOf(page) & ActionBit(action)) != 0; }

// "Next" and so on, for messages.
const char* PageActionName(PageAction action);
