#pragma once
// The program's start and end around the main window: one instance per
// user, the transport, the skin, the five windows that live for the whole
// run, the start window, the companion socket and the message loop.

#include <QString>
#include <functional>
#include <memory>

#include "shell/main_window.h"

class QApplication;
class TFormQELVolume;
class SystemSetupWindow;
class TFormLevel;
class TFormPowermateConfig;

// The main window and the level display, made at start, hidden, and the
// owner of the volume window and the System Setup editor once their first
// showing makes them (SystemSetupEditorMade, VolumeWindowMade); the main
// window's creation handler runs before any other is made. Deleting it
// deletes them in reverse order and clears their window variables.
struct StartWindows {
  std::unique_ptr<TFormQELMain> main;
  std::unique_ptr<TFormQELVolume> volume;
  std::unique_ptr<SystemSetupWindow> systemSetup;
  std::unique_ptr<TFormLevel> level;
  ~StartWindows();
};
// What the libraries above the shell add to the main window (their pages'
// factories, its hooks into their windows): run once the main window is
// made, before its creation handler, which may already use those hooks.
using MainWindowMade = std::function<void(TFormQELMain&)>;

// Throws what the main window's constructor throws ("Cannot create ...").
std::unique_ptr<StartWindows> CreateStartWindows(const TFormQELMain::Options& options,
                                                 const MainWindowMade& mainMade = {});

// The skin on every window and dialog; yellow tooltips after 10 s.
void ApplySkin(QApplication& app);

// The whole program; returns its exit status: 0 after it ran (or handed the
// start to the instance already running), 1 when it could not start (a data
// folder that cannot be made, a running instance that does not answer).
int RunQel(int argc, char** argv, const MainWindowMade& mainMade = {});
// All of the program after its application object is made, so that a test
// can make that object itself and run the real start to its end; returns as RunQel.
int RunQelInApplication(QApplication& app, int argc, char** argv, const MainWindowMade& mainMade = {});
