/*
 * Tests PrepareUserDataFolder, which builds the per-user data tree under a home folder from an
 * install folder. It covers a first start, later starts that keep the user's edits, and upgrades
 * caused by a changed or missing revision in version.ini or by a missing shipped tool. It also
 * covers the error text thrown when a folder cannot be made, and how the install folder is found
 * from the environment or from a program prefix. Each test gets a fresh temporary home and install
 * tree, and engine state is reset around it, because a Prepare call changes what GetDataFolder and
 * the other folder getters return.
 */
#include "shell/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "engine/ini_file.h"
#include "engine/setup_file.h"
#include "tests/shell/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

class DataFoldersTest : public ::testing::Test {
 protected:
  // Each test starts from cleared engine state, a freshly made install data set and an empty home
  // folder.
  void SetUp() override {
    ResetEngineState();
    MakeInstallData(install);
    fs::create_directories(home);
  }
  void TearDown() override { ResetEngineState(); }

  fs::path Root() const { return home / "Korvena" / "Ambrevalint Virelan"; }
  fs::path Measurement() const { return Root() / "DSP Frequency Response Measurement"; }
  // Reads REVISION from the [Data] section, giving "" when the file or key is missing.
  std::string Revision() const { return IniFile((Root() / "version.ini").string()).ReadString("Data", "REVISION", ""); }
  UserDataFolders Prepare() { return PrepareUserDataFolder(home.string(), install.string()); }
  // Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The install ships stand-in tools.
  void ShipTools() {
    const fs::path tools = install / "DSP Frequency Response Measurement";
    WriteFile((tools / "vimbra").string(), "#!/bin/sh\n");
    WriteFile((tools / "vimbra.ctf").string(), "ctf");
    // Shipped under this longer name; the tests expect the user's copy as vimbra_component_data.c.
    WriteFile((tools / "vimbra_mcc_component_data.c").string(), "c");
    WriteFile((tools / "pavrel").string(), "#!/bin/sh\n");
    WriteFile((tools / "measurement_signal.txt").string(), "signal periodic-pink\n");
  }

  TempFolder folder;
  // Declared after folder, so folder is already built when these paths are derived from it.
  fs::path home = folder.Path() / "home";
  fs::path install = folder.Path() / "install";
};

TEST_F(DataFoldersTest, AFreshStartMakesEveryFolderCopiesTheDataAndRecordsTheRevision) {
  const UserDataFolders folders = Prepare();
  EXPECT_FALSE(folders.upgraded);
  EXPECT_EQ(folders.root, Root().string());
  for (const char* sub : {"System", "Setup Files", "Images", "DSP Frequency Response Measurement",
                          "DSP Frequency Response Measurement/Microphones"}) {
    EXPECT_TRUE(fs::is_directory(Root() / sub)) << sub;
  }
  for (const char* file : {"Manual.pdf", "System/profile.ini", "Images/filterlog.bmp", "Images/Sublog.bmp",
                           "Images/logx.bmp"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / file)) << file;
  }
  EXPECT_EQ(Revision(), kDataRevision) << "written at once, or the next start would be an upgrade";
  // Each folder getter ends with a slash.
  EXPECT_EQ(GetDataFolder(), Root().string() + "/");
  EXPECT_EQ(GetSystemFolder(), Root().string() + "/System/");
  EXPECT_EQ(GetSetupFilesFolder(), Root().string() + "/Setup Files/");
}

TEST_F(DataFoldersTest, TheToolsStayExecutableAndTheDefaultCorrectionIsPlacedWheneverMissing) {
  const fs::path shipped = install / "DSP Frequency Response Measurement";
  WriteFile((shipped / "merovantus").string(), "#!/bin/sh\n");
  // The install copy is made executable for its owner, so the check below shows that the copy
  // keeps owner_exec.
  fs::permissions(shipped / "merovantus", fs::perms::owner_all);
  WriteFile((shipped / "Microphones" / "KorvenaVesmi000000.txt").string(), "20 0\n");
  const fs::path correction = Measurement() / "Microphones" / "KorvenaVesmi000000.txt";
  Prepare();
  EXPECT_NE(fs::status(Measurement() / "merovantus").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(Read(correction), "20 0\n");

  WriteFile(correction.string(), "edited");
  Prepare();
  // A start that is not an upgrade leaves existing files alone, so the edit survives.
  EXPECT_EQ(Read(correction), "edited") << "a start that is no upgrade keeps it";
  fs::remove(correction);
  Prepare();
  // Once the file is removed, the next start places the shipped correction again.
  EXPECT_EQ(Read(correction), "20 0\n");
}

TEST_F(DataFoldersTest, TheFirstStartPlacesTheShippedToolsInTheFolderItMakes) {
  ShipTools();
  Prepare();
  EXPECT_EQ(Read(Measurement() / "vimbra"), "#!/bin/sh\n");
  EXPECT_EQ(Read(Measurement() / "vimbra.ctf"), "ctf");
  EXPECT_EQ(Read(Measurement() / "vimbra_component_data.c"), "c");
  EXPECT_TRUE(fs::exists(Measurement() / "pavrel"));
  // Only the short name is written into the user's folder.
  EXPECT_FALSE(fs::exists(Measurement() / "vimbra_mcc_component_data.c"));
  // The tools measure against it; one lost since is copied again at the next start.
  EXPECT_EQ(Read(Measurement() / "measurement_signal.txt"), "signal periodic-pink\n");
  fs::remove(Measurement() / "measurement_signal.txt");
  Prepare();
  EXPECT_EQ(Read(Measurement() / "measurement_signal.txt"), "signal periodic-pink\n");
}

TEST_F(DataFoldersTest, TheSecondStartCopiesAndDeletesNothing) {
  ShipTools();
  Prepare();
  WriteFile((Measurement() / "Loopback.txt").string(), "input level calibration");
  WriteFile((Root() / "System" / "profile.ini").string(), "[PROFILE1]\nName=Mine\n");
  // A folder the user or a tool made inside the measurement folder survives a plain start; the
  // upgrade test below shows a merovantus_mcr folder removed.
  fs::create_directories(Measurement() / "vimbra_mcr");
  // The Images folder is filled only when it is made: the user's own grid
  // stays, and a picture the user deleted stays deleted.
  WriteFile((Root() / "Images" / "filterlog.bmp").string(), "my grid");
  fs::remove(Root() / "Images" / "Sublog.bmp");
  const UserDataFolders again = Prepare();
  EXPECT_FALSE(again.upgraded);
  EXPECT_EQ(Read(Root() / "Images" / "filterlog.bmp"), "my grid");
  EXPECT_FALSE(fs::exists(Root() / "Images" / "Sublog.bmp"));
  EXPECT_EQ(Read(Measurement() / "Loopback.txt"), "input level calibration");
  EXPECT_EQ(Read(Root() / "System" / "profile.ini"), "[PROFILE1]\nName=Mine\n");
  EXPECT_TRUE(fs::is_directory(Measurement() / "vimbra_mcr"));
}

TEST_F(DataFoldersTest, AnUpgradeRefreshesProfilesAndToolsAndForgetsTheInputCalibration) {
  struct Case {
    const char* what;
    std::function<void()> before;  // after a first start
    bool newRevision;              // the room profiles are placed again only then
  } cases[] = {
      {"another revision", [&] { WriteFile((Root() / "version.ini").string(), "[Data]\nREVISION=1.4.2\n"); }, true},
      {"no revision", [&] { fs::remove(Root() / "version.ini"); }, true},
      {"a shipped tool missing", [&] { fs::remove(Measurement() / "pavrel"); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts with no user tree at all, so the previous case's upgrade leaves nothing
    // behind.
    fs::remove_all(home / "Korvena");
    ShipTools();
    Prepare();
    // The user's state before the upgrade: an input calibration, an edited profile, a stale tool,
    // a runtime folder and an edited picture.
    WriteFile((Measurement() / "Loopback.txt").string(), "old");
    WriteFile((Root() / "System" / "profile.ini").string(), "[PROFILE1]\nName=Mine\n");
    WriteFile((Measurement() / "vimbra").string(), "old tool");
    WriteFile((Measurement() / "merovantus_mcr" / "lib" / "x").string(), "runtime");
    WriteFile((Root() / "Images" / "filterlog.bmp").string(), "my grid");
    c.before();

    const UserDataFolders folders = Prepare();
    EXPECT_TRUE(folders.upgraded) << c.what;
    EXPECT_EQ(Revision(), kDataRevision) << c.what;
    EXPECT_FALSE(fs::exists(Measurement() / "Loopback.txt")) << c.what;
    EXPECT_FALSE(fs::exists(Measurement() / "merovantus_mcr")) << c.what;
    // Only a changed or missing revision replaces profile.ini with the install copy; a missing
    // tool refreshes the tools but keeps the user's profile.
    EXPECT_EQ(Read(Root() / "System" / "profile.ini"),
              c.newRevision ? Read(install / "System" / "profile.ini") : "[PROFILE1]\nName=Mine\n")
        << c.what;
    EXPECT_EQ(Read(Measurement() / "vimbra"), "#!/bin/sh\n") << c.what;
    EXPECT_EQ(Read(Measurement() / "vimbra_component_data.c"), "c") << c.what << ": stored under its short name";
    EXPECT_TRUE(fs::exists(Measurement() / "pavrel")) << c.what;
    EXPECT_EQ(Read(Root() / "Images" / "filterlog.bmp"), "my grid") << c.what << ": pictures are not refreshed";
  }
}

// With no tools in the install, the measurement folder lacks them after the first start, yet the
// second start is no upgrade and keeps Loopback.txt.
TEST_F(DataFoldersTest, WithoutShippedToolsNoToolIsLookedFor) {
  Prepare();
  WriteFile((Measurement() / "Loopback.txt").string(), "kept");
  EXPECT_FALSE(Prepare().upgraded);
  EXPECT_TRUE(fs::exists(Measurement() / "Loopback.txt"));
}

TEST_F(DataFoldersTest, AFolderThatCannotBeMadeStopsTheStartNamingTheWholeFolderAndWhy) {
  struct Case {
    const char* what;
    std::function<void()> block;
    std::string folder;  // as the text names it
  } cases[] = {
      // A file where a folder must go fails for every user, root included.
      {"home is a file", [&] { fs::remove_all(home); WriteFile(home.string(), "x"); },
       (home / "Korvena").generic_string() + "/"},
      {"root is a file", [&] { WriteFile(Root().string(), "x"); }, Root().generic_string()},
      {"measurement folder is a file",
       [&] { Prepare(); fs::remove_all(Measurement()); WriteFile(Measurement().string(), "x"); },
       Measurement().generic_string()},
      {"microphones is a file",
       [&] { Prepare(); fs::remove_all(Measurement() / "Microphones"); WriteFile((Measurement() / "Microphones").string(), "x"); },
       (Measurement() / "Microphones").generic_string()},
  };
  for (const Case& c : cases) {
    // A fresh, empty home for each case; block then puts a file where one of the folders must go.
    fs::remove_all(home);
    fs::create_directories(home);
    c.block();
    try {
      Prepare();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      // The text must start with exactly this line; for "home is a file" the folder is
      // home/Korvena/ with a trailing slash, the first folder that cannot be made under the
      // blocked home.
      const std::string head = "Cannot create " + c.folder + " directory.\n";
      EXPECT_EQ(text.substr(0, head.size()), head) << c.what;
      EXPECT_GT(text.size(), head.size()) << c.what << ": the reason follows";
    }
  }
  try {
    // With an empty home the text names $HOME literally and gives "HOME is not set" as the reason.
    PrepareUserDataFolder("", install.string());
    ADD_FAILURE() << "no home: no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot create $HOME/Korvena/ directory.\nHOME is not set");
  }
}

TEST_F(DataFoldersTest, CopyFailuresAreIgnored) {
  // With no install data every copy fails, yet the folders are still made and no exception
  // escapes.
  fs::remove_all(install);
  EXPECT_NO_THROW(Prepare());
  EXPECT_TRUE(fs::is_directory(Root() / "Images"));
  EXPECT_FALSE(fs::exists(Root() / "Manual.pdf"));
}

TEST_F(DataFoldersTest, TheInstallFolderCanBeNamedByTheEnvironment) {
  // The environment variable overrides every other source; once it is unset the fallback is still
  // a non-empty path.
  setenv("QEL_DATA_DIR", install.c_str(), 1);
  EXPECT_EQ(InstallDataFolder(), install.string());
  unsetenv("QEL_DATA_DIR");
  EXPECT_FALSE(InstallDataFolder().empty());
}

TEST_F(DataFoldersTest, AnInstalledProgramFindsTheDataBesideItsPrefix) {
  const fs::path prefix = install.parent_path() / "prefix";
  fs::create_directories(prefix / "bin");
  unsetenv("QEL_DATA_DIR");
  // No share/qel beside it: the folder configured at build time.
  EXPECT_EQ(InstallDataFolderFor((prefix / "bin").string()), InstallDataFolderFor(""));
  fs::create_directories(prefix / "share" / "qel");
  // Once prefix/share/qel exists it is chosen, as a canonical path.
  EXPECT_EQ(InstallDataFolderFor((prefix / "bin").string()), fs::canonical(prefix / "share" / "qel").string());
  setenv("QEL_DATA_DIR", install.c_str(), 1);
  // The environment variable still takes priority over a share/qel folder beside the prefix.
  EXPECT_EQ(InstallDataFolderFor((prefix / "bin").string()), install.string());
  unsetenv("QEL_DATA_DIR");
}

}  // namespace
