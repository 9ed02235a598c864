/*
 * Hooks a one-time probe into start-up: when the environment names a non-negative descriptor, an
 * application-wide event filter is installed. That filter watches every Expose event and handles
 * each window only once, on the first event that finds it exposed, using a dynamic property as the
 * mark. It then writes the process CPU time and the window's class to the descriptor.
 */
#include "app/window_mark.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <charconv>
#include <ctime>
#include <string>

namespace {

// Seconds and nanoseconds are joined into milliseconds, e.g. 2 s and 500000 ns give 2000.5.
double ProcessCpuMs() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

// The widget class behind a window, or the window's own class.
const char* WindowClass(QWindow* window) {
  // Only a QApplication has widgets; under a plain core or GUI application the window's own class
  // is used.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->windowHandle() == window) return widget->metaObject()->className();
  return window->metaObject()->className();
}

void InstallWindowMark() {
  const QByteArray text = qgetenv("QEL_WINDOW_MARK_FD");
  int fd = -1;
  // An empty, unparsable or negative value leaves the filter uninstalled.
  if (text.isEmpty() || std::from_chars(text.data(), text.data() + text.size(), fd).ec != std::errc() || fd < 0) return;
  qApp->installEventFilter(new WindowMark(fd, qApp));
}

}  // namespace

bool WindowMark::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Expose || !watched->isWindowType()) return false;
  auto* window = static_cast<QWindow*>(watched);
  // The property stays on the window, so later exposes, after hiding and showing it again, write
  // nothing.
  if (!window->isExposed() || window->property("qelWindowMarked").toBool()) return false;
  window->setProperty("qelWindowMarked", true);
  char cpu[32];
  // Three fixed decimals, e.g. 1234.5678 ms becomes "1234.568".
  const auto end = std::to_chars(cpu, cpu + sizeof cpu, ProcessCpuMs(), std::chars_format::fixed, 3).ptr;
  const std::string line = std::string(cpu, end) + " " + WindowClass(window) + "\n";
  // One write per line, so the reader never sees half of one.
  [[maybe_unused]] const ssize_t written = write(fd_, line.data(), line.size());
  // Returning false lets the event go on to the window unchanged.
  return false;
}

Q_COREAPP_STARTUP_FUNCTION(InstallWindowMark)
