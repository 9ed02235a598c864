/*
 * Tests the placeholder main window against the simulated link from SimLinkTest. Each
 * Timer_RaceTimer call is one timer tick that opens, pings or scans the interface, and the tests
 * read the window's status, kind, counter and online texts after the ticks.
 */
#include "shell/placeholder_window.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "engine/link.h"
#include "engine/state.h"
#include "tests/engine/link_fixture.h"

namespace {

// The application is made once for every test; argc and argv are static because QApplication keeps
// a reference to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "qel_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class PlaceholderWindowTest : public SimLinkTest {};

TEST_F(PlaceholderWindowTest, ShowsWhetherTheInterfaceAnswers) {
  App();
  PlaceholderWindow window(QStringLiteral("simulated"));
  // Before the first tick the title carries no interface name and the status reads not found.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("QEL  "));
  EXPECT_EQ(window.StatusText(), QStringLiteral("not found"));

  window.Timer_RaceTimer();  // opens and pings
  EXPECT_TRUE(window.InterfacePresent());
  EXPECT_EQ(window.StatusText(), QStringLiteral("present (answers its ping)"));

  bus->Unplug();
  // With the bus unplugged one tick sees both the ping and the reopen fail, so the window marks
  // the interface absent and the link is closed.
  window.Timer_RaceTimer();  // the ping fails, the reopen too
  EXPECT_FALSE(window.InterfacePresent());
  EXPECT_FALSE(IsInterfaceOpen());

  bus->Replug();
  window.Timer_RaceTimer();
  EXPECT_TRUE(window.InterfacePresent());
  // After the replug one tick reopens and the next reads the interface kind, shown as "1".
  window.Timer_RaceTimer();
  EXPECT_EQ(window.KindText(), QStringLiteral("1"));
  uint32_t sent = 0, errors = 0;
  GetLinkCounters(sent, errors);
  // The counters text is sent and errors joined by a slash, read from the link after the ticks.
  EXPECT_EQ(window.CountersText(), QStringLiteral("%1/%2").arg(sent).arg(errors));
}

TEST_F(PlaceholderWindowTest, ShowsTheNodesThatJoinAndLeave) {
  App();
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 100});
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 200});
  PlaceholderWindow window(QStringLiteral("simulated"));
  window.Timer_RaceTimer();  // opens
  window.Timer_RaceTimer();  // finds and scans both
  EXPECT_EQ(window.OnlineText(), QStringLiteral("1 subwoofer(s), 0 two-way, 1 three-way loudspeaker(s)"));
  // Marking the three-way node with identifier 100 absent makes the next tick count it gone,
  // dropping only the three-way count to 0.
  network->NodeWithIdentifier(100)->present = false;
  window.Timer_RaceTimer();
  EXPECT_EQ(window.OnlineText(), QStringLiteral("1 subwoofer(s), 0 two-way, 0 three-way loudspeaker(s)"));
}

}  // namespace
