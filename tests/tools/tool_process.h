#pragma once
// Running a measurement tool as a process in a folder, as the calibration
// window does, and the folder's files as text.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
  int exitCode = -1;
  std::string output;
  std::string errors;  // the error output
};

// terminated: the tool starts with a SIGTERM pending, as if sent at once.
// environment: what the tool gets (the test's own by default).
inline ToolRun RunToolProcess(const char* program, const std::filesystem::path& folder,
                              const QStringList& arguments, bool terminated = false,
                              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess tool;
  tool.setProcessEnvironment(environment);
  if (terminated) {
    // Blocked and raised in the child before exec: both survive it.
    tool.setChildProcessModifier([] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTERM);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      raise(SIGTERM);
    });
  }
  tool.setWorkingDirectory(QString::fromStdString(folder.string()));
  tool.start(QString::fromLatin1(program), arguments);
  EXPECT_TRUE(tool.waitForFinished(-1));
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  return {tool.exitCode(), tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}
