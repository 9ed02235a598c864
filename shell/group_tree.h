#pragma once
// The group tree of the main window: a root "Groups", one node per group and
// under each the channels its loudspeakers and subwoofers play. The active
// group's node is marked and expanded and has the channel strips beside its
// rows; a click, the Right key or the knob makes another group active.

#include <QObject>
#include <QRect>

#include "shell/image_list.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFormQELMain;

// The group tree's widgets, built by the main window and handed on at attach.
struct GroupTreeControls {
  QTreeWidget* TreeView_Main = nullptr;
  QLabel* PanelCaption = nullptr;  // the active group's name
  QPushButton* ButtonPlayAll = nullptr;
};

class GroupTree final : public QObject {
  Q_OBJECT
 public:
  // The image-list indexes the nodes carry.
  static constexpr int kImageActiveGroup = ImageList::kActiveGroup;
  static constexpr int kImageGroup = ImageList::kGroup;
  static constexpr int kImageChannel = ImageList::kChannel;

  explicit GroupTree(TFormQELMain& main);
  // Takes the widgets and binds their signals to the window's handlers.
  void Attach(const GroupTreeControls& controls);

  // The marked and expanded group's node; null while no group is active.
  QTreeWidgetItem* ActiveGroupNode() const { return activeGroupNode_; }
  // A row's rectangle in the rows' area, and that area in the window's coordinates.
  QRect RowRect(const QTreeWidgetItem* row) const;
  QRect RowsArea() const;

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
  // After an open: the first group (when there is one) becomes active and
  // expanded, and the strips stand beside its rows.
  void ActivateFirstGroup();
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
  GroupTreeControls controls_;
  QTreeWidgetItem* activeGroupNode_ = nullptr;
};
