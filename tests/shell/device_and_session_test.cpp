/*
 * Tests two watchers that turn outside events into Qt signals. DevFolderWatcher collects any
 * number of Notice calls and emits DeviceChanged once on the next Settle. SessionEndWatcher's
 * SIGTERM handler only writes to a pipe, so SessionEnding reaches the GUI thread later, from the
 * event loop.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "shell/device_watcher.h"
#include "platform/session_end.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/wait.h"

namespace {

TEST(DeviceWatcher, ABurstOfChangesIsReportedOnce) {
  App();
  TempFolder folder;
  DevFolderWatcher watcher({QString::fromStdString(folder.Path().string())}, 300);
  int reports = 0;
  QObject::connect(&watcher, &DeviceEvents::DeviceChanged, [&] { ++reports; });
  watcher.Settle();
  EXPECT_EQ(reports, 0) << "nothing seen, nothing reported";
  // Five notices before a Settle leave one pending change, and the second Settle finds nothing
  // new, so reports stays at 1.
  for (int i = 0; i < 5; ++i) watcher.Notice();
  EXPECT_TRUE(watcher.Pending());
  watcher.Settle();
  watcher.Settle();
  EXPECT_EQ(reports, 1);
}

TEST(SessionEnd, SigtermIsReportedOnTheGuiThread) {
  App();
  SessionEndWatcher watcher;
  ASSERT_TRUE(watcher.Installed());
  int reports = 0;
  QObject::connect(&watcher, &SessionEndWatcher::SessionEnding, [&] { ++reports; });
  // raise calls the handler synchronously in this thread, so no report can arrive until events are
  // processed.
  std::raise(SIGTERM);
  EXPECT_EQ(reports, 0) << "the handler only writes to the pipe";
  EXPECT_TRUE(RunEventsUntil([&] { return reports > 0; }));
  EXPECT_EQ(reports, 1);
}

}  // namespace
