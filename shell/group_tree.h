#pragma once
// The group tree of the main window: a root "Groups", one node per group and
// under each the channels its loudspeakers and subwoofers play. The active
// group's node is marked and expanded and has the channel strips beside its
// rows; a click, the Right key or the knob makes another group active.

#include <QObject>

#include "shell/image_list.h"

class QKeyEvent;
class QTreeWidgetItem;
class TFormQELMain;
struct MainWindowControls;

class GroupTree final : public QObject {
  Q_OBJECT
 public:
  // The image-list indexes the nodes carry.
  static constexpr int kImageActiveGroup = ImageList::kActiveGroup;
  static constexpr int kImageGroup = ImageList::kGroup;
  static constexpr int kImageChannel = ImageList::kChannel;

  GroupTree(TFormQELMain& main, MainWindowControls& controls);
  void Attach();

  void Rebuild();
  // Widens the window when the tree is narrower than its widest listed row.
  void FitWidestRow();
  void AddGroupNodes(QTreeWidgetItem* root);
  void AddChannelNodes(QTreeWidgetItem* group);
  static void SetNodeImage(QTreeWidgetItem* node, int image);
  static int NodeImage(const QTreeWidgetItem* node);
  // 0 the root, 1 a group, 2 a channel.
  static int Level(const QTreeWidgetItem* node);
  void ActivateSelected();
  void PlayAll();
  // hit: the node under the pointer for a click; no sender (keys) passes withSender false.
  void Click(bool withSender, const QTreeWidgetItem* hit);
  bool KeyDown(QKeyEvent& event);
  void StepActiveGroup(int direction);
  void ChangeChannelOrder();

  QTreeWidgetItem* Root() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFormQELMain& main_;
  MainWindowControls& controls_;
};
