#pragma once
// What QEL and its hotkey companion share to talk over the per-user local
// socket: the private runtime folder that holds the socket, and the sending
// end of one frame (platform/companion_frame.h). Both programs link this one
// copy, so the two ends cannot drift apart.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is a
// folder of ours that nobody else may enter, else <tmpBase>/qel-<uid>, made
// 0700 when missing and checked likewise (never a symlink). Empty, with the
// reason, when neither is safe.
QString PrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& tmpBase, std::string* error = nullptr);

// The running program's socket in that folder.
QString QelSocketPath(const QString& runtimeFolder);

struct CompanionReply {
  enum class Status {
    NotConnected,  // no socket, or nobody accepted the connection
    NoReply,       // connected, but no complete answer within the bound
    Replied,
  };
  Status status = Status::NotConnected;
  uint32_t value = 0;  // the answer when Replied
};

// One connection, one frame (uint32 tag, uint32 length, the bytes; little-
// endian), then the uint32 answer, each wait at most timeoutMs.
CompanionReply SendCompanionFrame(const QString& socketPath, uint32_t tag, const QByteArray& text, int timeoutMs);
// The frame's bytes as they go on the wire.
QByteArray EncodeCompanionFrame(uint32_t tag, const QByteArray& text);
