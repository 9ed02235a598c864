#pragma once
// What the companion's hotkeys do to QEL: a one-digit command, or a setup
// path, as one frame on QEL's per-user socket. QEL counts as found only when
// it takes the frame and answers 1 (it answers 0 until a setup was opened or
// saved); no answer within the bound counts as found, since QEL may be
// asking its save question. A setup that finds no QEL starts the QEL
// program with the path as its only argument; a command is then dropped.

#include <QByteArray>
#include <QString>
#include <functional>

class QelCommands {
 public:
  struct Seams {
    // The socket path, or empty when the runtime folder is not ours to trust.
    std::function<QString()> socketPath;
    std::function<void(const QString& setupPath)> startQel;
    std::function<void(const QString& text)> showMessage;
    int replyTimeoutMs = 60000;
  };
  explicit QelCommands(Seams seams) : seams_(std::move(seams)) {}

  // Mute All, level up, level down, presets 1-3 for command '1' to '6'.
  void SendVolumeCommand(char command);
  void LoadSetup(const QString& setupPath);

 private:
  bool SendToQel(const QByteArray& text);
  Seams seams_;
};

// QEL's program beside this one, else "QEL" to be found on PATH.
QString QelProgramPath();
// The socket of the running QEL, when its folder passes the private check.
QString QelSocketForUser();
