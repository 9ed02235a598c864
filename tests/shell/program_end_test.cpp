// Leaving the wizard at first run ends the program at once: the knob reader
// stops, nothing more goes to the nodes, and the message loop ends.

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/link.h"
#include "shell/program_end.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

class ProgramEndTest : public ShellTest {};

TEST_F(ProgramEndTest, EndingAtOnceStopsTheKnobReaderSendsNothingAndEndsTheLoop) {
  // The ordinary close sends the nodes back to their own control; the ending at once does not.
  for (bool atOnce : {true, false}) {
    Restart();
    CreateWindows();
    OpenNetworkInterface();
    ASSERT_TRUE(IsInterfaceOpen());
    ASSERT_FALSE(Main().TickOn()) << "no tick may send meanwhile";
    const FakeWindowServices& services = FakeServices();
    Main().StartKnobReader();
    ASSERT_EQ(services.readerStarts, 1);
    Main().show();
    network->ClearFrames();

    const char* what = atOnce ? "ended at once" : "closed";
    if (atOnce) {
      int result = -1;
      {
        QObject context;
        QTimer::singleShot(0, &context, [&] {
          EndProgramNow();
          // Runs only when the loop went on after the ending.
          QTimer::singleShot(0, &context, [] { QCoreApplication::exit(1); });
        });
        result = QCoreApplication::exec();
      }
      EXPECT_EQ(result, 0) << "the loop ended with the program's code";
      EXPECT_EQ(services.readerStops, 1) << "the reader was stopped and joined";
      EXPECT_TRUE(Main().HasClosed());
    }
    // What the program does with its main window after the loop.
    Main().close();
    EXPECT_EQ(services.readerStops, 1) << what << ": stopped once";
    bool controlMode = false;
    for (const SimFrame& f : network->Frames()) controlMode |= f.command == kCmdControlMode;
    EXPECT_EQ(controlMode, !atOnce) << what;
    EXPECT_EQ(network->Frames().empty(), atOnce) << what;
  }
}

TEST_F(ProgramEndTest, AnEndingPutInPlaceRunsInstead) {
  CreateWindows();
  int ended = 0;
  SetProgramEnd([&] { ++ended; });
  EndProgramNow();
  SetProgramEnd({});
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(Main().HasClosed()) << "the program's own ending did not run";
}

}  // namespace
