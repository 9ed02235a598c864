/*
 * Checks ParseFiniteNumber and ParseFiniteNumberIn. The whole word must be exactly one finite
 * number in the target type's range; anything else gives nothing. A leading '+' is accepted only
 * with LeadingPlus::Taken, and only once before digits. The ranged form writes its output only
 * when the number parses and lies within the bounds.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Trailing space or letters, inf, nan, an empty word and a lone or doubled sign all fail. 1e999
// overflows a double, so it fails rather than becoming infinity.
TEST(NumberText, AWholeWordIsOneFiniteNumberOrNothing) {
  const struct {
    const char* word;
    std::optional<double> refused, taken;  // without and with a leading '+'
  } cases[] = {
      {"84.25", 84.25, 84.25}, {"-3", -3.0, -3.0},          {".5", 0.5, 0.5},
      {"1e3", 1000.0, 1000.0}, {"+5", std::nullopt, 5.0},   {"+-5", std::nullopt, std::nullopt},
      {"++5", std::nullopt, std::nullopt},                  {"+", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},                     {"5 ", std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt},                   {"inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},                  {"1e999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseFiniteNumber<double>(c.word), c.refused) << c.word;
    EXPECT_EQ(ParseFiniteNumber<double>(c.word, LeadingPlus::Taken), c.taken) << c.word;
  }
  // A float's own range: beyond it is no number, not infinity.
  EXPECT_EQ(ParseFiniteNumber<float>("1e39"), std::nullopt);
  // A float in range parses as that float.
  EXPECT_EQ(ParseFiniteNumber<float>("-12.5"), -12.5f);
}

TEST(NumberText, ANumberWithinItsRangeOrTheValueUntouched) {
  double value = 7;
  EXPECT_TRUE(ParseFiniteNumberIn("2.5", 0, 10, value));
  EXPECT_EQ(value, 2.5);
  // Above the maximum, below the minimum, not a number, or NaN: each returns false and leaves the
  // previous 2.5 in place.
  for (const std::string word : {"10.5", "-1", "x", "nan"}) {
    EXPECT_FALSE(ParseFiniteNumberIn(word, 0, 10, value)) << word;
    EXPECT_EQ(value, 2.5) << word;
  }
}

}  // namespace
