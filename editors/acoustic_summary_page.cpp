/*
 * Shows the acoustic wizard's result as a read-only table with one row per node: caption,
 * location, gain, distance with the setup's unit, and delay. The rows are filled once in the
 * constructor by walking the wizard's nodes, and the table's minimum width is set to fit every
 * column. Back goes to the phase, level or placement step, depending on whether there are
 * subwoofers and on how many loudspeakers there are. Closing asks whether to save, and the page
 * closes only on a successful save or on No.
 */
#include "editors/acoustic_summary_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "editors/acoustic_wizard_fields.h"
#include "engine/acoustic_wizard.h"
#include "engine/monitoring.h"
#include "engine/setup_model.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

constexpr int kColumns = 5;
// Texts 522 up to 522 + kLocationManualEq, indexed by the location value.
constexpr int kLocationNames = 522;  // Free Field, Wall, Corner, Manual EQ
constexpr int kDesktopText = 526;

// The location column of a loudspeaker; a location byte beyond Manual EQ has no name.
QString LocationText(int32_t flags) {
  const int32_t location = flags & kLocationMask;
  // For example, Wall with desktop compensation gives the Wall text, ", " and the desktop text; an
  // unnamed location with desktop gives just the desktop text.
  QString text = location <= kLocationManualEq ? Str(kLocationNames + location) : QString();
  if (flags & kDesktopCompensation) text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + Str(kDesktopText);
  return text;
}

}  // namespace

TFormAcuResult::TFormAcuResult(TFormQELMain& main) : WizardPage(main, PageClass::AcuResult, CloseRule::AskThenMain) {
  setWindowTitle(Str(512));
  BuildControls();
  // The rows are filled only here, when the page is built.
  FillRows();
}

TFormAcuResult::~TFormAcuResult() = default;

void TFormAcuResult::BuildControls() {
  ListViewResult = new QTreeWidget(this);
  ListViewResult->setObjectName(QStringLiteral("ListViewResult"));
  ListViewResult->setColumnCount(kColumns);
  ListViewResult->setHeaderLabels({Str(516), Str(517), Str(518), Str(519), Str(520)});
  ListViewResult->setRootIsDecorated(false);
  // A table to read: no row can be selected.
  ListViewResult->setSelectionMode(QAbstractItemView::NoSelection);
  ListViewResult->setFocusPolicy(Qt::NoFocus);
  // Columns keep the widths FillRows gives them instead of the last one taking the spare space.
  ListViewResult->header()->setStretchLastSection(false);
  Body()->addWidget(ListViewResult, 1);
  Body()->addWidget(MakeTip(Str(527)));

  ButtonBack = AddButton(514, [this] { Back(); });
  ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
  ButtonFinish = AddButton(515, [this] { close(); });
  ButtonFinish->setObjectName(QStringLiteral("ButtonFinish"));
  ButtonCancel = AddButton(513, [this] { Cancel(); });
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonFinish->setDefault(true);
}

void TFormAcuResult::FillRows() {
  // The loop advances with NextWizardNode before reading each row and adds one row per node until
  // it returns false.
  SelectFirstOrLastNode(1);
  while (NextWizardNode()) {
    std::string gain, distance, delay;
    FormatNodeGain(gain);
    FormatNodeDistance(distance);
    FormatNodeDelay(delay);
    // A node with a subwoofer record shows "-" for location, as only loudspeakers have room
    // compensations.
    const bool subwoofer = SelectedSubwooferRecord() != nullptr;
    const QString location = subwoofer ? QStringLiteral("-") : LocationText(GetRoomCompensations(false));
    // The distance goes with the setup's unit, as the delay goes with its own.
    const QString shownDistance = QText(distance) + QLatin1Char(' ') + DistanceUnitSuffix().trimmed();
    auto* row = new QTreeWidgetItem(ListViewResult, {SelectedNodeCaption(), location, QText(gain), shownDistance,
                                                     QText(delay)});
    // Rows also lose their selectable flag, to match the table's NoSelection mode.
    row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
  }
  for (int c = 0; c < kColumns; ++c) ListViewResult->resizeColumnToContents(c);
  // Wide enough for every column without a scroll bar.
  int width = 0;
  for (int c = 0; c < kColumns; ++c) width += ListViewResult->columnWidth(c);
  // The sum of the column widths, plus the frame on both sides and 4 pixels of margin.
  ListViewResult->setMinimumWidth(width + 2 * ListViewResult->frameWidth() + 4);
}

void TFormAcuResult::Back() {
  ResetWizardNode(-1);
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // Subwoofers go back to the phase page; otherwise more than one loudspeaker with a nonzero
  // lowest node goes to the level step; anything else ends the wizard and returns to placement.
  if (subwoofers > 0) {
    RouteAcousticAndClose(AcousticWizardStep::PhaseBackward);
  } else if (twoWay + threeWay > 1 && GetLowestNodeAddress() != 0) {
    ResetWizardNode(-1);
    RouteAcousticAndClose(AcousticWizardStep::LevelBackward);
  } else {
    EndAcousticWizard();
    RouteAcousticAndClose(AcousticWizardStep::PlacementBackward);
  }
}

bool TFormAcuResult::AskToLeave() {
  // Answer 1 saves, and the page closes only if the save succeeds; 2 leaves without saving; any
  // other answer keeps the page open.
  switch (Main().AskYesNoCancel(4353)) {
    case 1: return Main().SaveSetup(false);  // a failed save showed its error; the values stay here
    case 2: return true;
    default: return false;
  }
}
