#pragma once
// A private Xvfb for tests that drive real windows from outside with
// xdotool; such tests are skipped where either program is missing.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "tests/support/wait_limit.h"

inline bool HaveXvfbAndXdotool() {
  return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Starts Xvfb on the first free display and returns its name (":N"), or ""
// when it gave none. The server writes the number once it takes clients.
inline QString StartPrivateXServer(QProcess& xvfb) {
  xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
  if (!xvfb.waitForStarted(kTestWaitMs)) return {};
  QByteArray number;
  while (!number.contains('\n') && xvfb.waitForReadyRead(kTestWaitMs)) number += xvfb.readAllStandardOutput();
  return number.contains('\n') ? QStringLiteral(":") + QString::fromUtf8(number.trimmed()) : QString();
}
