/*
 * Builds the companion window for the tests and routes its outside effects to the fixture's
 * fields: messages, error boxes, the save answer, the file dialog, QEL's start and the socket
 * path. Make must come before Start, which shows the window and waits until it leaves its starting
 * state.
 */
#include "tests/companion/companion_fixture.h"

#include <QFile>
#include <filesystem>
#include <fstream>

#include "tests/support/wait.h"

// The folder is created first because an ofstream opens no missing directories; binary mode writes
// the text byte for byte.
void CompanionWindowTest::WriteIni(const std::string& text) {
  std::filesystem::create_directories(Home() + "/Korvena/QEL Tessarin");
  std::ofstream(IniPath(), std::ios::binary) << text;
}

QString CompanionWindowTest::MakeSetup(const std::string& name) {
  const std::string path = Home() + "/" + name;
  std::ofstream(path, std::ios::binary) << "setup";
  return QString::fromStdString(path);
}

TForm1& CompanionWindowTest::Make(bool withGrabber, bool tray) {
  TForm1::Seams seams;
  seams.home = QString::fromStdString(Home());
  seams.grabber = withGrabber ? &grabber : nullptr;
  seams.trayAvailable = tray;
  seams.showMessage = [this](const QString& text) { messages.push_back(text); };
  seams.showError = [this](const QString& text) { errors.push_back(text); };
  // The lambdas read answer, browsed and socketPath when they are called, so a test may change
  // them after Make.
  seams.askSave = [this] { return answer; };
  seams.browse = [this](QWidget*, const QString&) { return browsed; };
  seams.qel.socketPath = [this] { return socketPath; };
  seams.qel.startQel = [this](const QString& path) { started.push_back(path); };
  seams.qel.showMessage = [this](const QString& text) { messages.push_back(text); };
  seams.qel.replyTimeoutMs = kTestWaitMs;
  form.reset();  // the old window releases the grabber first
  form = std::make_unique<TForm1>(std::move(seams));
  return *form;
}

void CompanionWindowTest::Start() {
  form->show();
  // If the wait runs out while the window is still starting, the ASSERT turns it into a fatal
  // failure.
  RunEventsUntil([this] { return form->States().Current() != CompanionStates::State::Starting; });
  ASSERT_NE(form->States().Current(), CompanionStates::State::Starting);
}
