/*
 * Checks how message texts are broken into lines and shown. BreakMessageLines turns chosen blanks
 * into newlines without changing the length. The MessageBoxes helpers are checked through
 * FakeDialogs, which records each shown box and hands out queued answers in order.
 * MessageBoxWindow, the Qt box, is checked under the program's skin for its size, the text beside
 * the icon, wrapping of lines wider than the screen, and the answers its buttons and keys give.
 */
#include "shell/message_boxes.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/setup_file.h"
#include "engine/strings.h"
#include "shell/program_entry.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

// A text of n characters: 'x' everywhere but blanks at the given positions.
QString Text(int n, std::initializer_list<int> blanks) {
  // Positions are 0-based, so Text(101, {50, 100}) puts its second blank on the last character.
  QString text(n, QLatin1Char('x'));
  for (int b : blanks) text[b] = QLatin1Char(' ');
  return text;
}

// The cases pin the rule: past 100 characters, the first blank at index 100 or later becomes a
// newline. Past 200, a second scan from 200 takes the next blank. With 300 characters and blanks
// at 210 and 250, the first scan takes 210 and the second takes 250.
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
    // Breaks replace blanks instead of inserting characters, so the length stays the same and the
    // newline indices are the broken blanks' indices.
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
    // Routes every box to the recording fake; TearDown clears it because the fake is a member that
    // dies with the fixture.
    SetDialogs(&dialogs);
  }
  void TearDown() override { SetDialogs(nullptr); }
  FakeDialogs dialogs;
};

TEST_F(MessageBoxesTest, AskYesNoCancelAnswersOneTwoOrZero) {
  using A = MessageDialogs::Answer;
  // Yes gives 1 and No gives 2; Cancel and a closed box both give 0.
  const std::pair<A, int> cases[] = {{A::Yes, 1}, {A::No, 2}, {A::Cancel, 0}, {A::Closed, 0}};
  for (const auto& [answer, expected] : cases) {
    // One queued answer per call, so each box gets exactly its case's answer.
    dialogs.answers = {answer};
    EXPECT_EQ(MessageBoxes::AskYesNoCancel(4355), expected);
  }
  // Four boxes were recorded, one per call; the first must be a question carrying the id it was
  // asked with.
  ASSERT_EQ(dialogs.shown.size(), 4u);
  EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Question);
  EXPECT_EQ(dialogs.shown[0].id, 4355);
}

// Every question is titled alike, whichever buttons it offers.
TEST_F(MessageBoxesTest, QuestionsShareTheirCaption) {
  MessageBoxes::AskYesNoCancel(4355);
  // Three helpers that offer different buttons, yet every recorded caption must be the same.
  MessageBoxes::AskConfirmation(4100);
  AskYesOrCancel(QStringLiteral("Yes?"));
  ASSERT_EQ(dialogs.shown.size(), 3u);
  for (const auto& shown : dialogs.shown) EXPECT_EQ(shown.caption, QStringLiteral("Confirm"));
}

TEST_F(MessageBoxesTest, ConfirmationIsTrueOnlyForYes) {
  // The answers are used in order, one per call; No and a closed box both read as false.
  dialogs.answers = {MessageDialogs::Answer::Yes, MessageDialogs::Answer::No, MessageDialogs::Answer::Closed};
  EXPECT_TRUE(MessageBoxes::AskConfirmation(4100));
  EXPECT_FALSE(MessageBoxes::AskConfirmation(4100));
  EXPECT_FALSE(MessageBoxes::AskConfirmation(4100));
}

TEST_F(MessageBoxesTest, TheExtraTextFollowsTheBrokenStringWhole) {
  // About 119 characters with blanks only in the first 55, so breaking the whole text would split
  // the path at one of them.
  const std::string path = "/home/engineer/Korvena/Ambrevalint Virelan/Setup Files/" + std::string(60, 'p') + ".qel";
  MessageBoxes::ShowErrorMessage(5128, "\n" + path + "\nreason");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // The loaded string is expected with the extra text appended exactly as passed.
  const QString expected = QString::fromStdString(LoadStr(5128) + "\n" + path + "\nreason");
  EXPECT_EQ(dialogs.shown[0].text, expected) << "a path is never broken at one of its blanks";

  MessageBoxes::ShowErrorMessage(9001, "\n'" + path + "'");
  ASSERT_EQ(dialogs.shown.size(), 2u);
  // Only the loaded string goes through BreakMessageLines; the quoted path follows it untouched.
  EXPECT_EQ(dialogs.shown[1].text, BreakMessageLines(QString::fromStdString(LoadStr(9001))) +
                                       QString::fromStdString("\n'" + path + "'"))
      << "a long string is broken as ever";
  EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Error);
  EXPECT_EQ(dialogs.shown[0].id, 5128);
}

}  // namespace

namespace {

// The Qt box as a person sees it, in the program's skin: sized to its text,
// the text beside the icon, nothing cut. Grabs go to the screenshots folder.
class MessageBoxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSkin(App());
  }
  void TearDown() override { DropSkin(App()); }

  // Each newline-separated line is measured in the label's own font; the widest one gives the
  // least width that cuts nothing.
  static int WidestLine(const QLabel& label) {
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
      widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
    }
    return widest;
  }
};

TEST_F(MessageBoxWindowTest, EveryBoxIsAsWideAsItsTextWithTheTextBesideTheIcon) {
  using K = MessageDialogs::Kind;
  const std::string setups = "/home/engineer/Korvena/Ambrevalint Virelan/Setup Files/";
  struct Case {
    const char* what;
    K kind;
    QString text;
    const char* shot;
  } cases[] = {
      {"the exit question", K::Question, QString::fromStdString(LoadStr(4355)), "message_exit_question.png"},
      {"a damaged file", K::Error,
       QString::fromStdString(LoadStr(5128) + "\n" + setups + "studio.qel\n" +
                              DescribeSetupLoadError(SetupLoadError::SizeMismatch)),
       "message_damaged_file.png"},
      {"missing loudspeakers", K::Warning, BreakMessageLines(QString::fromStdString(LoadStr(4864))),
       "message_missing_loudspeakers.png"},
      {"a node whose arrival cannot be measured", K::Confirmation,
       BreakMessageLines(QString::fromStdString(LoadStr(9860))) +
           QStringLiteral("Mirel [200302] (200302)\nIts signal stands 11.5 dB above the noise; 13.0 dB are needed."),
       "message_arrival_not_measurable.png"},
      {"a short confirmation", K::Confirmation, QStringLiteral("Yes?"), nullptr},
      {"a text with markup characters", K::Information, QStringLiteral("<b>a & b</b>"), nullptr},
      {"a save error with a path and a reason", K::Error,
       BreakMessageLines(QString::fromStdString(LoadStr(9001))) +
           QString::fromStdString("\n'" + setups + "a.qel'\nPermission denied"),
       nullptr},
  };
  for (const Case& c : cases) {
    // Each case builds its own box; show plus processEvents lets the layout settle before any size
    // is read.
    MessageBoxWindow box(c.kind, QStringLiteral("QEL"), c.text);
    box.show();
    QCoreApplication::processEvents();
    const QLabel& text = *box.TextLabel();
    // Texts that begin with a blank (the missing loudspeakers') start at the margin all the same.
    EXPECT_EQ(text.text(), c.text.startsWith(QLatin1Char(' ')) ? c.text.mid(1) : c.text) << c.what;
    // Every text here fits the screen line by line, so wrapping stays off and lines end only at
    // their own newlines.
    EXPECT_FALSE(text.wordWrap()) << c.what << ": every line fits the screen";
    // The label and the box must each be at least as wide as the widest line, and the label at
    // least as tall as its hint and wholly inside the box.
    EXPECT_GE(text.width(), WidestLine(text)) << c.what;
    EXPECT_GE(text.height(), text.sizeHint().height()) << c.what;
    EXPECT_TRUE(box.rect().contains(text.geometry())) << c.what;
    EXPECT_GE(box.width(), WidestLine(text)) << c.what;
    // Every kind has its icon, the Yes/No/Cancel question as the Yes/No one.
    ASSERT_NE(box.IconLabel(), nullptr) << c.what;
    const QRect icon = box.IconLabel()->geometry();
    // The text must start right of the icon, at most 20 pixels past it, with its top level with
    // the icon's top.
    EXPECT_GT(text.x(), icon.right()) << c.what;
    EXPECT_LE(text.x() - icon.right(), 20) << c.what << ": the text starts next to the icon";
    EXPECT_EQ(text.y(), icon.y()) << c.what << ": top-aligned with the icon";
    for (QAbstractButton* b : box.findChildren<QAbstractButton*>()) {
      // Each button's rectangle is mapped into box coordinates and must lie wholly inside the box.
      EXPECT_TRUE(box.rect().contains(QRect(b->mapTo(&box, QPoint(0, 0)), b->size()))) << c.what;
    }
    // Only cases with a file name are grabbed.
    if (c.shot) SaveScreenshot(box.grab(), c.shot);
  }
}

TEST_F(MessageBoxWindowTest, ALineWiderThanTheScreenWrapsAtTheBoxWidth) {
  std::string path;
  while (path.size() < 280) path += "/a folder with a long name";
  const QString message = QString::fromStdString(LoadStr(5128) + "\n" + path + ".qel");
  MessageBoxWindow box(MessageDialogs::Kind::Error, QStringLiteral("Error"), message);
  box.show();
  QCoreApplication::processEvents();
  const QLabel& text = *box.TextLabel();
  // Available geometry leaves out the space the desktop reserves, which is the limit the box must
  // keep within.
  const int screenWidth = box.screen()->availableGeometry().width();
  EXPECT_TRUE(text.wordWrap());
  EXPECT_LE(box.width(), screenWidth);
  // heightForWidth gives the height the wrapped text needs at the label's width, so a shorter
  // label would hide lines.
  EXPECT_GE(text.height(), text.heightForWidth(text.width())) << "every wrapped line is shown";
  EXPECT_GT(text.width(), screenWidth / 2) << "wrapped at the box's width, not in a narrow column";
}

TEST_F(MessageBoxWindowTest, ButtonsAndEscapeGiveTheKindsAnswers) {
  using K = MessageDialogs::Kind;
  using A = MessageDialogs::Answer;
  // For each kind: the buttons it offers, with Enter's answer first, and the answer Escape gives.
  struct Case {
    K kind;
    std::vector<A> buttons;
    A escape;
  } cases[] = {
      {K::Error, {A::Ok}, A::Ok},
      {K::Warning, {A::Ok}, A::Ok},
      {K::Information, {A::Ok}, A::Ok},
      {K::Confirmation, {A::Yes, A::No}, A::No},
      {K::YesCancel, {A::Yes, A::Cancel}, A::Cancel},
      {K::Question, {A::Yes, A::No, A::Cancel}, A::Cancel},
  };
  // Any button other than these four reads as Closed, which no case lists, so an extra button
  // fails the comparison.
  const auto answerOf = [](QDialogButtonBox::StandardButton b) {
    switch (b) {
      case QDialogButtonBox::Yes: return A::Yes;
      case QDialogButtonBox::No: return A::No;
      case QDialogButtonBox::Cancel: return A::Cancel;
      case QDialogButtonBox::Ok: return A::Ok;
      default: return A::Closed;
    }
  };
  for (const Case& c : cases) {
    const int kind = static_cast<int>(c.kind);
    {
      MessageBoxWindow box(c.kind, QStringLiteral("QEL"), QStringLiteral("text"));
      box.show();
      // Escape must hide the box and give the case's answer: Ok for single-button kinds, No for
      // Yes/No, and Cancel where Cancel is offered.
      QTest::keyClick(&box, Qt::Key_Escape);
      EXPECT_FALSE(box.isVisible()) << kind;
      EXPECT_EQ(box.Result(), c.escape) << kind;
    }
    {
      MessageBoxWindow box(c.kind, QStringLiteral("QEL"), QStringLiteral("text"));
      box.show();
      // Return goes to the focused widget when there is one; the first listed button is the
      // expected answer.
      QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return);
      EXPECT_FALSE(box.isVisible()) << kind;
      EXPECT_EQ(box.Result(), c.buttons.front()) << kind << ": Enter gives Yes or OK";
    }
    // The probe is never shown; only its set of buttons is read.
    MessageBoxWindow probe(c.kind, QStringLiteral("QEL"), QStringLiteral("text"));
    auto* buttonBox = probe.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttonBox, nullptr);
    std::vector<A> offered;
    for (QAbstractButton* b : buttonBox->buttons()) offered.push_back(answerOf(buttonBox->standardButton(b)));
    // Both lists are sorted so the comparison ignores the order in which the button box lays them
    // out.
    std::sort(offered.begin(), offered.end());
    std::vector<A> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected) << kind;
    // Each button is clicked in a fresh box, and only the matching button is clicked, so each
    // answer is checked on its own.
    for (A wanted : c.buttons) {
      MessageBoxWindow box(c.kind, QStringLiteral("QEL"), QStringLiteral("text"));
      box.show();
      auto* buttons = box.findChild<QDialogButtonBox*>();
      for (QAbstractButton* b : buttons->buttons()) {
        if (answerOf(buttons->standardButton(b)) == wanted) b->click();
      }
      EXPECT_FALSE(box.isVisible()) << kind;
      EXPECT_EQ(box.Result(), wanted) << kind;
    }
  }
}

}  // namespace
