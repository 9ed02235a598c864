/*
 * Turns the session manager's commit request and SIGTERM into the SessionEnding signal. The commit
 * request is connected whenever the application is a QGuiApplication. The SIGTERM handler and its
 * non-blocking self-pipe are set up only if no pipe is open yet. The handler writes a byte, the
 * notifier on the read end wakes Drain in the event loop, and the destructor restores the earlier
 * handler only when this watcher installed it.
 */
#include "platform/session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previous {};

void OnTerminate(int) {
  // write may change errno under the interrupted code, so it is put back.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { emit SessionEnding(); });
  }
  // An open pipe means another watcher owns SIGTERM; this one then leaves installed_ false.
  if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // On failure the pipe is closed and reset to -1, so a later watcher can try again.
  if (sigaction(SIGTERM, &action, &previous) != 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::Drain);
  installed_ = true;
}

SessionEndWatcher::~SessionEndWatcher() {
  if (!installed_) return;
  sigaction(SIGTERM, &previous, nullptr);
  delete notifier_;
  close(pipeFds[0]);
  close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

void SessionEndWatcher::Drain() {
  char bytes[16];
  bool any = false;
  while (read(pipeFds[0], bytes, sizeof bytes) > 0) any = true;
  // Several SIGTERMs read in one pass give a single emit.
  if (any) emit SessionEnding();
}
