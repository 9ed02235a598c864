#include "shell/routed_page.h"

#include <QDialog>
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

RoutedPage* CreateRegisteredPage(const RoutedPageRequest& request) {
  const RoutedPageFactory& factory = Factories().at(static_cast<size_t>(request.page));
  if (!factory) return nullptr;
  RoutedPage* created = factory(request);
  if (!created) return nullptr;
  // The router runs a modal page's loop itself: only a dialog has one.
  if (request.modal && !qobject_cast<QDialog*>(created->Window())) {
    delete created->Window();
    return nullptr;
  }
  return created;
}
