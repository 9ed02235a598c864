// Typed fields: which character a key gives the handler, what the handler's
// answer does to the edit, and when the focus commits the field.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "shell/key_shortcuts.h"
#include "tests/shell/shell_fixture.h"
#include "shell/typed_field.h"

namespace {

TEST(KeyCharTest, KeysGiveTheCharactersTheHandlersTake) {
  App();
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
    TypedField::Attach(edit.get(), [this](char& key) {
      seen += key;
      if (key == ',') key = '.';
      if (key == '\r') key = 0;
      return key == 'x' ? 1 : 0;
    });
  }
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
  EXPECT_EQ(edit->text(), QStringLiteral("1.5")) << "',' is entered as '.'; unchanged keys go on";
  Press(Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(edit->text(), QStringLiteral("1.5")) << "a result of 1 consumes the key";
  Press(Qt::Key_Escape, QStringLiteral("\x1b"));
  Press(Qt::Key_Return, QStringLiteral("\r"));
  Press(Qt::Key_Left, QString());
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

  for (Qt::FocusReason ignored : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    Focus(QEvent::FocusOut, ignored);
    EXPECT_TRUE(seen.empty()) << "reason " << ignored;
  }
  for (Qt::FocusReason leaving : {Qt::TabFocusReason, Qt::MouseFocusReason, Qt::OtherFocusReason}) {
    seen.clear();
    Focus(QEvent::FocusOut, leaving);
    EXPECT_EQ(seen, "\r") << "reason " << leaving;
  }
}

}  // namespace
