/*
 * Tests how ReadCommandLine picks the setup to open at start. The fixture writes setups with
 * lower, upper and mixed-case extensions, a file without the setup magic, a FIFO and a 300-byte
 * path. The "last" argument is checked against the recent-file list. A refused argument is held
 * back until BeginStart, then shown as one error dialog naming it. The main window keeps the file
 * it was given.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "engine/setup_file.h"
#include "engine/strings.h"
#include "shell/data_folders.h"
#include "tests/shell/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

class CommandLineTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    setups = folder.Path() / "setups";
    WriteSetup((setups / "lower.qel").string());
    WriteSetup((setups / "upper.QEL").string());
    WriteSetup((setups / "mixed.Qel").string());
    WriteFile((setups / "nomagic.qel").string(), std::string(4096, 'x'));
    // A FIFO with a setup's name. The cases expect it to be refused, not opened.
    mkfifo((setups / "pipe.qel").c_str(), 0600);
    // A setup whose path is 300 bytes long (nested folders keep each name short).
    fs::path deep = setups;
    while (300 - deep.string().size() > 70) deep /= std::string(60, 'd');
    // The loop adds 60-character folders while more than 70 bytes remain, and the name fills the
    // rest, less one byte for the separator. For example, from 40 bytes: 101, 162, 223, 284; then
    // nameLength is 15, giving 11 f's plus ".qel", for 284 + 1 + 15 = 300.
    const size_t nameLength = 300 - deep.string().size() - 1;
    longPath = (deep / (std::string(nameLength - 4, 'f') + ".qel")).string();
    WriteSetup(longPath);
    // Runs after the files are written, so every case starts with a prepared user data folder.
    PrepareUserDataFolder(Home().string(), Install().string());
  }
  std::string At(const char* name) const { return (setups / name).string(); }

  fs::path setups;
  std::string longPath;
};

TEST_F(CommandLineTest, TheFirstArgumentThatIsASetupFileIsOpened) {
  // Guards the 300-byte construction the long-path case relies on.
  ASSERT_EQ(longPath.size(), 300u);
  struct Case {
    std::vector<std::string> arguments;
    bool open;
    std::string file;
  } cases[] = {
      {{At("lower.qel")}, true, At("lower.qel")},
      {{At("upper.QEL")}, true, At("upper.QEL")},
      {{At("mixed.Qel")}, false, ""},
      {{At("nomagic.qel")}, false, ""},
      {{At("pipe.qel")}, false, ""},
      {{longPath}, false, ""},
      {{At("missing.qel")}, false, ""},
      {{"-x", At("mixed.Qel"), At("upper.QEL"), At("lower.qel")}, true, At("upper.QEL")},
      {{}, false, ""},
  };
  // Only .qel and .QEL are accepted. "-x" and mixed.Qel are passed over, so the first qualifying
  // argument, upper.QEL, wins.
  for (const Case& c : cases) {
    const StartupFile s = ReadCommandLine(c.arguments);
    const std::string what = c.arguments.empty() ? "none" : c.arguments.back();
    EXPECT_EQ(s.openFileAtStart, c.open) << what;
    if (c.open) {
      EXPECT_EQ(s.fileName, c.file) << what;
    }
    // refused holds the first argument when nothing opens. It is empty when a file opens or there
    // are no arguments.
    EXPECT_EQ(s.refused, c.open || c.arguments.empty() ? std::string() : c.arguments.front()) << what;
  }
}

TEST_F(CommandLineTest, LastTakesTheMostRecentSetupWhenItStillExists) {
  // No recent file has been pushed yet, so the list is empty.
  EXPECT_FALSE(ReadCommandLine({"last", At("lower.qel")}).openFileAtStart)
      << "an empty list: \"last\" ends the search with nothing to open";

  const std::string gone = WriteSetup((setups / "gone.qel").string());
  PrepareUserDataFolder(Home().string(), Install().string());
  // Pushing lower.qel and then gone.qel makes gone.qel the newest entry. After it is deleted,
  // "last" does not fall back to lower.qel.
  for (const std::string& path : {At("lower.qel"), gone}) {
    SetSetupFilePath(path);
    PushRecentFile();
  }
  fs::remove(gone);
  EXPECT_FALSE(ReadCommandLine({"last"}).openFileAtStart) << "the newest entry names a deleted file";

  SetSetupFilePath(At("upper.QEL"));
  PushRecentFile();
  const StartupFile s = ReadCommandLine({"last"});
  EXPECT_TRUE(s.openFileAtStart);
  EXPECT_EQ(s.fileName, At("upper.QEL"));
}

// A file named on the command line that cannot be opened is not dropped
// silently: the start says which and why before the search begins.
TEST_F(CommandLineTest, ARefusedFileIsNamedWithTheReasonWhenTheStartBegins) {
  struct Case {
    std::string argument;
    int32_t message;
    std::string reason;
  } cases[] = {
      {At("missing.qel"), 5122, ""},
      {At("mixed.Qel"), 5128, LoadStr(9055)},
      {At("nomagic.qel"), 5128, DescribeSetupLoadError(SetupLoadError::BadMagic)},
      {At("pipe.qel"), 5128, DescribeSetupLoadError(SetupLoadError::CannotRead)},
  };
  for (const Case& c : cases) {
    // Each case restarts, so dialogs and windows from the previous case do not carry over.
    Restart();
    CreateWindows({c.argument});
    EXPECT_FALSE(Main().OpenFileAtStart()) << c.argument;
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing before the start";
    BeginStart();
    ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{c.message}) << c.argument;
    EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Error);
    // The text is the message string, a newline and the argument, then the reason on its own line
    // when there is one. A missing file has no reason line.
    const std::string after = "\n" + c.argument + (c.reason.empty() ? "" : "\n" + c.reason);
    EXPECT_EQ(dialogs.shown[0].text, QString::fromStdString(LoadStr(c.message) + after)) << c.argument;
    Main().EndStartForm();
  }
  Restart();
  CreateWindows({At("lower.qel")});
  BeginStart();
  EXPECT_TRUE(dialogs.shown.empty()) << "a file that qualifies is opened, not refused";
  Main().EndStartForm();
}

TEST_F(CommandLineTest, TheMainWindowRemembersTheNamedSetup) {
  TFormQELMain& main = CreateWindows({At("upper.QEL")});
  EXPECT_TRUE(main.OpenFileAtStart());
  // The name is kept exactly as given, extension case included.
  EXPECT_EQ(main.StartupFileName(), At("upper.QEL"));
}

}  // namespace
