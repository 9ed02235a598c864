// The System Setup editor's cable and group lists with their actions and
// menus, the group drag, the video delay and the system bypass.

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <string>

#include "editors/system_setup.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/image_list.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

// --- cables ----------------------------------------------------------------------------------

void TFormQELSystemSetup::RebuildCableList() {
  // The row selected before the rebuild, with -1 (no selection) taken as row 0, so the same cable
  // stays selected when it still exists.
  int kept = std::max(CurrentRow(ListViewCable), 0);
  {
    // Signals are blocked only while clearing, so emptying the list does not feed a selection
    // change with no row into the handlers.
    const QSignalBlocker block(ListViewCable);
    ListViewCable->clear();
  }
  std::string text;
  // CableDescription fills text for index i and returns false past the last cable, which ends the
  // loop; rows follow the engine's order.
  for (int32_t i = 0; CableDescription(text, i); ++i) {
    auto* item = new QTreeWidgetItem(ListViewCable, {QString::fromStdString(text)});
    item->setIcon(0, ImageListIcon(ImageList::kCable));
  }
  // Two long names with their marks stand whole beside the cable buttons.
  FitColumnsToTexts(*ListViewCable);
  const int rows = ListViewCable->topLevelItemCount();
  // After a delete the old row may be past the end: with 3 rows left, a kept row 3 falls back to
  // row 0.
  if (kept >= rows) kept = 0;
  SelectRowDetached(ListViewCable, kept);
  // Add stays enabled only while fewer than kMaxCables rows are listed.
  ButtonAddCable->setEnabled(rows < kMaxCables);
  ListViewCableChange();
}

void TFormQELSystemSetup::ListViewCableChange() {
  const int row = CurrentRow(ListViewCable);
  // Cables are numbered from 1 (row 0 is cable 1); Delete needs a selected row, at least two
  // cables, and a cable that nothing uses.
  ButtonDeleteCable->setEnabled(row >= 0 && GetCableCount() > 1 && !IsCableInUse(row + 1));
}

void TFormQELSystemSetup::AddCable() {
  // A full cable table gives a message instead of opening the new-cable page.
  if (IsCableTableFull()) {
    main_.ShowInfoMessage(4628);
    return;
  }
  main_.ShowSetupEditorPage(SetupEditorStep::NewCable);
}

void TFormQELSystemSetup::EditCable() {
  QTreeWidgetItem* item = ListViewCable->currentItem();
  // A row with an empty caption opens no page.
  if (!item || item->text(0).isEmpty()) return;
  main_.ShowSetupEditorPage(SetupEditorStep::EditCable);
}

void TFormQELSystemSetup::DeleteCable() {
  const int row = CurrentRow(ListViewCable);
  if (row < 0) return;
  const int32_t cable = row + 1;
  if (IsCableInUse(cable)) {
    main_.ShowInfoMessage(4608);
    return;
  }
  // The in-use check comes first, then the question; renumbering happens only after the user
  // agrees.
  if (!main_.AskConfirmation(4101)) return;
  RenumberCablesAfterDelete(cable);
  // takeTopLevelItem hands the item back to the caller, so it must be deleted here.
  delete ListViewCable->takeTopLevelItem(row);
  // FormShow refills every list from the engine, so the rows show the renumbered cables.
  FormShow();
  // Behind the password gate already: no second question.
  main_.SaveSetup(false);
  ListViewCableChange();
}

void TFormQELSystemSetup::PopupCableMenu() {
  const bool selected = ListViewCable->currentItem() != nullptr;
  MenuEditCable->setEnabled(selected);
  MenuDeleteCable->setEnabled(selected);
  // The menu opens at a fixed offset from the window's top-left corner, not at the pointer.
  PopupMenuCable->popup(frameGeometry().topLeft() + QPoint(200, 80));
}

// --- groups -----------------------------------------------------------------------------------

void TFormQELSystemSetup::RebuildGroupList() {
  {
    const QSignalBlocker block(ListViewGroup);
    ListViewGroup->clear();
  }
  std::string name;
  for (int32_t i = 0; GetGroupNameByIndex(name, i); ++i) {
    auto* item = new QTreeWidgetItem(ListViewGroup, {QString::fromStdString(name)});
    item->setIcon(0, ImageListIcon(ImageList::kGroup));
  }
  // The engine's active group is 1-based; for example, active group 2 selects row 1.
  SelectedGroupIndex = GetActiveGroupIndex() - 1;
  SelectRowDetached(ListViewGroup, SelectedGroupIndex);
  // Add and Copy share one limit: both need a free place below kMaxGroups.
  const bool room = ListViewGroup->topLevelItemCount() < kMaxGroups;
  ButtonAddGroup->setEnabled(room);
  ButtonCopyGroup->setEnabled(room);
}

void TFormQELSystemSetup::ListViewGroupChange() {
  // Selection changes made while filling on show, during a drag, or while another page is current
  // must not switch the active group.
  if (Showing || GroupDragging || !IsEditorCurrent()) return;
  const int row = CurrentRow(ListViewGroup);
  if (row < 0) return;
  if (GetActiveGroupIndex() != row + 1) SetActiveGroupIndex(row + 1);
  // While an add or copy wizard runs, SelectedGroupIndex keeps the group to come back to.
  if (!IsAddGroupWizard() && !IsCopyGroupWizard()) SelectedGroupIndex = row;
  main_.RebuildGroupTree();
}

void TFormQELSystemSetup::AddGroup() {
  if (CanAddGroup()) main_.ShowSetupEditorPage(SetupEditorStep::AddGroup);
}

void TFormQELSystemSetup::EditGroup() {
  const int row = CurrentRow(ListViewGroup);
  if (row < 0) return;
  // With a copy pending, CopyGroup has already stored the source row and started its own wizard,
  // so neither is done again.
  if (!NewGroupPending) {
    SelectedGroupIndex = row;
    BeginEditGroupWizard();
  }
  SetCurrentGroup(row + 1);
  main_.ShowSetupEditorPage(SetupEditorStep::EditGroup);
}

void TFormQELSystemSetup::CopyGroup() {
  const int row = CurrentRow(ListViewGroup);
  const int32_t count = GetGroupCount();
  // No selection, or the group limit already reached, makes no copy.
  if (row < 0 || count >= kMaxGroups) return;
  // The source row is kept so DropPendingCopy can make it active again.
  SelectedGroupIndex = row;
  NewGroupPending = 1;
  BeginCopyGroupWizard();
  // The count grows before the membership is copied and the name is set at index count, the new
  // last group.
  SetGroupCount(count + 1);
  CopyGroupMembership(row);
  // The copy is numbered by the count, which may repeat an existing name.
  const QString name = Str(556) + QString::number(count + 1);
  auto* item = new QTreeWidgetItem(ListViewGroup, {name});
  item->setIcon(0, ImageListIcon(ImageList::kGroup));
  SetGroupNameByIndex(name.toStdString(), count);
  SelectRowDetached(ListViewGroup, RowOf(ListViewGroup, item));
  ListViewGroup->setFocus();
  // The list is not rebuilt here, so room is judged by the new count, count + 1.
  const bool room = count + 1 < kMaxGroups;
  ButtonAddGroup->setEnabled(room);
  ButtonCopyGroup->setEnabled(room);
  // EditGroup opens the groups page on the new row; NewGroupPending keeps it from starting an edit
  // wizard.
  EditGroup();
}

void TFormQELSystemSetup::RemoveGroup(bool byGroupsPage) {
  const int row = CurrentRow(ListViewGroup);
  if (row < 0) return;
  const int32_t count = GetGroupCount();
  // The only group is never removed: the user gets a message, and a count below 1 does nothing.
  if (count == 1) {
    main_.ShowInfoMessage(4630);
    return;
  }
  if (count < 1) return;
  if (byGroupsPage) {
    // Only the copy the groups page has not finished is dropped, and silently.
    if (!NewGroupPending) return;
    // The pending copy is always the last group, whatever row is selected.
    RemoveLastGroup();
    NewGroupPending = 0;
    RebuildGroupList();
  } else {
    if (!main_.AskConfirmation(4115)) return;
    RemoveGroupAt(row);
    RebuildGroupList();
    // Behind the password gate already: no second question.
    main_.SaveSetup(false);
  }
  // In both branches, the main window's group tree follows the new group list.
  main_.RebuildGroupTree();
}

void TFormQELSystemSetup::GroupsPageFinished(int32_t group) {
  // group is 1-based, while SelectedGroupIndex counts rows from 0.
  SelectedGroupIndex = group - 1;
  NewGroupPending = 0;
}

bool TFormQELSystemSetup::DropPendingCopy() {
  if (!NewGroupPending) return false;
  RemoveGroup(true);
  // Cleared here as well, since RemoveGroup can return before its own clear (no selected row, or a
  // single group).
  NewGroupPending = 0;
  // The source group, stored as a row, becomes active again as a 1-based index.
  SetActiveGroupIndex(SelectedGroupIndex + 1);
  return true;
}

bool TFormQELSystemSetup::ListViewGroupDragOver(bool fromList, bool entering, const QTreeWidgetItem* over) const {
  return fromList && (entering || (over && !over->text(0).isEmpty()));
}

bool TFormQELSystemSetup::HandleGroupDrag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Both DragEnter and DragMove events are QDragMoveEvent objects, so this cast holds for
      // both.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QTreeWidgetItem* over = ListViewGroup->itemAt(drag->position().toPoint());
      const bool fromHere = drag->source() == ListViewGroup;
      // The flag makes ListViewGroupChange ignore the current-row changes the view makes during
      // the drag.
      if (fromHere) GroupDragging = true;
      if (ListViewGroupDragOver(fromHere, event->type() == QEvent::DragEnter, over)) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      // Returning true keeps the view's own drag handling from running.
      return true;
    }
    case QEvent::DragLeave:
      GroupDragging = false;
      // Returning false lets the view see the leave too.
      return false;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QTreeWidgetItem* over = ListViewGroup->itemAt(drop->position().toPoint());
      // The row being dragged is the current row, the one the drag started from.
      const int dragged = CurrentRow(ListViewGroup);
      // A drop from elsewhere, onto no row or an empty caption, or without a current row, is
      // refused and ends the drag.
      if (drop->source() != ListViewGroup || !over || over->text(0).isEmpty() || dragged < 0) {
        GroupDragging = false;
        drop->ignore();
        return true;
      }
      // Our own move: the rows are rebuilt from the engine, never moved by the view.
      drop->setDropAction(Qt::IgnoreAction);
      drop->accept();
      ListViewGroupDragDrop(dragged, ListViewGroup->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(over)));
      return true;
    }
    default: return false;
  }
}

void TFormQELSystemSetup::ListViewGroupDragDrop(int draggedRow, int dropRow) {
  MoveGroup(dropRow, draggedRow);
  RebuildGroupList();
  // The flag is cleared before the change handler runs, so the dropped row becomes the active
  // group: a drag onto row 0 makes group 1 active.
  GroupDragging = false;
  SelectRowDetached(ListViewGroup, dropRow);
  ListViewGroupChange();
}

void TFormQELSystemSetup::PopupGroupMenu(const QPoint& at) {
  const bool selected = ListViewGroup->currentItem() != nullptr;
  MenuEditGroup->setEnabled(selected);
  MenuCopyGroup->setEnabled(selected);
  MenuDeleteGroup->setEnabled(selected);
  PopupMenuGroup->popup(at);
}

// --- video delay -------------------------------------------------------------------------------

void TFormQELSystemSetup::ShowVideoDelayOf(int32_t delayMs) {
  // Blocking signals keeps the programmatic value from re-entering SpinEditDelayChange.
  const QSignalBlocker block(SpinEditDelay);
  SpinEditDelay->setValue(delayMs);
}

QString TFormQELSystemSetup::DelayLimitText(int32_t limitMs) {
  // The number replaces "%d" in the text, so a limit of 250 puts 250 where %d stood.
  return Str(9211).replace(QStringLiteral("%d"), QString::number(limitMs));
}

void TFormQELSystemSetup::ShowDelayLimit(int32_t limitMs) {
  // A negative limit gives an empty text, which clears the tooltip and hides the label.
  const QString limit = limitMs < 0 ? QString() : DelayLimitText(limitMs);
  SpinEditDelay->setToolTip(limit);
  LabelDelayLimit->setText(limit);
  LabelDelayLimit->setVisible(!limit.isEmpty());
}

void TFormQELSystemSetup::SpinEditDelayChange() {
  // Re-entry while the handler runs returns at once.
  if (delayHandling_) return;
  delayHandling_ = true;
  if (!Showing) {
    const int32_t typed = SpinEditDelay->value();
    int32_t stored = 0;
    // The first call, with false, fills stored; only a value different from the stored one is
    // handed over again.
    SetVideoDelay(false, stored);
    // Leaving the field after the value was taken hands nothing over again.
    if (stored != typed) {
      int32_t kept = typed;
      // The call with true hands over the typed value; kept comes back changed when the engine
      // holds it to a limit.
      SetVideoDelay(true, kept);
      if (kept != typed) ShowVideoDelayOf(kept);
      // A number typed beyond the field's range keeps its limit said.
      ShowDelayLimit(kept != typed || delayTypedBeyond_ ? kept : -1);
    }
  }
  // The beyond-range mark counts for one change only.
  delayTypedBeyond_ = false;
  delayHandling_ = false;
}

// --- system bypass --------------------------------------------------------------------------------

void TFormQELSystemSetup::BypassEqClick() {
  const bool down = BypassEq->isChecked();
  // Silent while every node's filters change; the state before comes back.
  uint8_t state = 0;
  // The same state variable is passed to both ToggleMute calls around the bypass change.
  ToggleMute(state);
  BypassEq->setText(Str(down ? 660 : 659));
  BypassAllEq(down);
  ToggleMute(state);
  // The offset counts in dB; a level step is 0.5 dB.
  const LevelStep level = main_.Level() + (down ? 2 * TrackBarOffset->value() : 0);
  std::string levelText, splText;
  FormatVolumeTexts(level, levelText, splText);
}
