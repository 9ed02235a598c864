#pragma once
// The groups page: the last page of the manual cabling wizard, and the
// System Setup editor's dialog to add, copy or edit one group. The current
// group shows as a tree (its name, its channels, under each the nodes that
// play it); a click on an icon takes a channel or a node in or out.

#include <cstdint>

#include "editors/wizard_page.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFormWizardGroups final : public WizardPage {
  Q_OBJECT
 public:
  // What the finish button does, by its tag.
  enum FinishTag { kOk = 0, kNextGroup = 1, kFinish = 2 };

  explicit TFormWizardGroups(TFormQELMain& main);
  ~TFormWizardGroups() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::AddGroupClick>) { AddGroupClick(true); }
  void Take(ActionTag<PageAction::BuildGroupTree>) { BuildGroupTree(false); }

  QLineEdit* Edit_GroupName = nullptr;
  QTreeWidget* TreeView_Groups = nullptr;
  QPushButton* AddGroup = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonFinish = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QProgressBar* Gauge7 = nullptr;
  int FinishTagValue = kFinish;

  bool EditorMode() const { return editorMode_; }
  QTreeWidgetItem* RootNode() const { return root_; }

  // Rebuilds the current group's tree; with add every node joins the group.
  void BuildGroupTree(bool add);
  // Flips the node's membership on its channel (the parent's text).
  void ToggleGroupMember(int32_t address, QTreeWidgetItem* node);
  // A click, Enter or Space on a node of the tree.
  void GroupSelect(QTreeWidgetItem* node);
  // addButton: "Add New Group"; otherwise "Next Group >".
  void AddGroupClick(bool addButton);
  void Back();
  void Finish();
  void CancelClick();
  // Leaving the name field (and Enter in it): its text becomes the group's
  // name, unless another group has it.
  void Edit_GroupNameExit();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardGroups>(*this, action); }
  // Enter and Space on the tree select its current node; true when the key is taken.
  bool TreeView_GroupsKeyPress(int key);
  // Enter in the name field renames and stays there; true when the key is taken.
  bool Edit_GroupNameKeyDown(int key);
  // The tree never collapses: a node that would is expanded again.
  static void TreeView_GroupsCollapsing(QTreeWidgetItem* item);
  void SetFinishTag(int tag);
  void ShowGroupCounter();
  // Puts the editor's group list back as it was before the page opened.
  void UndoEdit();

  bool editorMode_ = false;
  bool done_ = false;
  bool shown_ = false;
  QTreeWidgetItem* root_ = nullptr;
};
