#pragma once
// Device arrivals and removals (the knob, the Network Interface): one event
// source behind an interface. The desktop one watches /dev and /dev/input and
// reports a burst of changes once, after they settle.

#include <QObject>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

class DeviceEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void DeviceChanged();
};

class DevFolderWatcher final : public DeviceEvents {
  Q_OBJECT
 public:
  explicit DevFolderWatcher(const QStringList& folders = {QStringLiteral("/dev"), QStringLiteral("/dev/input")},
                            int settleMs = 300, QObject* parent = nullptr);
  // A change was seen: the report waits until the burst settles.
  void Notice();
  // The burst settled: one report.
  void Settle();
  bool Pending() const { return pending_; }

 private:
  QFileSystemWatcher* watcher_;
  QTimer* settle_;
  bool pending_ = false;
};
