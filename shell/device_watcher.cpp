/*
 * Turns bursts of changes in the watched folders into one DeviceChanged signal, using a pending
 * flag and a single-shot settle timer.
 */
#include "shell/device_watcher.h"

#include <QFileSystemWatcher>
#include <QTimer>

DevFolderWatcher::DevFolderWatcher(const QStringList& folders, int settleMs, QObject* parent)
    : DeviceEvents(parent), watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this)) {
  settle_->setSingleShot(true);
  settle_->setInterval(settleMs);
  connect(settle_, &QTimer::timeout, this, &DevFolderWatcher::Settle);
  for (const QString& folder : folders) watcher_->addPath(folder);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &DevFolderWatcher::Notice);
}

void DevFolderWatcher::Notice() {
  pending_ = true;
  // Each change restarts the timer: with a 300 ms settle, changes 100 ms apart give one report,
  // 300 ms after the last.
  settle_->start();
}

void DevFolderWatcher::Settle() {
  settle_->stop();
  if (!pending_) return;
  pending_ = false;
  emit DeviceChanged();
}
