/*
 * Implements the groups page in two modes: in the wizard flow it walks through groups starting at
 * group 1, and otherwise it is the System Setup editor's dialog with Ok and Cancel. BuildGroupTree
 * rebuilds the tree from the engine's channel and node iterators. Mouse presses and Enter or Space
 * reach GroupSelect through the event filters, and GroupSelect flips nodes with ToggleGroupMember.
 * Each node's image is both its display and its membership state. FinishTagValue decides what the
 * finish button does. In editor mode, done_ makes sure that UndoEdit runs at most once across
 * Cancel and close.
 */
#include "editors/wizard_groups.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "editors/system_setup.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/node_params.h"
#include "engine/records.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/group_tree.h"
#include "shell/image_list.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"

namespace {

// The maximum length of the group name field.
constexpr int kNameLength = 30;

// A tree build or a channel click sends one report per node: the wait shows.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // Copying is deleted, so one wait cursor is never restored twice.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The count becomes `count`; groups dropped on the way lose their bits and
// names in every record, so no later copy or save finds them again.
void KeepGroups(int32_t count) {
  while (GetGroupCount() > count) RemoveLastGroup();
  // The count is also raised when it exceeds the current count. For example, with 5 groups and
  // count 2, the loop removes three groups; with 2 groups and count 3, the loop does nothing and
  // the count becomes 3.
  SetGroupCount(count);
}

// qobject_cast gives null when the pointer is empty or holds another class, so callers must check.
TFormQELSystemSetup* Editor() { return qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data()); }

bool IsMember(const QTreeWidgetItem* node) {
  const int image = GroupTree::NodeImage(node);
  // The online images mean the node plays in the group; the out images mean it does not.
  return image == ImageList::kOnlineSubwoofer || image == ImageList::kOnlineLoudspeaker;
}

// A channel's "Ch" is green while any node below plays it in the group, red when none does.
void ShowChannelMembership(QTreeWidgetItem* channel) {
  bool anyMember = false;
  // The loop stops at the first member.
  for (int i = 0; i < channel->childCount() && !anyMember; ++i) anyMember = IsMember(channel->child(i));
  GroupTree::SetNodeImage(channel, anyMember ? ImageList::kChannel : ImageList::kChannelOut);
}

}  // namespace

TFormWizardGroups::TFormWizardGroups(TFormQELMain& main) : WizardPage(main, PageClass::WizardGroups) {
  // The page is in editor mode whenever no wizard flow is active.
  editorMode_ = !IsWizardFlowActive();
  setWindowTitle(Str(9300));

  auto* steps = new QGridLayout;
  auto stepLabel = [this](int id) {
    auto* label = new QLabel(Str(id), this);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label->setObjectName(QStringLiteral("StepLabel"));
    return label;
  };
  // step3 and tip3 are kept in variables so that editor mode can hide them further down.
  QLabel* step3 = stepLabel(9311);
  QLabel* tip3 = MakeTip(Str(9308));
  steps->addWidget(stepLabel(9309), 0, 0);
  steps->addWidget(MakeTip(Str(9306)), 0, 1);
  steps->addWidget(stepLabel(9310), 1, 0);
  steps->addWidget(MakeTip(Str(9307)), 1, 1);
  steps->addWidget(step3, 2, 0);
  steps->addWidget(tip3, 2, 1);
  steps->setColumnStretch(1, 1);
  // The main tips of the wizard and the editor are our own words.
  Body()->addWidget(MakeTip(Str(editorMode_ ? 9314 : 9313)));
  Body()->addLayout(steps);

  auto* nameBox = new QGroupBox(Str(9304), this);
  auto* nameLayout = new QVBoxLayout(nameBox);
  Edit_GroupName = new QLineEdit(nameBox);
  Edit_GroupName->setObjectName(QStringLiteral("Edit_GroupName"));
  Edit_GroupName->setMaxLength(kNameLength);
  SelectAllOnEntry(Edit_GroupName);  // Edit_GroupNameEnter
  Edit_GroupName->installEventFilter(this);
  nameLayout->addWidget(Edit_GroupName);
  Body()->addWidget(nameBox);
  // Leaving the field ends in editingFinished; Enter is taken by the key filter.
  connect(Edit_GroupName, &QLineEdit::editingFinished, this, [this] { Edit_GroupNameExit(); });

  auto* treeBox = new QGroupBox(Str(9305), this);
  auto* treeLayout = new QVBoxLayout(treeBox);
  TreeView_Groups = new QTreeWidget(treeBox);
  TreeView_Groups->setObjectName(QStringLiteral("TreeView_Groups"));
  TreeView_Groups->setHeaderHidden(true);
  TreeView_Groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree never collapses: every channel and node stays in view.
  TreeView_Groups->setItemsExpandable(false);
  TreeView_Groups->setExpandsOnDoubleClick(false);
  // Mouse presses arrive at the viewport and key presses at the tree itself, so both need the
  // filter.
  TreeView_Groups->viewport()->installEventFilter(this);
  TreeView_Groups->installEventFilter(this);
  // A collapse is undone at once by re-expanding the item.
  connect(TreeView_Groups, &QTreeWidget::itemCollapsed, this, &TFormWizardGroups::TreeView_GroupsCollapsing);
  treeLayout->addWidget(TreeView_Groups);
  Body()->addWidget(treeBox, 1);

  auto* counter = new QHBoxLayout;
  Label2 = new QLabel(Str(9303), this);
  // Label1 holds the "[current/count]" text that ShowGroupCounter writes.
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  AddGroup = new QPushButton(Str(9302), this);
  AddGroup->setObjectName(QStringLiteral("AddGroup"));
  // With autoDefault off, Enter never presses this button; the name field's key filter takes Enter
  // instead.
  AddGroup->setAutoDefault(false);
  connect(AddGroup, &QPushButton::clicked, this, [this] { AddGroupClick(true); });
  counter->addWidget(Label2);
  counter->addWidget(Label1);
  counter->addStretch(1);
  counter->addWidget(AddGroup);
  Body()->addLayout(counter);
  // The gauge range is 0 to 7, so 7 fills it.
  Gauge7 = MakeGauge(Str(9312), 7);
  Body()->addWidget(Gauge7);

  ButtonBack = AddButton(114, [this] { Back(); });
  ButtonFinish = AddButton(116, [this] { Finish(); });
  ButtonCancel = AddButton(113, [this] { CancelClick(); });
  ButtonFinish->setDefault(true);

  if (editorMode_) {
    // With this rule, closing the page returns to the System Setup editor instead of routing the
    // wizard.
    SetCloseRule(CloseRule::EditorDialog);
    SetFinishTag(kOk);
    // These widgets are only for the wizard walk, and they are disabled as well as hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{Gauge7, Label1, Label2, step3, tip3, AddGroup, ButtonBack}) {
      w->hide();
      w->setEnabled(false);
    }
    // Cancel takes Back's place, left of Ok.
    ButtonRow()->removeWidget(ButtonCancel);
    ButtonRow()->insertWidget(ButtonRow()->indexOf(ButtonFinish), ButtonCancel);
  }

  setMinimumSize(540, 680);
}

TFormWizardGroups::~TFormWizardGroups() { DetachControlHandlers(*this); }

void TFormWizardGroups::SetFinishTag(int tag) {
  FinishTagValue = tag;
  // The tag picks the button's text: kOk gives 340, kNextGroup gives 9301, and any other tag gives
  // 116.
  ButtonFinish->setText(Str(tag == kOk ? 340 : tag == kNextGroup ? 9301 : 116));
}

void TFormWizardGroups::ShowGroupCounter() {
  // For example, group 2 of 3 reads "[2/3]".
  Label1->setText(QStringLiteral("[%1/%2]").arg(GetCurrentGroup()).arg(GetGroupCount()));
}

void TFormWizardGroups::showEvent(QShowEvent* event) {
  // The set-up runs only on the first show; later shows keep the current group and its tree.
  if (!shown_) {
    shown_ = true;
    if (!editorMode_) {
      // The wizard starts at group 1 alone, and building with add=true makes every node join it.
      SetCurrentGroup(1);
      KeepGroups(1);
      BuildGroupTree(true);
      SetFinishTag(kFinish);
      ShowGroupCounter();
      AddGroup->setEnabled(CanAddGroup());
    } else if (IsEditGroupWizard()) {
      // This saves the masks that UndoEdit's RestoreGroupMasks puts back.
      SnapshotGroupMasks();
    }
  }
  WizardPage::showEvent(event);
  Edit_GroupName->setFocus();
}

void TFormWizardGroups::BuildGroupTree(bool add) {
  const BusyCursor busy;
  TreeView_Groups->clear();
  std::string name;
  GetGroupName(LoadStr(556), name);
  root_ = new QTreeWidgetItem(TreeView_Groups, {QString::fromStdString(name)});
  GroupTree::SetNodeImage(root_, ImageList::kGroup);
  Edit_GroupName->setText(QString::fromStdString(name));

  int32_t position = 0;
  int32_t index = 0;
  // NextChannelIndex advances position and yields each channel's index until none are left.
  while (NextChannelIndex(position, index)) {
    QTreeWidgetItem* channel = nullptr;
    // On each channel, subwoofers are listed before loudspeakers.
    for (const bool subwoofer : {true, false}) {
      std::string row;
      bool member = false;
      int32_t address = 0;
      while (subwoofer ? NextSubwooferOnChannel(index, row, member, add, address)
                       : NextLoudspeakerOnChannel(index, row, member, add, address)) {
        // A channel item is created only for its first node, so a channel with no nodes never
        // appears.
        if (!channel) {
          std::string text;
          FormatChannelName(index, text);
          channel = new QTreeWidgetItem(root_, {QString::fromStdString(text)});
        }
        auto* node = new QTreeWidgetItem(channel, {QString::fromStdString(row)});
        // The "out" image, toggled once: every membership is sent again and the image follows it.
        const bool in = add || member;
        // For example, with add=true the node starts out, the toggle turns it online and adds it.
        // With add=false and member=false it starts online, and the toggle removes it and shows it
        // as out.
        GroupTree::SetNodeImage(node, subwoofer ? (in ? ImageList::kOutSubwoofer : ImageList::kOnlineSubwoofer)
                                                : (in ? ImageList::kOutLoudspeaker : ImageList::kOnlineLoudspeaker));
        ToggleGroupMember(address - 1, node);
      }
    }
    if (channel) {
      channel->setExpanded(true);
      // Once all its nodes are placed, the channel's image is set from them.
      ShowChannelMembership(channel);
    }
  }
  root_->setExpanded(true);
}

void TFormWizardGroups::ToggleGroupMember(int32_t address, QTreeWidgetItem* node) {
  // The root and any item without a parent have no channel, so nothing happens.
  if (!node || !node->parent()) return;
  SetSelectedNode(address);
  ChannelSide side{};
  int32_t cable = 0;
  // The channel's display text yields its side and cable; if it cannot be parsed, nothing is
  // toggled.
  if (!ParseChannelDisplayName(node->parent()->text(0).toStdString(), side, cable)) return;
  switch (GroupTree::NodeImage(node)) {
    case ImageList::kOnlineSubwoofer:
      GroupTree::SetNodeImage(node, ImageList::kOutSubwoofer);
      RemoveSubwooferFromGroup(address, cable, side);
      break;
    case ImageList::kOutSubwoofer:
      GroupTree::SetNodeImage(node, ImageList::kOnlineSubwoofer);
      AddSubwooferToGroup(address, cable, side);
      break;
    case ImageList::kOnlineLoudspeaker:
      GroupTree::SetNodeImage(node, ImageList::kOutLoudspeaker);
      RemoveLoudspeakerFromGroup(address, side);
      // Only loudspeakers also send the current group as their group mode, after each change.
      SendLoudspeakerGroupMode(static_cast<uint8_t>(address), GetCurrentGroup());
      break;
    case ImageList::kOutLoudspeaker:
      GroupTree::SetNodeImage(node, ImageList::kOnlineLoudspeaker);
      AddLoudspeakerToGroup(address, side);
      SendLoudspeakerGroupMode(static_cast<uint8_t>(address), GetCurrentGroup());
      break;
    // Channel and group images are not nodes, so they are left as they are.
    default: break;
  }
}

void TFormWizardGroups::GroupSelect(QTreeWidgetItem* node) {
  // A click on the root (the group name) does nothing.
  if (!node || node == root_) return;
  // A node's address comes from the network: a node gone since the build has none, and the click does nothing.
  auto addressOf = [](const QTreeWidgetItem* item) {
    return FindAddressOfKey(ParseNodeKeyFromText(item->text(0).toStdString()));
  };
  // A node one level down is a channel; anything deeper is a node, which toggles alone and then
  // refreshes its channel's image.
  if (node->parent() != root_) {
    const int32_t address = addressOf(node);
    if (address == 0) return;
    MarkWizardGroupNamed();
    ToggleGroupMember(address, node);
    ShowChannelMembership(node->parent());
    return;
  }
  MarkWizardGroupNamed();
  const BusyCursor busy;
  // A green channel takes all its nodes out; a red one takes them all in.
  const bool takeOut = GroupTree::NodeImage(node) == ImageList::kChannel;
  GroupTree::SetNodeImage(node, takeOut ? ImageList::kChannelOut : ImageList::kChannel);
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    // Children already in the target state are skipped. For example, with 1 of 3 nodes in and the
    // channel green, only that node goes out; a second click brings all three in.
    if (IsMember(child) != takeOut) continue;
    if (const int32_t address = addressOf(child)) ToggleGroupMember(address, child);
  }
}

void TFormWizardGroups::Edit_GroupNameExit() {
  // Before the first tree is built there is no group to name.
  if (!root_) return;
  const QString text = Edit_GroupName->text();
  if (text.isEmpty()) {
    // An empty field gets the current name back rather than storing an empty name.
    Edit_GroupName->setText(root_->text(0));
    return;
  }
  std::string name = text.toStdString();
  // The name may be changed here to keep it unique, so the field shows what was stored, not what
  // was typed.
  SetUniqueGroupName(name);
  const QString stored = QString::fromStdString(name);
  Edit_GroupName->setText(stored);
  // The group is marked and the root renamed only when the stored name actually changed.
  if (stored != root_->text(0)) {
    MarkWizardGroupNamed();
    root_->setText(0, stored);
  }
}

void TFormWizardGroups::AddGroupClick(bool addButton) {
  // Only a new group stops at the limit; "Next Group >" always reaches the next existing group.
  if (addButton && !CanAddGroup()) {
    // At the limit, the Add button only rebuilds the current group without joining nodes.
    BuildGroupTree(false);
  } else {
    // The wizard commits the typed name before it moves to another group.
    if (!editorMode_) Edit_GroupNameExit();
    // When the editor is editing an existing group, it stays on that group.
    const bool editPath = editorMode_ && IsEditGroupWizard();
    if (!editPath) SelectNextGroup();
    // A current group of 0 is corrected to group 1.
    if (GetCurrentGroup() == 0) SetCurrentGroup(1);
    if (addButton && !editPath) {
      // Raised first so the new group's name is the next number; later groups go with their bits.
      if (GetGroupCount() < GetCurrentGroup()) SetGroupCount(GetCurrentGroup());
      // For example, if Add is pressed on group 1 after Back with 3 groups, the next group becomes
      // 2 and group 3 is dropped.
      KeepGroups(GetCurrentGroup());
    }
    // Only a new group joins every node; "Next Group >" keeps each group's memberships.
    BuildGroupTree(addButton);
    // Once the last group is reached, the button turns back to Finish.
    if (!editorMode_ && GetCurrentGroup() == GetGroupCount()) SetFinishTag(kFinish);
    ShowGroupCounter();
    // The next group is named first: typing replaces its default name, and Enter does not add yet another.
    Edit_GroupName->setFocus(Qt::OtherFocusReason);
    Edit_GroupName->selectAll();
  }
  if (!editorMode_) AddGroup->setEnabled(CanAddGroup());
}

void TFormWizardGroups::Back() {
  // At group 1, Back leaves the page, but only after the user confirms.
  if (GetCurrentGroup() <= 1) {
    if (Main().AskConfirmation(4117)) RouteAndClose(SetupWizardStep::ConnectionSummary);
    return;
  }
  SelectPreviousGroup();
  BuildGroupTree(false);
  // A group follows the one just selected, so the button offers the next group.
  SetFinishTag(kNextGroup);
  ShowGroupCounter();
}

void TFormWizardGroups::Finish() {
  switch (FinishTagValue) {
    case kNextGroup: AddGroupClick(false); return;
    case kFinish:
      Edit_GroupNameExit();
      // If the Save As is not completed, this returns early and the page stays open.
      SaveNewSetupThenStep(SetupWizardStep::AcousticMethodAfterCabling);
      return;
    default: break;
  }
  // From here on the Ok tag applies, which is editor mode.
  const bool editPath = IsEditGroupWizard();
  if (IsGroupNewOrRenamed()) {
    const int answer = Main().AskYesNoCancel(4354);
    // An answer of 0 keeps the page open, 2 cancels with the undo, and any other answer applies
    // the group.
    if (answer == 0) return;
    if (answer == 2) {
      CancelClick();
      return;
    }
    // Set before close so that closeEvent does not undo the group being kept.
    done_ = true;
    Edit_GroupNameExit();
    const int32_t group = GetCurrentGroup();
    // Outside the edit path, the count ends at the current group.
    if (!editPath) SetGroupCount(group);
    if (TFormQELSystemSetup* editor = Editor()) editor->GroupsPageFinished(group);
    SetActiveGroupIndex(group);
    Main().RebuildGroupTree();
    Main().SaveSetup(false);
  }
  // If nothing is new or renamed, done_ stays false, so closeEvent runs UndoEdit.
  close();
}

void TFormWizardGroups::CancelClick() {
  // The undo runs only once; the close that follows skips it because done_ is set.
  if (editorMode_ && !done_) {
    done_ = true;
    UndoEdit();
  }
  Cancel();
}

void TFormWizardGroups::UndoEdit() {
  TFormQELSystemSetup* editor = Editor();
  // A copy path that drops its pending copy continues as an edit of a group.
  if (IsCopyGroupWizard() && editor && editor->DropPendingCopy()) {
    BeginEditGroupWizard();
  } else if (IsEditGroupWizard()) {
    RestoreGroupMasks();
  } else {
    // The added group is always the last: it goes, and group 1 plays.
    RemoveLastGroup();
    SetActiveGroupIndex(1);
  }
}

void TFormWizardGroups::closeEvent(QCloseEvent* event) {
  if (editorMode_ && !done_) {
    done_ = true;
    UndoEdit();
  }
  // This is read before the base closeEvent, whose Closed handling may change which form is
  // current.
  const bool wizardCurrent = !editorMode_ && IsCurrent();
  // The base may ask the user, and a refusal leaves the event ignored and the page open.
  WizardPage::closeEvent(event);
  // The hide that follows takes the focus from the name field: the group it names may be gone by then.
  if (event->isAccepted()) Edit_GroupName->blockSignals(true);
  // The wizard leaves group 1 active and the main tree rebuilt, but only if the main window is
  // still available.
  if (wizardCurrent && event->isAccepted() && IsMainWindowAvailable()) {
    SetActiveGroupIndex(1);
    Main().RebuildGroupTree();
  }
}

void TFormWizardGroups::moveEvent(QMoveEvent* event) {
  WizardPage::moveEvent(event);
  // This tells the main window only while the System Setup editor is its current form.
  if (FormQELSystemSetup && Main().CurrentForm() == static_cast<QWidget*>(FormQELSystemSetup.data())) {
    Main().ShowSetupEditorPage(SetupEditorStep::GroupsMoved);
  }
}

bool TFormWizardGroups::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView_Groups->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    // Every click acts on the node under the pointer, the first one too; the view then selects it.
    // A double click's second press comes as a press too, before its double-click event.
    QTreeWidgetItem* hit = TreeView_Groups->itemAt(press->position().toPoint());
    // The press is not consumed, so the view still receives it.
    if (hit && press->button() == Qt::LeftButton) GroupSelect(hit);
  } else if (watched == TreeView_Groups && event->type() == QEvent::KeyPress) {
    // A key that is taken is consumed, so neither the base filter nor the tree sees it.
    if (TreeView_GroupsKeyPress(static_cast<QKeyEvent*>(event)->key())) return true;
  } else if (watched == Edit_GroupName && event->type() == QEvent::KeyPress) {
    if (Edit_GroupNameKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return WizardPage::eventFilter(watched, event);
}

bool TFormWizardGroups::TreeView_GroupsKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
  // currentItem may be null, and GroupSelect returns at once in that case.
  GroupSelect(TreeView_Groups->currentItem());
  return true;
}

bool TFormWizardGroups::Edit_GroupNameKeyDown(int key) {
  // Enter renames and stays: the page's default button must not take it as well.
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  Edit_GroupNameExit();
  // The text is selected again so that the next keystroke replaces the name.
  Edit_GroupName->selectAll();
  return true;
}

// Every collapse is turned back into an expansion.
void TFormWizardGroups::TreeView_GroupsCollapsing(QTreeWidgetItem* item) { item->setExpanded(true); }
