/*
 * Builds the setup-content report as a list of text lines and shows or prints it. FormShow fills
 * lines_ either from the current setup's node or, when ReportFromFile is set, from a loaded setup
 * file whose addresses are walked one by one. The Write functions select nodes in the engine and
 * append Str headings with values the engine formats. Printing pages lines_ itself through
 * PrintedPages and PrintReportLines, and FormClose undoes what a file report did to the engine's
 * state.
 */
#include "shell/setup_report.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/discovery.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/setup_files_actions.h"
#include "shell/ui_text.h"
#include "shell/window_placement.h"

namespace {

// Width of the asterisk row between node sections.
constexpr int kAsteriskLine = 62;
// Kind bits tested in FindNodeByKey's result by WriteNodeContent.
constexpr int32_t kKindSubwooferWord = 0x10000;
constexpr int32_t kKindTwoWayWord = 0x20000;
constexpr int32_t kKindThreeWayWord = 0x40000;
// Bit in the room compensation value that adds the desktop text to the placement.
constexpr int32_t kDesktopFlag = 0x10000;
constexpr int32_t kDesktopText = 526;
// Node addresses walked by WriteSetupContent, both ends included.
constexpr int32_t kFirstAddress = 2;
constexpr int32_t kLastAddress = 124;

// Function-local static, so SetReportClock can replace the time source before any report is
// written.
ReportClock& Clock() {
  static ReportClock clock;
  return clock;
}

// Null until SetReportPrintDialog installs one; ButtonPrintClick then uses it instead of
// QPrintDialog.
ReportPrintDialog*& PrintDialogSeam() {
  static ReportPrintDialog* dialog = nullptr;
  return dialog;
}

// Name, model, key; then the three version texts.
void WriteIdentity(QStringList& lines, std::string& model) {
  std::string name, key, hardware, dsp, controller;
  // model is returned to the caller, which uses it to decide on model-specific lines.
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  lines << Str(288) << QText(NodeCaptionText(name, model, key)) << QString();
  lines << Str(289) << QText(hardware) + ", " + QText(controller) + ", " + QText(dsp) << QString();
}

void WriteFilter(QStringList& lines, int32_t heading, int32_t section, bool withQ) {
  std::string frequency, gain, q;
  FormatFilterSection(section, frequency, gain, q);
  // Each filter adds a heading, a frequency and a gain line, an optional Q line and one empty
  // line.
  lines << Str(heading) << Str(306) + QText(frequency) + Str(1283) << Str(307) + QText(gain) + Str(1284);
  if (withQ) lines << Str(308) + QText(q);
  lines << QString();
}

// The placement text of the value's low byte, and the desktop compensation when flagged.
QString PlacementText(int32_t value) {
  const int32_t placement = value & 0xFF;
  // Placements 0..3 use texts 378..381; larger ones print as numbers. Example: 0x10002 gives
  // Str(380) + ", " + Str(526), and 7 gives "7".
  QString text = placement <= 3 ? Str(378 + placement) : QString::number(placement);
  if (value & kDesktopFlag) text += ", " + Str(kDesktopText);
  return text;
}

void WriteLoudspeakerSection(QStringList& lines, bool threeWay) {
  AcousticLevelStep sensitivity;
  int32_t axis = 0, placement = 0;
  // Loads edit slot 0 before any of the Format calls below read from it; the three outputs are not
  // used further.
  LoadEditBuffer(0, sensitivity, axis, placement);
  lines << Str(threeWay ? 323 : 282) << QString() << QString();
  std::string model;
  WriteIdentity(lines, model);

  const int32_t cable = GetLoudspeakerCable();
  // Cable 0 means unconnected and prints Str(281), and then the channels line is also left out.
  lines << Str(IsDigitalCabling() ? 284 : 283) << (cable != 0 ? Str(278) + QString::number(cable) : Str(281))
        << QString();
  std::string text;
  if (cable != 0) {
    FormatNodeChannels(GetSelectedNode(), text);
    lines << Str(291) << QText(text) << QString();
  }
  FormatNodeGain(text);
  lines << Str(293) << QText(text) << QString();
  // Optional sensitivity appears only for three-way nodes whose model, read in WriteIdentity, is
  // new-generation.
  if (threeWay && IsNewGenerationModel(model)) {
    int32_t extra = 0;
    GetExtraGain(extra);
    lines << QStringLiteral("[OPTIONAL SENSITIVITY]") << QString::number(extra) + " dB" << QString();
  }
  FormatNodeDistance(text);
  // No empty line here: the delay follows the distance directly.
  lines << Str(294) << QText(text) + " " + DistanceUnitSuffix();
  FormatNodeDelay(text);
  lines << Str(295) << QText(text) << QString();
  // Two-way nodes always print the phase; three-way nodes print it only when LacksAxisTrim is
  // false for the selected node.
  if (!threeWay || !LacksAxisTrim(static_cast<uint8_t>(GetSelectedNode()))) {
    FormatNodePhase(text);
    lines << Str(296) << QText(text) << QString();
  }
  lines << Str(297) << PlacementText(GetRoomCompensations(false)) << QString();

  // Sections print in the order 2, 3, 0, 1, 5, 7, then 8 and 9 for three-way, then 4 and 6. Only
  // the first four have no Q line.
  WriteFilter(lines, 298, 2, false);
  WriteFilter(lines, 299, 3, false);
  WriteFilter(lines, 300, 0, false);
  WriteFilter(lines, 301, 1, false);
  WriteFilter(lines, 302, 5, true);
  WriteFilter(lines, 303, 7, true);
  if (threeWay) {
    WriteFilter(lines, 324, 8, true);
    WriteFilter(lines, 325, 9, true);
  }
  WriteFilter(lines, 304, 4, true);
  WriteFilter(lines, 305, 6, true);
}

void WriteHeader(QStringList& lines, const QString& title, const QString& fileName) {
  // Seven lines: title, date, empty, Str(275), file name and two empty lines.
  lines << title << ReportDateLine() << QString() << Str(275) << fileName << QString() << QString();
}

// The selected node's section; false when it is no loudspeaker or subwoofer.
bool WriteSelectedSection(QStringList& lines) {
  // The first matching kind wins: subwoofer, then two-way, then three-way.
  if (IsSelectedSubwoofer()) {
    WriteSubwooferSection(lines);
  } else if (IsSelectedTwoWay()) {
    WriteTwoWaySection(lines);
  } else if (IsSelectedThreeWay()) {
    WriteThreeWaySection(lines);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void SetReportClock(ReportClock clock) { Clock() = std::move(clock); }

QString ReportDateLine() {
  // An installed clock overrides the current time, so the date line can be fixed.
  const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
  const QLocale locale;
  // The long time format without its zone.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // Drops every 't' from the format string and then trims the spaces left at the ends.
  timeFormat.remove(QLatin1Char('t'));
  timeFormat = timeFormat.trimmed();
  return QStringLiteral("Date & Time: ") + locale.toString(now.date(), QLocale::ShortFormat) + " " +
         locale.toString(now.time(), timeFormat);
}

QString CableModeText() {
  // Analog cabling gives 285; digital gives 286 for single wire, otherwise 287.
  if (!IsDigitalCabling()) return Str(285);
  return Str(IsDigitalSingleWire() ? 286 : 287);
}

void WriteSubwooferSection(QStringList& lines) {
  // Takes a snapshot into slot 0 so the next formatting call reads this subwoofer's settings.
  SnapshotSubwooferSettings(0);
  SubwooferOptions o;
  FormatSubwooferOptions(o);
  lines << Str(279) << QString() << QString();
  std::string model;
  WriteIdentity(lines, model);
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t cable = GetSubwooferInput(slot);
    // Inputs 0..3 use headings 309..312, and 0 means unconnected.
    lines << Str(309 + slot) << (cable != 0 ? Str(278) + QString::number(cable) : Str(281)) << QString();
  }
  std::string text;
  JoinSubwooferChannels(GetSelectedNode(), text);
  lines << Str(291) << QText(text) << QString();
  FormatNodeGain(text);
  lines << Str(293) << QText(text) << QString();
  lines << Str(294) << QText(o.distanceText) + " " + DistanceUnitSuffix() << QString();
  // Phase is 15 degrees per step: step 3 prints 45.
  lines << Str(321) << QString::number(o.phaseStep * 15) + Str(1282) << QString();
  FormatNodeDelay(text);
  lines << Str(295) << QText(text) << QString();
  // Crossover and LFE are 50 plus 5 per step: step 4 prints 70.
  lines << Str(317) << QString::number(o.crossoverStep * 5 + 50) + Str(1283) << QString();
  lines << Str(318) << QString::number(o.lfeStep * 5 + 50) + Str(1283) << QString();
  lines << Str(319) << QString::number(o.lfeGainStep * 10) + Str(1284) << QString();
  lines << Str(320) << (o.redirect ? QStringLiteral("ON") : QStringLiteral("OFF")) << QString();
  // Roll-off is -2 per step: step 3 prints -6 followed by its text.
  lines << Str(322) << QString::number(o.rollOffStep * -2) + Str(1284) + QText(o.rollOffText) << QString();
  // Notches use filter sections 0..3 under headings 313..316, each with a Q line.
  for (int32_t notch = 0; notch < 4; ++notch) WriteFilter(lines, 313 + notch, notch, true);
}

void WriteTwoWaySection(QStringList& lines) { WriteLoudspeakerSection(lines, false); }
void WriteThreeWaySection(QStringList& lines) { WriteLoudspeakerSection(lines, true); }

void WriteSetupContent(QStringList& lines, const QString& fileName) {
  WriteHeader(lines, Str(272), fileName);
  lines << Str(276) << Str(277) + CableModeText();
  std::string text;
  // n is the 1-based label while CableDescription is given n - 1. The loop ends at the first index
  // it refuses.
  for (int32_t n = 1; CableDescription(text, n - 1); ++n) lines << Str(278) + QString::number(n) + ":  " + QText(text);
  lines << QString();
  const QString asterisks(kAsteriskLine, QLatin1Char('*'));
  // SetSelectedNode changes the engine's selection, and the loop leaves it on the last address.
  for (int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
    SetSelectedNode(address);
    if (!IsSelectedSubwoofer() && !IsSelectedTwoWay() && !IsSelectedThreeWay()) continue;
    lines << asterisks << QString();
    WriteSelectedSection(lines);
  }
}

void WriteNodeContent(QStringList& lines, const QString& fileName, int32_t nodeKey) {
  WriteHeader(lines, QStringLiteral("KORVENA AMBREVALINT VIRELAN - SETUP CONTENT"), fileName);
  // A loudspeaker or subwoofer already selected is reported as it is, without searching by key.
  if (WriteSelectedSection(lines)) return;
  const int32_t found = FindNodeByKey(nodeKey);
  // An online node comes back as its address; an offline record is selected through its scratch slot.
  if (found >= kFirstAddress && found <= kLastAddress) SetSelectedNode(found);
  // A result below kFirstAddress with no kind bits writes only the header. A result above
  // kLastAddress keeps the current selection.
  if (found & (kKindSubwooferWord | kKindTwoWayWord | kKindThreeWayWord) || found >= kFirstAddress) {
    WriteSelectedSection(lines);
  }
}

std::vector<int> PrintedPages(int lines, int perPage, int copies, bool collate) {
  std::vector<int> pages;
  if (lines <= 0 || perPage <= 0 || copies <= 0) return pages;
  // Rounds up: 130 lines at 60 per page give 3 pages. Two collated copies print 1,2,3,1,2,3,
  // uncollated ones 1,1,2,2,3,3.
  const int count = (lines + perPage - 1) / perPage;
  if (collate) {
    for (int c = 0; c < copies; ++c) {
      for (int p = 1; p <= count; ++p) pages.push_back(p);
    }
  } else {
    for (int p = 1; p <= count; ++p) pages.insert(pages.end(), static_cast<size_t>(copies), p);
  }
  return pages;
}

void SetReportPrintDialog(ReportPrintDialog* dialog) { PrintDialogSeam() = dialog; }

void PrintReportLines(QPrinter& printer, const QStringList& lines, int copies, bool collate) {
  printer.setDocName(QStringLiteral("Printing Setup Content"));
  QPainter painter;
  if (!painter.begin(&printer)) return;
  const QFontMetrics metrics(painter.font(), &printer);
  // At least 1 so the division below cannot be by zero, and at least one line fits on each page.
  const int lineHeight = std::max(1, metrics.height());
  const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
  const int perPage = std::max(1, pageHeight / lineHeight);
  const std::vector<int> pages = PrintedPages(static_cast<int>(lines.size()), perPage, copies, collate);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) printer.newPage();
    // Page numbers are 1-based. The last page stops at the end of lines, so it may be shorter.
    const int first = (pages[i] - 1) * perPage;
    const int last = std::min(static_cast<int>(lines.size()), first + perPage);
    for (int line = first, counter = 0; line < last; ++line, ++counter) {
      // Lines are drawn 20 device units from the left, with the first baseline one ascent below
      // the top.
      painter.drawText(20, counter * lineHeight + metrics.ascent(), lines[line]);
    }
  }
  painter.end();
}

// --- the window -------------------------------------------------------------------------------

TFormQELSetupContent::TFormQELSetupContent(TFormQELMain& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("TFormQELSetupContent"));
  setWindowTitle(Str(272));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* column = new QVBoxLayout(this);
  Memo = new QPlainTextEdit;
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  Memo->setFont(font);
  column->addWidget(Memo, 1);
  auto* buttons = new QHBoxLayout;
  ButtonPrint = new QPushButton(Str(273));
  ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
  ButtonOk = new QPushButton(Str(274));
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  buttons->addWidget(ButtonPrint);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  column->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormQELSetupContent::ButtonOkClick);
  connect(ButtonPrint, &QPushButton::clicked, this, &TFormQELSetupContent::ButtonPrintClick);
  resize(620, 560);
  CentreOnScreen(*this, &main);
}

int TFormQELSetupContent::exec() {
  // FormShow may already have loaded a file into the engine, so FormClose runs even when nothing
  // is shown.
  if (!FormShow()) {
    FormClose();
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

bool TFormQELSetupContent::FormShow() {
  lines_.clear();
  // 0 reports the node from the current setup file; any other value loads the file named in
  // ReportFileName.
  if (ReportFromFile == 0) {
    ReportFileName = QString::fromStdString(GetSetupFilePath());
    WriteNodeContent(lines_, ReportFileName, ReportNodeKey);
  } else {
    const std::string path = ReportFileName.toStdString();
    std::string reason;
    if (const int32_t refused = RefusePathBeforeLoad(path, reason); refused != 0) {
      main_.ShowErrorMessage(refused, RefusalText(path, reason));
      return false;
    }
    // The engine's setup path is set before loading, because LoadSetupFile takes no path of its
    // own.
    SetSetupFilePath(path);
    SetupLoadError error = SetupLoadError::None;
    if (!LoadSetupFile(false, &error)) {
      main_.ShowErrorMessage(5128, RefusalText(path, DescribeSetupLoadError(error)));
      return false;
    }
    int32_t subwoofers = 0, twoWay = 0, threeWay = 0;
    GetRecordCounts(subwoofers, twoWay, threeWay);
    if (subwoofers + twoWay + threeWay == 0) {
      main_.ShowErrorMessage(5127);
      return false;
    }
    // The node table is rebuilt from the loaded file before WriteSetupContent selects its
    // addresses.
    RebuildNodeTable();
    WriteSetupContent(lines_, ReportFileName);
  }
  // Set once: appending line by line would redo the layout per line.
  Memo->setPlainText(lines_.join(QLatin1Char('\n')));
  return true;
}

void TFormQELSetupContent::ShowNodeReport(int32_t nodeKey) {
  // Only records the request; the text is built when exec calls FormShow.
  ReportFromFile = 0;
  ReportNodeKey = nodeKey;
}

void TFormQELSetupContent::ButtonOkClick() { accept(); }

void TFormQELSetupContent::ButtonPrintClick() {
  QPrinter printer;
  // An installed print-dialog seam decides instead of showing QPrintDialog.
  const bool chosen = PrintDialogSeam() ? PrintDialogSeam()->Run(printer, this) : [&] {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  }();
  if (!chosen) return;
  // Copy count and collation are read from the dialog's choice, with at least one copy.
  const int copies = std::max(1, printer.copyCount());
  const bool collate = printer.collateCopies();
  // The pages are repeated here; the printer repeating them too would print copies squared.
  printer.setCopyCount(1);
  PrintReportLines(printer, lines_, copies, collate);
}

void TFormQELSetupContent::done(int result) {
  // Cleanup runs before the dialog closes. closing_.Start() turns a second call into a no-op.
  FormClose();
  QDialog::done(result);
}

void TFormQELSetupContent::FormClose() {
  if (!closing_.Start()) return;
  if (ReportFromFile == 0) {
    main_.RebuildGroupTree();
    return;
  }
  // A file report replaced the engine's setup, so the session is reset, the model cleared and the
  // network scanned again.
  ResetSessionState();
  ClearSetupModel(false);
  ScanNetwork();
}

void TFormQELSetupContent::keyPressEvent(QKeyEvent* event) {
  // F1 opens the help for this form. Every other key goes to QDialog's handling.
  if (!OpenHelpOnF1(*event, "TFormQELSetupContent")) QDialog::keyPressEvent(event);
}
