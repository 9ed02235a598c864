/*
 * Builds the recent-setups page and carries out its buttons. The constructor lays out the list,
 * the selected-file label and the buttons, then FillList drops recent entries whose files are gone
 * and lists the rest, recording in rowEntries_ which recent-list entry each row shows. Load,
 * Display and SelectedFileAccepted read the path from LabelFile, not from the list: a row change
 * or Browse sets that label, and Load and Display then run the same acceptance check. RunWizard is
 * static, so the main window can call it without a page.
 */
#include "editors/recent_setups_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "engine/discovery.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/file_dialogs.h"
#include "shell/main_window.h"
#include "shell/setup_files_actions.h"
#include "shell/setup_report.h"
#include "shell/ui_text.h"

namespace {

// The setup report of a file, modal; its close resets the engine's setup.
void ShowSetupReportOfFile(TFormQELMain& main, const std::string& path) {
  TFormQELSetupContent report(main);
  report.ReportFromFile = 1;
  report.ReportFileName = QString::fromStdString(path);
  report.exec();
}

}  // namespace

TFormQELLoadList::TFormQELLoadList(TFormQELMain& main)
    : WizardPage(main, PageClass::QELLoadList, CloseRule::AlwaysEnd) {
  setWindowTitle(Str(208));

  auto* frame = new QGroupBox(Str(215));
  auto* frameColumn = new QVBoxLayout(frame);
  ListBox = new QListWidget;
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  frameColumn->addWidget(ListBox, 1);
  auto* frameButtons = new QHBoxLayout;
  // Frame buttons never become the auto default, so Enter is left to ButtonLoad, the page's
  // default.
  const auto frameButton = [this, frameButtons](int32_t id, void (TFormQELLoadList::*clicked)()) {
    auto* button = new QPushButton(Str(id));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, clicked);
    frameButtons->addWidget(button);
    return button;
  };
  ButtonBrowse = frameButton(212, &TFormQELLoadList::Browse);
  ButtonDisplay = frameButton(213, &TFormQELLoadList::Display);
  ButtonDelete = frameButton(9215, &TFormQELLoadList::DeleteFromList);
  frameButtons->addStretch(1);
  frameColumn->addLayout(frameButtons);
  Body()->addWidget(frame, 1);

  Body()->addWidget(new QLabel(Str(214)));
  LabelFile = new QLabel;
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  // A path is shown as it is, never as markup.
  LabelFile->setTextFormat(Qt::PlainText);
  LabelFile->setWordWrap(true);
  LabelFile->setFrameShape(QFrame::StyledPanel);
  LabelFile->setMinimumHeight(LabelFile->fontMetrics().height() + 8);
  Body()->addWidget(LabelFile);
  Body()->addWidget(MakeTip(Str(216)));

  ButtonWizard = AddButton(211, [this] { RunWizard(this); });
  ButtonLoad = AddButton(210, [this] { Load(); });
  ButtonLoad->setDefault(true);

  // Row -1 comes when the list is cleared; the label is then left to FillList, which clears it
  // itself.
  connect(ListBox, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) LabelFile->setText(ListBox->item(row)->text());
  });
  setMinimumSize(640, 440);
  FillList();
}

void TFormQELLoadList::FillList() {
  LoadOrSaveRecentFiles(true);
  // A missing file leaves the list; the entry that moves up is looked at in turn.
  for (int entry = 0; entry < 5;) {
    const std::string path = GetRecentFile(entry);
    std::error_code ec;
    if (!path.empty() && !std::filesystem::exists(path, ec)) {
      RemoveRecentFile(entry);
      // The list is written back after each removal, not once at the end.
      LoadOrSaveRecentFiles(false);
      continue;
    }
    ++entry;
  }
  ListBox->clear();
  rowEntries_.clear();
  LabelFile->clear();
  // Empty entries get no row, so row n need not be entry n: entries 0, 2 and 3 filled give
  // rowEntries_ {0, 2, 3}.
  for (int entry = 0; entry < 5; ++entry) {
    const std::string path = GetRecentFile(entry);
    if (path.empty()) continue;
    rowEntries_.push_back(entry);
    auto* item = new QListWidgetItem(QString::fromStdString(path), ListBox);
    // A long path is read whole in its tip.
    item->setToolTip(item->text());
  }
  // Selecting row 0 fills LabelFile through the currentRowChanged connection.
  if (ListBox->count() > 0) ListBox->setCurrentRow(0);
}

bool TFormQELLoadList::SelectedFileAccepted(std::string& path) {
  path = LabelFile->text().toStdString();
  std::string reason;
  // A nonzero result is the message number shown with the refusal text; zero means the path may be
  // loaded.
  const int32_t refused = RefusePathBeforeLoad(path, reason);
  if (refused == 0) return true;
  Main().ShowErrorMessage(refused, RefusalText(path, reason));
  return false;
}

void TFormQELLoadList::Load() {
  std::string path;
  if (!SelectedFileAccepted(path)) return;
  // The wizard-flow flag is cleared for the open and restored only if the open fails; after a
  // successful open it stays cleared.
  const bool flowBefore = IsWizardFlowActive();
  SetWizardFlowActive(false);
  if (!Main().OpenSetupFileByName(path)) {
    SetWizardFlowActive(flowBefore);
    return;
  }
  RouteAndClose(SetupWizardStep::Main);
}

void TFormQELLoadList::Display() {
  std::string path;
  if (!SelectedFileAccepted(path)) return;
  // The page is hidden while the modal report runs and shown again once exec returns.
  hide();
  ShowSetupReportOfFile(Main(), path);
  show();
}

void TFormQELLoadList::Browse() {
  const std::optional<std::string> chosen = FileDialogs().ChooseSetupToOpen(GetSetupFilesFolder());
  if (!chosen) return;
  // A non-setup file is reported with message 5128, and the label keeps its former path.
  if (!IsSetupFile(*chosen)) {
    Main().ShowErrorMessage(5128, "\n" + *chosen);
    return;
  }
  LabelFile->setText(QString::fromStdString(*chosen));
}

void TFormQELLoadList::DeleteFromList() {
  const int row = ListBox->currentRow();
  // Nothing is selected, or the row has no recorded entry.
  if (row < 0 || row >= static_cast<int>(rowEntries_.size())) return;
  RemoveRecentFile(rowEntries_[static_cast<size_t>(row)]);
  LoadOrSaveRecentFiles(false);
  // FillList rebuilds rowEntries_ and selects row 0 again, so the indices stay in step with the
  // rows.
  FillList();
}

void TFormQELLoadList::RunWizard(TFormQELLoadList* page) {
  // Without a page it falls back to the global main window, and with neither it does nothing.
  TFormQELMain* main = page ? &page->Main() : FormQELMain.data();
  if (!main) return;
  if (IsOffline()) {
    main->ShowSetupWizardPage(SetupWizardStep::Demo);
  } else {
    // Online, the session and model are reset and the network scanned before the introduction page
    // opens.
    ResetSessionState();
    ClearSetupModel(false);
    ScanNetwork();
    main->ShowSetupWizardPage(SetupWizardStep::Intro);
  }
  if (!page) return;
  // Only a call from the page marks the wizard flow and closes the page.
  SetWizardFlowActive(true);
  page->close();
}

bool TFormQELLoadList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return, Enter or Space in the list loads the selected file, and the key goes no further.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      Load();
      return true;
    }
  }
  return WizardPage::eventFilter(watched, event);
}
