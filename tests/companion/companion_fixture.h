#pragma once
// The companion's window offscreen on a private home folder, with a grabber
// that records and refuses chosen ids, and message and error boxes, the save question,
// the file dialog and QEL's start as recorded seams.

#include <QApplication>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "companion/main_shortcut.h"
#include "platform/hotkey_grabber.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"

class FakeGrabber : public HotkeyGrabber {
 public:
  struct Grabbed {
    uint32_t keysym = 0;
    uint32_t modifiers = 0;
  };
  bool Grab(int id, uint32_t keysym, uint32_t modifiers) override {
    tried.push_back(id);
    if (failing.count(id)) return false;
    held[id] = {keysym, modifiers};
    return true;
  }
  void ReleaseAll() override { held.clear(); }
  std::set<int> failing;
  std::vector<int> tried;
  std::map<int, Grabbed> held;
};

class CompanionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  std::string Home() const { return home.Path().string(); }
  std::string IniPath() const { return Home() + "/Korvena/QEL Tessarin/QEL_Tessarin.ini"; }
  void WriteIni(const std::string& text);
  // A setup file in the home folder; its path.
  QString MakeSetup(const std::string& name);
  // The window on this home; withGrabber false is a desktop without X11.
  TForm1& Make(bool withGrabber = true, bool tray = true);
  // Shows the window and lets its first paint send it to the tray.
  void Start();

  TempFolder home;
  FakeGrabber grabber;
  std::vector<QString> messages;
  std::vector<QString> errors;  // shown in the error box
  std::vector<QString> started;
  CompanionStates::SaveAnswer answer = CompanionStates::SaveAnswer::Yes;
  QString browsed;
  QString socketPath;
  std::unique_ptr<TForm1> form;
};
