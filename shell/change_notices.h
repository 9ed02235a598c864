#pragma once
// ChangeNotices: the one path by which the main window's tick and controls
// tell the other windows what changed in the network and on the controls.
// The engine stays free of Qt: the tick asks it, then emits here. A window
// connects to the signals it acts on with itself as the context object, so a
// closed and deleted window drops out without a word; a window that is open
// but not the current page decides itself whether the change concerns it.
// The tick emits in the order its effects must have.

#include <QObject>

class ChangeNotices final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // --- the tick, with the interface answering ------------------------------
  // Nodes answered for the first time, or went while the System Setup editor
  // is visible: lists of the nodes are built again.
  void NodeListChanged();
  // After the main window took newly found nodes in: a window waiting for a
  // node's return (the Replace window) looks for it.
  void NodeBackForReplace();
  // Nodes went (the System Setup editor hidden): the calibration, when it is
  // the current page, is aborted.
  void NodeLost();
  // Then, when the node the hidden editor edits was among them.
  void EditedNodeLost();
  // Every tick: the nodes online, loudspeakers (two- and three-way) and subwoofers.
  void OnlineCounts(int mains, int subwoofers);
  // The identification tone counted down to its end.
  void IdToneEnded();

  // --- the tick, without the interface ---------------------------------------
  // Every tick the interface does not answer.
  void InterfaceLost();

  // --- devices -----------------------------------------------------------------
  // A device came or went: the knob is looked for again.
  void DevicesChanged();

  // --- the main window's controls ---------------------------------------------
  void LevelChanged(int level);
  // Mute All was clicked; the nodes' modes are already sent.
  void MuteAllChanged(bool down);
  // The tick rebuilt the tree while the compact window is current: Mute All as it stands.
  void MuteAllShown(bool down);
  void BypassChanged(bool down);
  // The active group changed: the bypass applies only to a bass-managed one.
  void BypassAvailable(bool enabled);
};
