// Typed fields: which character a key gives the handler, what the handler's
// answer does to the edit, when the focus commits the field, and how a field
// selects its text when a click or Tab enters it.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "shell/key_shortcuts.h"
#include "tests/shell/shell_fixture.h"
#include "shell/typed_field.h"

namespace {

// Enter has no text yet gives 13 like Return, so the key code decides there. Tab, Backtab, arrows
// and function keys give 0. So does text that is not one ASCII character, such as é or "ab".
TEST(KeyCharTest, KeysGiveTheCharactersTheHandlersTake) {
  App();
  // Each row is a key code, the text the event carries, and the char KeyChar must return for it.
  const struct {
    int key;
    QString text;
    char expected;
  } cases[] = {
      {Qt::Key_Return, QStringLiteral("\r"), 13},  {Qt::Key_Enter, QString(), 13},
      {Qt::Key_Escape, QStringLiteral("\x1b"), 27}, {Qt::Key_Backspace, QStringLiteral("\b"), 8},
      {Qt::Key_Tab, QStringLiteral("\t"), 0},       {Qt::Key_Backtab, QString(), 0},
      {Qt::Key_Left, QString(), 0},                 {Qt::Key_F1, QString(), 0},
      {Qt::Key_Comma, QStringLiteral(","), ','},    {Qt::Key_5, QStringLiteral("5"), '5'},
      {Qt::Key_Minus, QStringLiteral("-"), '-'},    {Qt::Key_A, QStringLiteral("a"), 'a'},
      {Qt::Key_Eacute, QStringLiteral("\u00e9"), 0}, {Qt::Key_A, QStringLiteral("ab"), 0},
  };
  for (const auto& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    EXPECT_EQ(KeyChar(event), c.expected) << "key " << c.key;
  }
}

// A field whose handler records the keys it saw and answers as told.
class TypedFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    edit = std::make_unique<QLineEdit>();
    // The handler records each key before changing it. It turns ',' into '.' and clears '\r' to 0,
    // and it returns 1 only for 'x'.
    TypedField::Attach(edit.get(), [this](char& key) {
      seen += key;
      if (key == ',') key = '.';
      if (key == '\r') key = 0;
      return key == 'x' ? 1 : 0;
    });
  }
  // SetShiftKeySource is global, so the always-Shift source set by one test must not reach the
  // tests after it.
  void TearDown() override { SetShiftKeySource({}); }
  void Press(int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit.get(), &press);
  }
  void Focus(QEvent::Type type, Qt::FocusReason reason) {
    QFocusEvent event(type, reason);
    QApplication::sendEvent(edit.get(), &event);
  }
  std::unique_ptr<QLineEdit> edit;
  std::string seen;
};

TEST_F(TypedFieldTest, TheHandlersAnswerDecidesWhatTheEditGets) {
  Press(Qt::Key_1, QStringLiteral("1"));
  Press(Qt::Key_Comma, QStringLiteral(","));
  Press(Qt::Key_5, QStringLiteral("5"));
  // The handler's rewritten char is what gets typed, so "1,5" shows as "1.5".
  EXPECT_EQ(edit->text(), QStringLiteral("1.5")) << "',' is entered as '.'; unchanged keys go on";
  Press(Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(edit->text(), QStringLiteral("1.5")) << "a result of 1 consumes the key";
  Press(Qt::Key_Escape, QStringLiteral("\x1b"));
  Press(Qt::Key_Return, QStringLiteral("\r"));
  Press(Qt::Key_Left, QString());
  // Left is missing here because its KeyChar is 0, so it never reaches the handler. Escape and
  // Return reach it but change no text.
  EXPECT_EQ(seen, std::string("1,5x\x1b\r"));
  EXPECT_EQ(edit->text(), QStringLiteral("1.5"));
}

TEST_F(TypedFieldTest, ShiftEntersNothingOnlyWhereAsked) {
  SetShiftKeySource([] { return true; });
  Press(Qt::Key_1, QStringLiteral("1"));
  EXPECT_EQ(edit->text(), QStringLiteral("1")) << "a plain field takes Shift keys";

  QLineEdit level;
  std::string levelSeen;
  TypedField::Attach(
      &level, [&levelSeen](char& key) { return levelSeen += key, 0; }, {.shiftEntersNothing = true});
  QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
  QApplication::sendEvent(&level, &press);
  EXPECT_TRUE(level.text().isEmpty());
  EXPECT_TRUE(levelSeen.empty());
}

TEST_F(TypedFieldTest, LeavingActsAsEnterButWindowAndPopupFocusChangesDoNot) {
  edit->setText(QStringLiteral("12.5"));
  Focus(QEvent::FocusIn, Qt::TabFocusReason);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("12.5")) << "entering selects the whole text";

  // A focus-out caused by a window switch or a popup is not treated as leaving the field.
  for (Qt::FocusReason ignored : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    Focus(QEvent::FocusOut, ignored);
    EXPECT_TRUE(seen.empty()) << "reason " << ignored;
  }
  for (Qt::FocusReason leaving : {Qt::TabFocusReason, Qt::MouseFocusReason, Qt::OtherFocusReason}) {
    seen.clear();
    Focus(QEvent::FocusOut, leaving);
    // A real leave hands the handler '\r', as if Enter were pressed. The handler records it before
    // clearing it.
    EXPECT_EQ(seen, "\r") << "reason " << leaving;
  }
}

// Two fields in an active window, the focus in the first: the focus moves as a
// person moves it. Each case equips the second field as one of the program's.
class EntrySelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    first = new QLineEdit(QStringLiteral("first"), &window);
    layout->addWidget(first);
    window.show();
    window.activateWindow();
    // The click and Tab tests need real focus changes, which only an active window gets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
  }
  // A fresh second field, next after the first in the Tab order.
  QLineEdit* Second(bool typed) {
    // This is a no-op on the first call, while second is still null. Later calls replace the field
    // from the previous case.
    delete second;
    second = new QLineEdit(QStringLiteral("12.5 dB"), &window);
    if (typed) {
      // This handler lets every key through unchanged, so only TypedField's own entry behaviour is
      // tested.
      TypedField::Attach(second, [](char&) { return 0; });
    } else {
      SelectAllOnEntry(second);
    }
    window.layout()->addWidget(second);
    second->show();
    first->setFocus();
    return second;
  }
  QApplication& app = App();  // before the window: a widget needs the application
  QWidget window;
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
};

TEST_F(EntrySelectionTest, AClickIntoAFieldSelectsItsWholeTextAndTheNextPlacesTheCursor) {
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed field" : "plain field");
    Second(typed);
    ASSERT_TRUE(first->hasFocus());
    // The click lands in the middle of the field, well inside its text area.
    const QPoint inside(second->width() / 2, second->height() / 2);
    QTest::mousePress(second, Qt::LeftButton, {}, inside);
    // Focus must already arrive on the press. The selection is checked only after the release, so
    // that the release does not cancel it.
    EXPECT_TRUE(second->hasFocus());
    QTest::mouseRelease(second, Qt::LeftButton, {}, inside);
    EXPECT_EQ(second->selectedText(), QStringLiteral("12.5 dB")) << "the click that entered it";

    // Once the field has focus, a click places the cursor instead of selecting.
    QTest::mouseClick(second, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(second->hasSelectedText()) << "a click in the field it is in places the cursor";
  }
}

TEST_F(EntrySelectionTest, TabIntoAFieldSelectsItsWholeText) {
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed field" : "plain field");
    Second(typed);
    // The Tab is sent to the first field, which has focus, so the Tab order moves focus to the
    // second.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(second->selectedText(), QStringLiteral("12.5 dB"));
  }
}

}  // namespace
