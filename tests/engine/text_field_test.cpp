/*
 * Tests SetFieldText and GetFieldText, which move text between UTF-8 strings and fixed
 * Windows-1252 char fields. Characters with no Windows-1252 byte become '?', the rest of the field
 * is padded with NULs, long text is cut by characters, and an unterminated field is read to its
 * end.
 */
#include "engine/text_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextField, ConvertsAtTheFieldAndBack) {
  char field[20];
  // Filling with 'x' makes the NUL padding after the text visible.
  std::memset(field, 'x', sizeof field);
  SetFieldText(field, "Café € Ω");  // Ω has no Windows-1252 byte
  EXPECT_STREQ(field, "Caf\xE9 \x80 ?");
  EXPECT_EQ(field[9], '\0');
  EXPECT_EQ(field[19], '\0') << "padded";
  EXPECT_EQ(GetFieldText(field), "Café € ?");
}

TEST(TextField, TruncatesByCharactersAndTerminates) {
  char field[5];
  // Five bytes hold four characters plus the terminator.
  SetFieldText(field, "ééééééé");  // 2 UTF-8 bytes each, one at the field
  EXPECT_EQ(std::string(field), "\xE9\xE9\xE9\xE9");
  EXPECT_EQ(GetFieldText(field), "éééé");
}

TEST(TextField, ReadsAnUnterminatedFieldToItsEnd) {
  const char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(GetFieldText(field), "abcd");
}

TEST(TextField, InvalidUtf8BecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("a\xFF" "b\xC3"), "a?b?");
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82"), "??") << "a truncated sequence";
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??") << "an overlong form";
}

TEST(TextField, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

}  // namespace
