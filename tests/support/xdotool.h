#pragma once
// xdotool for the tests on a private X server: keys and the pointer as the
// user moves them.

#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/wait_limit.h"

// xdotool's output, or empty when it failed or took longer than the bound.
inline QString Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  if (!xdotool.waitForFinished(kTestWaitMs)) {
    xdotool.kill();
    xdotool.waitForFinished();
    return {};
  }
  return xdotool.exitCode() == 0 ? QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed() : QString();
}
