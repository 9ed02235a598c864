/*
 * Keeps one factory per page class in a function-local static table indexed by the class's number,
 * so the table exists before any library registers into it at start. Registration, lookup and
 * creation all index it with at(), so a value outside the classes throws instead of reading past
 * the end. Creation checks the modal rule only after the factory has run, and the start-up check
 * lists every slot still empty.
 */
#include "shell/routed_page.h"

#include <QDialog>
#include <QtGlobal>
#include <array>

namespace {

std::array<RoutedPageFactory, static_cast<size_t>(PageClass::Count)>& Factories() {
  static std::array<RoutedPageFactory, static_cast<size_t>(PageClass::Count)> factories;
  return factories;
}

}  // namespace

void SetPageFactory(PageClass page, RoutedPageFactory factory) {
  Factories().at(static_cast<size_t>(page)) = std::move(factory);
}

RoutedPageFactory PageFactory(PageClass page) { return Factories().at(static_cast<size_t>(page)); }

RoutedPage* CreateRegisteredPage(const RoutedPageRequest& request) {
  const RoutedPageFactory& factory = Factories().at(static_cast<size_t>(request.page));
  if (!factory) return nullptr;
  RoutedPage* created = factory(request);
  if (!created) return nullptr;
  // The router runs a modal page's loop itself: only a dialog has one.
  if (request.modal && !qobject_cast<QDialog*>(created->Window())) {
    // The window owns the page, so deleting the window ends the page too; the caller then gets
    // null, as for a missing factory.
    delete created->Window();
    return nullptr;
  }
  return created;
}

std::vector<PageClass> PageClassesWithoutFactory() {
  std::vector<PageClass> missing;
  for (size_t c = 0; c < Factories().size(); ++c) {
    if (!Factories()[c]) missing.push_back(static_cast<PageClass>(c));
  }
  return missing;
}

void CheckEveryPageClassHasFactory() {
  const std::vector<PageClass> missing = PageClassesWithoutFactory();
  for (PageClass page : missing) qCritical("QEL: no window is registered for %s", PageClassName(page));
  // Q_ASSERT_X acts only in a debug build; a release build logs the names and runs on.
  Q_ASSERT_X(missing.empty(), "CheckEveryPageClassHasFactory", "a page class has no factory");
}

// Counts every refusal, so Count() tells how many there were since the object was made.
void PageRefusals::Refused(PageClass page, PageAction action, unsigned step) {
  ++count_;
  qCritical("QEL: %s did not take %s (router step %u)", PageClassName(page), PageActionName(action), step);
}

const char* PageActionName(PageAction action) {
  switch (action) {
    case PageAction::Next: return "Next";
    case PageAction::Back: return "Back";
    case PageAction::TestSignal: return "TestSignal";
    case PageAction::TestSignalToggle: return "TestSignalToggle";
    case PageAction::ButtonNextClick: return "ButtonNextClick";
    case PageAction::ButtonBackClick: return "ButtonBackClick";
    case PageAction::NewCable: return "NewCable";
    case PageAction::AddGroupClick: return "AddGroupClick";
    case PageAction::BuildGroupTree: return "BuildGroupTree";
    case PageAction::Count: break;
  }
  // Count is not an action, so it, like any value outside the cases, gets the empty name.
  return "";
}
