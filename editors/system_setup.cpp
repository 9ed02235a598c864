/*
 * The system setup window shows the cable and group lists on the left, the loudspeaker list on the
 * right, and the video delay and bypass controls below. The constructor builds the widgets, menus
 * and signal connections, then routes every child's events through eventFilter, which handles
 * Delete, F1, focus changes and presses below the rows. The loudspeaker list is rebuilt on each
 * show and on node list notices while visible. Its current row picks the engine's selected node
 * through the row text, and RememberedRowText and LSTag carry that choice across rebuilds. Moves
 * to other editors all go through the main window's ShowSetupEditorPage.
 */
#include "editors/system_setup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "editors/acoustic_editor_window.h"
#include "editors/wizard_connections.h"
#include "editors/bounded_spin_box.h"
#include "engine/cabling.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "shell/image_list.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// Where a row keeps its image index (0 for the heading row).
constexpr int kImageRole = Qt::UserRole + 1;
// The loudspeaker list's first columns when their texts are short.
constexpr int kNodeColumnWidth = 300;
constexpr int kSwitchColumnWidth = 150;

// Every list is flat and single-selection with 16-pixel icons. Each one reports context-menu
// requests to its window rather than showing a menu itself, and header says whether column titles
// show.
QTreeWidget* MakeList(QWidget* parent, int columns, bool header) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(columns);
  list->setRootIsDecorated(false);
  list->setHeaderHidden(!header);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setIconSize(QSize(16, 16));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // A single-wire cable's names and marks stand whole in the narrow lists.
  if (!header) list->setMinimumWidth(230);
  return list;
}

// Buttons stacked beside a list, at the width of the widest.
QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> buttons) {
  auto* column = new QVBoxLayout;
  for (QPushButton* b : buttons) column->addWidget(b);
  // The trailing stretch keeps the buttons packed at the top however tall the list grows.
  column->addStretch(1);
  return column;
}

}  // namespace

// WatchKeys runs after BuildLayout and BuildMenus because it filters only the children that exist
// at that moment; a widget created later gets no filter.
TFormQELSystemSetup::TFormQELSystemSetup(TFormQELMain& main, QWidget* parent) : SystemSetupWindow(parent), main_(main) {
  setObjectName(QStringLiteral("FormQELSystemSetup"));
  setWindowTitle(Str(640));
  BuildLayout();
  BuildMenus();
  ConnectHandlers();
  WatchKeys();
  // The list follows the nodes while it is shown.
  connect(&main_.Changes(), &ChangeNotices::NodeListChanged, this, [this] {
    // A notice that arrives while the window is hidden is dropped; FormShow rebuilds the list on
    // the next show anyway.
    if (isVisible()) RefreshLoudspeakerList();
  });
}

TFormQELSystemSetup::~TFormQELSystemSetup() { DetachControlHandlers(*this); }

void TFormQELSystemSetup::BuildLayout() {
  auto button = [this](int id, const char* name) {
    auto* b = new QPushButton(Str(id), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };

  GroupBoxCables = new QGroupBox(Str(641), this);
  // One column with no header, so MakeList's 230-pixel minimum width applies.
  ListViewCable = MakeList(GroupBoxCables, 1, false);
  ListViewCable->setObjectName(QStringLiteral("ListViewCable"));
  ButtonAddCable = button(642, "ButtonAddCable");
  ButtonEditCable = button(643, "ButtonEditCable");
  ButtonDeleteCable = button(644, "ButtonDeleteCable");
  auto* cables = new QHBoxLayout(GroupBoxCables);
  cables->addWidget(ListViewCable, 1);
  cables->addLayout(ButtonColumn({ButtonAddCable, ButtonEditCable, ButtonDeleteCable}));

  GroupBoxGroups = new QGroupBox(Str(645), this);
  ListViewGroup = MakeList(GroupBoxGroups, 1, false);
  ListViewGroup->setObjectName(QStringLiteral("ListViewGroup"));
  // The drop is ours (HandleGroupDrag): the view only starts the drag.
  ListViewGroup->setDragEnabled(true);
  ListViewGroup->setAcceptDrops(true);
  ListViewGroup->setDragDropMode(QAbstractItemView::DragDrop);
  ButtonAddGroup = button(646, "ButtonAddGroup");
  ButtonCopyGroup = button(647, "ButtonCopyGroup");
  ButtonEditGroup = button(648, "ButtonEditGroup");
  ButtonDeleteGroup = button(649, "ButtonDeleteGroup");
  auto* groups = new QHBoxLayout(GroupBoxGroups);
  groups->addWidget(ListViewGroup, 1);
  groups->addLayout(ButtonColumn({ButtonAddGroup, ButtonCopyGroup, ButtonEditGroup, ButtonDeleteGroup}));

  GroupBoxLoudspeakers = new QGroupBox(Str(650), this);
  ListViewLS = MakeList(GroupBoxLoudspeakers, 3, true);
  ListViewLS->setObjectName(QStringLiteral("ListViewLS"));
  ListViewLS->setHeaderLabels({Str(651), Str(663), Str(652)});
  ListViewLS->header()->setStretchLastSection(true);
  ListViewLS->setColumnWidth(0, kNodeColumnWidth);
  ListViewLS->setColumnWidth(1, kSwitchColumnWidth);
  ButtonEditAcoustic = button(653, "ButtonEditAcoustic");
  ButtonEditInput = button(654, "ButtonEditInput");
  ButtonDisplay = button(655, "ButtonDisplay");
  ButtonRemove = button(656, "ButtonRemove");
  // EnableNodeActions turns it on for offline rows only.
  ButtonRemove->setEnabled(false);
  auto* nodeButtons = new QHBoxLayout;
  for (QPushButton* b : {ButtonEditAcoustic, ButtonEditInput, ButtonDisplay, ButtonRemove}) nodeButtons->addWidget(b);
  nodeButtons->addStretch(1);
  auto* loudspeakers = new QVBoxLayout(GroupBoxLoudspeakers);
  loudspeakers->addWidget(ListViewLS, 1);
  loudspeakers->addLayout(nodeButtons);

  GroupBoxDelay = new QGroupBox(Str(601), this);
  auto* delayEdit = new BoundedSpinBox(GroupBoxDelay);
  SpinEditDelay = delayEdit;
  SpinEditDelay->setObjectName(QStringLiteral("SpinEditDelay"));
  // The delay is held to 0..90; BoundedSpinBox reports a typed value clipped to either end through
  // OnBoundTaken.
  SpinEditDelay->setRange(0, 90);
  SpinEditDelay->setSingleStep(1);
  // The value goes to the engine once the typing is done, not per digit.
  SpinEditDelay->setKeyboardTracking(false);
  LabelDelayUnit = new QLabel(Str(1285), GroupBoxDelay);
  // Says how far the compensation may go when the field or the nodes held it below the value typed.
  LabelDelayLimit = new QLabel(GroupBoxDelay);
  LabelDelayLimit->setObjectName(QStringLiteral("LabelDelayLimit"));
  // Its room is kept, shown or not: the text comes and goes without moving the frames.
  LabelDelayLimit->setMinimumWidth(
      LabelDelayLimit->fontMetrics().horizontalAdvance(DelayLimitText(static_cast<int32_t>(SpinEditDelay->maximum()))));
  QSizePolicy keepRoom = LabelDelayLimit->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  LabelDelayLimit->setSizePolicy(keepRoom);
  LabelDelayLimit->hide();
  // A clipped entry sets the flag and shows the bound that was kept in the limit label.
  delayEdit->OnBoundTaken([this](int bound) {
    delayTypedBeyond_ = true;
    ShowDelayLimit(bound);
  });
  auto* delay = new QHBoxLayout(GroupBoxDelay);
  delay->addWidget(SpinEditDelay);
  delay->addWidget(LabelDelayUnit);
  delay->addWidget(LabelDelayLimit);
  delay->addStretch(1);

  GroupBoxBypass = new QGroupBox(Str(658), this);
  BypassEq = new QPushButton(Str(659), GroupBoxBypass);
  BypassEq->setObjectName(QStringLiteral("BypassEq"));
  BypassEq->setCheckable(true);
  TrackBarOffset = new QSlider(Qt::Horizontal, GroupBoxBypass);
  TrackBarOffset->setObjectName(QStringLiteral("TrackBarOffset"));
  TrackBarOffset->setRange(-12, 0);
  TrackBarOffset->setValue(0);
  // The offset slider and its three labels start hidden and disabled.
  TrackBarOffset->setEnabled(false);
  TrackBarOffset->hide();
  LabelOffset = new QLabel(Str(9212), GroupBoxBypass);
  LabelOffsetMin = new QLabel(QStringLiteral("-12"), GroupBoxBypass);
  LabelOffsetMax = new QLabel(QStringLiteral("0"), GroupBoxBypass);
  for (QLabel* l : {LabelOffset, LabelOffsetMin, LabelOffsetMax}) l->hide();
  auto* bypass = new QHBoxLayout(GroupBoxBypass);
  bypass->addWidget(BypassEq);
  bypass->addWidget(LabelOffset);
  bypass->addWidget(LabelOffsetMin);
  bypass->addWidget(TrackBarOffset);
  bypass->addWidget(LabelOffsetMax);
  bypass->addStretch(1);

  ButtonBack = button(661, "ButtonBack");

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(GroupBoxDelay);
  bottom->addWidget(GroupBoxBypass);
  bottom->addStretch(1);
  bottom->addWidget(ButtonBack, 0, Qt::AlignBottom);

  // Cables and groups stack in column 0, the loudspeakers span both rows of column 1, and the
  // bottom strip crosses both columns; the 2:5 stretch gives the loudspeaker list most of the
  // width.
  auto* grid = new QGridLayout(this);
  grid->addWidget(GroupBoxCables, 0, 0);
  grid->addWidget(GroupBoxGroups, 1, 0);
  grid->addWidget(GroupBoxLoudspeakers, 0, 1, 2, 1);
  grid->addLayout(bottom, 2, 0, 1, 2);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 5);
  resize(1080, 560);
}

void TFormQELSystemSetup::BuildMenus() {
  // The menu is the connection's context object, so the connection ends with the menu. An empty
  // run leaves the item with no action.
  auto item = [](QMenu* menu, int id, const std::function<void()>& run) {
    QAction* a = menu->addAction(Str(id));
    // Cancel only closes the menu.
    if (run) QObject::connect(a, &QAction::triggered, menu, run);
    return a;
  };
  PopupMenuCable = new QMenu(this);
  item(PopupMenuCable, 9200, [this] { AddCable(); });
  MenuEditCable = item(PopupMenuCable, 9201, [this] { EditCable(); });
  MenuDeleteCable = item(PopupMenuCable, 9202, [this] { DeleteCable(); });
  // Item 9203 comes last in each menu and does nothing but close it.
  item(PopupMenuCable, 9203, {});

  PopupMenuGroup = new QMenu(this);
  item(PopupMenuGroup, 9204, [this] { AddGroup(); });
  MenuEditGroup = item(PopupMenuGroup, 9205, [this] { EditGroup(); });
  MenuCopyGroup = item(PopupMenuGroup, 9206, [this] { CopyGroup(); });
  MenuDeleteGroup = item(PopupMenuGroup, 9207, [this] { RemoveGroup(); });
  item(PopupMenuGroup, 9203, {});

  PopupMenuLS = new QMenu(this);
  item(PopupMenuLS, 9208, [this] { EditInput(); });
  item(PopupMenuLS, 9209, [this] { EditAcousticSetup(); });
  item(PopupMenuLS, 9203, {});
}

void TFormQELSystemSetup::ConnectHandlers() {
  connect(ButtonAddCable, &QPushButton::clicked, this, [this] { AddCable(); });
  connect(ButtonEditCable, &QPushButton::clicked, this, [this] { EditCable(); });
  connect(ButtonDeleteCable, &QPushButton::clicked, this, [this] { DeleteCable(); });
  connect(ButtonAddGroup, &QPushButton::clicked, this, [this] { AddGroup(); });
  connect(ButtonCopyGroup, &QPushButton::clicked, this, [this] { CopyGroup(); });
  connect(ButtonEditGroup, &QPushButton::clicked, this, [this] { EditGroup(); });
  connect(ButtonDeleteGroup, &QPushButton::clicked, this, [this] { RemoveGroup(); });
  connect(ButtonEditAcoustic, &QPushButton::clicked, this, [this] { EditAcousticSetup(); });
  connect(ButtonEditInput, &QPushButton::clicked, this, [this] { EditInput(); });
  connect(ButtonDisplay, &QPushButton::clicked, this, [this] { ButtonDisplayClick(); });
  connect(ButtonRemove, &QPushButton::clicked, this, [this] { ButtonRemoveClick(); });
  connect(BypassEq, &QPushButton::clicked, this, [this] { BypassEqClick(); });
  connect(ButtonBack, &QPushButton::clicked, this, [this] { ButtonBackClick(); });

  // With keyboard tracking off, valueChanged fires on a step or when typing ends with a new value,
  // and editingFinished fires on Enter or focus loss as well. So SpinEditDelayChange can run twice
  // for one edit and has to bear repeated calls with the same value.
  connect(SpinEditDelay, &QSpinBox::valueChanged, this, [this] { SpinEditDelayChange(); });
  connect(SpinEditDelay, &QSpinBox::editingFinished, this, [this] { SpinEditDelayChange(); });

  connect(ListViewCable, &QTreeWidget::currentItemChanged, this, [this] { ListViewCableChange(); });
  connect(ListViewCable, &QTreeWidget::itemDoubleClicked, this, [this] { EditCable(); });
  connect(ListViewCable, &QTreeWidget::customContextMenuRequested, this, [this] { PopupCableMenu(); });

  connect(ListViewGroup, &QTreeWidget::currentItemChanged, this, [this] { ListViewGroupChange(); });
  connect(ListViewGroup, &QTreeWidget::itemDoubleClicked, this, [this] { EditGroup(); });
  // QMenu::popup takes global coordinates, so the viewport-relative point is mapped first.
  connect(ListViewGroup, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupGroupMenu(ListViewGroup->viewport()->mapToGlobal(at)); });

  connect(ListViewLS, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            // lsChanging_ swallows the signal that MonitorChanging's own setCurrentItem raises;
            // without it, putting the old row back would run ListViewLSChange.
            if (lsChanging_ || MonitorChanging(current, previous)) return;
            ListViewLSChange();
          });
  connect(ListViewLS, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewLSDblClick(); });
  connect(ListViewLS, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupLoudspeakerMenu(ListViewLS->viewport()->mapToGlobal(at)); });
  // ScrollBarLSMouseDown: the scroll bar hands the list the focus.
  connect(ListViewLS->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { ListViewLS->setFocus(); });
}

// Returns true when the new row's first column is empty, after moving the selection back to
// previous; a null previous leaves no current row. Any row with a caption, the heading included,
// passes.
bool TFormQELSystemSetup::MonitorChanging(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // A row without a caption cannot be selected.
  if (!current || !current->text(0).isEmpty()) return false;
  lsChanging_ = true;
  ListViewLS->setCurrentItem(previous);
  lsChanging_ = false;
  return true;
}

void TFormQELSystemSetup::WatchKeys() {
  installEventFilter(this);
  // The window and every child at this moment share one filter, so key, focus and mouse handling
  // all go through eventFilter.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool TFormQELSystemSetup::eventFilter(QObject* watched, QEvent* event) {
  // Drag and drop on the group list is handled first; when HandleGroupDrag takes the event,
  // nothing else sees it.
  if (watched == ListViewGroup->viewport() && HandleGroupDrag(event)) return true;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // F1 opens this window's help page from whichever widget has the key focus.
      if (OpenHelpOnF1(*key, "TFormQELSystemSetup")) return true;
      // Delete is matched on the list widgets themselves, since key events go to the list and not
      // its viewport.
      if (key->key() == Qt::Key_Delete && watched == ListViewCable) {
        DeleteCable();
        return true;
      }
      if (key->key() == Qt::Key_Delete && watched == ListViewGroup) {
        RemoveGroup();
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // Entering and leaving the list within the window: a menu closing or
      // another window being activated moves no focus between controls.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Only the loudspeaker list's focus changes count; the other lists fall through to the base
      // filter.
      if (watched != ListViewLS || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) break;
      if (event->type() == QEvent::FocusIn) {
        ListViewLSEnter();
      } else {
        ListViewLSExit();
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      // The position is in the viewport's coordinates, which is what itemAt and columnAt expect.
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      auto pressBelowRows = [at](QTreeWidget* list) {
        // A press below the last row selects the last row.
        if (!list->itemAt(at) && list->topLevelItemCount() > 0) {
          list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
          return true;
        }
        return false;
      };
      if (watched == ListViewLS->viewport()) {
        // Kept for ListViewLSDblClick, which looks up the clicked column from the press position.
        LastMousePos = at;
        if (!ListViewLS->itemAt(at) && ListViewLS->topLevelItemCount() > 0) {
          // In the loudspeaker list, a press below the rows restores row LSTag instead of
          // selecting the last row. The press is eaten even when LSTag is out of range and no row
          // changes.
          if (QTreeWidgetItem* kept = ListViewLS->topLevelItem(LSTag)) ListViewLS->setCurrentItem(kept);
          return true;
        }
      } else if (watched == ListViewCable->viewport()) {
        if (pressBelowRows(ListViewCable)) return true;
      } else if (watched == ListViewGroup->viewport()) {
        if (pressBelowRows(ListViewGroup)) return true;
      }
      break;
    }
    default: break;
  }
  // Everything not consumed above goes on to the base class filter.
  return SystemSetupWindow::eventFilter(watched, event);
}

// --- window events -------------------------------------------------------------------------

void TFormQELSystemSetup::showEvent(QShowEvent* event) {
  SystemSetupWindow::showEvent(event);
  // Restoring a minimised window is no new show.
  if (!event->spontaneous()) FormShow();
}

void TFormQELSystemSetup::hideEvent(QHideEvent* event) {
  SystemSetupWindow::hideEvent(event);
  // A spontaneous hide, such as minimising, skips FormHide, so an active bypass survives it.
  if (!event->spontaneous()) FormHide();
}

void TFormQELSystemSetup::closeEvent(QCloseEvent* event) {
  // The close is always refused at the Qt level; FormCloseQuery decides what happens next. Both
  // ButtonBackClick and FormHide's close() end up here.
  event->ignore();
  FormCloseQuery();
}

void TFormQELSystemSetup::moveEvent(QMoveEvent* event) {
  SystemSetupWindow::moveEvent(event);
  // moving_ stops the loop when ShowSetupEditorPage moves this window again; moves while hidden,
  // including those made during construction, are ignored.
  if (moving_ || !isVisible()) return;
  moving_ = true;
  main_.ShowSetupEditorPage(SetupEditorStep::EditorMoved);
  moving_ = false;
}

bool TFormQELSystemSetup::IsEditorCurrent() const { return main_.CurrentForm() == this; }

// Showing is cleared on every close request. Only while this window is the current form does it
// send the main page step followed by the EditorToMain step, in that order.
void TFormQELSystemSetup::FormCloseQuery() {
  Showing = false;
  if (!IsEditorCurrent()) return;
  main_.ShowSetupEditorPage(SetupEditorStep::Main);
  main_.ShowSetupEditorPage(SetupEditorStep::EditorToMain);
}

void TFormQELSystemSetup::FormHide() {
  // Hiding ends an active bypass, as a click on the button would.
  if (BypassEq->isChecked()) {
    BypassEq->setChecked(false);
    BypassEqClick();
  }
  // When another form took over, close() goes through closeEvent, and FormCloseQuery then only
  // clears Showing, since this window is not current.
  if (!IsEditorCurrent() && !IsPageInstance(main_.CurrentForm(), PageClass::QELReplace)) close();
}

void TFormQELSystemSetup::ButtonBackClick() { close(); }

void TFormQELSystemSetup::FormShow() {
  // Showing is set only while the lists and delay are rebuilt, and it is cleared again before
  // FormShow returns.
  Showing = true;
  RebuildGroupList();
  RebuildCableList();
  RefreshLoudspeakerList();
  int32_t delayMs = 0;
  // delayMs starts at 0 and is passed by reference; whatever it holds after the call is what the
  // delay field shows.
  SetVideoDelay(false, delayMs);
  ShowVideoDelayOf(delayMs);
  Showing = false;
}

// --- what other windows read ----------------------------------------------------------------

int TFormQELSystemSetup::SelectedCableRow() const { return CurrentRow(ListViewCable); }

QString TFormQELSystemSetup::SelectedNodeRowText() const {
  const QTreeWidgetItem* item = ListViewLS->currentItem();
  // With no current row, an empty string is returned.
  return item ? item->text(0) : QString();
}

int TFormQELSystemSetup::SelectedNodeRowKind() const {
  const int row = CurrentRow(ListViewLS);
  // RowNodeKinds is filled in row order by AddNodeRow, so a row number indexes it directly. No
  // row, or a row beyond the vector, reads 0, like the heading row.
  return row >= 0 && row < static_cast<int>(RowNodeKinds.size()) ? RowNodeKinds[static_cast<size_t>(row)] : 0;
}

// --- the loudspeaker list ------------------------------------------------------------------------

QString TFormQELSystemSetup::StatusText(int32_t address, bool subwoofer) {
  int32_t status[4] = {0, 0, 0, 0};
  int32_t kindCode = 0;
  // A failed status read shows "-". Otherwise one bit of the first status word decides ON or OFF:
  // with status[0] = 5, a subwoofer (0x04) and a loudspeaker (0x01) both read ON; with 4, only the
  // subwoofer does.
  if (!ReadNodeStatus(static_cast<uint8_t>(address), status, kindCode)) return QStringLiteral("-");
  const int32_t bit = subwoofer ? 0x04 : 0x01;
  return (status[0] & bit) ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Image 0 gives no icon. The kind is stored both in the row's data and in RowNodeKinds; the image
// index under kImageRole is what EnableNodeActions reads later.
QTreeWidgetItem* TFormQELSystemSetup::AddNodeRow(int image, int32_t kind, const QString& text, const QString& status,
                                                 const QString& channels) {
  auto* item = new QTreeWidgetItem(ListViewLS, {text, status, channels});
  if (image != 0) item->setIcon(0, ImageListIcon(image));
  item->setData(0, Qt::UserRole, kind);
  item->setData(0, kImageRole, image);
  RowNodeKinds.push_back(kind);
  return item;
}

void TFormQELSystemSetup::EditedNodeLost(TFormQELMain& main) {
  // The wizard page is tried only when no acoustic editor closed. With neither closed, this window
  // and the selected node stay as they are.
  if (!AcousticEditorWindow::CloseVisibleEditorForLostNode(main) &&
      !TFormWizardConnections::CancelVisibleEditorPageForLostNode(main)) {
    return;
  }
  if (FormQELSystemSetup) FormQELSystemSetup->show();
  SetSelectedNode(0);
}

// Rows come in three passes: online subwoofers, then online loudspeakers, then a heading and the
// offline records. Row order therefore decides the kinds in RowNodeKinds and the row numbers kept
// in LSTag.
void TFormQELSystemSetup::RefreshLoudspeakerList() {
  const QString none = Str(363);
  // "-" (a loudspeaker) and "-None-" (a subwoofer) are the engine's "nothing played".
  auto channelText = [&none](const std::string& channels) {
    return channels.empty() || channels == "-" || channels == "-None-" ? none : QText(channels);
  };
  SetSelectedNode(0);
  {
    // Signals are blocked so clearing the list fires no currentItemChanged while the rows are
    // going away.
    const QSignalBlocker block(ListViewLS);
    ListViewLS->clear();
  }
  ButtonRemove->setEnabled(false);
  RowNodeKinds.clear();
  // Without its row text (the node went), the row at the same place is selected.
  ReselectRow = LSTag;
  bool reselectFound = false;
  auto remember = [&](QTreeWidgetItem* item) {
    // The first row whose text equals the remembered one is chosen; a later row with the same text
    // is ignored.
    if (!reselectFound && !RememberedRowText.isEmpty() && item->text(0) == RememberedRowText) {
      ReselectRow = RowOf(ListViewLS, item);
      reselectFound = true;
    }
  };

  std::string row, channels;
  // The address cursor moves past each node found.
  for (int32_t address = kFirstNodeAddress; NextSubwooferListRow(address, row, channels);) {
    // The address has already moved past the node found, so the node itself sits at address - 1.
    remember(AddNodeRow(ImageList::kOnlineSubwoofer, kSubwooferRow, QText(row), StatusText(address - 1, true),
                        channelText(channels)));
    row.clear();
    channels.clear();
  }

  ResetListedMarks();
  int32_t position = 0;
  for (int32_t address = kFirstNodeAddress; NextLoudspeakerListRow(address, position, row, channels);) {
    // Each loudspeaker becomes the selected node for a moment so IsSelectedThreeWay reads that
    // node; the selection is reset to 0 afterwards.
    SetSelectedNode(address - 1);
    const int32_t kind = IsSelectedThreeWay() ? kThreeWayRow : kTwoWayRow;
    remember(AddNodeRow(ImageList::kOnlineLoudspeaker, kind, QText(row), StatusText(address - 1, false),
                        channelText(channels)));
    row.clear();
    channels.clear();
  }
  SetSelectedNode(0);

  bool headingAdded = false;
  int32_t kindWord = 0;
  for (int32_t record = 0; DescribeNodeForSetup(record, kindWord, row, channels);) {
    if (!headingAdded) {
      // The heading appears only when at least one offline record exists. With image 0 it disables
      // every action in EnableNodeActions, and its caption lets MonitorChanging pass it.
      AddNodeRow(0, 0, Str(9210), QString(), QString());
      headingAdded = true;
    }
    // Only the bits of kindWord within 0x70000 form the row kind; any value other than
    // kSubwooferRow there gets the offline loudspeaker image.
    const int32_t kind = kindWord & 0x70000;
    const int image = kind == kSubwooferRow ? ImageList::kOfflineSubwoofer : ImageList::kOfflineLoudspeaker;
    remember(AddNodeRow(image, kind, QText(row), QStringLiteral("-"), channelText(channels)));
    row.clear();
    channels.clear();
  }

  // A subwoofer's many channels stand whole: the window widens rather than cut them.
  FitColumnsToTexts(*ListViewLS, {kNodeColumnWidth, kSwitchColumnWidth});
  // Clearing the remembered text makes ListViewLSChange treat the reselected row as new, so the
  // node is looked up again by its text. If the list shrank below ReselectRow, nothing is selected
  // and every action is disabled.
  RememberedRowText.clear();
  if (ReselectRow < ListViewLS->topLevelItemCount()) SelectRowDetached(ListViewLS, ReselectRow);
  if (!ListViewLS->currentItem()) ButtonDisplay->setEnabled(false);
  ListViewLSChange();
}

void TFormQELSystemSetup::ListViewLSChange() {
  QTreeWidgetItem* item = ListViewLS->currentItem();
  // Only a new, non-empty caption changes the node and LSTag; the same row chosen again only
  // refreshes the buttons.
  if (item && !item->text(0).isEmpty() && item->text(0) != RememberedRowText) {
    RememberedRowText = item->text(0);
    // The heading row names no key: the engine answers 0, no node.
    SetSelectedNode(FindNodeAddressByText(RememberedRowText.toStdString()));
    main_.RebuildGroupTree();
    IdentifyListNode(GetSelectedNode());
    LSTag = RowOf(ListViewLS, item);
  }
  EnableNodeActions(item);
}

void TFormQELSystemSetup::EnableNodeActions(QTreeWidgetItem* item) {
  const int image = item ? item->data(0, kImageRole).toInt() : 0;
  // An online subwoofer without digital cabling counts as neither online nor offline, so every
  // action, Display included, is off for it. Online rows allow editing, the menu and Display;
  // offline rows allow Display and Remove.
  const bool offline = image == ImageList::kOfflineSubwoofer || image == ImageList::kOfflineLoudspeaker;
  const bool analogSubwoofer = image == ImageList::kOnlineSubwoofer && !IsDigitalCabling();
  const bool online = (image == ImageList::kOnlineSubwoofer || image == ImageList::kOnlineLoudspeaker) && !analogSubwoofer;
  lsMenuEnabled_ = online;
  ButtonEditInput->setEnabled(online);
  ButtonEditAcoustic->setEnabled(online);
  ButtonDisplay->setEnabled(online || offline);
  ButtonRemove->setEnabled(offline);
}

void TFormQELSystemSetup::ListViewLSDblClick() {
  QModelIndex hit = ListViewLS->indexAt(LastMousePos);
  // A double-click below the rows has no index, so the column comes from the press's x position.
  // Column 0 opens the acoustic editor, column 2 and beyond open the input editor when allowed,
  // and column 1 does nothing.
  const int column = hit.isValid() ? hit.column() : ListViewLS->columnAt(LastMousePos.x());
  if (column == 0) {
    EditAcousticSetup();
  } else if (column >= 2 && ButtonEditInput->isEnabled()) {
    EditInput();
  }
}

void TFormQELSystemSetup::ListViewLSEnter() {
  // Without a selected node, entering the list leaves the group tree as it is.
  if (GetSelectedNode() == 0) return;
  main_.RebuildGroupTree();
  IdentifyListNode(GetSelectedNode());
}

void TFormQELSystemSetup::ListViewLSExit() { main_.RebuildGroupTree(); }

void TFormQELSystemSetup::PopupLoudspeakerMenu(const QPoint& at) {
  // The menu is offered only for rows that EnableNodeActions found online.
  if (lsMenuEnabled_) PopupMenuLS->popup(at);
}

void TFormQELSystemSetup::EditInput() {
  const int32_t node = GetSelectedNode();
  if (node == 0) {
    main_.ShowInfoMessage(4629);
    return;
  }
  // The node is compared again after the question closes, because it may have been dropped while
  // the question was open.
  if (!main_.AskConfirmation(4114)) return;
  // The polling loop may have dropped the node while the question was open.
  if (GetSelectedNode() != node) {
    main_.ShowInfoMessage(4609);
    return;
  }
  main_.ShowSetupEditorPage(SetupEditorStep::NodeConnections);
}

void TFormQELSystemSetup::EditAcousticSetup() {
  const int32_t node = GetSelectedNode();
  if (node == 0) return;
  // An offline setup edits the stored node without a mode change. The page is then picked by
  // whether the selected node is a subwoofer.
  if (!IsOffline()) SetNodeMode(static_cast<uint8_t>(node), true, false, true);
  main_.ShowSetupEditorPage(IsSelectedSubwoofer() ? SetupEditorStep::SubwooferEditor : SetupEditorStep::LoudspeakerEditor);
}

void TFormQELSystemSetup::ButtonDisplayClick() { main_.ShowSetupEditorPage(SetupEditorStep::NodeReport); }

void TFormQELSystemSetup::ButtonRemoveClick() { main_.ShowSetupEditorPage(SetupEditorStep::ReplaceNode); }
