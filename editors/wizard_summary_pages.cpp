/*
 * Builds the two summary pages of the cabling wizard on WizardPage. The cable page rebuilds its
 * list from the engine on every show. It lets one unused cable go, by its button or by typing "#"
 * in the list, while keeping list rows and cable numbers in step. The connection page rebuilds a
 * flat two-column tree on every show, one block of rows per channel. Its Back and Next depend on
 * whether the rapid setup flow is running.
 */
#include "editors/wizard_summary_pages.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/cabling.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// The channel column's width when every name is short.
constexpr int kFirstColumnWidth = 180;

// A frame around one list, as both summaries show theirs.
QGroupBox* FrameAround(QWidget* list, int titleId, QWidget* parent) {
  auto* frame = new QGroupBox(Str(titleId), parent);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(list);
  return frame;
}

}  // namespace

// --- cable summary ------------------------------------------------------------------

TFormWizardCableResult::TFormWizardCableResult(TFormQELMain& main) : WizardPage(main, PageClass::WizardCableResult) {
  setWindowTitle(Str(96));
  ListCables = new QListWidget;
  ListCables->setObjectName(QStringLiteral("ListCables"));
  ListCables->installEventFilter(this);
  Body()->addWidget(FrameAround(ListCables, 101, this), 1);
  auto* row = new QHBoxLayout;
  ButtonDeleteCable = new QPushButton(Str(100), this);
  // Not auto-default, so giving it the focus does not make it the button Enter presses.
  ButtonDeleteCable->setAutoDefault(false);
  connect(ButtonDeleteCable, &QPushButton::clicked, this, [this] { DeleteCableClick(); });
  row->addWidget(ButtonDeleteCable);
  row->addStretch(1);
  Body()->addLayout(row);
  Body()->addWidget(MakeTip(Str(102)));
  Gauge = MakeGauge(Str(9231), 4);  // "Wizard Progress (4/7)"
  Body()->addWidget(Gauge);

  ButtonBack = AddButton(98, [this] { RouteAndClose(SetupWizardStep::CablesBackward); });
  ButtonNext = AddButton(99, [this] { RouteAndClose(SetupWizardStep::ConnectionsForward); });
  ButtonCancel = AddButton(97, [this] { Cancel(); });
  ButtonNext->setDefault(true);
  setMinimumSize(480, 400);
}

void TFormWizardCableResult::showEvent(QShowEvent* event) {
  // Rebuilt on every show, so cables defined on the earlier pages appear.
  ListCablesFromEngine();
  WizardPage::showEvent(event);
}

void TFormWizardCableResult::ListCablesFromEngine() {
  ListCables->clear();
  std::string text;
  // Each cable's channels with their types, as the other cable lists show them.
  for (int32_t index = 0; CableDescription(text, index); ++index) {
    ListCables->addItem(QString::fromStdString(text));
  }
  FitColumnsToTexts(*ListCables);
  EnableDelete();
}

// The last cable always stays: with one row, the button is disabled.
void TFormWizardCableResult::EnableDelete() { ButtonDeleteCable->setEnabled(ListCables->count() >= 2); }

// A cable that a node still uses stays: its nodes would take the next cable's channels.
void TFormWizardCableResult::DeleteCableClick() {
  const int row = ListCables->currentRow();
  // Nothing happens without a current row that is also selected.
  if (row < 0 || !ListCables->currentItem()->isSelected()) return;
  // Rows count from 0 and cables from 1, so row 2 is cable 3.
  const int32_t cable = row + 1;
  if (IsCableInUse(cable)) {
    Main().ShowInfoMessage(4608);
    return;
  }
  if (!Main().AskConfirmation(4101)) return;
  // The row goes only when the engine renumbered, so row + 1 keeps naming the right cable. The
  // check below then disables the button when, for example, 2 rows become 1.
  if (RenumberCablesAfterDelete(cable)) delete ListCables->takeItem(row);
  EnableDelete();
}

// "#" typed in the list is the button, and like it keeps the last cable.
bool TFormWizardCableResult::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListCables && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->text() == QStringLiteral("#")) {
    // Swallowed even when the button is disabled, so "#" never reaches the list itself.
    if (ButtonDeleteCable->isEnabled()) DeleteCableClick();
    return true;
  }
  return WizardPage::eventFilter(watched, event);
}

// --- connection summary -------------------------------------------------------------------

TFormWizardConnectionResult::TFormWizardConnectionResult(TFormQELMain& main)
    : WizardPage(main, PageClass::WizardConnectionResult) {
  setWindowTitle(Str(112));
  ListViewConnections = new QTreeWidget;
  ListViewConnections->setObjectName(QStringLiteral("ListViewConnections"));
  ListViewConnections->setColumnCount(2);
  ListViewConnections->setHeaderLabels({Str(118), Str(119)});
  ListViewConnections->setRootIsDecorated(false);
  // A summary only: no row is ever selected, whoever asks.
  ListViewConnections->setSelectionMode(QAbstractItemView::NoSelection);
  ListViewConnections->setFocusPolicy(Qt::NoFocus);
  connect(ListViewConnections, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!ListViewConnections->selectedItems().isEmpty()) ListViewConnections->clearSelection();
  });
  ListViewConnections->setColumnWidth(0, kFirstColumnWidth);
  ListViewConnections->header()->setStretchLastSection(true);
  Body()->addWidget(FrameAround(ListViewConnections, 117, this), 1);
  Body()->addWidget(MakeTip(Str(120)));
  Gauge = MakeGauge(Str(121), 6);
  Body()->addWidget(Gauge);

  ButtonBack = AddButton(114, [this] { Back(); });
  ButtonNext = AddButton(115, [this] { Next(); });
  ButtonCancel = AddButton(113, [this] { Cancel(); });
  ButtonNext->setDefault(true);
  setMinimumSize(560, 440);
}

void TFormWizardConnectionResult::showEvent(QShowEvent* event) {
  // Only the rapid flow sets the gauge to 7, its text and the Next caption; otherwise they are
  // left as they are.
  if (IsRapidSetupFlow()) {
    Gauge->setFormat(Str(122));
    Gauge->setValue(7);
    ButtonNext->setText(Str(116));
  }
  ListConnections();
  // A channel name of 30 characters with its mark, a node's description: the list, and with it the page, grows.
  FitColumnsToTexts(*ListViewConnections, {kFirstColumnWidth});
  WizardPage::showEvent(event);
}

void TFormWizardConnectionResult::ListConnections() {
  ListViewConnections->clear();
  BeginSubwooferPass();
  const bool singleWire = IsDigitalSingleWire();
  std::string textA, textB;
  int32_t channelA = -1, channelB = -1;
  // Each call fills a pair of texts with their channels until it returns false. A "-" marks a side
  // with no channel, and the second side is listed only with a digital single wire.
  while (FormatConnectionTexts(textA, textB, channelA, channelB)) {
    if (textA != "-") AddChannelRows(textA, channelA);
    if (singleWire && textB != "-") AddChannelRows(textB, channelB);
  }
}

void TFormWizardConnectionResult::AddChannelRows(const std::string& text, int32_t channel) {
  auto* last = new QTreeWidgetItem(ListViewConnections, {QString::fromStdString(text), QString()});
  ResumeSubwooferPass();
  int32_t address = 0;
  std::string node;
  // With two nodes, the rows are [channel, node 1], [empty, node 2] and a last empty row.
  while (NextConnectionRow(address, channel, node)) {
    last->setText(1, QString::fromStdString(node));
    last = new QTreeWidgetItem(ListViewConnections, {QString(), QString()});
  }
}

void TFormWizardConnectionResult::Next() {
  // The manual flow goes on to the groups page.
  if (!IsRapidSetupFlow()) {
    RouteAndClose(SetupWizardStep::Groups);
    return;
  }
  // The rapid flow ends here, and the router takes its step only once the new setup is saved.
  SaveNewSetupThenStep(SetupWizardStep::AcousticMethodAfterCabling);
}

void TFormWizardConnectionResult::Back() { RouteAndClose(IsRapidSetupFlow() ? SetupWizardStep::RapidMarkBackward : SetupWizardStep::ConnectionsBackward); }
