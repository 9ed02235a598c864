#pragma once
// The System Setup editor as the shell sees it: made on its first showing
// (SystemSetupEditorMade), shown, hidden and moved by the routers, and
// destroyed only at the end. The editors
// library registers the real window; without it an empty window stands in,
// which is what the shell's own tests drive.

#include <QString>
#include <QWidget>
#include <functional>

class SystemSetupWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SystemSetupWindow(QWidget* parent = nullptr) : QWidget(parent) {}

  // What the routers and the windows the editor opens read of it.
  // The selected cable row, -1 when none.
  virtual int SelectedCableRow() const { return -1; }
  // The caption (column 0) of the selected loudspeaker row, empty when none.
  virtual QString SelectedNodeRowText() const { return {}; }
  // The node kind of the selected loudspeaker row (0x10000 subwoofer, 0x20000
  // two-way, 0x40000 three-way), 0 for the heading row or none.
  virtual int SelectedNodeRowKind() const { return 0; }
};

using SystemSetupWindowFactory = std::function<SystemSetupWindow*()>;
// Replaces the factory the start uses; an empty one restores the stand-in.
void SetSystemSetupWindowFactory(SystemSetupWindowFactory factory);
// The window the first showing makes, hidden.
SystemSetupWindow* CreateSystemSetupWindow();
