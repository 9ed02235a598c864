#include "shell/system_setup_window.h"

namespace {
SystemSetupWindowFactory& Factory() {
  static SystemSetupWindowFactory factory;
  return factory;
}
}  // namespace

void SetSystemSetupWindowFactory(SystemSetupWindowFactory factory) { Factory() = std::move(factory); }

SystemSetupWindow* CreateSystemSetupWindow() {
  if (Factory()) {
    if (SystemSetupWindow* made = Factory()()) return made;
  }
  return new SystemSetupWindow;
}
