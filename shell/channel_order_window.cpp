/*
 * Lets the operator reorder the channels by drag and drop, and writes each drop to the engine at
 * once. The list class accepts drags only from itself and hands the rule check and the drop to the
 * window. DropChannel computes the new order. The window then writes every caption's position with
 * MoveChannel and has the main window rebuild its tree. Each show reloads the list from
 * NextChannelOrderEntry and clears the changed flag; Ok sets it, and every way of closing reaches
 * done, which runs FinishChannelOrderEdit once.
 */
#include "shell/channel_order_window.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/groups.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/ui_text.h"

namespace {

// Drags only within itself; Qt's own move is bypassed so that every drop goes
// through the window's rule and reaches the engine.
class ChannelList final : public QListWidget {
 public:
  // Single selection keeps exactly one current item, and the window takes currentRow as the
  // dragged row.
  explicit ChannelList(TFormQELOrder& owner) : owner_(owner) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Drags from other widgets or programs are refused before any row check.
    if (event->source() == this) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    // Over empty space the row is -1, which the owner refuses.
    if (owner_.ListViewChannelsDragOver(event->source() == this, at.isValid() ? at.row() : -1)) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }
  void dropEvent(QDropEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    if (!owner_.ListViewChannelsDragOver(event->source() == this, row)) {
      event->ignore();
      return;
    }
    // Ignored, so that the drag does not remove the source item itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The window rebuilds the whole list, so Qt's own move must not run as well.
    owner_.ListViewChannelsDragDrop(row);
  }

 private:
  TFormQELOrder& owner_;
};

}  // namespace

std::optional<QStringList> DropChannel(const QStringList& items, int from, int onto) {
  const int n = static_cast<int>(items.size());
  // When from equals onto, the insert lands at from and the removal at from + 1, so the list comes
  // back unchanged.
  if (from < 0 || from >= n || onto < 0 || onto >= n || items[onto].isEmpty()) return std::nullopt;
  QStringList result = items;
  const QString moved = result[from];
  // A copy goes in after the target when the dragged item was above it, then the original goes.
  const int insertAt = from < onto ? onto + 1 : onto;
  result.insert(insertAt, moved);
  // An insert at or before from pushes the original one place down.
  result.removeAt(from < insertAt ? from : from + 1);
  return result;
}

TFormQELOrder::TFormQELOrder(TFormQELMain& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("TFormQELOrder"));
  setWindowTitle(Str(832));
  setModal(true);

  auto* column = new QVBoxLayout(this);
  auto* tip1 = new QLabel(Str(836));
  tip1->setObjectName(QStringLiteral("Tip1"));
  tip1->setWordWrap(true);
  column->addWidget(tip1);

  auto* group = new QGroupBox(Str(833));
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* groupColumn = new QVBoxLayout(group);
  ListViewChannels = new ChannelList(*this);
  ListViewChannels->setObjectName(QStringLiteral("ListViewChannels"));
  groupColumn->addWidget(ListViewChannels);
  column->addWidget(group, 1);

  auto* tip2 = new QLabel(Str(837));
  tip2->setObjectName(QStringLiteral("Tip2"));
  column->addWidget(tip2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonOk = new QPushButton(Str(835));
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonCancel = new QPushButton(Str(834));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  column->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormQELOrder::Ok);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormQELOrder::Cancel);
  // Wide enough for a title bar to show the caption whole.
  resize(std::max(360, fontMetrics().horizontalAdvance(windowTitle()) + 160), 420);
}

// Runs on every show, so a reopened window lists the engine's current order, not what was last
// dragged.
void TFormQELOrder::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormQELOrder::FormShow() {
  SetChannelOrderChanged(false);
  ListViewChannels->clear();
  std::string text;
  // NextChannelOrderEntry advances this cursor and returns false after the last entry.
  int32_t position = 0;
  while (NextChannelOrderEntry(text, position)) ListViewChannels->addItem(QString::fromStdString(text));
}

QStringList TFormQELOrder::Items() const {
  QStringList items;
  for (int i = 0; i < ListViewChannels->count(); ++i) items << ListViewChannels->item(i)->text();
  return items;
}

// This is the same rule DropChannel applies: an empty caption is never a drop target.
bool TFormQELOrder::ListViewChannelsDragOver(bool fromList, int row) const {
  if (!fromList || row < 0 || row >= ListViewChannels->count()) return false;
  return !ListViewChannels->item(row)->text().isEmpty();
}

void TFormQELOrder::ListViewChannelsDragDrop(int row) {
  const int from = ListViewChannels->currentRow();
  // With no current row, from is -1 and DropChannel refuses the drop.
  const std::optional<QStringList> order = DropChannel(Items(), from, row);
  if (!order) return;
  ListViewChannels->clear();
  ListViewChannels->addItems(*order);
  // The dragged caption now sits at the target row, so it stays selected for the next drag.
  ListViewChannels->setCurrentRow(row);
  // Every caption's index is written, not only the moved one, because a move shifts all rows
  // between from and onto.
  for (int i = 0; i < static_cast<int>(order->size()); ++i) MoveChannel((*order)[i].toStdString(), i);
  main_.RebuildGroupTree();
}

void TFormQELOrder::Ok() {
  // The flag is set before accept because accept goes through done, which runs
  // FinishChannelOrderEdit.
  SetChannelOrderChanged(true);
  accept();
}

void TFormQELOrder::Cancel() { reject(); }

// Ok, Cancel, Escape and the close box all end here.
void TFormQELOrder::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TFormQELOrder::FormClose() {
  // closing_ is never reset, so FinishChannelOrderEdit runs on the first close only.
  if (!closing_.Start()) return;
  FinishChannelOrderEdit();
}

void TFormQELOrder::keyPressEvent(QKeyEvent* event) {
  // F1 opens this window's help topic; every other key, Escape included, goes to QDialog.
  if (!OpenHelpOnF1(*event, "TFormQELOrder")) QDialog::keyPressEvent(event);
}
