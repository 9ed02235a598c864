// The X11 grab layer on a private Xvfb: presses arrive whatever the lock
// keys, a held combination fails without leaving half a grab, and a release
// gives every key back. Skipped where Xvfb or xdotool is not installed.

#include "platform/x11_hotkeys.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <vector>

#include "tests/shell/shell_fixture.h"
#include "tests/support/x_server.h"
#include "tests/support/wait.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    if (!HaveXvfbAndXdotool()) GTEST_SKIP() << "Xvfb and xdotool are needed";
    display = QByteArray::fromStdString(xvfb.Start());
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
  }
  void Key(const char* keys) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromUtf8(display));
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"key", keys});
    ASSERT_TRUE(xdotool.waitForFinished(kTestWaitMs));
    ASSERT_EQ(xdotool.exitCode(), 0) << keys;
  }

  XServer xvfb;
  QByteArray display;
};

TEST_F(X11HotkeysTest, PressesArriveWithTheLockKeysOnAndOff) {
  X11Hotkeys grabs(display);
  ASSERT_TRUE(grabs.Connected());
  std::vector<int> pressed;
  grabs.onPressed = [&](int id) { pressed.push_back(id); };
  ASSERT_TRUE(grabs.Grab(3, XK_F3, ControlMask));
  ASSERT_TRUE(grabs.Grab(11, XK_space, ShiftMask));
  ASSERT_TRUE(grabs.Grab(12, XK_Right, ShiftMask | ControlMask));
  ASSERT_TRUE(grabs.Grab(18, XK_6, ShiftMask | Mod1Mask));
  const std::vector<int> round{3, 11, 12, 18};
  std::vector<int> expected;
  for (const char* locks : {"", "Num_Lock", "Caps_Lock", "Num_Lock"}) {
    if (*locks) Key(locks);  // toggles: off/on, NumLock and CapsLock on, CapsLock only
    Key("ctrl+F3");
    Key("shift+space");
    Key("F3");  // not grabbed: never seen
    Key("shift+ctrl+Right");
    Key("ctrl+Right");  // another combination of a grabbed key
    Key("shift+alt+6");
    expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_TRUE(RunEventsUntil([&] { return pressed.size() >= expected.size(); }));
    EXPECT_EQ(pressed, expected) << "locks toggled: " << locks;
  }
}

TEST_F(X11HotkeysTest, AHeldCombinationFailsWholeAndAReleaseGivesAllBack) {
  Display* other = XOpenDisplay(display.constData());
  ASSERT_NE(other, nullptr);
  const Window root = DefaultRootWindow(other);
  // Another client holds Ctrl+Right only with NumLock: our plain and CapsLock
  // variants would succeed before the refusal and must be undone.
  XGrabKey(other, XKeysymToKeycode(other, XK_Right), ControlMask | Mod2Mask, root, False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  X11Hotkeys ours(display);
  ASSERT_TRUE(ours.Connected());
  EXPECT_TRUE(ours.Grab(3, XK_F3, ControlMask));
  EXPECT_FALSE(ours.Grab(12, XK_Right, ControlMask));
  EXPECT_TRUE(ours.Grab(13, XK_Left, ControlMask)) << "later ids are still grabbed";
  XUngrabKey(other, XKeysymToKeycode(other, XK_Right), ControlMask | Mod2Mask, root);
  XSync(other, False);
  XCloseDisplay(other);

  X11Hotkeys third(display);
  EXPECT_TRUE(third.Grab(12, XK_Right, ControlMask)) << "nothing of the failed id was left grabbed";
  EXPECT_FALSE(third.Grab(3, XK_F3, ControlMask));
  ours.ReleaseAll();
  ours.ReleaseAll();  // twice is harmless
  EXPECT_TRUE(third.Grab(3, XK_F3, ControlMask));
  EXPECT_TRUE(third.Grab(13, XK_Left, ControlMask));
}

}  // namespace
