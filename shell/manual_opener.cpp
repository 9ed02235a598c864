#include "shell/manual_opener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstring>
#include <filesystem>

#include "engine/setup_file.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace {

// A viewer that the opener starts may keep the opener running as long as it
// is open: the note goes at the latest after this.
constexpr int kOpeningNoteLimitMs = 15000;

QPointer<QLabel> openingNote;
bool busyPointer = false;

void EndOpeningNote() {
  if (openingNote) {
    openingNote->hide();
    openingNote->deleteLater();
  }
  openingNote = nullptr;
  if (busyPointer) {
    busyPointer = false;
    QApplication::restoreOverrideCursor();
  }
}

// The desktop's opener may look for seconds before it finds a viewer or
// none: the note and a busy pointer say at once that the manual is on its way.
void ShowOpeningNote(QProcess& opener) {
  EndOpeningNote();
  // Over the window that asked, which owns it and keeps the focus.
  QWidget* asker = QApplication::activeWindow();
  auto* note = new QLabel(Str(9950), asker, Qt::ToolTip | Qt::FramelessWindowHint);
  openingNote = note;
  note->setObjectName(QStringLiteral("ManualOpeningNote"));
  note->setAttribute(Qt::WA_ShowWithoutActivating);
  // Its colours and border come from the skin; without one, a plain box.
  note->setFrameShape(QFrame::Box);
  note->setMargin(6);
  note->adjustSize();
  QRect over = asker ? asker->frameGeometry() : QRect();
  if (over.isEmpty()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) over = screen->availableGeometry();
  }
  QRect place = note->rect();
  place.moveCenter(over.center());
  note->move(place.topLeft());
  note->show();
  note->raise();
  busyPointer = true;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const auto end = [note = QPointer<QLabel>(note)] {
    if (note && note == openingNote) EndOpeningNote();
  };
  QObject::connect(&opener, &QProcess::finished, note, end);
  QTimer::singleShot(kOpeningNoteLimitMs, note, end);
  // A viewer that takes the focus has come.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, note, [end](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) end();
  });
}

void SayNoViewer() {
  EndOpeningNote();
  ShowPlainMessage(QStringLiteral("DdeOpen - Error"), QStringLiteral("No PDF Viewer installed. Aborting..."), true);
}

class DesktopLauncher final : public ManualLauncher {
 public:
  QString FindProgram(const QString& name) override { return QStandardPaths::findExecutable(name); }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    return QProcess::startDetached(program, arguments);
  }
  // Qt's own opening starts xdg-open and forgets it, so its failure would go unseen.
  bool OpenUrl(const QUrl& url) override {
    const QString opener = FindProgram(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !url.isLocalFile()) return QDesktopServices::openUrl(url);
    StartWatchedOpener(opener, url.toLocalFile());
    return true;
  }
};

ManualLauncher* replaced = nullptr;

ManualLauncher& Launcher() {
  static DesktopLauncher desktop;
  return replaced ? *replaced : desktop;
}

// Viewers that jump to a named destination given as --named-dest=NAME.
constexpr const char* kDestinationViewers[] = {"evince", "atril", "xreader"};

bool IsDecimal(const char* text) {
  if (!text || !*text) return false;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

struct HelpEntry {
  const char* windowClass;
  const char* destination;  // "" answers "No help for this window."
};

constexpr HelpEntry kHelpTable[] = {
    {"TFormQELMain", "39"},
    {"TFormWizardWelcome", "20"},
    {"TFormWizardIntro", "29"},
    {"TFormRapidSystem", "29"},
    {"TFormRapidMark", "29"},
    {"TFormWizardSignal", "30"},
    {"TFormWizardAES", "30"},
    {"TFormWizardConnections", "31"},
    {"TFormWizardCables", "31"},
    {"TFormWizardCableResult", "31"},
    {"TFormWizardGroups", "32"},
    {"TFormWizardConnectionResult", "32"},
    {"TFormWizardToAcoustic", "33"},
    {"TFormBalivor", "34"},
    {"TFormStereoEq", "36"},
    {"TQELTornevale", "37"},
    {"TFormQELSystemSetup", "43"},
    {"TFormQELReplace", "44"},
    {"TFormQELMonitorSetup", "46"},
    {"TFormQELSubwooferSetup", "49"},
    {"TFormQELRealResponse", "53"},
    {"TFormQELLoadList", "60"},
    {"TFormWizardNodes", "60"},
    {"TFormQELSPLCalibration", "65"},
    {"TFormQELVolume", "65"},
    {"TFormPowermateConfig", "67"},
    {"TFormAcuPlacement", ""},
    {"TFormAcuLowest", ""},
    {"TFormAcuLevel", ""},
    {"TFormAcuXO", ""},
    {"TFormAcuPhase", ""},
    {"TFormAcuResult", ""},
    {"TFormWizardDemo", ""},
    {"TFormQELSetupContent", ""},
    {"TFormQELOrder", ""},
};

}  // namespace

void SetManualLauncher(ManualLauncher* launcher) { replaced = launcher; }

QProcess* StartWatchedOpener(const QString& opener, const QString& file) {
  auto* process = new QProcess(QCoreApplication::instance());
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if (status != QProcess::NormalExit || code != 0) SayNoViewer();
  });
  // An opener that cannot start ends in no finish of its own.
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    SayNoViewer();
  });
  ShowOpeningNote(*process);
  process->start(opener, {file});
  return process;
}

void DdeOpen(void*, const char* destination) {
  const std::string manual = GetDataFolder() + "Manual.pdf";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(manual, ec)) {
    ShowPlainMessage(QStringLiteral("File Not Found"), QStringLiteral("Help file (Manual.pdf) not found."), true);
    return;
  }
  const QString path = QString::fromStdString(manual);
  ManualLauncher& launcher = Launcher();
  if (IsDecimal(destination)) {
    for (const char* name : kDestinationViewers) {
      const QString program = launcher.FindProgram(QString::fromLatin1(name));
      if (program.isEmpty()) continue;
      const QStringList arguments = {QStringLiteral("--named-dest=") + QString::fromLatin1(destination), path};
      if (launcher.StartDetached(program, arguments)) return;
    }
  }
  if (launcher.OpenUrl(QUrl::fromLocalFile(path))) return;
  SayNoViewer();
}

const char* HelpDestination(const char* windowClass) {
  if (!windowClass) return nullptr;
  for (const HelpEntry& e : kHelpTable) {
    if (std::strcmp(e.windowClass, windowClass) == 0) return e.destination;
  }
  return nullptr;
}

void ShowHelpForWindow(const char* windowClass) {
  const char* destination = HelpDestination(windowClass);
  if (!destination) return;
  if (!*destination) {
    ShowPlainMessage(QStringLiteral("QEL"), QStringLiteral("No help for this window."), false);
    return;
  }
  DdeOpen(nullptr, destination);
}

bool OpenHelpOnF1(QKeyEvent& event, const char* windowClass) {
  if (event.key() != Qt::Key_F1) return false;
  ShowHelpForWindow(windowClass);
  event.accept();
  return true;
}
