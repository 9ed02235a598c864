// The channel order window: the drop rule, what a drop does to the engine's
// order and the tree, and how Ok and Cancel leave it.

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "engine/groups.h"
#include "engine/setup_file.h"
#include "shell/channel_order_window.h"
#include "shell/group_tree.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// DropChannel removes the caption at from and inserts it at onto's index. For example, {0, 2}:
// removing A leaves B C D, and inserting at 2 gives B C A D.
TEST(DropChannelRule, MovesTheDraggedCaptionOntoTheTargetsPlace) {
  const QStringList abcd{"A", "B", "C", "D"};
  struct Case {
    int from, onto;
    QStringList expected;
  };
  const Case cases[] = {
      {0, 2, {"B", "C", "A", "D"}},  // first onto third: third
      {2, 0, {"C", "A", "B", "D"}},  // third onto first: first
      {1, 1, {"A", "B", "C", "D"}},  // onto itself: unchanged
      {3, 0, {"D", "A", "B", "C"}},
      {0, 3, {"B", "C", "D", "A"}},
  };
  for (const Case& c : cases) {
    const std::optional<QStringList> r = DropChannel(abcd, c.from, c.onto);
    ASSERT_TRUE(r.has_value()) << c.from << "->" << c.onto;
    EXPECT_EQ(*r, c.expected) << c.from << "->" << c.onto;
  }
  // A row with an empty caption refuses a drop, and so do indices outside the list (4 in a
  // four-item list, or -1). Each returns no value.
  EXPECT_FALSE(DropChannel({"A", "", "C"}, 0, 1));  // an empty row takes no drop
  EXPECT_FALSE(DropChannel(abcd, 0, 4));
  EXPECT_FALSE(DropChannel(abcd, -1, 2));
}

class ChannelOrderWindowTest : public MainWindowTest {
 protected:
  // The engine's order as the window lists it.
  static QStringList EngineOrder() {
    QStringList names;
    // Entries in channelOrder are one more than the index FormatOrderChannelName takes. A 0 entry
    // is skipped, and so is any entry the formatter rejects.
    for (int32_t e : EngineState().header.channelOrder) {
      std::string text;
      if (e != 0 && FormatOrderChannelName(e - 1, text)) names << QString::fromStdString(text);
    }
    return names;
  }
  static QStringList Listed(const QListWidget& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i) names << list.item(i)->text();
    return names;
  }
  QStringList TreeRows() {
    QStringList rows;
    QTreeWidgetItem* group = ActiveGroupNode(Main());
    // The group check ends the loop at once when there is no active group, giving an empty list.
    for (int i = 0; group && i < group->childCount(); ++i) rows << group->child(i)->text(0);
    return rows;
  }
};

TEST_F(ChannelOrderWindowTest, ADropReordersEngineAndTreeAtOnceAndCancelPutsItBack) {
  OpenInDemo(Fixture("demo.qel"));
  const QStringList before = EngineOrder();
  ASSERT_GE(before.size(), 3);
  {
    TFormQELOrder order(Main());
    order.show();
    EXPECT_EQ(Listed(*order.ListViewChannels), before);
    // The first argument says whether the drag comes from the list itself. The second is the row
    // under the pointer.
    EXPECT_TRUE(order.ListViewChannelsDragOver(true, 2));
    EXPECT_FALSE(order.ListViewChannelsDragOver(false, 2));  // only from the list itself
    EXPECT_FALSE(order.ListViewChannelsDragOver(true, -1));  // nothing under the pointer

    order.ListViewChannels->setCurrentRow(0);
    // A drop takes the current row as its source, so the row is selected before each drop.
    order.ListViewChannelsDragDrop(2);
    QStringList expected = before;
    expected.move(0, 2);
    EXPECT_EQ(Listed(*order.ListViewChannels), expected);
    EXPECT_EQ(order.ListViewChannels->currentRow(), 2);
    EXPECT_EQ(EngineOrder(), expected);
    // Only the first three rows are compared, because a move from 0 to 2 touches just those rows.
    EXPECT_EQ(TreeRows().mid(0, 3), expected.mid(0, 3));

    order.ListViewChannels->setCurrentRow(2);
    // Dropping row 2 onto row 0 undoes the first move. The next drop leaves a pending change, so
    // Cancel has something to put back.
    order.ListViewChannelsDragDrop(0);
    EXPECT_EQ(EngineOrder(), before);
    order.ListViewChannels->setCurrentRow(2);
    order.ListViewChannelsDragDrop(0);
    // Cancel restores the engine order and leaves the setup unmodified, as the checks after the
    // block show.
    order.ButtonCancel->click();
  }
  EXPECT_EQ(EngineOrder(), before);
  EXPECT_FALSE(IsSetupModified());
}

TEST_F(ChannelOrderWindowTest, OkKeepsTheOrderAndMarksTheSetupModified) {
  OpenInDemo(Fixture("demo.qel"));
  QStringList expected = EngineOrder();
  expected.move(0, 2);
  {
    TFormQELOrder order(Main());
    order.show();
    order.ListViewChannels->setCurrentRow(0);
    order.ListViewChannelsDragDrop(2);
    order.ButtonOk->click();
  }
  EXPECT_EQ(EngineOrder(), expected);
  EXPECT_TRUE(IsSetupModified());
}

TEST_F(ChannelOrderWindowTest, TheMainWindowsCommandRunsTheWindowModallyAndRebuildsTheTree) {
  OpenInDemo(Fixture("demo.qel"));
  QStringList expected = EngineOrder();
  expected.move(2, 0);
  bool ran = false;
  // ChangeChannelOrder1Click returns only after the modal window closes. The drop and Ok are
  // therefore queued on a zero-delay timer, which fires inside the modal loop.
  QTimer::singleShot(0, [&] {
    auto* order = qobject_cast<TFormQELOrder*>(QApplication::activeModalWidget());
    ASSERT_NE(order, nullptr);
    ran = true;
    order->ListViewChannels->setCurrentRow(2);
    order->ListViewChannelsDragDrop(0);
    order->ButtonOk->click();
  });
  Main().ChangeChannelOrder1Click();
  EXPECT_TRUE(ran);
  EXPECT_EQ(EngineOrder(), expected);
  EXPECT_EQ(TreeRows().mid(0, 3), expected.mid(0, 3));
  // Once the command returns, no modal window is left open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
