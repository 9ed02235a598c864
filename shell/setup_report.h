#pragma once
// The setup report: a plain-text description of a setup file (every
// loudspeaker and subwoofer) or of one node of the current setup, shown
// read-only and printed. The text is built whole before the window shows, so
// a refused file never leaves a window waiting in its loop.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_operations.h"
#include "shell/routed_page.h"
#include "shell/close_once.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;
class TFormQELMain;

// --- the report's lines (read from the engine) ------------------------------------------------

// The "Date & Time: " line's time; replaceable so that reports can be compared.
using ReportClock = std::function<QDateTime()>;
// An empty one restores the system time.
void SetReportClock(ReportClock clock);
QString ReportDateLine();

// The cabling's text: analog, single wire or dual wire.
QString CableModeText();
// One node's section for the selected node (its settings loaded into the editors' working copies).
void WriteSubwooferSection(QStringList& lines);
void WriteTwoWaySection(QStringList& lines);
void WriteThreeWaySection(QStringList& lines);
// The whole file report of the loaded setup (its node table rebuilt).
void WriteSetupContent(QStringList& lines, const QString& fileName);
// The report of the node with the key in the current setup.
void WriteNodeContent(QStringList& lines, const QString& fileName, int32_t nodeKey);

// --- printing ---------------------------------------------------------------------------------

// The pages to print in order, numbered from 1: `lines` lines, `perPage` a page,
// `copies` copies; collated repeats the whole report, else each page in a row.
std::vector<int> PrintedPages(int lines, int perPage, int copies, bool collate);

// The print dialog; tests set the printer (a PDF file) in its place.
class ReportPrintDialog {
 public:
  virtual ~ReportPrintDialog() = default;
  // False when cancelled.
  virtual bool Run(QPrinter& printer, QWidget* parent) = 0;
};
// Null restores Qt's print dialog.
void SetReportPrintDialog(ReportPrintDialog* dialog);

// Prints the lines as the report window does (title "Printing Setup Content").
void PrintReportLines(QPrinter& printer, const QStringList& lines, int copies, bool collate);

// --- the window -------------------------------------------------------------------------------

class TFormQELSetupContent final : public QDialog, public RoutedPage, public NodeReportPage {
  Q_OBJECT
 public:
  explicit TFormQELSetupContent(TFormQELMain& main);

  QWidget* Window() override { return this; }
  // The System Setup editor's report of its selected node.
  void ShowNodeReport(int32_t nodeKey) override;

  // Builds the report, then runs the window's loop; a refused file closes at once.
  int exec() override;

  void ButtonOkClick();
  void ButtonPrintClick();

  int ReportNodeKey = 0;
  QString ReportFileName;
  int ReportFromFile = 0;

  QPlainTextEdit* Memo = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonPrint = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELSetupContent>(*this, action); }
  // False when the file could not be reported (the message was shown).
  bool FormShow();
  void FormClose();

  TFormQELMain& main_;
  QStringList lines_;
  CloseOnce closing_;
};
