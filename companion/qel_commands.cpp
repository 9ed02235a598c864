/*
 * Sends the companion's one-digit commands and setup paths to QEL as single frames on its socket.
 * SendToQel turns the frame's reply into found or not found. LoadSetup checks the path first, then
 * sends it, and calls the startQel seam only when QEL was not found.
 */
#include "companion/qel_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "engine/strings.h"
#include "platform/companion_frame.h"
#include "platform/local_link.h"

namespace {

constexpr int kIdPathTooLong = 9651;

// Each "%s" in the loaded text becomes the value.
QString Formatted(int id, const QString& value) {
  return QString::fromStdString(LoadStr(id)).replace(QStringLiteral("%s"), value);
}

}  // namespace

bool QelCommands::SendToQel(const QByteArray& text) {
  // An empty socket path, whether from no seam or from the seam itself, means QEL is not found and
  // nothing is sent.
  const QString socket = seams_.socketPath ? seams_.socketPath() : QString();
  if (socket.isEmpty()) return false;
  const CompanionReply reply = SendCompanionFrame(socket, kCompanionTagMessage, text, seams_.replyTimeoutMs);
  switch (reply.status) {
    case CompanionReply::Status::NotConnected: return false;
    case CompanionReply::Status::NoReply: return true;
    case CompanionReply::Status::Replied: return reply.value == 1;
  }
  // Reached only by a status outside the three handled above.
  return false;
}

void QelCommands::SendVolumeCommand(char command) { SendToQel(QByteArray(1, command)); }

// The length check runs before the existence check, so an overlong path gets the too-long message
// even if the file is missing. An empty path is reported as "File not found []".
void QelCommands::LoadSetup(const QString& setupPath) {
  const QByteArray bytes = QFile::encodeName(setupPath);
  // QEL drops a longer path unread while answering 1; cut, it would name another file.
  if (bytes.size() > static_cast<qsizetype>(kCompanionMaxTextBytes)) {
    seams_.showMessage(Formatted(kIdPathTooLong, setupPath));
    return;
  }
  if (setupPath.isEmpty() || !QFileInfo::exists(setupPath)) {
    seams_.showMessage(QStringLiteral("File not found [%1]").arg(setupPath));
    return;
  }
  if (SendToQel(bytes)) return;
  seams_.startQel(setupPath);
}

QString QelProgramPath() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/QEL");
  // The bare name leaves the program lookup to the search path when no executable sits beside this
  // one.
  return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("QEL");
}

QString QelSocketForUser() {
  const QString folder = PrivateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
  // An empty folder gives an empty socket path, which SendToQel treats as QEL not found.
  return folder.isEmpty() ? QString() : QelSocketPath(folder);
}
