/*
 * Runs the wizard's lowest-level page: the engine's loudspeakers are listed, the row chosen names
 * the reference node, a toggle switches the test signal, and Back and Next route to the placement
 * and level steps. FillList rebuilds the list on every show the program makes and selects the
 * engine's reference row. listing_ is raised while the page sets the current row itself, so only
 * the user's choice on the current page reaches SelectionChanged. FillList then calls
 * SelectionChanged once itself, so the engine gets the row that is shown.
 */
#include "editors/acoustic_lowest_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <string>

#include "editors/acoustic_wizard_fields.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

namespace {

// Text ids of the toggle's caption for the signal off and on.
constexpr int kOffText = 404;
constexpr int kOnText = 405;
// The list is tall enough to show six rows of text at least.
constexpr int kVisibleRows = 6;

}  // namespace

TFormAcuLowest::TFormAcuLowest(TFormQELMain& main) : WizardPage(main, PageClass::AcuLowest, CloseRule::AskAcoustic) {
  setWindowTitle(Str(400));
  BuildControls();
}

TFormAcuLowest::~TFormAcuLowest() { DetachControlHandlers(*this); }

bool TFormAcuLowest::TestSignalOn() const { return TestSignal->isChecked(); }

void TFormAcuLowest::SetTestSignalOn(bool on) { SetCheckedDetached(*TestSignal, on); }

void TFormAcuLowest::BuildControls() {
  GroupBoxLoudspeakers = new QGroupBox(Str(406), this);
  GroupBoxLoudspeakers->setObjectName(QStringLiteral("GroupBoxLoudspeakers"));
  auto* list = new QHBoxLayout(GroupBoxLoudspeakers);
  ListBoxLoudspeakers = new QListWidget;
  ListBoxLoudspeakers->setObjectName(QStringLiteral("ListBoxLoudspeakers"));
  ListBoxLoudspeakers->setSelectionMode(QAbstractItemView::SingleSelection);
  const QFontMetrics metrics = ListBoxLoudspeakers->fontMetrics();
  ListBoxLoudspeakers->setMinimumWidth(metrics.averageCharWidth() * 40);
  ListBoxLoudspeakers->setMinimumHeight(metrics.height() * kVisibleRows);
  list->addWidget(ListBoxLoudspeakers, 1);
  // The list and the tip get the same stretch, so they split the width evenly.
  list->addWidget(MakeTip(Str(408)), 1);
  Body()->addWidget(GroupBoxLoudspeakers);

  // The toggle is made with the OFF caption and, unlike on the level page, is not set down here.
  const SignalFoot foot = AddSignalFoot(Str(407), Str(kOffText), "TestSignal", Str(409), Str(410));
  GroupBoxSignal = foot.group;
  TestSignal = foot.toggle;
  Tip = foot.tip;

  const WalkButtons walk = AddWalkButtons({402, 403, 401}, [this] { Back(); }, [this] { Next(); }, [this] { Cancel(); });
  ButtonBack = walk.back;
  ButtonNext = walk.next;
  ButtonCancel = walk.cancel;

  connect(TestSignal, &QPushButton::clicked, this, [this] { TestSignalToggle(); });
  // Only the user's choice on the current page moves the reference.
  connect(ListBoxLoudspeakers, &QListWidget::currentRowChanged, this, [this] {
    if (!listing_ && IsCurrent()) SelectionChanged();
  });
  setMinimumWidth(fontMetrics().averageCharWidth() * 90);
}

void TFormAcuLowest::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    FillList();
    FitTipsHeight();
  }
  WizardPage::showEvent(event);
}

void TFormAcuLowest::FillList() {
  listing_ = true;
  // listing_ is raised before clear(), so the row changes it and the rebuild cause are ignored.
  ListBoxLoudspeakers->clear();
  int reference = -1;
  std::string text;
  bool isReference = false;
  // Entries come one at a time until the engine answers false; an empty entry becomes a row that
  // cannot be selected and is never taken as the reference.
  while (NextLoudspeakerListEntry(text, isReference)) {
    auto* row = new QListWidgetItem(QString::fromStdString(text), ListBoxLoudspeakers);
    if (text.empty()) row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
    if (isReference && !text.empty()) reference = ListBoxLoudspeakers->row(row);
  }
  // The walk ends on the last loudspeaker listed.
  const int32_t selected = GetSelectedNode();
  // Only an address inside the node range gets its mode set.
  if (selected >= kFirstNodeAddress && selected <= kLastNodeAddress) {
    SetNodeMode(static_cast<uint8_t>(selected), true, false, false);
  }
  // The reference row is chosen while listing_ is still raised, so the handler does nothing.
  if (reference >= 0) ListBoxLoudspeakers->setCurrentRow(reference);
  listing_ = false;
  // With no reference row the first row is made current, and if that row is empty,
  // SelectionChanged below does nothing.
  if (ListBoxLoudspeakers->currentRow() < 0 && ListBoxLoudspeakers->count() > 0) {
    listing_ = true;
    ListBoxLoudspeakers->setCurrentRow(0);
    listing_ = false;
  }
  // The list takes the focus only when a reference row was found.
  if (reference >= 0) ListBoxLoudspeakers->setFocus();
  // Called directly because the handler was blocked while the page set the row.
  SelectionChanged();
}

void TFormAcuLowest::SelectionChanged() {
  const QListWidgetItem* row = ListBoxLoudspeakers->currentItem();
  // With no current row, or an empty one, the reference node stays as it was.
  if (!row || row->text().isEmpty()) return;
  SelectLowestNode(row->text().toStdString());
}

void TFormAcuLowest::TestSignalToggle() {
  const bool on = TestSignal->isChecked();
  // The engine gets the state first, and the caption follows the same state.
  SetLowestTestSignal(on);
  TestSignal->setText(Str(on ? kOnText : kOffText));
}

void TFormAcuLowest::Next() { RouteAcousticAndClose(AcousticWizardStep::LevelFromLowest); }

void TFormAcuLowest::Back() { RouteAcousticAndClose(AcousticWizardStep::PlacementBackward); }

void TFormAcuLowest::LeavingCurrent() { SetTestSignalNode(false, true); }
