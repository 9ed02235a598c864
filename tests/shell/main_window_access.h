#pragma once
// The main window's controls, for the tests and benchmarks that click them or
// read their look; the program's other windows go through its operations.

#include "shell/main_window.h"
#include "shell/main_window_controls.h"

struct MainWindowAccess {
  static MainWindowControls& Controls(TFormQELMain& main) { return main; }
  static QTreeWidgetItem* ActiveGroupNode(TFormQELMain& main) { return main.tree_->ActiveGroupNode(); }
  // As if the knob was unplugged since it was opened.
  static void ForgetKnobHandle(TFormQELMain& main) { main.PowerMateHandle = -1; }
};

inline MainWindowControls& MainControls(TFormQELMain& main) { return MainWindowAccess::Controls(main); }
// The group tree's active group node.
inline QTreeWidgetItem* ActiveGroupNode(TFormQELMain& main) { return MainWindowAccess::ActiveGroupNode(main); }
