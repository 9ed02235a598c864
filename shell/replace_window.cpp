/*
 * A dialog for an offline node of the setup: remove it, or replace it with one of the listed
 * candidates. On a non-spontaneous show it lists the candidates for the slot kind, selects Replace
 * when any exist, and parses the key of the replaced node from the row text. Picking a candidate
 * selects that node, sets its mode and plays its ID tone when online. OK asks for confirmation,
 * applies the change and saves. Every exit is a close, and the first close rebuilds the main
 * window's group tree and returns to the setup editor.
 */
#include "shell/replace_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/cabling.h"
#include "engine/id_tone.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/image_list.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/ui_text.h"

namespace {

// Passed to SetNodeMode with every flag false to clear the mode of all nodes in one call.
constexpr uint8_t kEveryNode = 255;
// A slot value equal to this picks the subwoofer image; any other value picks the loudspeaker
// image.
constexpr int32_t kSubwooferKind = 0x10000;
constexpr int kSubwooferImage = 12;
constexpr int kLoudspeakerImage = 5;

void ResetEveryNodeMode() { SetNodeMode(kEveryNode, false, false, false); }

}  // namespace

TFormQELReplace::TFormQELReplace(TFormQELMain& main, QString rowText, int32_t slotValue)
    : QDialog(nullptr), main_(main), rowText_(std::move(rowText)), slotValue_(slotValue) {
  setObjectName(QStringLiteral("TFormQELReplace"));
  // The dialog deletes itself once closed, and connections whose context is this dialog end with
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Str(848));
  // Closed, it waits no longer: a later return of the node belongs to the editor.
  connect(&main_.Changes(), &ChangeNotices::NodeBackForReplace, this, [this] {
    // Acts only while this dialog is the main window's current form.
    if (main_.CurrentForm() == this) CloseWhenNodeBack();
  });

  auto* column = new QVBoxLayout(this);
  auto* labelSpeaker = new QLabel(Str(849));
  labelSpeaker->setObjectName(QStringLiteral("LabelSpeaker"));
  column->addWidget(labelSpeaker);
  PanelCaption = new QLabel;
  PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
  // Plain text keeps the row text from being taken as rich text.
  PanelCaption->setTextFormat(Qt::PlainText);
  PanelCaption->setFrameShape(QFrame::StyledPanel);
  column->addWidget(PanelCaption);

  auto* labelAction = new QLabel(Str(850));
  labelAction->setObjectName(QStringLiteral("LabelAction"));
  column->addWidget(labelAction);
  RadioBoxRemove = new QRadioButton(Str(851));
  RadioBoxRemove->setObjectName(QStringLiteral("RadioBoxRemove"));
  RadioBoxRemove->setChecked(true);
  RadioBoxReplace = new QRadioButton(Str(852));
  RadioBoxReplace->setObjectName(QStringLiteral("RadioBoxReplace"));
  column->addWidget(RadioBoxRemove);
  column->addWidget(RadioBoxReplace);

  auto* group = new QGroupBox(Str(853));
  auto* groupColumn = new QVBoxLayout(group);
  ListViewLS = new QTreeWidget;
  ListViewLS->setObjectName(QStringLiteral("ListViewLS"));
  ListViewLS->setColumnCount(2);
  ListViewLS->setHeaderLabels({Str(854), QString()});
  ListViewLS->setRootIsDecorated(false);
  ListViewLS->setSelectionMode(QAbstractItemView::SingleSelection);
  // The key ends the caption: the first column takes the room, the channels theirs.
  ListViewLS->header()->setStretchLastSection(false);
  ListViewLS->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ListViewLS->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  groupColumn->addWidget(ListViewLS);
  ButtonId = new QPushButton(QStringLiteral("ID"));
  ButtonId->setObjectName(QStringLiteral("ButtonId"));
  groupColumn->addWidget(ButtonId, 0, Qt::AlignLeft);
  column->addWidget(group, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonOk = new QPushButton(Str(856));
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonCancel = new QPushButton(Str(855));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  column->addLayout(buttons);

  connect(ListViewLS, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            // A current item with an empty first column is refused. The previous item is restored
            // with signals blocked, so ListViewLSChange does not run for it.
            if (now && !ListViewLSChanging(now)) {
              QSignalBlocker block(ListViewLS);
              ListViewLS->setCurrentItem(before);
              return;
            }
            // A null current item reaches ListViewLSChange, which returns at once.
            ListViewLSChange();
          });
  connect(RadioBoxRemove, &QRadioButton::clicked, this, &TFormQELReplace::RadioBoxRemoveClick);
  connect(RadioBoxReplace, &QRadioButton::clicked, this, &TFormQELReplace::RadioBoxReplaceClick);
  connect(ButtonId, &QPushButton::clicked, this, &TFormQELReplace::ButtonIdClick);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormQELReplace::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormQELReplace::ButtonCancelClick);
  resize(460, 400);
}

void TFormQELReplace::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, one coming from the window system, does not rebuild the list or reset the
  // choice.
  if (!event->spontaneous()) FormShow();
}

void TFormQELReplace::FormShow() {
  if (rowText_.isEmpty()) {
    // No offline row was selected: back to the editor, nothing changed.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  // Clears any mode left on a node before the list is built.
  ResetEveryNodeMode();
  PanelCaption->setText(rowText_);
  {
    QSignalBlocker block(ListViewLS);
    ListViewLS->clear();
    std::string text, channels;
    int32_t position = 0;
    const QIcon icon = ImageListIcon(slotValue_ == kSubwooferKind ? kSubwooferImage : kLoudspeakerImage);
    // Each call gives one candidate's text and channels. The position passed by reference carries
    // on between calls until the function returns false.
    while (DescribeNodeForReplace(text, channels, slotValue_, position)) {
      auto* item = new QTreeWidgetItem(ListViewLS, {QString::fromStdString(text), QString::fromStdString(channels)});
      item->setIcon(0, icon);
    }
    // No candidate starts chosen. The blocker keeps these steps from reaching ListViewLSChange.
    ListViewLS->setCurrentItem(nullptr);
    ListViewLS->clearSelection();
  }
  // 0 means no node chosen; ButtonIdClick checks for it.
  SetSelectedNode(0);
  const bool candidates = ListViewLS->topLevelItemCount() > 0;
  RadioBoxReplace->setEnabled(candidates);
  RadioBoxReplace->setChecked(candidates);
  // With no candidates, Replace is disabled, Remove is checked and OK is enabled. With three
  // candidates, Replace is checked and OK waits for a pick.
  RadioBoxRemove->setChecked(!candidates);
  // Remove alone may be confirmed at once; a replacement waits for its candidate.
  ButtonOk->setEnabled(!candidates);
  // ReplacedNodeKey 0 is taken by CloseWhenNodeBack as no key known.
  ReplacedNodeKey = ParseNodeKeyFromText(rowText_.toStdString());
}

bool TFormQELReplace::ListViewLSChanging(const QTreeWidgetItem* item) const {
  return item && !item->text(0).isEmpty();
}

void TFormQELReplace::ListViewLSChange() {
  const QTreeWidgetItem* item = ListViewLS->currentItem();
  if (!item || item->text(0).isEmpty()) return;
  const int32_t address = FindNodeAddressByText(item->text(0).toStdString());
  // 0 means the text matched no node. Picking the already chosen node again neither resets modes
  // nor restarts the tone.
  if (address == 0 || address == GetSelectedNode()) return;
  ResetEveryNodeMode();
  // In Remove mode OK is already enabled, so only Replace needs it enabled here.
  if (RadioBoxReplace->isChecked()) ButtonOk->setEnabled(true);
  // A tone still playing for the previous choice would make the new one refuse to start.
  StopPlayingIdTone();
  SetSelectedNode(address);
  SetNodeMode(static_cast<uint8_t>(address), true, false, true);
  // The tone is started only when online; the mode is set either way.
  if (!IsOffline()) StartIdTone();
}

void TFormQELReplace::RadioBoxRemoveClick() { ButtonOk->setEnabled(true); }

// In Replace mode OK needs a current item.
void TFormQELReplace::RadioBoxReplaceClick() { ButtonOk->setEnabled(ListViewLS->currentItem() != nullptr); }

void TFormQELReplace::ButtonIdClick() {
  if (GetSelectedNode() != 0) StartIdTone();
}

void TFormQELReplace::ButtonOkClick() {
  const bool remove = RadioBoxRemove->isChecked();
  // Remove and replace ask with different messages. A refusal changes nothing, but the dialog
  // still closes.
  if (main_.AskConfirmation(remove ? 4868 : 4869)) {
    if (remove) {
      RemoveNodeRecord(ReplacedNodeKey, slotValue_);
    } else if (const QTreeWidgetItem* item = ListViewLS->currentItem()) {
      ReplaceNode(ReplacedNodeKey, ParseNodeKeyFromText(item->text(0).toStdString()), slotValue_);
    }
    main_.SaveSetup(false);
  }
  close();
}

void TFormQELReplace::ButtonCancelClick() { close(); }

void TFormQELReplace::CloseWhenNodeBack() {
  // Closes only when the key is known and that node is reported present again.
  if (ReplacedNodeKey != 0 && CheckNodeIdsPresent(false, ReplacedNodeKey)) close();
}

// Routes Esc through close, so closeEvent and FormClose run for it too.
void TFormQELReplace::reject() { close(); }

// Every way out (buttons, Esc, close box) is a close: the window frees itself.
void TFormQELReplace::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

void TFormQELReplace::FormClose() {
  // The guard lets only the first close rebuild the tree and show the editor page; later calls
  // return here.
  if (!closing_.Start()) return;
  main_.RebuildGroupTree();
  main_.ShowSetupEditorPage(SetupEditorStep::BackFromReplace);
}

void TFormQELReplace::keyPressEvent(QKeyEvent* event) {
  // F1 opens this dialog's help, and other keys go to QDialog.
  if (!OpenHelpOnF1(*event, "TFormQELReplace")) QDialog::keyPressEvent(event);
}
