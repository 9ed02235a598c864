#pragma once
// The page handlers the page routers call, and which page class takes which.
// The list of each class below is the one fact the router and the page are
// built from: the router's call names the class and the action together and
// does not build for an action the class does not take; a page runs its
// actions through RunPageAction, which builds only when the page has a Take
// for each action of its class and for no other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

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

// One action as a type: a page's handler for it is its Take(ActionTag<A>).
template <PageAction A>
using ActionTag = std::integral_constant<PageAction, A>;

template <PageAction... A>
struct ActionList {
  static constexpr PageActions bits = (PageActions{0} | ... | ActionBit(A));
};

// The actions a router may call on a page of the class: none unless listed here.
template <PageClass Class>
struct ClassActions {
  using List = ActionList<>;
};
#define QEL_CLASS_ACTIONS(CLASS, ...)             \
  template <>                                     \
  struct ClassActions<PageClass::CLASS> {         \
    using List = ActionList<__VA_ARGS__>;         \
  }
QEL_CLASS_ACTIONS(AcuXO, PageAction::Next, PageAction::Back);
QEL_CLASS_ACTIONS(AcuPhase, PageAction::Next, PageAction::Back);
QEL_CLASS_ACTIONS(AcuPlacement, PageAction::Next, PageAction::Back);
QEL_CLASS_ACTIONS(WizardConnections, PageAction::Next, PageAction::Back);
QEL_CLASS_ACTIONS(AcuLevel, PageAction::Next, PageAction::Back, PageAction::TestSignal);
QEL_CLASS_ACTIONS(AcuLowest, PageAction::TestSignalToggle);
QEL_CLASS_ACTIONS(RapidMark, PageAction::ButtonNextClick, PageAction::ButtonBackClick);
QEL_CLASS_ACTIONS(WizardCables, PageAction::NewCable);
QEL_CLASS_ACTIONS(WizardGroups, PageAction::AddGroupClick, PageAction::BuildGroupTree);
#undef QEL_CLASS_ACTIONS

namespace page_actions_detail {

template <size_t... C>
constexpr std::array<PageActions, sizeof...(C)> Table(std::index_sequence<C...>) {
  return {ClassActions<static_cast<PageClass>(C)>::List::bits...};
}
inline constexpr auto kTable = Table(std::make_index_sequence<static_cast<size_t>(PageClass::Count)>());

template <class Page, PageAction A>
concept Takes = requires(Page& page) { page.Take(ActionTag<A>{}); };

template <class Page, PageClass Class, size_t... A>
constexpr bool TakesExactly(std::index_sequence<A...>) {
  return ((Takes<Page, static_cast<PageAction>(A)> ==
           ((ClassActions<Class>::List::bits & ActionBit(static_cast<PageAction>(A))) != 0)) &&
          ...);
}

}  // namespace page_actions_detail

// The actions a router may call on a page of that class.
constexpr PageActions ActionsOf(PageClass page) { return page_actions_detail::kTable.at(static_cast<size_t>(page)); }

constexpr bool Offers(PageClass page, PageAction action) { return (ActionsOf(page) & ActionBit(action)) != 0; }

// Whether Page has a Take for each action of Class and for no other.
template <class Page, PageClass Class>
constexpr bool TakesActionsOf =
    page_actions_detail::TakesExactly<Page, Class>(std::make_index_sequence<static_cast<size_t>(PageAction::Count)>());

// A page's RoutedPage::Run: the page's Take for the action, when its class
// takes it; false otherwise. Every page type's Run is this, for its class.
template <PageClass Class, class Page>
bool RunPageAction(Page& page, PageAction action) {
  static_assert(TakesActionsOf<Page, Class>, "the page's Take handlers differ from the actions of its class");
  if constexpr (ClassActions<Class>::List::bits == 0) {
    // A class without actions: a page of it has no Take to name.
    (void)page;
    (void)action;
    return false;
  } else {
    return [&]<PageAction... A>(ActionList<A...>) {
      return ((action == A && (page.Take(ActionTag<A>{}), true)) || ...);
    }(typename ClassActions<Class>::List{});
  }
}

// "Next" and so on, for messages.
const char* PageActionName(PageAction action);
