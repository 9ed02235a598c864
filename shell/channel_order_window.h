#pragma once
// The channel order window: the channels as the group tree lists them, put in
// another order by drag and drop. Each drop is written to the engine and the
// main window's tree rebuilt at once, so the operator sees the result; Ok
// keeps it (the setup becomes modified), Cancel or the close box put the
// order back.

#include <QDialog>
#include <QStringList>
#include <optional>
#include "shell/close_once.h"

class QListWidget;
class QPushButton;
class TFormQELMain;

// The list after dragging the item at `from` onto the item at `onto`: the
// dragged caption ends at `onto`'s place. Refused (nullopt) for an index out
// of range or a target with an empty caption.
std::optional<QStringList> DropChannel(const QStringList& items, int from, int onto);

class TFormQELOrder final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormQELOrder(TFormQELMain& main);

  // Whether the list would take a drag from itself over the row.
  bool ListViewChannelsDragOver(bool fromList, int row) const;
  // The selected (dragged) item dropped on the row.
  void ListViewChannelsDragDrop(int row);
  void Ok();
  void Cancel();

  QListWidget* ListViewChannels = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  QStringList Items() const;

  TFormQELMain& main_;
  CloseOnce closing_;
};
