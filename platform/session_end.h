#pragma once
// The end of the user's session: the session manager's commit request, or
// SIGTERM (through a self-pipe, so the handler does nothing but write a
// byte). Either one is reported once per arrival as SessionEnding; the main
// window then closes without the save question. One watcher per process.

#include <QObject>

class QSocketNotifier;

class SessionEndWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SessionEndWatcher(QObject* parent = nullptr);
  ~SessionEndWatcher() override;
  bool Installed() const { return installed_; }

 signals:
  void SessionEnding();

 private:
  void Drain();
  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};
