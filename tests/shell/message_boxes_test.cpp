#include "shell/message_boxes.h"

#include <gtest/gtest.h>

#include "engine/strings.h"
#include "tests/shell/shell_fixture.h"

namespace {

// A text of n characters: 'x' everywhere but blanks at the given positions.
QString Text(int n, std::initializer_list<int> blanks) {
  QString text(n, QLatin1Char('x'));
  for (int b : blanks) text[b] = QLatin1Char(' ');
  return text;
}

TEST(BreakMessageLines, BreaksAtTheFirstBlankFrom100And200) {
  struct Case {
    const char* what;
    QString text;
    std::vector<int> breaks;
  } cases[] = {
      {"100 characters stay one line", Text(100, {10, 99}), {}},
      {"101 with the blank at 100", Text(101, {50, 100}), {100}},
      {"blank at 99 is before the scan", Text(150, {99, 120}), {120}},
      {"no blank after 100", Text(180, {5, 99}), {}},
      {"two breaks", Text(260, {20, 105, 150, 230, 240}), {105, 230}},
      {"first blank beyond 200, the second scan takes the next", Text(300, {210, 250}), {210, 250}},
      {"the second scan only past 200 characters", Text(200, {150, 199}), {150}},
  };
  for (const Case& c : cases) {
    const QString broken = BreakMessageLines(c.text);
    ASSERT_EQ(broken.size(), c.text.size()) << c.what;
    std::vector<int> at;
    for (int i = 0; i < broken.size(); ++i) {
      if (broken[i] == QLatin1Char('\n')) at.push_back(i);
    }
    EXPECT_EQ(at, c.breaks) << c.what;
  }
}

class MessageBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetDialogs(&dialogs);
  }
  void TearDown() override { SetDialogs(nullptr); }
  FakeDialogs dialogs;
};

TEST_F(MessageBoxesTest, AskYesNoCancelAnswersOneTwoOrZero) {
  using A = MessageDialogs::Answer;
  const std::pair<A, int> cases[] = {{A::Yes, 1}, {A::No, 2}, {A::Cancel, 0}, {A::Closed, 0}};
  for (const auto& [answer, expected] : cases) {
    dialogs.answers = {answer};
    EXPECT_EQ(MessageBoxes::AskYesNoCancel(4355), expected);
  }
  ASSERT_EQ(dialogs.shown.size(), 4u);
  EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Question);
  EXPECT_EQ(dialogs.shown[0].id, 4355);
}

TEST_F(MessageBoxesTest, ConfirmationIsTrueOnlyForYes) {
  dialogs.answers = {MessageDialogs::Answer::Yes, MessageDialogs::Answer::No, MessageDialogs::Answer::Closed};
  EXPECT_TRUE(MessageBoxes::AskConfirmation(4100));
  EXPECT_FALSE(MessageBoxes::AskConfirmation(4100));
  EXPECT_FALSE(MessageBoxes::AskConfirmation(4100));
}

TEST_F(MessageBoxesTest, TheExtraTextFollowsTheStringAndIsBrokenWithIt) {
  const std::string path(120, 'p');
  MessageBoxes::ShowErrorMessage(5128, "\n" + path + " tail");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const QString expected = QString::fromStdString(LoadStr(5128) + "\n" + path + "\ntail");
  EXPECT_EQ(dialogs.shown[0].text, expected) << "the first blank from 100 on is in the appended text";
  EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Error);
  EXPECT_EQ(dialogs.shown[0].id, 5128);
}

}  // namespace
