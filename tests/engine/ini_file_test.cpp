/*
 * Tests the INI reader and writer on files in a temporary folder. Each test writes raw bytes with
 * Put, builds an IniFile from the path, reads or writes values, and for writes calls Save and
 * compares the file's exact bytes through Contents. The sample covers the parsing rules: section
 * and key names matched without regard to case, padding trimmed, the first of duplicate keys
 * winning, and integers taken only as whole decimal numbers in 32-bit range. Saving is checked to
 * emit CRLF lines and keep untouched lines and comments. When the atomic write's rename step
 * fails, the old file must stay unchanged.
 */
#include "engine/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "engine/atomic_file.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  // Binary mode keeps each \r so comparisons see the exact line ends Save produced.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode writes \n and \r\n untouched, so a file can mix both. The temporary stream is
// flushed and closed at the end of the statement, before IniFile opens the path.
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A UTF-8 BOM, CRLF and LF lines, comments, text that is not a key, padding
// around names and values, and a duplicate key.
const char kSample[] =
    "\xEF\xBB\xBF[Network]\r\n"
    "; Secret=1\r\n"
    "  Address = 10.0.0.7 \r\n"
    "Port=4000\r\n"
    "\r\n"
    "[ Levels ]\n"
    "Gain= -12 \n"
    "Crossover=4000 Hz\n"
    "Name=abc\n"
    "Empty=\n"
    "TooBig=2147483648\n"
    "Lowest=-2147483648\n"
    "Plus=+7\n"
    "Hex=0x10\n"
    "Signs=+-3\n"
    "NoEquals line\n"
    "gain=5\n"
    "\n"
    "[Flags]\n"
    "On=1\n"
    "Off=0\n"
    "Many=-3\n"
    "Word=yes";

class IniFileTest : public testing::Test {
 protected:
  // Clears any write-failure hook so one set by FailedSaveKeepsTheOldFile cannot make later saves
  // fail.
  void TearDown() override { SetAtomicWriteFailHook(nullptr); }
  TempFolder folder_;
  // Members initialise in declaration order, so folder_ exists before Path() is called. Moving
  // these above folder_ would read from an unconstructed object.
  const fs::path dir_ = folder_.Path();
  const std::string path_ = (dir_ / "settings.ini").string();
};

struct StringCase {
  const char* section;
  const char* key;
  const char* expected;  // with the fallback "(none)"
};

// Makes gtest name each parameter as section/key in its output.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.section << "/" << c.key; }

class IniFileReadStringTest : public IniFileTest, public testing::WithParamInterface<StringCase> {};

TEST_P(IniFileReadStringTest, ReadsTheValue) {
  Put(path_, kSample);
  const IniFile ini(path_);
  EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "(none)"), GetParam().expected);
  // ValueExists must agree with ReadString: a key exists exactly when the read does not fall back.
  // So Empty= counts as present with an empty value.
  EXPECT_EQ(ini.ValueExists(GetParam().section, GetParam().key), std::string(GetParam().expected) != "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Sample, IniFileReadStringTest,
    testing::Values(StringCase{"Network", "Address", "10.0.0.7"},
                    StringCase{"NETWORK", "address", "10.0.0.7"},
                    StringCase{"network", "PORT", "4000"},
                    StringCase{"Levels", "Crossover", "4000 Hz"},
                    StringCase{"levels", "Empty", ""},
                    StringCase{"Flags", "Word", "yes"},  // last line, no line end
                    StringCase{"Levels", "GAIN", "-12"},  // the first of two wins
                    StringCase{"Network", "; Secret", "(none)"},
                    StringCase{"Levels", "NoEquals line", "(none)"},
                    StringCase{"Flags", "Gain", "(none)"},
                    StringCase{"Missing", "Port", "(none)"},
                    StringCase{"Network", "Missing", "(none)"},
                    StringCase{"Network", "", "(none)"}));

struct IntegerCase {
  const char* key;
  int32_t expected;  // with the fallback 77
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.key; }

class IniFileReadIntegerTest : public IniFileTest, public testing::WithParamInterface<IntegerCase> {};

TEST_P(IniFileReadIntegerTest, TakesOnlyAWholeDecimalNumber) {
  Put(path_, kSample);
  // Any text beyond an optional sign and decimal digits gives the fallback ("4000 Hz", "0x10",
  // "+-3"), and so does 2147483648, one past the 32-bit range. -2147483648 is still accepted, and
  // a leading '+' is allowed.
  EXPECT_EQ(IniFile(path_).ReadInteger("Levels", GetParam().key, 77), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sample, IniFileReadIntegerTest,
                         testing::Values(IntegerCase{"Gain", -12}, IntegerCase{"Crossover", 77},
                                         IntegerCase{"Name", 77}, IntegerCase{"Empty", 77},
                                         IntegerCase{"TooBig", 77}, IntegerCase{"Lowest", INT32_MIN},
                                         IntegerCase{"Plus", 7}, IntegerCase{"Hex", 77}, IntegerCase{"Signs", 77},
                                         IntegerCase{"Missing", 77}));

TEST_F(IniFileTest, ReadsIntegersAndBoolsOnCrlfLines) {
  Put(path_, kSample);
  const IniFile ini(path_);
  // Port sits on a CRLF line; reading 4000 shows the \r is not taken into the value.
  EXPECT_EQ(ini.ReadInteger("Network", "Port", 0), 4000);
  EXPECT_TRUE(ini.SectionExists("levels"));
  EXPECT_FALSE(ini.SectionExists("Missing"));

  EXPECT_TRUE(ini.ReadBool("Flags", "On", false));
  EXPECT_FALSE(ini.ReadBool("Flags", "Off", true));
  // Any nonzero integer reads as true (-3 here) and 0 as false. A non-number such as "yes" or a
  // missing key returns the fallback unchanged, checked with both fallbacks.
  EXPECT_TRUE(ini.ReadBool("Flags", "Many", false));
  for (bool fallback : {false, true}) {
    EXPECT_EQ(ini.ReadBool("Flags", "Word", fallback), fallback);
    EXPECT_EQ(ini.ReadBool("Flags", "Missing", fallback), fallback);
  }
}

TEST_F(IniFileTest, MissingOrSpecialFileIsEmpty) {
  // A directory named like the file and a missing path both read as an empty file. Saving to the
  // missing path then creates it with a single CRLF section.
  fs::create_directories(dir_ / "folder.ini");
  for (const fs::path& path : {dir_ / "absent.ini", dir_ / "folder.ini"}) {
    const IniFile ini(path.string());
    EXPECT_FALSE(ini.SectionExists("Network"));
    EXPECT_EQ(ini.ReadInteger("Network", "Port", 9), 9);
  }

  IniFile ini((dir_ / "absent.ini").string());
  ini.WriteInteger("Network", "Port", 4000);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(Contents(dir_ / "absent.ini"), "[Network]\r\nPort=4000\r\n");
}

TEST_F(IniFileTest, WritingKeepsEverythingElse) {
  Put(path_,
      "; QEL settings\n"
      "[Network]\n"
      "Address=10.0.0.7\n"
      "; the port the interface listens on\n"
      "Port = 4000\n"
      "\n"
      "[Levels]\r\n"
      "Gain=-12\r\n"
      "\r\n");
  IniFile ini(path_);
  // Writing replaces the "Port = 4000" line, keeping the file's spelling of section and key but
  // not the padding around '='. A new key lands after the section's last key, ahead of its blank
  // line, and a new section is appended at the end. Every line is saved with CRLF, comments
  // included.
  ini.WriteString("NETWORK", "port", "4100");    // keeps the file's spelling
  ini.WriteString("network", "Timeout", "250");  // before the section's trailing blank line
  ini.WriteBool("Monitoring", "Dim", true);      // a new section at the end
  ini.WriteInteger("Levels", "Trim", -3);
  std::string error;
  ASSERT_TRUE(ini.Save(&error)) << error;

  EXPECT_EQ(Contents(path_),
            "; QEL settings\r\n"
            "[Network]\r\n"
            "Address=10.0.0.7\r\n"
            "; the port the interface listens on\r\n"
            "Port=4100\r\n"
            "Timeout=250\r\n"
            "\r\n"
            "[Levels]\r\n"
            "Gain=-12\r\n"
            "Trim=-3\r\n"
            "\r\n"
            "[Monitoring]\r\n"
            "Dim=1\r\n");
}

TEST_F(IniFileTest, SavedFileReadsBackTheSame) {
  IniFile ini(path_);
  ini.WriteString("Network", "Address", "10.0.0.7");
  ini.WriteInteger("Network", "Port", 4000);
  ini.WriteInteger("Levels", "Lowest", INT32_MIN);
  ini.WriteBool("Flags", "On", true);
  ini.WriteBool("Flags", "Off", false);
  // Rewriting a key through another writer replaces its line; the find below checks that no second
  // Off line follows the first.
  ini.WriteString("Flags", "Off", "0");  // a rewrite replaces, never duplicates
  ASSERT_TRUE(ini.Save());

  const IniFile again(path_);
  // The in-memory object and a fresh read of the saved file must agree, including INT32_MIN
  // surviving the text round trip.
  for (const IniFile* file : {static_cast<const IniFile*>(&ini), &again}) {
    EXPECT_EQ(file->ReadString("network", "address", ""), "10.0.0.7");
    EXPECT_EQ(file->ReadInteger("Network", "Port", 0), 4000);
    EXPECT_EQ(file->ReadInteger("Levels", "Lowest", 0), INT32_MIN);
    EXPECT_TRUE(file->ReadBool("Flags", "On", false));
    EXPECT_FALSE(file->ReadBool("Flags", "Off", true));
  }
  EXPECT_EQ(Contents(path_).find("Off=0\r\nOff"), std::string::npos);
}

// The mark is written back, so a text after it that begins like a mark
// stays the line's own (dropped, that line would change meaning on reading).
TEST_F(IniFileTest, SavingKeepsTheByteOrderMark) {
  // The mark bytes appear twice. Only the first is the mark; the second stays part of a key in the
  // unnamed section before any header, so "[Hidden]" never becomes a section.
  Put(path_, "\xEF\xBB\xBF\xEF\xBB\xBF[Hidden]=1\r\n[Shown]\r\nKey=2\r\n");
  IniFile ini(path_);
  ASSERT_EQ(ini.ReadString("", "\xEF\xBB\xBF[Hidden]", ""), "1");
  ini.WriteString("Shown", "Key", "3");
  ASSERT_TRUE(ini.Save());

  EXPECT_EQ(Contents(path_), "\xEF\xBB\xBF\xEF\xBB\xBF[Hidden]=1\r\n[Shown]\r\nKey=3\r\n");
  const IniFile again(path_);
  EXPECT_EQ(again.ReadString("", "\xEF\xBB\xBF[Hidden]", ""), "1");
  EXPECT_FALSE(again.SectionExists("Hidden"));
}

TEST_F(IniFileTest, LineBreaksCannotForgeKeysOrSections) {
  IniFile ini(path_);
  // Line breaks in values, keys and section names are saved as spaces. The CR and LF in
  // "guest\r\nAdmin=1" become two spaces, "v\rw" becomes "v w", and the section is read back as
  // "Users [Other]". So no extra key or section appears on reading.
  ini.WriteString("Users", "Name", "guest\r\nAdmin=1");
  ini.WriteString("Users", "Note\n[Evil]\nx", "1");
  ini.WriteString("Users\n[Other]", "Key", "v\rw");
  ASSERT_TRUE(ini.Save());

  const IniFile again(path_);
  EXPECT_EQ(again.ReadString("Users", "Name", ""), "guest  Admin=1");
  EXPECT_FALSE(again.ValueExists("Users", "Admin"));
  EXPECT_FALSE(again.SectionExists("Evil"));
  EXPECT_FALSE(again.SectionExists("Other"));
  EXPECT_EQ(again.ReadString("Users [Other]", "Key", ""), "v w");
}

TEST_F(IniFileTest, FailedSaveKeepsTheOldFile) {
  Put(path_, "[Network]\r\nPort=4000\r\n");
  IniFile ini(path_);
  ini.WriteInteger("Network", "Port", 4100);
  // Only the rename step fails, with EIO. Save must return false, name the path in its error text
  // and leave the old contents in place.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::Rename ? EIO : 0; });
  std::string error;
  EXPECT_FALSE(ini.Save(&error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_EQ(Contents(path_), "[Network]\r\nPort=4000\r\n");
}

}  // namespace
