#pragma once
// What the shell's tests share: one QApplication, message boxes that answer
// from a script and record what they showed, a private home and install
// folder, and the five start windows over a simulated network on virtual time.

#include <QApplication>
#include <QCoreApplication>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/discovery.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "platform/knob.h"
#include "shell/channel_strips.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/routed_page.h"
#include "shell/start_window.h"
#include "shell/system_setup_window.h"
#include "shell/window_registry.h"
#include "tests/engine/link_fixture.h"
#include "tests/shell/fake_window_services.h"
#include "tests/shell/placeholder_page.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

// Made on first use, deleted after the last test (before Qt's own statics go).
QApplication& App();

// Deletes what deleteLater() queued (closed pages) without running timers.
inline void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class FakeDialogs final : public MessageDialogs {
 public:
  struct Shown {
    Kind kind;
    int32_t id;
    QString caption;
    QString text;
  };
  Answer Show(Kind kind, int32_t id, const QString& caption, const QString& text) override {
    shown.push_back({kind, id, caption, text});
    if (during) during();
    if (!answers.empty()) {
      const Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return kind == Kind::Confirmation || kind == Kind::Question || kind == Kind::YesCancel ? Answer::Closed : Answer::Ok;
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const Shown& s : shown) ids.push_back(s.id);
    return ids;
  }
  std::vector<Shown> shown;
  std::deque<Answer> answers;
  std::function<void()> during;  // runs while a box is open (its nested loop)
};

// The master gain value of a 0x1F broadcast.
inline uint32_t GainOf(const SimFrame& f) {
  return f.payload.size() >= 3 ? (uint32_t{f.payload[0]} << 16) | (uint32_t{f.payload[1]} << 8) | f.payload[2]
                               : 0xFFFFFFFF;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An install data folder as the build ships it, in small.
inline void MakeInstallData(const std::filesystem::path& root) {
  WriteFile((root / "Manual.pdf").string(), "%PDF-1.4\n%%EOF\n");
  WriteFile((root / "System" / "profile.ini").string(), "[PROFILE1]\nName=Neutral\n[PROFILE3]\nName=Damped Room\n");
  for (const char* image : {"filterlog.bmp", "Sublog.bmp", "logx.bmp"}) {
    WriteFile((root / "Images" / image).string(), "BM");
  }
}

// Clean engine, simulated network (interface plugged, no nodes yet), private
// home and install folders; the start windows are made by CreateWindows.
class ShellTest : public SimLinkTest {
 protected:
  void SetUp() override {
    App();
    SimLinkTest::SetUp();
    for (size_t c = 0; c < foundFactories_.size(); ++c) foundFactories_[c] = PageFactory(static_cast<PageClass>(c));
    // The window libraries above the shell register their pages over these.
    PlaceholderPage::RegisterWhereMissing();
    SetDialogs(&dialogs);
    SetKnobSearchRoots((folder.Path() / "sys").string(), (folder.Path() / "dev").string());
    MakeInstallData(Install());
    std::filesystem::create_directories(Home());
  }
  void TearDown() override {
    PlaceholderPage::SetHandlerHook({});
    DeleteAllPages();
    delete FormQELStart.data();
    windows.reset();
    // A registered editor window would outlive the main window it was made for.
    SetSystemSetupWindowFactory({});
    DeleteClosedWindows();
    SetDialogs(nullptr);
    SetKnobSearchRoots("/sys", "/dev");
    // The next test finds the page factories as this one did: none made for this test's windows.
    for (size_t c = 0; c < foundFactories_.size(); ++c) SetPageFactory(static_cast<PageClass>(c), foundFactories_[c]);
    SimLinkTest::TearDown();
  }

  // A fresh start inside one test (for tables of whole starts).
  void Restart() {
    TearDown();
    dialogs = FakeDialogs();
    std::filesystem::remove_all(Home());
    SetUp();
  }

  std::filesystem::path Home() const { return folder.Path() / "home"; }
  std::filesystem::path Install() const { return folder.Path() / "install"; }
  std::string SetupFiles() const { return (Home() / "Korvena" / "Ambrevalint Virelan" / "Setup Files").string(); }

  TFormQELMain::Options Options(std::vector<std::string> arguments = {}) const {
    return {Home().string(), Install().string(), std::move(arguments)};
  }
  // The start's windows, and the two a start makes on their first showing:
  // the tests drive those as made.
  TFormQELMain& CreateWindows(std::vector<std::string> arguments = {}) {
    windows = CreateStartWindows(Options(std::move(arguments)));
    SystemSetupEditorMade();
    VolumeWindowMade();
    return *windows->main;
  }
  TFormQELMain& Main() { return *windows->main; }
  // The main window's services replaced by a fake it owns, which the test reads.
  FakeWindowServices& FakeServices() {
    auto fake = std::make_unique<FakeWindowServices>();
    FakeWindowServices& services = *fake;
    Main().UseServices(std::move(fake));
    return services;
  }

  // A setup file written by the engine, its start-up level given; the engine
  // is clean again afterwards.
  std::string WriteSetup(const std::string& path, int32_t startupLevel = -40) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string scratch = (folder.Path() / "scratch").string() + "/";
    std::filesystem::create_directories(scratch);
    SetSystemFolder(scratch);
    StoreStartupVolume(startupLevel);
    EXPECT_TRUE(SaveSetupFile(path));
    ResetEngineState();
    return path;
  }

  // The start window as RunStartForm makes it, shown but without its modal loop.
  TFormQELStart& BeginStart() {
    TFormQELStart* start = Main().BeginStartForm();
    start->show();
    return *start;
  }
  // Ticks until the start window has decided (at most n).
  void TickStart(int n) {
    for (int i = 0; i < n && FormQELStart && FormQELStart->isVisible(); ++i) Main().Timer_RaceTimer();
  }

  // A tick of the polling loop, then the event loop until the discovery and
  // the presence poll that the tick leaves to run between the events are over
  // (bounded: each turn moves them on by a slice of link time).
  void TickThroughPoll() {
    Main().Timer_RaceTimer();
    // They go on from a timer of their own between events: wait for their end, not a number of turns.
    EXPECT_TRUE(RunEventsUntil([] { return !NodeDiscoveryUnderWay() && !PresencePollUnderWay(); }))
        << "the discovery or the presence poll never ended";
  }

  // The page that is shown for a class, or null.
  static PlaceholderPage* Page(PageClass page) { return PlaceholderOf(page); }

  TempFolder folder;
  FakeDialogs dialogs;
  std::unique_ptr<StartWindows> windows;

 private:
  std::array<RoutedPageFactory, static_cast<size_t>(PageClass::Count)> foundFactories_;
};
