#pragma once
// The replace window: an offline loudspeaker or subwoofer of the setup is
// removed from it, or replaced by an online unit of the same kind that is not
// yet in the setup, which takes over its settings. The System Setup editor
// opens it for its selected row; closing it returns to the editor. The
// polling loop closes it when the offline unit comes back.

#include <QDialog>
#include <QString>

#include "shell/routed_page.h"
#include "shell/close_once.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFormQELMain;

class TFormQELReplace final : public QDialog, public RoutedPage {
  Q_OBJECT
 public:
  // rowText: the editor's row of the offline unit (its key at the end);
  // slotValue: that row's node kind (0x10000, 0x20000, 0x40000).
  TFormQELReplace(TFormQELMain& main, QString rowText, int32_t slotValue);

  QWidget* Window() override { return this; }

  // Whether an item can become the selection (not one with an empty caption).
  bool ListViewLSChanging(const QTreeWidgetItem* item) const;
  void ListViewLSChange();
  void RadioBoxRemoveClick();
  void RadioBoxReplaceClick();
  void ButtonIdClick();
  void ButtonOkClick();
  void ButtonCancelClick();
  // Closes the window once the offline key is among the present nodes (after new nodes, while it is current).
  void CloseWhenNodeBack();

  int32_t ReplacedNodeKey = 0;
  QLabel* PanelCaption = nullptr;
  QRadioButton* RadioBoxRemove = nullptr;
  QRadioButton* RadioBoxReplace = nullptr;
  QTreeWidget* ListViewLS = nullptr;
  QPushButton* ButtonId = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELReplace>(*this, action); }
  void FormShow();
  void FormClose();

  TFormQELMain& main_;
  QString rowText_;
  int32_t slotValue_;
  CloseOnce closing_;
};
