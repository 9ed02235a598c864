/*
 * Tests how setup files are read and written, using a temporary folder. It checks that a setup
 * image loads and saves back byte for byte, and that damaged files are refused without touching
 * the model. It also covers clamping of impossible values, saves that fail at any step without
 * changing anything, the recent-files list in res.bin, base names, demo setups, hashed passwords
 * and acoustic settings files. GoldenSetup builds a fixture image by byte offset. Each test writes
 * bytes to disk, points the engine at the path with SetSetupFilePath, then loads or saves and
 * inspects EngineState or the written bytes. SetUp resets the global engine state and folders
 * before every test.
 */
#include "engine/setup_file.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/acoustic_editor.h"
#include "engine/atomic_file.h"
#include "engine/password.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// at(): an offset past the fixture's end throws rather than writing beyond it, which GCC 12 at -O3 could not rule out.
void Put32(Bytes& b, size_t at, uint32_t v) {
  // Writes the value little-endian whatever the host order. For example, 0x04030201 becomes the
  // bytes 01 02 03 04 at at..at+3.
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
// bit_cast keeps the exact float bits, so infinities and NaN reach the file unchanged for the
// limiting test.
void PutF(Bytes& b, size_t at, float f) { Put32(b, at, std::bit_cast<uint32_t>(f)); }
// Copies the text without its NUL. The text ends only because the buffer starts zero-filled,
// unless a later write sets the following byte.
void PutText(Bytes& b, size_t at, const char* text) { std::memcpy(b.data() + at, text, std::strlen(text)); }

// A setup of one two-way, one three-way and one subwoofer record, written byte by
// byte, with nonzero gaps, reserved bytes and text tails.
Bytes GoldenSetup() {
  // A 4096-byte header block, then two 636-byte loudspeaker records (two-way, then three-way),
  // then one 680-byte subwoofer record: 4096 + 1272 + 680 = 6048 bytes, which must match the
  // counts below.
  Bytes b(4096 + 636 * 2 + 680, 0);
  // Eight magic characters. The damage case that writes byte 8 shows the loader also requires the
  // byte after them to be zero.
  PutText(b, 0, "QEL_1001");
  b[12] = 0x5A;  // a tail after the magic's NUL
  b[21] = 0xFB;  // video delay -5
  b[22] = 0x11;  // gap
  Put32(b, 24, static_cast<uint32_t>(-60));
  Put32(b, 36, static_cast<uint32_t>(-100));
  b[40] = 1;  // inches
  // Group count 2. Group names sit in 41-byte slots from offset 48, so "Surround" in slot 1 loads
  // as groupNames[1].
  Put32(b, 44, 2);
  PutText(b, 48, "Stereo");
  PutText(b, 48 + 41, "Surround");
  b[1360] = 1;
  // Cable count. The damage case writing 17 here is refused with BadCableCount.
  Put32(b, 1364, 2);
  PutText(b, 1368, "Left");
  b[1368 + 20] = 0x77;  // after the name's NUL
  // Channel order table from 3480. The value 1 at 3484 loads as channelOrder[1], and a 33 anywhere
  // in it is refused.
  Put32(b, 3480, 2);
  Put32(b, 3484, 1);
  Put32(b, 3864, 1);  // subwoofers
  Put32(b, 3868, 1);  // two-way
  Put32(b, 3872, 1);  // three-way
  Put32(b, 3876, 214051);
  // Reference level. 85 lies in range and is kept, while 0 here is later replaced by 70.
  PutF(b, 3880, 85.0f);
  b[3884] = 0;
  b[3886] = 0x22;  // gap
  Put32(b, 3888, 7);
  // Left zero in the fixture. The round-trip test expects the save to write 0x04030201 here and
  // every other byte unchanged.
  Put32(b, 3892, 0);  // the marker a save stamps
  Put32(b, 3896, 3);
  b[4095] = 0x33;  // reserved
  size_t r = 4096;  // two-way
  // Record key. The demo test shows 214051 is also the first demo two-way key.
  Put32(b, r + 0, 214051);
  PutText(b, r + 4, "Mirel");
  // The name field at +24 is what loads as twoWay[0].name; the text at +4 is a separate field.
  PutText(b, r + 24, "Left");
  PutText(b, r + 59, "0001");
  b[r + 75] = 0x44;  // gap
  Put32(b, r + 76, 0x1);
  Put32(b, r + 80, 1);
  Put32(b, r + 84, 0x3);
  // Loudspeaker cable. A 17 here is refused as BadRecordCable.
  Put32(b, r + 92, 1);
  PutF(b, r + 96, -3.5f);
  // Distance field at +104. The limiting test puts NaN here and expects distanceM 0.
  PutF(b, r + 104, 2.5f);
  Put32(b, r + 212, 4000);
  PutF(b, r + 244, -2.0f);
  Put32(b, r + 276, 48000);
  // Four notch Q values of 2.0 from +372. A Q of 0 here would be raised to 0.5.
  for (int i = 0; i < 4; ++i) PutF(b, r + 372 + 4 * i, 2.0f);
  b[r + 635] = 0x55;
  r += 636;  // three-way
  Put32(b, r + 0, 214052);
  PutText(b, r + 4, "Hapsu");
  PutF(b, r + 104, 3.0f);
  for (int i = 0; i < 6; ++i) PutF(b, r + 372 + 4 * i, 1.0f);
  // Loads as threeWay[0].extraGainDb (12).
  b[r + 436] = 12;
  r += 636;  // subwoofer
  Put32(b, r + 0, 214001);
  PutText(b, r + 4, "Tovik");
  // Loads unchanged as subwoofers[0].inputSlotModes.
  Put32(b, r + 80, 0xA5);
  Put32(b, r + 116, 1);
  // Subwoofer level. The subwoofer distance sits at +140 and the input cable checked by the damage
  // case at +120.
  PutF(b, r + 132, -6.0f);
  b[r + 145] = 10;
  Put32(b, r + 160, 85);
  for (int i = 0; i < 4; ++i) PutF(b, r + 360 + 4 * i, 2.0f);
  b[r + 155] = 0x66;  // gap
  b[r + 679] = 0x77;
  return b;
}

// Points the engine's data, system and setup-file folders at a fresh temporary folder, so every
// test reads and writes only there.
class SetupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    SetOffline(true);  // file work only: nothing goes to a network
    fs::create_directories(folder.Path() / "System");
    fs::create_directories(folder.Path() / "Setup Files");
    SetDataFolder(folder.Path().string());
    SetSystemFolder((folder.Path() / "System").string());
    SetSetupFilesFolder((folder.Path() / "Setup Files").string());
  }
  // Clears the failure hook so a step forced to fail cannot carry over into later tests.
  void TearDown() override { SetAtomicWriteFailHook(nullptr); }

  std::string SetupPath(const std::string& name) const { return (folder.Path() / "Setup Files" / name).string(); }
  // Truncates any existing file, so damaged images of any size replace the previous one
  // completely.
  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Returns an empty vector for a missing or unreadable file, which the size assertions then
    // catch.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Leftovers a load or save must never leave behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    // Walks the whole tree, subfolders included, so temporaries left next to a target in any
    // folder are found.
    for (const auto& e : fs::recursive_directory_iterator(folder.Path())) {
      const std::string name = e.path().filename().string();
      if (name == "EndianTest.bin" || name == "temp.dat" || name.find(".tmp.") != std::string::npos ||
          name.starts_with("set.tmp"))
        found.push_back(name);
    }
    return found;
  }

  TempFolder folder;
};

TEST_F(SetupFileTest, GoldenFileLoadsAndSavesTheSameBytes) {
  const Bytes golden = GoldenSetup();
  const std::string path = SetupPath("Golden.qel");
  Write(path, golden);
  SetSetupFilePath(path);
  // Set first so the test can see that a successful load clears it.
  EngineState().SetupModifiedFlag = 1;
  SetupLoadError reason = SetupLoadError::None;
  ASSERT_TRUE(LoadSetupFile(false, &reason)) << DescribeSetupLoadError(reason);
  const SystemSetupState& s = EngineState();
  EXPECT_EQ(s.SetupModifiedFlag, 0);
  EXPECT_EQ(s.header.systemDelayOffsetMs, -5);
  EXPECT_EQ(s.header.distanceUnit, 1) << "a load without reset keeps the unit";
  EXPECT_EQ(std::string(s.header.groupNames[1]), "Surround");
  EXPECT_EQ(s.header.channelOrder[1], 1);
  ASSERT_EQ(s.twoWay.size(), 1u);
  ASSERT_EQ(s.threeWay.size(), 1u);
  ASSERT_EQ(s.subwoofers.size(), 1u);
  EXPECT_EQ(s.twoWay[0].key, 214051);
  EXPECT_EQ(std::string(s.twoWay[0].name), "Left");
  EXPECT_EQ(s.twoWay[0].level, -3.5f);
  EXPECT_EQ(s.twoWay[0].hfShelfGain[0], -2.0f);
  EXPECT_EQ(s.threeWay[0].extraGainDb, 12);
  EXPECT_EQ(s.subwoofers[0].inputSlotModes, 0xA5u);
  EXPECT_EQ(s.subwoofers[0].level, -6.0f);

  const std::string saved = SetupPath("Saved.qel");
  std::string error;
  // Saving to a new path also exercises the path, recent-list and saved-flag updates checked
  // below.
  ASSERT_TRUE(SaveSetupFile(saved, &error)) << error;
  Bytes expected = golden;
  // The only byte difference allowed is the marker a save stamps. All gaps, reserved bytes and
  // text tails must come back as they were loaded.
  Put32(expected, 3892, 0x04030201);
  const Bytes written = Read(saved);
  ASSERT_EQ(written.size(), expected.size());
  // Sizes are asserted equal first, so reading expected in step with written stays in bounds.
  const auto mismatch = std::mismatch(written.begin(), written.end(), expected.begin());
  EXPECT_TRUE(mismatch.first == written.end()) << "first difference at " << (mismatch.first - written.begin());
  EXPECT_EQ(GetSetupFilePath(), saved);
  EXPECT_EQ(GetRecentFile(0), saved);
  EXPECT_TRUE(IsSetupSaved());
  EXPECT_TRUE(Leftovers().empty());

  // Loads Saved.qel, now the current path. A load with reset does not keep the loaded unit and
  // gives metres.
  ASSERT_TRUE(LoadSetupFile(true));
  EXPECT_EQ(EngineState().header.distanceUnit, 0) << "a load with reset sets metres";
}

TEST_F(SetupFileTest, AFileOfOnlyTheBlockIsAnEmptySetup) {
  // The header alone with all counts zero: the expected size is exactly 4096, so it loads as a
  // setup with no records.
  Bytes b(4096, 0);
  PutText(b, 0, "QEL_1001");
  Write(SetupPath("Empty.qel"), b);
  SetSetupFilePath(SetupPath("Empty.qel"));
  ASSERT_TRUE(LoadSetupFile(false));
  EXPECT_TRUE(EngineState().twoWay.empty() && EngineState().subwoofers.empty());
}

TEST_F(SetupFileTest, DamagedFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    SetupLoadError reason;
  } cases[] = {
      {"magic", [](Bytes& b) { b[3] = 'X'; }, SetupLoadError::BadMagic},
      {"magic without its NUL", [](Bytes& b) { b[8] = '2'; }, SetupLoadError::BadMagic},
      {"negative count", [](Bytes& b) { Put32(b, 3864, static_cast<uint32_t>(-1)); }, SetupLoadError::BadCounts},
      {"count above 123", [](Bytes& b) { Put32(b, 3868, 124); }, SetupLoadError::BadCounts},
      {"counts summing past 123", [](Bytes& b) { Put32(b, 3864, 60), Put32(b, 3868, 60), Put32(b, 3872, 4); },
       SetupLoadError::BadCounts},
      {"count past the file", [](Bytes& b) { Put32(b, 3872, 2); }, SetupLoadError::SizeMismatch},
      {"one byte short", [](Bytes& b) { b.pop_back(); }, SetupLoadError::SizeMismatch},
      {"one byte long", [](Bytes& b) { b.push_back(0); }, SetupLoadError::SizeMismatch},
      {"19 bytes", [](Bytes& b) { b.resize(19); }, SetupLoadError::SizeMismatch},
      {"33 groups", [](Bytes& b) { Put32(b, 44, 33); }, SetupLoadError::BadGroupCount},
      {"17 cables", [](Bytes& b) { Put32(b, 1364, 17); }, SetupLoadError::BadCableCount},
      {"channel 33 in the order", [](Bytes& b) { Put32(b, 3480 + 4 * 5, 33); }, SetupLoadError::BadChannelOrder},
      {"a loudspeaker on cable 17", [](Bytes& b) { Put32(b, 4096 + 92, 17); }, SetupLoadError::BadRecordCable},
      {"a subwoofer input on cable -1", [](Bytes& b) { Put32(b, 4096 + 1272 + 120, static_cast<uint32_t>(-1)); },
       SetupLoadError::BadRecordCable},
      {"a preset above 0", [](Bytes& b) { Put32(b, 28, 5); }, SetupLoadError::BadVolumeLevel},
  };
  // The model before: a demo, modified, at a known path.
  StartDemo(2, 0, 1);
  // A modified demo at a known path gives a model whose encoded image, flag and path must all
  // survive every refused load.
  EngineState().SetupModifiedFlag = 1;
  SetSetupFilePath(SetupPath("Before.qel"));
  const Bytes before = EncodeSetupImage();
  for (const Case& c : cases) {
    // Each case damages a fresh golden image, so exactly one defect is tested. For "count past the
    // file", counts 1 + 1 + 2 need 4096 + 3·636 + 680 = 6684 bytes against 6048 present. For
    // "counts summing past 123", 60 + 60 + 4 = 124 fails although each count is allowed.
    Bytes b = GoldenSetup();
    c.damage(b);
    Write(SetupPath("Damaged.qel"), b);
    SetSetupFilePath(SetupPath("Damaged.qel"));
    SetupLoadError reason = SetupLoadError::None;
    // A reset load is used so that even the reset must not happen when the file is refused.
    EXPECT_FALSE(LoadSetupFile(true, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(EncodeSetupImage(), before) << c.what;
    EXPECT_EQ(EngineState().SetupModifiedFlag, 1) << c.what;
    EXPECT_EQ(GetSetupFilePath(), SetupPath("Before.qel")) << c.what;
  }
  // Not a file to read at all.
  ASSERT_EQ(mkfifo(SetupPath("Pipe.qel").c_str(), 0600), 0);
  // A missing file, a FIFO and an empty path all fail as CannotRead before any parsing, and the
  // current path stays unchanged.
  for (const std::string& path : {SetupPath("Missing.qel"), SetupPath("Pipe.qel"), SetupPath("")}) {
    SetSetupFilePath(path);
    SetupLoadError reason = SetupLoadError::None;
    EXPECT_FALSE(LoadSetupFile(false, &reason)) << path;
    EXPECT_EQ(reason, SetupLoadError::CannotRead) << path;
    EXPECT_EQ(GetSetupFilePath(), SetupPath("Before.qel"));
  }
  EXPECT_FALSE(IsSetupFile(SetupPath("Pipe.qel")));
}

TEST_F(SetupFileTest, ImpossibleValuesAreLimitedNotRefused) {
  Bytes b = GoldenSetup();
  // Limits replace impossible values instead of refusing the file: a level of -infinity becomes
  // -100, a NaN distance becomes 0, a Q of 0 becomes 0.5, a NaN unused notch becomes 0, a
  // subwoofer distance of 80 becomes 50 and a reference level of 0 becomes 70.
  PutF(b, 4096 + 96, -std::numeric_limits<float>::infinity());  // a recall of a silent node
  PutF(b, 4096 + 104, std::numeric_limits<float>::quiet_NaN());
  PutF(b, 4096 + 372, 0.0f);  // notch Q
  PutF(b, 4096 + 372 + 4 * 6, std::numeric_limits<float>::quiet_NaN());  // an unused notch
  PutF(b, 4096 + 1272 + 140, 80.0f);  // subwoofer distance
  PutF(b, 3880, 0.0f);  // reference level
  Write(SetupPath("Odd.qel"), b);
  SetSetupFilePath(SetupPath("Odd.qel"));
  ASSERT_TRUE(LoadSetupFile(false));
  const LoudspeakerRecord& r = EngineState().twoWay[0];
  EXPECT_EQ(r.level, -100.0f);
  EXPECT_EQ(r.distanceM, 0.0f);
  EXPECT_EQ(r.notchQ[0], 0.5f);
  EXPECT_EQ(r.notchQ[6], 0.0f);
  EXPECT_EQ(EngineState().subwoofers[0].distanceM, 50.0f);
  EXPECT_EQ(EngineState().header.referenceSplLevel, 70.0f);
  // Encoding, reloading without reset and encoding again must give identical bytes, so the limits
  // are stable on their own output.
  const Bytes once = EncodeSetupImage();
  ASSERT_EQ(LoadSetupImage(once, false), SetupLoadError::None);
  EXPECT_EQ(EncodeSetupImage(), once) << "limiting twice changes nothing";
}

TEST_F(SetupFileTest, AFailedSaveChangesNothing) {
  const std::string target = SetupPath("Studio.qel");
  // A target with known contents and mode 0640, so any partial write or mode change shows.
  Write(target, Bytes{1, 2, 3});
  chmod(target.c_str(), 0640);
  StartDemo(1, 0, 1);
  EngineState().SetupModifiedFlag = 1;
  SetSetupFilePath(SetupPath("Current.qel"));
  for (AtomicWriteStep step : {AtomicWriteStep::CreateTemporary, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                               AtomicWriteStep::SetMode, AtomicWriteStep::Rename, AtomicWriteStep::SyncFolder}) {
    // Forces EIO at exactly one step of the atomic write and returns 0 at all others. The loop
    // runs once per step.
    SetAtomicWriteFailHook([step](AtomicWriteStep s) { return s == step ? EIO : 0; });
    std::string error;
    EXPECT_FALSE(SaveSetupFile(target, &error)) << static_cast<int>(step);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
    EXPECT_EQ(GetSetupFilePath(), SetupPath("Current.qel"));
    // The list was empty before and a failed save pushes nothing.
    EXPECT_EQ(GetRecentFile(0), "");
    EXPECT_TRUE(Leftovers().empty());
  }
  SetAtomicWriteFailHook(nullptr);
  // A target in a folder that does not exist fails without the hook.
  EXPECT_FALSE(SaveSetupFile((folder.Path() / "nowhere" / "x.qel").string()));
  ASSERT_TRUE(SaveSetupFile(target));
  struct stat st {};
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its mode";
  const std::string link = SetupPath("Link.qel");
  fs::create_symlink(target, link);
  // Saving through a link writes the link's target instead of replacing the link with a regular
  // file.
  ASSERT_TRUE(SaveSetupFile(link));
  EXPECT_TRUE(fs::is_symlink(link)) << "a link stays a link";
}

TEST_F(SetupFileTest, RecentList) {
  const auto push = [](const std::string& path) {
    SetSetupFilePath(path);
    PushRecentFile();
  };
  for (const char* p : {"/a.qel", "/b.qel", "/c.qel", "/d.qel", "/e.qel"}) push(p);
  // Pushing a path already in the list moves it to the top without adding a duplicate.
  push("/c.qel");  // already entry 2
  EXPECT_EQ(GetRecentFile(0), "/c.qel");
  EXPECT_EQ(GetRecentFile(1), "/e.qel");
  EXPECT_EQ(GetRecentFile(2), "/d.qel");
  EXPECT_EQ(GetRecentFile(3), "/b.qel");
  EXPECT_EQ(GetRecentFile(4), "/a.qel");
  // Five entries are kept, so a sixth distinct path drops the oldest.
  push("/f.qel");
  EXPECT_EQ(GetRecentFile(4), "/b.qel") << "the oldest goes";
  // A path of 255 characters is too long for an entry and leaves the list as it was.
  push("/" + std::string(254, 'x'));
  EXPECT_EQ(GetRecentFile(0), "/f.qel") << "a path an entry cannot hold is not pushed";
  // Entries below the removed one move up, and the freed last entry reads as empty.
  RemoveRecentFile(0);
  EXPECT_EQ(GetRecentFile(0), "/c.qel");
  EXPECT_EQ(GetRecentFile(4), "");

  // Read back from res.bin; an unterminated entry ends at byte 254.
  const std::string resBin = GetSystemFolder() + "res.bin";
  Bytes image = Read(resBin);
  ASSERT_EQ(image.size(), kRecentFileBytes);
  // Fills the first entry's bytes with no terminator. Entry 1 still reads "/c.qel", so the
  // overwrite stayed inside entry 0.
  std::memset(image.data(), 'z', 255);
  Write(resBin, image);
  ASSERT_TRUE(LoadOrSaveRecentFiles(true));
  EXPECT_EQ(GetRecentFile(0), std::string(254, 'z'));
  EXPECT_EQ(GetRecentFile(1), "/c.qel");
  // A file one byte longer than kRecentFileBytes is refused on load.
  image.push_back(0);
  Write(resBin, image);
  EXPECT_FALSE(LoadOrSaveRecentFiles(true)) << "any other size counts as absent";

  SetSetupFilePath("");
  const auto written = fs::last_write_time(resBin);
  PushRecentFile();
  EXPECT_EQ(fs::last_write_time(resBin), written) << "an empty path writes nothing";

  // Every write puts a new file in place: the same file means no write.
  const auto file = [&resBin] {
    struct stat st {};
    stat(resBin.c_str(), &st);
    return st.st_ino;
  };
  push("/g.qel");
  const auto first = file();
  // Pushing the top entry again leaves the order as it is, so no write happens.
  push("/g.qel");
  EXPECT_EQ(file(), first) << "saving the setup at the top again leaves the list alone";
  push("/c.qel");
  EXPECT_NE(file(), first) << "a change is written";
  ASSERT_TRUE(LoadOrSaveRecentFiles(true));
  EXPECT_EQ(GetRecentFile(0), "/c.qel");
  EXPECT_EQ(GetRecentFile(1), "/g.qel");
}

TEST_F(SetupFileTest, ReferenceLevelRule) {
  struct Case {
    float level, after;
  } cases[] = {{0.0f, 70.0f}, {-3.0f, 70.0f}, {130.5f, 70.0f}, {130.0f, 130.0f}, {85.0f, 85.0f}};
  for (const Case& c : cases) {
    EngineState().header.referenceSplLevel = c.level;
    // A call to LoadOrSaveRecentFiles with false applies the reference-level rule: 0, negative and
    // above-130 levels become 70, while 85 and exactly 130 are kept.
    LoadOrSaveRecentFiles(false);
    EXPECT_EQ(EngineState().header.referenceSplLevel, c.after) << c.level;
  }
}

TEST_F(SetupFileTest, BaseName) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/s/Studio A.qel", "Studio A"}, {"/s/Studio A.QEL", "Studio A"}, {"/x/old.qelx/S.qel", "S"},
               {"/s/notes.txt", ""},             {"/s/.qel", ""},                 {"", ""}};
  // Only the last path component counts. The .qel extension matches in any letter case, other
  // extensions give an empty name, and so does a bare ".qel".
  for (const Case& c : cases) {
    SetSetupFilePath(c.path);
    EXPECT_EQ(GetSetupFileBaseName(), c.name) << c.path;
  }
  SetSetupFilePath("relative.qel");
  // A relative path is stored in absolute form.
  EXPECT_TRUE(fs::path(GetSetupFilePath()).is_absolute());
}

TEST_F(SetupFileTest, DemoAddressesAndKeys) {
  // Arguments 3, 2 and 1 give three two-way, two three-way and one subwoofer node. The subwoofer
  // takes address 2, two-ways take 3–5 with keys 214051–214053, three-ways continue at 6–7, and
  // address 8 stays empty.
  StartDemo(3, 2, 1);
  const SystemSetupState& s = EngineState();
  EXPECT_EQ(s.NodeKey[2], 214001);
  EXPECT_EQ(SlotKind(s.NodeSlot[2]), kKindSubwoofer);
  EXPECT_EQ(s.NodeKey[3], 214051);
  EXPECT_EQ(s.NodeKey[5], 214053);
  EXPECT_EQ(s.NodeKey[6], 214054) << "three-way keys follow the two-way ones";
  EXPECT_EQ(s.NodeKey[7], 214055);
  EXPECT_EQ(s.NodeKey[8], 0);
  EXPECT_EQ(s.onlineTwoWay, 3);
  EXPECT_EQ(std::string(s.twoWay[0].name), "Mirel [214051]");
  EXPECT_EQ(std::string(s.twoWay[0].versions[1]), "0001");
  EXPECT_EQ(s.twoWay[0].versions[0][0], 0);
  EXPECT_EQ(s.threeWay[1].notchFreq[5], 500);
  EXPECT_EQ(s.subwoofers[0].notchQ[3], 2.0f);
  EXPECT_TRUE(CheckNodeIdsPresent(true, 0));
  // Clearing one online address makes the full check fail. A lookup of key 214053, held at address
  // 5, still succeeds.
  EngineState().NodeKey[4] = 0;
  EXPECT_FALSE(CheckNodeIdsPresent(true, 0));
  EXPECT_TRUE(CheckNodeIdsPresent(false, 214053));
  // Requests beyond the limit are cut so that two-way plus three-way nodes total 123.
  StartDemo(100, 100, 0);
  EXPECT_EQ(EngineState().twoWay.size() + EngineState().threeWay.size(), 123u) << "at most 123 nodes";
}

TEST_F(SetupFileTest, PasswordIsStoredHashed) {
  ASSERT_TRUE(SetPassword("Geheim 1"));
  EXPECT_TRUE(IsPasswordSet());
  // The stored field holds an Argon2id hash string, not the password.
  EXPECT_TRUE(std::string(EngineState().header.password).starts_with("$argon2id$"));
  EXPECT_TRUE(CheckPassword("Geheim 1"));
  EXPECT_FALSE(CheckPassword("geheim 1"));
  ClearPassword();
  EXPECT_FALSE(IsPasswordSet());

  // A field from an older file holds the text in Windows-1252.
  std::memset(EngineState().header.password, 0, 256);
  // Legacy plain text in the field: CheckPassword still matches it against the UTF-8 form and
  // rejects the unaccented spelling.
  std::strcpy(EngineState().header.password, "M\xFCller");
  EngineState().header.passwordSet = 1;
  EXPECT_TRUE(CheckPassword("Müller"));
  EXPECT_FALSE(CheckPassword("Muller"));
  // The save replaces the legacy text with a hash, as the header read back shows.
  ASSERT_TRUE(SaveSetupFile(SetupPath("Protected.qel")));
  std::string field;
  EXPECT_TRUE(ReadSetupHeader(field, SetupPath("Protected.qel")));
  EXPECT_TRUE(field.starts_with("$argon2id$")) << "hashed at the save";
  char stored[256] = {};
  // Copies into a 256-byte zeroed buffer, the size of the header field, since PasswordMatches
  // takes the stored form.
  std::memcpy(stored, field.data(), field.size());
  EXPECT_TRUE(PasswordMatches(stored, "Müller"));
  EXPECT_TRUE(CheckPassword("Müller"));
  EXPECT_FALSE(ReadSetupHeader(field, SetupPath("Missing.qel")));
}

TEST_F(SetupFileTest, WizardMark) {
  EXPECT_FALSE(IsWizardCompleted());
  MarkWizardCompleted();
  EXPECT_TRUE(IsWizardCompleted());
}

TEST_F(SetupFileTest, SettingsFilesRoundTripExactly) {
  struct Case {
    int32_t kind;
    size_t size;
  } cases[] = {{kAcousticSubwoofer, 540}, {kAcousticTwoWay, 484}, {kAcousticThreeWay, 484}};
  for (const Case& c : cases) {
    Bytes image(c.size);
    // A position-dependent pattern, so any moved, dropped or rewritten byte shows in the
    // comparison. Fields the limits check are then overwritten with in-range values.
    for (size_t i = 0; i < c.size; ++i) image[i] = static_cast<uint8_t>(i * 7 + c.kind);
    // Floats the limits leave alone: levels 0, distances 1 m, gains 0, Q 2.
    const auto setF = [&](size_t at, float f) { PutF(image, at, f); };
    if (c.kind == kAcousticSubwoofer) {
      for (size_t at : {76u, 80u, 84u, 336u}) setF(at, 1.0f);
      setF(76, 0.0f);
      for (int i = 0; i < 8; ++i) setF(272 + 4 * i, 0.0f), setF(304 + 4 * i, 2.0f), setF(144 + 4 * i, 0.0f),
          setF(208 + 4 * i, 0.0f);
      // Whole numbers in range too: the LFE gain, corner, roll-off, phase, crossover and notches.
      image[89] = 10;
      Put32(image, 92, 80), Put32(image, 96, static_cast<uint32_t>(-4)), Put32(image, 104, 30), Put32(image, 108, 80);
      for (int i = 0; i < 4; ++i) Put32(image, 240 + 4 * i, 100);
    } else {
      setF(40, 0.0f), setF(44, 1.0f), setF(48, 1.0f);
      for (int i = 0; i < 8; ++i) setF(92 + 4 * i, 0.0f), setF(156 + 4 * i, 0.0f), setF(220 + 4 * i, 0.0f),
          setF(252 + 4 * i, 2.0f);
      // Filter frequencies in range too: both shelves of each kind and the six notches.
      for (int i = 0; i < 2; ++i) Put32(image, 60 + 4 * i, 200), Put32(image, 124 + 4 * i, 5000);
      for (int i = 0; i < 6; ++i) Put32(image, 188 + 4 * i, 500);
    }
    const std::string in = SetupPath("in.eq"), out = SetupPath("out.eq");
    Write(in, image);
    std::string error;
    // With true the file is loaded into the working copy; with false the working copy is saved to
    // the path.
    ASSERT_TRUE(SaveLoadAcousticFile(true, c.kind, in, &error)) << error;
    ASSERT_TRUE(SaveLoadAcousticFile(false, c.kind, out, &error)) << error;
    EXPECT_EQ(Read(out), image) << "kind " << c.kind;
    Bytes shorter = image;
    shorter.pop_back();
    Write(in, shorter);
    // A file one byte short is refused, and saving afterwards still gives the previously loaded
    // image.
    EXPECT_FALSE(SaveLoadAcousticFile(true, c.kind, in, &error));
    ASSERT_TRUE(SaveLoadAcousticFile(false, c.kind, out, &error));
    EXPECT_EQ(Read(out), image) << "a refused file leaves the working copy";
  }
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
