// Controls set from code: the handler runs exactly when the caller asks for
// it, never through a signal the change emitted; a preview radio button's
// handler runs only when it turns on.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

#include "shell/control_handlers.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Fixture with a check box and a combo box, each wired to a handler that only counts its runs, so
// every test can show whether the user's handlers ran.
class ControlHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.addItems({QStringLiteral("Free Field"), QStringLiteral("Wall"), QStringLiteral("Corner")});
    // Wired in SetUp, before any test body, so a run caused by anything a test does is counted in
    // boxRuns or listRuns.
    OnUserClick(box, &box, [this] { ++boxRuns; });
    OnUserChoice(list, &list, [this] { ++listRuns; });
  }
  // Members are built in the order they are declared, so initialising this reference first creates
  // the application before the QCheckBox and QComboBox that need it.
  QApplication& app = App();  // before the widgets
  QCheckBox box;
  QComboBox list;
  int boxRuns = 0;
  int listRuns = 0;
};

TEST_F(ControlHandlersTest, SettersRunTheHandlerOnlyWhenAskedAndEmitNothing) {
  // The spies are attached before any setter runs, so a toggled or currentIndexChanged emitted by
  // a setter would be recorded.
  QSignalSpy toggled(&box, &QCheckBox::toggled);
  QSignalSpy changed(&list, &QComboBox::currentIndexChanged);

  SetCheckedDetached(box, true);
  SetIndexDetached(list, 2);
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(list.currentIndex(), 2);
  EXPECT_EQ(boxRuns + listRuns, 0) << "detached: no handler";

  int runs = 0;
  // The box is already checked and the list already at 2 from the detached calls above, so nothing
  // changes here, yet each handler still runs once.
  SetCheckedAndRun(box, true, [&runs] { ++runs; });
  SetIndexAndRun(list, 2, [&runs] { ++runs; });
  EXPECT_EQ(runs, 2) << "run explicitly, also when nothing changed";
  // The handler adds 1 only if it sees the box already unchecked, and 100 otherwise; the same
  // holds for the list at index 0, so runs reaches 2+1+1=4 only when both handlers see the new
  // state.
  SetCheckedAndRun(box, false, [&runs, this] { runs += box.isChecked() ? 100 : 1; });
  SetIndexAndRun(list, 0, [&runs, this] { runs += list.currentIndex() == 0 ? 1 : 100; });
  EXPECT_EQ(runs, 4) << "the handler sees the new state";

  EXPECT_EQ(boxRuns + listRuns, 0) << "the user's handlers never run from code";
  EXPECT_EQ(toggled.count() + changed.count(), 0) << "no signal leaks out to run a handler by accident";
}

TEST_F(ControlHandlersTest, TheUsersChangesRunTheHandlers) {
  box.click();
  box.click();
  EXPECT_EQ(boxRuns, 2);
  // Emitting activated stands in for the user picking row 1.
  list.activated(1);
  EXPECT_EQ(listRuns, 1);
}

// The two radio buttons share a QButtonGroup, which is exclusive by default, so turning one on
// turns the other off.
TEST(PreviewRadioTest, TheHandlerRunsOnlyOnAChangeOfState) {
  App();
  QRadioButton modified, stored;
  QButtonGroup group;
  group.addButton(&modified);
  group.addButton(&stored);
  int modifiedRuns = 0, storedRuns = 0;
  OnPreviewRadio(modified, &modified, [&modifiedRuns] { ++modifiedRuns; });
  OnPreviewRadio(stored, &stored, [&storedRuns] { ++storedRuns; });
  // The starting state: modified is on, and no handler has run.
  SetCheckedDetached(modified, true);

  SCOPED_TRACE("from code");
  int runs = 0;
  // The return value tells whether the call turned the button on; a button that is already on
  // gives false and its handler does not run.
  EXPECT_FALSE(CheckPreviewRadio(modified, [&runs] { ++runs; })) << "already on: nothing to resend";
  EXPECT_TRUE(CheckPreviewRadio(stored, [&runs] { ++runs; }));
  EXPECT_FALSE(CheckPreviewRadio(stored, [&runs] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(stored.isChecked());
  EXPECT_FALSE(modified.isChecked()) << "the group still switches";
  EXPECT_EQ(modifiedRuns + storedRuns, 0);

  SCOPED_TRACE("by the user");
  // A click on the exclusive group's button that is already on changes no state.
  stored.click();
  EXPECT_EQ(storedRuns, 0) << "a press on the button already on";
  modified.click();
  // The first click turns modified on and stored off; the second presses a button that is already
  // on, so modifiedRuns ends at 1.
  modified.click();
  EXPECT_EQ(modifiedRuns, 1);
  EXPECT_EQ(storedRuns, 0) << "turning off runs nothing";
}

TEST(SliderTest, TheHandlerRunsOnlyWhenThePositionChanged) {
  App();
  QSlider bar(Qt::Horizontal);
  // With the range -300..0, any position asked for above 0 is limited to 0.
  bar.setRange(-300, 0);
  int userRuns = 0;
  OnUserSlide(bar, &bar, [&userRuns] { ++userRuns; });
  QSignalSpy changed(&bar, &QSlider::valueChanged);

  std::vector<int> seen;
  const auto handler = [&seen, &bar] { seen.push_back(bar.value()); };
  // Returns whether the position changed: here it moves from 0 to -100, so the handler records
  // -100.
  EXPECT_TRUE(SetPositionAndRun(bar, -100, handler));
  EXPECT_FALSE(SetPositionAndRun(bar, -100, handler)) << "same position: no change event";
  // The first call moves -100 to 0 and returns true, so the second call runs, asks for 45, is
  // limited to the 0 already there and returns false; seen gains only 0.
  EXPECT_FALSE(SetPositionAndRun(bar, 0, handler) && SetPositionAndRun(bar, 45, handler))
      << "limited to the range: 45 is the 0 already there";
  // A detached move runs no handler, so seen keeps only the two positions recorded above.
  SetPositionDetached(bar, -5);
  EXPECT_EQ(seen, (std::vector<int>{-100, 0}));
  EXPECT_EQ(bar.value(), -5);
  EXPECT_EQ(userRuns, 0);
  EXPECT_EQ(changed.count(), 0);

  // A single step down moves -5 to -6, the slider's default step being 1; this is a real change
  // made the user's way, so the user's handler runs.
  bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(userRuns, 1) << "a key or wheel step is the user's";
}

}  // namespace
