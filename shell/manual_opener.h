#pragma once
// The manual: "Manual.pdf" of the data folder, opened in the desktop's PDF
// viewer at a named destination (a decimal number in text form). A viewer
// that takes a destination on its command line gets it; any other opens the
// manual at its start. Never waits for the viewer.

#include <QString>
#include <QStringList>
#include <QUrl>

// How a viewer is found and started; tests replace it.
class ManualLauncher {
 public:
  virtual ~ManualLauncher() = default;
  // The full path of the program, or empty when it is not installed.
  virtual QString FindProgram(const QString& name) = 0;
  virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// Null restores the desktop's own launcher.
void SetManualLauncher(ManualLauncher* launcher);

class QProcess;
// Starts opener (the desktop's xdg-open) on file and returns at once. The
// opener fails when nothing on the desktop can show a PDF, which it may take
// seconds to find: while it runs a note and a busy pointer say that the
// manual is being opened, and an opener that fails or cannot start says "No
// PDF Viewer installed". The process deletes itself once it has ended.
QProcess* StartWatchedOpener(const QString& opener, const QString& file);

// engine: the engine pointer every call carries; not used.
void DdeOpen(void* engine, const char* destination);

// F1 in a window of the class: the manual at the window's destination, or
// "No help for this window." for the windows without one. Classes outside
// the table do nothing.
void ShowHelpForWindow(const char* windowClass);
class QKeyEvent;
// What every window's key handler does first: F1 shows the class's help (as
// above) and takes the key. False, leaving the event as it was, for any other key.
bool OpenHelpOnF1(QKeyEvent& event, const char* windowClass);
// The destination F1 opens for the class; "" for a window without help;
// nullptr for a class outside the table.
const char* HelpDestination(const char* windowClass);
