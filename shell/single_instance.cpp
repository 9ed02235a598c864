/*
 * Keeps one process per folder: Acquire tries the lock file once without waiting, and RequestRaise
 * asks its holder, over the companion socket, to raise its page.
 */
#include "shell/single_instance.h"

#include <QLockFile>

#include "platform/local_link.h"
#include "shell/companion_server.h"

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/qel.lock"));
  // Held for days: only a dead owner makes it stale, never its age.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}

bool SingleInstance::RequestRaise(int timeoutMs) const {
  const CompanionReply reply = SendCompanionFrame(SocketPath(), CompanionServer::kTagRaise, QByteArray(), timeoutMs);
  // A timeout, any other status or any value but 1 all count as no answer.
  return reply.status == CompanionReply::Status::Replied && reply.value == 1;
}
