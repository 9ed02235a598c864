/*
 * Drives the main window's group tree: a root row "Groups", one row per engine group, and under
 * each the channels its members play. Attach wires the tree's signals and an event filter to the
 * main window's handlers; Rebuild refills the rows from the engine; the other methods move the
 * active group, which activeGroupNode_ points at and which shows bold with its own image. Rows
 * under the root follow the engine's group order, so row i is group i+1.
 */
#include "shell/group_tree.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "engine/cabling.h"
#include "engine/groups.h"
#include "shell/channel_strips.h"
#include "shell/image_list.h"
#include "shell/main_window.h"
#include "shell/password_dialog.h"
#include "shell/channel_order_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"

namespace {

// Keeps the image index beside the icon; NodeImage reads it back, -1 for no node.
constexpr int kImageRole = Qt::UserRole + 1;

}  // namespace

// Parented to the main window, which therefore deletes it.
GroupTree::GroupTree(TFormQELMain& main) : QObject(&main), main_(main) {}

void GroupTree::Attach(const GroupTreeControls& controls) {
  controls_ = controls;
  QTreeWidget* tree = controls_.TreeView_Main;
  TFormQELMain* m = &main_;
  connect(tree, &QTreeWidget::itemClicked, m, [m](QTreeWidgetItem* item) { m->TreeView_MainClick(true, item); });
  // The root cannot be selected.
  connect(tree, &QTreeWidget::currentItemChanged, m, [tree, this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // Moving onto the root puts the current row back on the previous one; with no previous row the
    // root stays current.
    if (current && Level(current) == 0 && previous && previous != current) tree->setCurrentItem(previous);
  });
  // The root and the active group stay expanded; any change of the rows moves the strips.
  connect(tree, &QTreeWidget::itemCollapsed, m, [this, m](QTreeWidgetItem* item) {
    // A collapse of the root or of the active group is undone at once, and then the strips are not
    // moved.
    if (Level(item) == 0 || item == activeGroupNode_) {
      item->setExpanded(true);
      return;
    }
    m->ScrollBar_GroupsChange();
  });
  connect(tree, &QTreeWidget::itemExpanded, m, [this, m] {
    // An expansion can show longer names, so the width is checked before the main window reacts.
    FitWidestRow();
    m->TreeView_MainExpanded(activeGroupNode_);
  });
  connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, m, [m] { m->ScrollBar_GroupsChange(); });
  // Keys reach the filter through the tree; resizes and moves arrive through its viewport.
  tree->installEventFilter(this);
  tree->viewport()->installEventFilter(this);
  connect(controls_.ButtonPlayAll, &QPushButton::clicked, m, [m] { m->ResetSoloMuteClick(); });
}

bool GroupTree::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* tree = controls_.TreeView_Main;
  if (watched == tree && event->type() == QEvent::KeyPress) {
    // Whether the key is consumed is the main window's answer.
    return main_.TreeView_MainKeyDown(*static_cast<QKeyEvent*>(event));
  }
  if (watched == tree->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    main_.ScrollBar_GroupsChange();
  }
  // Viewport events always go on to the tree.
  return false;
}

QTreeWidgetItem* GroupTree::Root() const { return controls_.TreeView_Main->topLevelItem(0); }

QRect GroupTree::RowRect(const QTreeWidgetItem* row) const { return controls_.TreeView_Main->visualItemRect(row); }

QRect GroupTree::RowsArea() const {
  const QWidget* viewport = controls_.TreeView_Main->viewport();
  return {viewport->mapTo(viewport->window(), QPoint(0, 0)), viewport->size()};
}

int GroupTree::Level(const QTreeWidgetItem* node) {
  int level = 0;
  // Counts ancestors: the root is 0, a group 1, a channel 2; null gives 0.
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

void GroupTree::SetNodeImage(QTreeWidgetItem* node, int image) {
  if (!node) return;
  node->setData(0, kImageRole, image);
  // Indexes the list does not paint show as a channel.
  const QIcon icon = ImageListIcon(image);
  node->setIcon(0, icon.isNull() ? ImageListIcon(kImageChannel) : icon);
  QFont font = node->font(0);
  // Only the active group's name is bold.
  font.setBold(image == kImageActiveGroup);
  node->setFont(0, font);
}

int GroupTree::NodeImage(const QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : -1; }

void GroupTree::Rebuild() {
  QTreeWidget* tree = controls_.TreeView_Main;
  main_.Strips().HideAll();
  // The nodes go with clear(): nothing may point at them afterwards.
  activeGroupNode_ = nullptr;
  tree->setUpdatesEnabled(false);
  // Blocked so that clearing and refilling send nothing to the handlers wired in Attach; updates
  // stay off while rows are added.
  const QSignalBlocker blocker(tree);
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Groups")});
  // Not selectable: a click never makes the root the selection.
  root->setFlags(Qt::ItemIsEnabled);
  AddGroupNodes(root);
  tree->setUpdatesEnabled(true);
  // Still under the blocker, so the itemExpanded handler does not run; FitWidestRow is called
  // directly instead.
  root->setExpanded(true);
  FitWidestRow();
}

void GroupTree::FitWidestRow() {
  QTreeWidget* tree = controls_.TreeView_Main;
  // The tree never scrolls sideways, so its width is what shows of a name;
  // the scroll bar that many rows bring takes its share of it.
  const int rows = std::max(0, static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0));
  const QScrollBar* bar = tree->verticalScrollBar();
  const QTreeWidgetItem* last = Root();
  while (last && last->isExpanded() && last->childCount() > 0) last = last->child(last->childCount() - 1);
  // A scroll bar not yet shown is expected when that last row reaches the viewport's bottom.
  const bool barComing =
      !bar->isVisibleTo(tree) && last && tree->visualItemRect(last).bottom() >= tree->viewport()->height();
  // Example: rows 220, viewport 200, a coming bar 15 wide: missing = 220 - 185 = 35.
  const int missing = rows - (tree->viewport()->width() - (barComing ? bar->sizeHint().width() : 0));
  if (missing <= 0) return;
  // The window widens by what is missing, as far as its screen lets it.
  const QRect area = AvailableArea(main_);
  // The width the window frame adds outside the client area.
  const int frame = main_.frameGeometry().width() - main_.width();
  // Example: area 1000, frame 10, window 980 widening by 35: min(1015, 990) = 990. With no valid
  // area there is no limit.
  const int width = std::min(main_.width() + missing, area.isValid() ? area.width() - frame : main_.width() + missing);
  // The window only widens here, never narrows.
  if (width > main_.width()) main_.resize(width, main_.height());
}

void GroupTree::AddGroupNodes(QTreeWidgetItem* root) {
  activeGroupNode_ = nullptr;
  // Without an active group the caption names none, not the last setup's.
  controls_.PanelCaption->clear();
  const int32_t count = GetGroupCount();
  for (int32_t i = 1; i <= count; ++i) {
    // Name and channels are read for group i after it is made current.
    SetCurrentGroup(i);
    std::string name;
    GetGroupName("Group ", name);
    auto* node = new QTreeWidgetItem(root, QStringList{QString::fromStdString(name)});
    if (i == GetActiveGroupIndex()) {
      controls_.PanelCaption->setText(QString::fromStdString(name));
      SetNodeImage(node, kImageActiveGroup);
      activeGroupNode_ = node;
    } else {
      SetNodeImage(node, kImageGroup);
    }
    AddChannelNodes(node);
  }
  if (QTreeWidgetItem* active = activeGroupNode_) {
    controls_.TreeView_Main->setCurrentItem(active);
    active->setExpanded(true);
    // Activegroup1Click runs only when an active group was found.
    main_.Activegroup1Click();
  }
}

void GroupTree::AddChannelNodes(QTreeWidgetItem* group) {
  int32_t position = 0;
  int32_t index = 0;
  while (NextChannelIndex(position, index)) {
    std::string name;
    // Channels the engine cannot name are left out.
    if (!FormatChannelName(index, name)) continue;
    // A channel is listed once, for the first member of the group that plays it.
    std::string row;
    bool member = false;
    bool listed = false;
    // Each search starts at address 2 and ends at the first member; subwoofers are searched before
    // loudspeakers.
    int32_t address = 2;
    while (!listed && NextSubwooferOnChannel(index, row, member, false, address)) listed = member;
    address = 2;
    while (!listed && NextLoudspeakerOnChannel(index, row, member, false, address)) listed = member;
    if (!listed) continue;
    auto* node = new QTreeWidgetItem(group, QStringList{QString::fromStdString(name)});
    // The tooltip shows the whole name where the row is cut off.
    node->setToolTip(0, node->text(0));
    SetNodeImage(node, kImageChannel);
  }
}

void GroupTree::ActivateSelected() {
  QTreeWidget* tree = controls_.TreeView_Main;
  QTreeWidgetItem* root = Root();
  // With no active group the first group is made current, so there is something to activate.
  if (!activeGroupNode_ && root && root->childCount() > 0) tree->setCurrentItem(root->child(0));
  QTreeWidgetItem* selected = tree->currentItem();
  // A selected channel activates its group.
  if (selected && Level(selected) == 2) selected = selected->parent();
  if (!selected || Level(selected) != 1) return;
  // A null previous node is ignored by SetNodeImage.
  SetNodeImage(activeGroupNode_, kImageGroup);
  activeGroupNode_ = selected;
  SetNodeImage(selected, kImageActiveGroup);
  const int index = root->indexOfChild(selected);
  std::string name;
  GetGroupNameByIndex(name, index);
  controls_.PanelCaption->setText(QString::fromStdString(name));
  // Engine groups count from 1, rows from 0: row 2 is group 3.
  SetActiveGroupIndex(index + 1);
  const bool bassManaged = ActivateGroup();
  main_.ShowBypassAvailable(bassManaged);
}

void GroupTree::ActivateFirstGroup() {
  if (QTreeWidgetItem* root = Root(); root && root->childCount() > 0) {
    // Only the pointer and the expansion change; images and the engine's active index stay as they
    // are.
    activeGroupNode_ = root->child(0);
    activeGroupNode_->setExpanded(true);
    main_.Activegroup1Click();
  }
  // Runs whether or not a first group exists.
  main_.TreeView_MainExpanded(activeGroupNode_);
}

void GroupTree::PlayAll() {
  main_.Strips().ReleaseAll();
  main_.Activegroup1Click();
}

void GroupTree::Click(bool withSender, const QTreeWidgetItem* hit) {
  // A call with a sender but no hit row ends here; calls without a sender, as from the Right
  // arrow, skip this check.
  if (withSender && !hit) return;
  QTreeWidgetItem* selected = controls_.TreeView_Main->currentItem();
  // Only a group row other than the active one goes on.
  if (!selected || Level(selected) != 1 || selected == activeGroupNode_) return;
  QTreeWidgetItem* old = activeGroupNode_;
  main_.Activegroup1Click();
  main_.ResetSoloMuteClick();
  if (old) old->setExpanded(false);
  main_.Strips().ScrollToTop();
  selected->setExpanded(true);
  activeGroupNode_ = selected;
  main_.TreeView_MainExpanded(selected);
}

bool GroupTree::KeyDown(QKeyEvent& event) {
  QTreeWidget* tree = controls_.TreeView_Main;
  QTreeWidgetItem* current = tree->currentItem();
  const auto move = [tree](QTreeWidgetItem* to) {
    // Never moves onto the root.
    if (to && Level(to) != 0) tree->setCurrentItem(to);
  };
  switch (event.key()) {
    case Qt::Key_Left:
      // Left moves to the row above; both arrow keys are consumed even when nothing moves.
      if (current) move(tree->itemAbove(current));
      return true;
    case Qt::Key_Right:
      if (current && NodeImage(current) == kImageGroup) {
        // kImageGroup marks a group that is not active: Right activates it as a click would, and
        // on any other row moves down.
        main_.TreeView_MainClick(false, nullptr);
      } else if (current) {
        move(tree->itemBelow(current));
      }
      return true;
    // Other keys go on to the tree.
    default: return false;
  }
}

void GroupTree::StepActiveGroup(int direction) {
  const QWidget* current = main_.CurrentForm();
  // Stepping works only while the main window or the volume window is current.
  if (!current || (current != &main_ && current != FormQELVolume.data())) return;
  int32_t index = GetActiveGroupIndex();
  // At group 1 going back, at the last group going on, or with any other direction, nothing
  // changes.
  if (direction == -1 && index > 1) {
    --index;
  } else if (direction == 1 && index < GetGroupCount()) {
    ++index;
  } else {
    return;
  }
  // The engine's index is set before the row is looked up; a missing row leaves the tree as it
  // was.
  SetActiveGroupIndex(index);
  QTreeWidgetItem* root = Root();
  QTreeWidgetItem* next = root ? root->child(index - 1) : nullptr;
  if (!next) return;
  QTreeWidgetItem* old = activeGroupNode_;
  SetNodeImage(old, kImageGroup);
  activeGroupNode_ = next;
  next->setExpanded(true);
  // Collapsed after the pointer has moved, or the itemCollapsed handler would expand it again as
  // the active group.
  if (old && old != next) old->setExpanded(false);
  SetNodeImage(next, kImageActiveGroup);
  controls_.TreeView_Main->setCurrentItem(next);
  main_.TreeView_MainExpanded(next);
  main_.ResetSoloMuteClick();
}

void GroupTree::ChangeChannelOrder() {
  // Nothing happens unless the password gate passes.
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  main_.ResetSoloMuteClick();
  {
    // Scoped, so the order dialog is destroyed before the tree and strips are rebuilt.
    TFormQELOrder order(main_);
    order.exec();
  }
  main_.RebuildGroupTreeAndStrips();
}
