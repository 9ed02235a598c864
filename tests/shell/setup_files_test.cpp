// Opening, saving and closing setups from the main window: one save question
// before anything changes, files the engine refuses change nothing, failed
// saves keep the file and the flags, Save As carries the setup's folder,
// and the password dialogs give their texts.

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>

#include "engine/atomic_file.h"
#include "engine/groups.h"
#include "engine/password.h"
#include "engine/strings.h"
#include "engine/text_field.h"
#include "shell/setup_folder.h"
#include "shell/system_setup_window.h"
#include "shell/level_window.h"
#include "shell/volume_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace fs = std::filesystem;

namespace {

using A = MessageDialogs::Answer;

// Adds to the main-window fixture two setup files in the Setup Files folder and a way to make
// atomic writes fail.
class SetupFilesTest : public MainWindowTest {
 protected:
  void TearDown() override {
    // Clears the write-fail hook before the base teardown, so no later test inherits failing
    // writes.
    SetAtomicWriteFailHook(nullptr);
    MainWindowTest::TearDown();
  }
  // studio.qel and other.qel (start-up levels -100 and -60), studio open in demo mode.
  void OpenStudio() {
    studio = Fixture("demo.qel");
    // The demo fixture is moved under the Setup Files folder as studio.qel, and studio then names
    // its new path.
    fs::rename(studio, SetupFiles() + "/studio.qel");
    studio = SetupFiles() + "/studio.qel";
    other = DemoVariant("other.qel", [] { StoreStartupVolume(-60); });
    OpenInDemo(studio);
    ASSERT_EQ(GetSetupFilePath(), studio);
    // Drops the dialogs the open showed, so each test counts only its own messages.
    dialogs.shown.clear();
  }
  // The header a file holds now.
  static SetupHeader HeaderOf(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    SetupHeader h{};
    // A file shorter than a header gives an all-zero header instead of a partial copy.
    if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
    return h;
  }
  // Every write in the folder fails as in a folder we may not write to.
  void LockWrites() {
    // Only the step that creates the temporary file fails, with EACCES; every other step reports 0
    // and goes on.
    SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::CreateTemporary ? EACCES : 0; });
  }

  std::string studio, other;
};

TEST_F(SetupFilesTest, OneSaveQuestionBeforeAnythingChangesWhereverTheOpenComesFrom) {
  enum class From { Menu, Recent, Companion };
  struct Case {
    From from;
    A answer;
  };
  std::vector<Case> cases;
  // Nine cases: each source of the open is paired with Yes, No and Cancel.
  for (From from : {From::Menu, From::Recent, From::Companion}) {
    for (A answer : {A::Yes, A::No, A::Cancel}) cases.push_back({from, answer});
  }
  for (const Case& c : cases) {
    // The label is the source's index and the answer's index; for example Recent is source 1.
    const std::string what = std::to_string(static_cast<int>(c.from)) + "/" + std::to_string(static_cast<int>(c.answer));
    Restart();
    files = FakeFileDialogs();
    OpenStudio();
    EXPECT_TRUE(Main().OpenSetupFileByName(other)) << what;
    // Opening other and then studio leaves studio first and other second in the recent list, so
    // RecentFileItems[1] opens other.
    EXPECT_TRUE(Main().OpenSetupFileByName(studio)) << what;  // other is the second recent setup now
    // A changed preset level makes the setup modified, which brings up the save question.
    SetPresetLevel(0, LevelStep(-20));
    const std::string studioBefore = ReadBytes(studio);
    const std::string otherBefore = ReadBytes(other);
    dialogs.shown.clear();
    dialogs.answers = {c.answer};
    switch (c.from) {
      case From::Menu:
        files.opens = {other};
        Main().OpenFile();
        break;
      case From::Recent: MainControls(Main()).Menu.RecentFileItems[1]->trigger(); break;
      case From::Companion: Main().CompanionMessage(QByteArray::fromStdString(other)); break;
    }
    // Whatever the source, the only dialog shown is message 4355.
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4355}) << what << ": asked once";
    EXPECT_EQ(ReadBytes(other), otherBefore) << what << ": the file being opened is never written";
    if (c.answer == A::Cancel) {
      EXPECT_EQ(GetSetupFilePath(), studio) << what;
      EXPECT_TRUE(IsSetupModified()) << what;
      EXPECT_EQ(GetPresetLevel(0).count(), -20) << what;
      EXPECT_EQ(ReadBytes(studio), studioBefore) << what;
      continue;
    }
    EXPECT_EQ(GetSetupFilePath(), other) << what;
    EXPECT_EQ(GetStartupVolume(), -60) << what;
    EXPECT_FALSE(IsSetupModified()) << what;
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan [ other.qel ]")) << what;
    // With Yes the studio file holds the changed level -20; with No it keeps -60, the value it had
    // before.
    EXPECT_EQ(HeaderOf(studio).volumeLevels[0], c.answer == A::Yes ? -20 : -60) << what << ": Yes saved the old setup";
  }
}

// Three ways the Yes's save can fail, each tried before opening a file, before New and before
// closing the window.
TEST_F(SetupFilesTest, AYesWhoseSaveFailedStopsTheOpenTheNewSetupAndTheClose) {
  struct Case {
    const char* what;
    std::optional<std::string> password;  // the setup is protected by "studio"
    std::vector<int32_t> messages;
  } cases[] = {{"password cancelled", std::nullopt, {4355}},
               {"wrong password", "nope", {4355, 5121}},
               {"write error", "studio", {4355, 9001}}};
  for (const Case& c : cases) {
    for (int action = 0; action < 3; ++action) {
      const std::string what = std::string(c.what) + " action " + std::to_string(action);
      Restart();
      prompts = FakePasswordPrompts();
      OpenStudio();
      ASSERT_TRUE(SetPassword("studio"));
      SetPresetLevel(0, LevelStep(-20));
      // Only the write error case locks writes, and only after the password was set and the level
      // changed.
      if (std::string(c.what) == "write error") LockWrites();
      const std::string before = ReadBytes(studio);
      dialogs.shown.clear();
      dialogs.answers = {A::Yes};
      // The one password typed at the save's prompt; nullopt stands for cancelling it.
      prompts.passwords = {c.password};
      switch (action) {
        case 0: EXPECT_FALSE(Main().OpenSetupFileByName(other)) << what; break;
        case 1: Main().MakeNewSetup(); break;
        case 2: Main().close(); break;
      }
      // 4355 alone when the prompt was cancelled, then 5121 after a wrong password or 9001 after a
      // failed write.
      EXPECT_EQ(dialogs.Ids(), c.messages) << what;
      EXPECT_EQ(GetSetupFilePath(), studio) << what;
      EXPECT_EQ(GetPresetLevel(0).count(), -20) << what << ": the changes are still there";
      EXPECT_TRUE(IsSetupModified()) << what;
      // A failed save also stops the close: the window stays visible and has not closed.
      EXPECT_TRUE(Main().isVisible()) << what;
      EXPECT_FALSE(Main().HasClosed()) << what;
      EXPECT_EQ(ReadBytes(studio), before) << what;
    }
  }
}

TEST_F(SetupFilesTest, FilesTheEngineRefusesChangeNothing) {
  OpenStudio();
  const std::string good = ReadBytes(studio);
  // Cutting the last 10 bytes makes the size not match, reported as SizeMismatch.
  std::string truncated = good.substr(0, good.size() - 10);
  std::string wrongMagic = good;
  wrongMagic[0] = 'X';
  std::string hugeCounts = good;
  const int32_t huge = 100000;
  // Writes 100000 into the four bytes at offset 3868, which the engine refuses with BadCounts.
  std::memcpy(hugeCounts.data() + 3868, &huge, sizeof huge);
  WriteFile(SetupFiles() + "/truncated.qel", truncated);
  WriteFile(SetupFiles() + "/magic.qel", wrongMagic);
  WriteFile(SetupFiles() + "/huge.qel", hugeCounts);
  // Good bytes under a .txt name are refused with the text of message 9055 as reason.
  WriteFile(SetupFiles() + "/notes.txt", good);
  // A FIFO and a folder, each named .qel, both fail as CannotRead.
  ASSERT_EQ(mkfifo((SetupFiles() + "/fifo.qel").c_str(), 0600), 0);
  fs::create_directories(SetupFiles() + "/folder.qel");
  struct Case {
    const char* name;
    int32_t message;
    int32_t menuMessage;
    std::string reason;  // after the path
  } cases[] = {
      {"missing.qel", 5122, 5122, ""},
      {"truncated.qel", 5128, 5128, DescribeSetupLoadError(SetupLoadError::SizeMismatch)},
      {"magic.qel", 5128, 5128, DescribeSetupLoadError(SetupLoadError::BadMagic)},
      {"huge.qel", 5128, 5128, DescribeSetupLoadError(SetupLoadError::BadCounts)},
      {"notes.txt", 5128, 5128, LoadStr(9055)},
      {"fifo.qel", 5128, 5128, DescribeSetupLoadError(SetupLoadError::CannotRead)},
      {"folder.qel", 5128, 5128, DescribeSetupLoadError(SetupLoadError::CannotRead)},
  };
  // The level is set to -70 so each refused open can be checked to bring it back.
  MainControls(Main()).Slider_Volume->setValue(-70);
  const uint64_t start = clock.NowMs();
  for (const Case& c : cases) {
    for (bool fromMenu : {false, true}) {
      const std::string path = SetupFiles() + "/" + c.name;
      const std::string what = std::string(c.name) + (fromMenu ? " from the menu" : "");
      const int32_t message = fromMenu ? c.menuMessage : c.message;
      dialogs.shown.clear();
      if (fromMenu) {
        files.opens = {path};
        Main().OpenFile();
      } else {
        EXPECT_FALSE(Main().OpenSetupFileByName(path)) << what;
      }
      ASSERT_EQ(dialogs.Ids(), message ? std::vector<int32_t>{message} : std::vector<int32_t>{}) << what;
      if (message == 5128) {
        // The message text is message 5128, the path and the reason, each on its own line.
        const std::string expected = LoadStr(5128) + "\n" + path + "\n" + c.reason;
        EXPECT_EQ(dialogs.shown[0].text, QString::fromStdString(expected)) << what;
      }
      EXPECT_EQ(GetSetupFilePath(), studio) << what;
      EXPECT_EQ(Main().windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan [ studio.qel ]")) << what;
      EXPECT_EQ(GetGroupCount(), 1) << what;
      EXPECT_EQ(GetRecentFile(0), studio) << what;
      EXPECT_EQ(Main().Level().count(), -70) << what << ": the level comes back";
      EXPECT_EQ(Main().Strips().Listed(), 3) << what;
    }
  }
  // 100 ms passes before each load tried, 7 from the menu and 2 by name: 9 loads, 900 ms.
  EXPECT_EQ(clock.NowMs() - start, 100u * (7 + 2)) << "100 ms before each load tried: every menu open, two named ones";
}

TEST_F(SetupFilesTest, ASaveThatFailsKeepsTheFileTheFlagAndTheCaption) {
  OpenStudio();
  SetPresetLevel(1, LevelStep(-30));
  const std::string before = ReadBytes(studio);
  // The folder is made read-only and the hook also fails the write, since root may write into a
  // read-only folder.
  chmod(SetupFiles().c_str(), 0555);
  LockWrites();  // also as root, who may write anywhere
  Main().SaveFile(false);
  // Permissions come back before the first ASSERT, so a failing assertion does not leave the
  // folder locked for the teardown.
  chmod(SetupFiles().c_str(), 0755);
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9001});
  // The error text names the file in single quotes.
  EXPECT_NE(dialogs.shown[0].text.toStdString().find("'" + studio + "'"), std::string::npos);
  EXPECT_EQ(ReadBytes(studio), before);
  EXPECT_TRUE(IsSetupModified());
  EXPECT_EQ(Main().windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan [ studio.qel ]"));

  // Save As to a new file that cannot be written: the password it cleared comes back.
  ASSERT_TRUE(SetPassword("studio"));
  dialogs.shown.clear();
  files.saves = {SetupFiles() + "/copy.qel"};
  Main().SaveFile(true);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{9001});
  EXPECT_FALSE(fs::exists(SetupFiles() + "/copy.qel"));
  EXPECT_TRUE(IsPasswordSet());
  EXPECT_TRUE(CheckPassword("studio"));
  EXPECT_EQ(GetSetupFilePath(), studio);
  // No _Balivor folder is made for the copy that was never written.
  EXPECT_FALSE(fs::exists(SetupFiles() + "/copy_Balivor")) << "nothing follows a Save As that failed";
}

TEST_F(SetupFilesTest, SaveAsCarriesTheSetupsFolderAndKeepsWhatIsThere) {
  struct Case {
    const char* what;
    std::string target;  // under Setup Files
    std::string plainMessage;  // empty for a refusal by the save error with its reason
    bool saved;
  } cases[] = {
      {"a new name", "studio2.qel", "", true},
      {"an existing folder of the new name", "studio3.qel", "", true},
      {"the same name", "studio.qel", "", true},
      {"201 characters", std::string(), "You root + file were too long (max 200).", false},
      {"a 61-character name", std::string(57, 'n') + ".qel", "You file name was too long (max 60 with extension).",
       false},
      {"another extension", "studio2.txt", "", false},
  };
  for (Case& c : cases) {
    Restart();
    files = FakeFileDialogs();
    OpenStudio();
    // The studio's own folder with a backup, a .bak file, a levels file and a sub-folder;
    // studio3_Balivor already holds a studio3.qel that must survive.
    const fs::path old = SetupFiles() + "/studio_Balivor";
    WriteFile((old / "studio.qel").string(), "backup");
    WriteFile((old / "studio.bak").string(), "bak");
    WriteFile((old / "studio_balivor_levels.txt").string(), "levels");
    WriteFile((old / "run1" / "vimbra.txt").string(), "run");
    WriteFile(SetupFiles() + "/studio3_Balivor/studio3.qel", "keep");
    // Makes the path exactly 201 characters for any folder length S: the name has 200 - S
    // characters, so S + 1 + (200 - S) = 201.
    if (c.target.empty()) c.target = std::string(200 - SetupFiles().size() - 1 - 4 + 1, 'x') + ".qel";
    const std::string target = SetupFiles() + "/" + c.target;
    // Makes sure the built path really goes over the 200-character limit.
    if (c.target.size() > 60 + 1 || c.what == std::string("201 characters")) {
      ASSERT_GT(target.size(), 200u) << c.what;
    }
    files.saves = {target};
    dialogs.shown.clear();
    Main().SaveFile(true);
    // The save dialog opens in the Setup Files folder and suggests the current file.
    EXPECT_EQ(files.folders, std::vector<std::string>{GetSetupFilesFolder()}) << c.what;
    EXPECT_EQ(files.suggested, std::vector<std::string>{studio}) << c.what;
    if (!c.saved) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << c.what << ": every refusal says why";
      // A plain message is compared as it stands; otherwise it is message 9001 with the target in
      // quotes and the reason from message 9055.
      if (!c.plainMessage.empty()) {
        EXPECT_EQ(dialogs.shown[0].text.toStdString(), c.plainMessage) << c.what;
      } else {
        EXPECT_EQ(dialogs.shown[0].id, 9001) << c.what;
        EXPECT_EQ(dialogs.shown[0].text,
                  BreakMessageLines(QString::fromStdString(LoadStr(9001))) +
                      QString::fromStdString("\n'" + target + "'\n" + LoadStr(9055)))
            << c.what;
      }
      EXPECT_FALSE(fs::exists(target)) << c.what;
      EXPECT_EQ(GetSetupFilePath(), studio) << c.what;
      continue;
    }
    EXPECT_TRUE(dialogs.shown.empty()) << c.what;
    EXPECT_EQ(GetSetupFilePath(), target) << c.what;
    EXPECT_EQ(GetRecentFile(0), target) << c.what;
    const std::string base = fs::path(target).stem().string();
    EXPECT_EQ(Main().windowTitle().toStdString(), "Korvena Ambrevalint Virelan [ " + base + ".qel ]") << c.what;
    const fs::path now = SetupFiles() + "/" + base + "_Balivor";
    EXPECT_EQ(ReadBytes((old / "studio.qel").string()), "backup") << c.what << ": the old folder stays";
    EXPECT_EQ(ReadBytes((old / "run1" / "vimbra.txt").string()), "run") << c.what;
    // Saving under the same name copies nothing: the folder keeps studio.qel, other.qel and two
    // folders.
    if (base == "studio") {
      EXPECT_EQ(std::distance(fs::directory_iterator(SetupFiles()), fs::directory_iterator()), 4)
          << "studio.qel, other.qel and two folders: nothing copied";
      continue;
    }
    // The old folder is copied with its sub-folders, and files named after the old base take the
    // new base.
    EXPECT_EQ(ReadBytes((now / "run1" / "vimbra.txt").string()), "run") << c.what << ": copied with its sub-folders";
    EXPECT_EQ(ReadBytes((now / (base + ".bak")).string()), "bak") << c.what;
    EXPECT_EQ(ReadBytes((now / (base + "_balivor_levels.txt")).string()), "levels") << c.what;
    if (base == "studio3") {
      // When studio3_Balivor already exists its studio3.qel stays, and the backup keeps the name
      // studio.qel.
      EXPECT_EQ(ReadBytes((now / "studio3.qel").string()), "keep") << "a rename never replaces a file";
      EXPECT_EQ(ReadBytes((now / "studio.qel").string()), "backup");
    } else {
      EXPECT_EQ(ReadBytes((now / (base + ".qel")).string()), "backup") << c.what;
      EXPECT_FALSE(fs::exists(now / "studio.qel")) << c.what;
    }
  }
}

TEST_F(SetupFilesTest, RenameNoReplaceLeavesAnExistingTarget) {
  WriteFile(folder / "a", "a");
  WriteFile(folder / "b", "b");
  // The rename is refused when the target exists, and the target's content stays.
  EXPECT_FALSE(RenameNoReplace(folder / "a", folder / "b"));
  EXPECT_EQ(ReadBytes(folder / "b"), "b");
  // To a free name the rename moves the file, leaving no source behind.
  EXPECT_TRUE(RenameNoReplace(folder / "a", folder / "c"));
  EXPECT_EQ(ReadBytes(folder / "c"), "a");
  EXPECT_FALSE(fs::exists(folder / "a"));
}

struct PasswordCase {
  const char* what;
  // Null means the setup starts without a password.
  const char* existing;  // the setup's password before, or none
  bool remove;
  std::deque<A> answers;
  std::deque<std::optional<std::string>> passwords;
  std::deque<std::optional<PasswordPrompts::NewPassword>> newPasswords;
  std::vector<int32_t> messages;
  // Null means neither the setup nor its file holds a password at the end.
  const char* after;  // the password afterwards in the setup and its file, or none
  QStringList captions;
};

// The case's name in test lists and failures.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.what; }

// Each case lists the answers to questions, the typed passwords, the new-password pairs, the
// expected message ids and the prompt captions in the order shown. For example, "change, wrong"
// answers Yes to 4103 and types "Old" for "old", so 4613 follows and the password stays "old".
const std::vector<PasswordCase>& PasswordCases() {
  using NP = PasswordPrompts::NewPassword;
  static const std::vector<PasswordCase> cases = {
      {"set", nullptr, false, {}, {}, {NP{"abc", "abc"}}, {4614}, "abc", {"Set System Setup Password"}},
      {"set, mismatch", nullptr, false, {}, {}, {NP{"abc", "abd"}}, {4615}, nullptr, {"Set System Setup Password"}},
      {"set, empty", nullptr, false, {}, {}, {NP{"", ""}}, {4615}, nullptr, {"Set System Setup Password"}},
      {"set, cancelled", nullptr, false, {}, {}, {std::nullopt}, {}, nullptr, {"Set System Setup Password"}},
      {"change", "old", false, {A::Yes}, {"old"}, {NP{"new", "new"}}, {4103, 4610}, "new", {"System Setup Password", "Change System Setup Password"}},
      {"change, No", "old", false, {A::No}, {}, {}, {4103}, "old", {}},
      {"change, wrong", "old", false, {A::Yes}, {"Old"}, {}, {4103, 4613}, "old", {"System Setup Password"}},
      {"change, cancelled", "old", false, {A::Yes}, {std::nullopt}, {}, {4103, 4612}, "old", {"System Setup Password"}},
      {"change, confirmation cancelled", "old", false, {A::Yes}, {"old"}, {std::nullopt}, {4103, 4612}, "old", {"System Setup Password", "Change System Setup Password"}},
      {"change, mismatch", "old", false, {A::Yes}, {"old"}, {NP{"new", "now"}}, {4103, 4611}, "old", {"System Setup Password", "Change System Setup Password"}},
      {"remove", "old", true, {A::Yes}, {"old"}, {}, {4104, 4624}, nullptr, {"System Setup Password"}},
      {"remove, wrong", "old", true, {A::Yes}, {"new"}, {}, {4104, 4625}, "old", {"System Setup Password"}},
      {"remove, cancelled", "old", true, {A::Yes}, {std::nullopt}, {}, {4104, 4626}, "old", {"System Setup Password"}},
      {"remove, none set", nullptr, true, {}, {}, {}, {4627}, nullptr, {}},
  };
  return cases;
}

// One test per case: each hashes and checks passwords several times, slow by
// design, and on a loaded machine the whole table would outlast one test's limit.
class PasswordDialogsTest : public SetupFilesTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordDialogsTest, GiveTheirTexts) {
  const PasswordCase& c = GetParam();
  OpenStudio();
  if (c.existing) {
    ASSERT_TRUE(SetPassword(c.existing));
    // Saving makes the file protected too, so the file check matches the starting state.
    ASSERT_TRUE(SaveSetupFile(studio));
  }
  dialogs.answers = c.answers;
  prompts.passwords = c.passwords;
  prompts.newPasswords = c.newPasswords;
  if (c.remove) {
    Main().RemovePassword1Click();
  } else {
    Main().SetPasswordClick();
  }
  EXPECT_EQ(dialogs.Ids(), c.messages);
  EXPECT_EQ(QStringList(prompts.captions.begin(), prompts.captions.end()), c.captions);
  std::string stored;
  // ReadSetupHeader tells whether the file is protected and gives the stored password text.
  const bool fileProtected = ReadSetupHeader(stored, studio);
  EXPECT_EQ(IsPasswordSet(), c.after != nullptr);
  EXPECT_EQ(fileProtected, c.after != nullptr);
  if (c.after) {
    EXPECT_TRUE(CheckPassword(c.after));
    EXPECT_TRUE(StoredPasswordMatches(stored, c.after));
    // rfind with position 0 checks that the stored text starts with the argon2id prefix.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << "never the text itself";
  }
}

INSTANTIATE_TEST_SUITE_P(SetupFiles, PasswordDialogsTest, ::testing::ValuesIn(PasswordCases()),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                           // Test names keep letters and digits, turn spaces into underscores and
                           // drop other marks, so "change, No" becomes change_No.
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             else if (*c == ' ') name += '_';
                           }
                           return name;
                         });

TEST_F(SetupFilesTest, PasswordEntriesAreHidden) {
  TPasswordDialog password(QStringLiteral("x"));
  EXPECT_EQ(password.Password->echoMode(), QLineEdit::Password);
  TConfirmDialog confirm(QStringLiteral("y"));
  EXPECT_EQ(confirm.Password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(confirm.Confirmation->echoMode(), QLineEdit::Password);
}

// The legacy fixture stores the clear text "studio", which both the setup gate and the save's
// prompt accept.
TEST_F(SetupFilesTest, AnOlderFilesClearTextPasswordOpensAndIsHashedByTheNextSave) {
  const std::string legacy = Fixture("legacy_password.qel");
  std::string stored;
  ASSERT_TRUE(ReadSetupHeader(stored, legacy));
  ASSERT_EQ(stored, "studio");
  OpenInDemo(legacy);
  prompts.passwords = {"studio"};
  Main().ButtonSetupClick();
  EXPECT_TRUE(FormQELSystemSetup->isVisible()) << "the gate takes the older password";
  FormQELSystemSetup->hide();
  ShowMain();
  SetPresetLevel(0, LevelStep(-20));
  prompts.passwords = {"studio"};
  dialogs.shown.clear();
  Main().SaveFile(false);
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_TRUE(ReadSetupHeader(stored, legacy));
  // After the save the file holds an argon2id hash that still matches "studio".
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << "hashed at the save";
  EXPECT_TRUE(StoredPasswordMatches(stored, "studio"));
  EXPECT_TRUE(CheckPassword("studio"));
}

// Saving over a file that holds its own password asks for that password; the current setup's
// password "mine" never changes.
TEST_F(SetupFilesTest, SaveAsOverAProtectedSetupAsksForItsPassword) {
  struct Case {
    const char* what;
    std::optional<std::string> typed;
    bool saved;
    std::vector<int32_t> messages;
  } cases[] = {{"right", "studio", true, {}}, {"wrong", "Studio", false, {5121}}, {"cancelled", std::nullopt, false, {}}};
  for (const Case& c : cases) {
    Restart();
    files = FakeFileDialogs();
    prompts = FakePasswordPrompts();
    OpenStudio();
    ASSERT_TRUE(SetPassword("mine"));
    const std::string target = Fixture("legacy_password.qel");
    const std::string before = ReadBytes(target);
    files.saves = {target};
    prompts.passwords = {c.typed};
    Main().SaveFile(true);
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.what;
    // A wrong password gives message 5121 with the target in single quotes.
    if (c.what == std::string("wrong")) {
      EXPECT_EQ(dialogs.shown[0].text, BreakMessageLines(QString::fromStdString(LoadStr(5121))) +
                                           QString::fromStdString("\n'" + target + "'"));
    }
    EXPECT_EQ(ReadBytes(target) == before, !c.saved) << c.what;
    EXPECT_EQ(GetSetupFilePath(), c.saved ? target : studio) << c.what;
    EXPECT_TRUE(CheckPassword("mine")) << c.what << ": the current setup keeps its password";
  }
  // To an unprotected file the copy goes without the password.
  files.saves = {SetupFiles() + "/open.qel"};
  Main().SaveFile(true);
  std::string stored;
  EXPECT_FALSE(ReadSetupHeader(stored, SetupFiles() + "/open.qel"));
  EXPECT_FALSE(IsPasswordSet());
}

TEST_F(SetupFilesTest, ClosingAsksWhenModifiedButNotWhenTheSessionEnds) {
  struct Case {
    const char* what;
    bool sessionEnding;
    std::deque<A> answers;
    bool closes;
    std::vector<int32_t> messages;
    // The fake clock's advance during the close, which each case fixes: 200 ms for Cancel and at
    // session end, 400 ms for No.
    uint64_t waitedMs;
  } cases[] = {
      {"Cancel", false, {A::Cancel}, false, {4355}, 200},
      {"No", false, {A::No}, true, {4355}, 400},
      {"session end", true, {}, true, {}, 200},
  };
  for (const Case& c : cases) {
    Restart();
    OpenStudio();
    const FakeWindowServices& services = FakeServices();
    Main().StartKnobReader();  // a knob that was unplugged since: no handle any more
    // The handle is dropped after the reader starts, so the close must stop a reader that has no
    // handle left.
    MainWindowAccess::ForgetKnobHandle(Main());
    SetPresetLevel(0, LevelStep(-20));
    // At session end the close asks no question even though the setup is modified.
    if (c.sessionEnding) Main().WMQueryEndSession();
    dialogs.answers = c.answers;
    const uint64_t before = clock.NowMs();
    Main().close();
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.what;
    EXPECT_EQ(Main().HasClosed(), c.closes) << c.what;
    EXPECT_EQ(clock.NowMs() - before, c.waitedMs) << c.what;
    EXPECT_EQ(services.readerStops, c.closes ? 1 : 0) << c.what << ": the reader is stopped whenever it was started";
  }
}

// A window that refuses to close, as a wizard page does whose question is
// answered No; it counts the closes it was offered.
class RefusingWindow final : public QWidget {
 public:
  int offered = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++offered;
    event->ignore();
  }
};

TEST_F(SetupFilesTest, TheMainWindowsCloseEndsTheProgramWhateverOtherWindowsAreOpen) {
  for (const bool sessionEnding : {false, true}) {
    SCOPED_TRACE(sessionEnding ? "session end" : "closed by the user");
    Restart();
    OpenStudio();
    Main().show();
    RefusingWindow page;
    page.show();
    QTimer::singleShot(0, &Main(), [&] {
      if (sessionEnding) Main().WMQueryEndSession();
      Main().close();
    });
    // Only when the loop would not end: a failure, not a wait.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    // Exits with 7 after 120 s, so a loop that never ends fails the test instead of hanging it.
    failSafe.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(Main().HasClosed());
    // The other window, though it refuses to close, is never offered a close.
    EXPECT_EQ(page.offered, 0) << "no other window is asked to close after the shutdown steps";
  }
}

TEST_F(SetupFilesTest, ClosingSendsControlModeZeroToEveryNode) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  network->ClearFrames();
  Main().close();
  ASSERT_TRUE(Main().HasClosed());
  const std::vector<SimFrame> modes = FramesOf(kCmdControlMode);
  ASSERT_FALSE(modes.empty());
  // The last control-mode frame goes to address 0xFF with payload 0.
  EXPECT_EQ(modes.back().address, 0xFF);
  EXPECT_EQ(modes.back().payload, std::vector<uint8_t>{0});
}

TEST_F(SetupFilesTest, NewResetsTheSetupAndLeavesTheMainWindow) {
  OpenStudio();
  MainControls(Main()).ButtonMute->click();
  MainControls(Main()).ButtonDim->click();
  SetPresetLevel(0, LevelStep(-20));
  const FakeWindowServices& services = FakeServices();
  dialogs.answers = {A::No};
  // With No the setup is reset without saving, mute and dim are cleared, the main window hides and
  // the wizard runs once.
  Main().MakeNewSetup();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4355});
  EXPECT_EQ(GetGroupCount(), 0);
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_FALSE(MainControls(Main()).ButtonDim->isChecked());
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(services.wizards, 1) << "New runs the wizard";
}

}  // namespace

namespace {

TEST_F(SetupFilesTest, TheCompactWindowStandingInForTheMainWindowAlsoAsks) {
  OpenStudio();
  Main().ButtonFaderClick();
  ASSERT_FALSE(Main().isVisible());
  // After the fader button the volume window is the current form in place of the hidden main
  // window.
  ASSERT_EQ(Main().CurrentForm(), static_cast<QWidget*>(FormQELVolume.data()));
  SetPresetLevel(0, LevelStep(-20));
  dialogs.answers = {A::Cancel};
  // The companion message still returns 1 and brings up the save question, which Cancel answers.
  EXPECT_EQ(Main().CompanionMessage(QByteArray::fromStdString(other)), 1u);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4355});
  EXPECT_EQ(GetSetupFilePath(), studio) << "the changes are not dropped";
  EXPECT_EQ(GetPresetLevel(0).count(), -20);
}

TEST_F(SetupFilesTest, APasswordOrStartupLevelWhoseSaveFailedShowsTheErrorNotTheSuccess) {
  OpenStudio();
  LockWrites();
  prompts.newPasswords = {PasswordPrompts::NewPassword{"abc", "abc"}};
  Main().SetPasswordClick();
  // A failed write shows 9001, and the password is not kept in the setup either.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{9001});
  EXPECT_FALSE(IsPasswordSet()) << "the setup and its file keep one password";

  dialogs.shown.clear();
  dialogs.answers = {A::Yes};
  MainControls(Main()).Slider_Volume->setValue(-30);
  Main().SetStartupVolume();
  // The start-up level question 4102 is answered Yes, then its save fails with 9001 and the setup
  // stays modified.
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4102, 9001}));
  EXPECT_TRUE(IsSetupModified());
}

TEST_F(SetupFilesTest, ATargetsLongPasswordIsComparedWhole) {
  // An older file may hold up to 255 characters of clear text.
  const std::string longPassword(120, 'p');
  const std::string target = DemoVariant("long.qel", [&] {
    SetupHeader& h = EngineState().header;
    h.passwordSet = 1;
    std::memcpy(h.password, longPassword.data(), longPassword.size());
  });
  OpenStudio();
  // SaveSetupFile hashed the variant's password: put the older clear text back.
  std::string bytes = ReadBytes(target);
  // The 256 bytes at offset 3608 are zeroed and the 120-character clear text written back over
  // them.
  std::memset(bytes.data() + 3608, 0, 256);
  std::memcpy(bytes.data() + 3608, longPassword.data(), longPassword.size());
  WriteFile(target, bytes);
  struct Case {
    std::string typed;
    bool saved;
  } cases[] = {{longPassword.substr(0, 89), false}, {longPassword, true}};
  for (const Case& c : cases) {
    dialogs.shown.clear();
    files.saves = {target};
    prompts.passwords = {c.typed};
    Main().SaveFile(true);
    EXPECT_EQ(GetSetupFilePath(), c.saved ? target : studio) << c.typed.size();
    EXPECT_EQ(dialogs.Ids(), c.saved ? std::vector<int32_t>{} : std::vector<int32_t>{5121}) << c.typed.size();
  }
}

}  // namespace

namespace {

TEST_F(SetupFilesTest, TheLevelDisplayComesBackOnTheDesktop) {
  const QRect desktop(-1920, 0, 3840, 1080);  // two monitors, the left one at negative x
  // Each pair is a saved point and where it is shown: a coordinate off the desktop becomes 0 while
  // the other is kept, as (-2000, 500) gives (0, 500).
  const std::pair<QPoint, QPoint> cases[] = {
      {{-1900, 500}, {-1900, 500}}, {{1919, 1080}, {1919, 1080}}, {{-2000, 500}, {0, 500}},
      {{2000, 500}, {0, 500}},      {{100, -1}, {100, 0}},        {{100, 1081}, {100, 0}},
  };
  for (const auto& [saved, shown] : cases) EXPECT_EQ(KeepOnDesktop(saved, desktop), shown) << saved.x() << "," << saved.y();

  // After an open the settings of the setup are read, the position kept on the desktop.
  CreateWindows();
  FakeWindowServices& services = FakeServices();
  // Saved settings visible, transparency 200, x 100000 and y 50; the x is off the desktop, so the
  // window is shown at (0, 50).
  services.levelWindow = LevelWindowSettings{true, 200, 100000, 50};
  const std::optional<LevelWindowSettings>& written = services.written;
  EndStartupScan();
  SetOffline(true);
  ShowMain();
  Main().OpenSetupFileByName(Fixture("demo.qel"));
  EXPECT_EQ(services.knobSettingsReads, 1);
  EXPECT_TRUE(MainControls(Main()).bsSkinCheckRadioBox1->isChecked());
  EXPECT_TRUE(FormLevel->isVisible()) << "shown beside the main window";
  EXPECT_EQ(FormLevel->pos(), QPoint(0, 50));
  Main().close();
  // The close writes the settings back, with the position as shown, (0, 50).
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->visible);
  EXPECT_EQ(written->transparency, 200);
  EXPECT_EQ(QPoint(written->x, written->y), QPoint(0, 50));
}

}  // namespace
