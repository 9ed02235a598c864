#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "engine/setup_file.h"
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
    mkfifo((setups / "pipe.qel").c_str(), 0600);
    // A setup whose path is 300 bytes long (nested folders keep each name short).
    fs::path deep = setups;
    while (300 - deep.string().size() > 70) deep /= std::string(60, 'd');
    const size_t nameLength = 300 - deep.string().size() - 1;
    longPath = (deep / (std::string(nameLength - 4, 'f') + ".qel")).string();
    WriteSetup(longPath);
    PrepareUserDataFolder(Home().string(), Install().string());
  }
  std::string At(const char* name) const { return (setups / name).string(); }

  fs::path setups;
  std::string longPath;
};

TEST_F(CommandLineTest, TheFirstArgumentThatIsASetupFileIsOpened) {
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
  for (const Case& c : cases) {
    const StartupFile s = ReadCommandLine(c.arguments);
    const std::string what = c.arguments.empty() ? "none" : c.arguments.back();
    EXPECT_EQ(s.openFileAtStart, c.open) << what;
    if (c.open) {
      EXPECT_EQ(s.fileName, c.file) << what;
    }
  }
}

TEST_F(CommandLineTest, LastTakesTheMostRecentSetupWhenItStillExists) {
  EXPECT_FALSE(ReadCommandLine({"last", At("lower.qel")}).openFileAtStart)
      << "an empty list: \"last\" ends the search with nothing to open";

  const std::string gone = WriteSetup((setups / "gone.qel").string());
  PrepareUserDataFolder(Home().string(), Install().string());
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

TEST_F(CommandLineTest, TheMainWindowRemembersTheNamedSetup) {
  TFormQELMain& main = CreateWindows({At("upper.QEL")});
  EXPECT_TRUE(main.OpenFileAtStart);
  EXPECT_EQ(main.StartupFileName, At("upper.QEL"));
}

}  // namespace
