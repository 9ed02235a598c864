/*
 * Checks the text form of the measurement list. A line formats as TAB-separated fields ending in a
 * TAB and a newline, parses back to the same bytes, and keeps blanks inside the name. The level
 * offset prints in its shortest form, and RewriteLevelOffset changes it only on the line whose
 * recording base name matches. Malformed lines are skipped by ParseMeasurementList, while
 * ParseNumberedMeasurementList reports each one with its number and reason. Node kind lines are
 * checked too: a subwoofer's crossover is optional, but when present it must be a plain number in
 * range.
 */
#include "calibration/measurement_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The graph file is the recording with its last four characters (".wav") replaced, so "17.wav"
// gives "17.gtd".
MeasurementListLine Line(std::string recording, std::string offset, std::string name) {
  MeasurementListLine line;
  line.recording = recording;
  line.model = "Mulen";
  line.version = "1.3";
  line.microphone = "000000";
  line.graphFile = recording.substr(0, recording.size() - 4) + ".gtd";
  line.levelOffset = offset;
  line.name = name;
  return line;
}

TEST(MeasurementListTest, LinesReadBackWithBlanksInNames) {
  const MeasurementListLine a = Line("17.wav", "-2.5", "Hulmo [17]");
  const MeasurementListLine b = Line("17_1.wav", "0", "Hulmo  two blanks [17]");
  const std::string text = FormatMeasurementListLine(a) + FormatMeasurementListLine(b);
  // Line never sets the fourth field, 0001, so it comes from MeasurementListLine or the formatter
  // rather than from Line.
  EXPECT_EQ(FormatMeasurementListLine(a), "17.wav\tMulen\t1.3\t0001\t000000\t17.gtd\t-2.5\tHulmo [17]\t\n");
  const auto lines = ParseMeasurementList(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].name, "Hulmo  two blanks [17]");
  // The base name drops the extension: "17_1.wav" gives "17_1".
  EXPECT_EQ(lines[1].BaseName(), "17_1");
  EXPECT_EQ(lines[0].LevelOffsetDb(), -2.5f);
  // Formatting the parsed lines again must reproduce the original text byte for byte, double blank
  // included.
  EXPECT_EQ(FormatMeasurementListLine(lines[0]) + FormatMeasurementListLine(lines[1]), text);
}

TEST(MeasurementListTest, FieldSevenInShortestForm) {
  const struct { float value; const char* text; } cases[] = {
      {-2.5f, "-2.5"}, {0.0f, "0"}, {-0.0f, "0"}, {-6.0f, "-6"}, {3.25f, "3.25"}, {0.1f, "0.1"}};
  for (const auto& c : cases) EXPECT_EQ(FormatLevelOffset(c.value), c.text) << c.value;
}

TEST(MeasurementListTest, RewriteTouchesOnlyTheNamedLine) {
  const std::string text = FormatMeasurementListLine(Line("17.wav", "0", "Hulmo [17]")) +
                           FormatMeasurementListLine(Line("17_1.wav", "0", "Hulmo [17]")) + "garbage line\n" +
                           FormatMeasurementListLine(Line("4.wav", "-1", "Tovra [4]"));
  // The match is on the base name "17_1", so the 17.wav line with the same name keeps its offset.
  // The garbage line is kept in the text even though parsing skips it.
  const std::string rewritten = RewriteLevelOffset(text, "17_1", -6.0f);
  const auto lines = ParseMeasurementList(rewritten);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].levelOffset, "0");
  EXPECT_EQ(lines[1].levelOffset, "-6");
  EXPECT_EQ(lines[2].levelOffset, "-1");
  EXPECT_NE(rewritten.find("garbage line\n"), std::string::npos);
  // When no line matches, the text comes back unchanged.
  EXPECT_EQ(RewriteLevelOffset(text, "99", 1.0f), text);
}

TEST(MeasurementListTest, MalformedLinesAreSkipped) {
  // This name is one byte over the field limit, which the expected message gives as 64 bytes.
  const std::string longName(kMeasurementListFieldMax + 1, 'x');
  const std::string text = "1.wav\tMirel\t1\t0001\t0\t1.gtd\t0\n"  // seven fields
                           "2.wav\tMirel\t1\t0001\t0\t2.gtd\t0\t" + longName + "\t\n"
                           "3.wav\tMi rel\t1\t0001\t0\t3.gtd\t0\tMirel [3]\t\n"
                           "4.wav\tMirel\t1\t0001\t0\t4.gtd\t0\tMirel [4]\t\r\n";
  const auto lines = ParseMeasurementList(text);
  // Only the fourth line survives, so a CRLF ending is accepted. The others fail on their field
  // count, the name length and a blank in the model field.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "Mirel [4]");

  // A reader that refuses a damaged list names each line by its own number.
  const auto numbered = ParseNumberedMeasurementList("\n" + text);
  const std::vector<std::pair<size_t, std::string>> expected = {
      {2, "7 TAB-separated fields where a line has 8"},
      {3, "field 8 is longer than 64 bytes"},
      {4, "field 2 holds a blank"},
      {5, ""},
  };
  ASSERT_EQ(numbered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(numbered[i].number, expected[i].first);
    EXPECT_EQ(numbered[i].malformed, expected[i].second);
    // An empty reason goes with a parsed line; any line with a reason carries none.
    EXPECT_EQ(numbered[i].line.has_value(), expected[i].second.empty());
  }
}

// A subwoofer's line carries the crossover it will play at; a line with a
// crossover outside a subwoofer's range, or a word after it, is malformed.
TEST(MeasurementListTest, NodeKindsWithASubwoofersCrossover) {
  // The hand-written lines test a missing crossover after a CRLF, a crossover of 400, a trailing
  // word, and "8a".
  const std::string text = FormatNodeKindLine("100201", ResultFileKind::ThreeWay) +
                           FormatNodeKindLine("300401", ResultFileKind::Subwoofer, 85) +
                           "300402 subwoofer\r\n300403 subwoofer 400\n300404 subwoofer 85 x\n300405 subwoofer 8a\n";
  EXPECT_EQ(FormatNodeKindLine("300401", ResultFileKind::Subwoofer, 85), "300401 subwoofer 85\n");
  const auto kinds = ParseNodeKinds(text);
  // Of the hand-written lines only 300402 counts. The lines with 400, a trailing word or "8a" are
  // dropped whole, not kept as subwoofers without a crossover.
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds.at("100201"), ResultFileKind::ThreeWay);
  EXPECT_EQ(kinds.at("300401"), ResultFileKind::Subwoofer);
  EXPECT_EQ(kinds.at("300402"), ResultFileKind::Subwoofer);
  const auto crossovers = ParseNodeCrossovers(text);
  // 300402 is a subwoofer with no crossover, so only 300401 appears here.
  ASSERT_EQ(crossovers.size(), 1u);
  EXPECT_EQ(crossovers.at("300401"), 85);
}

}  // namespace
