/*
 * Tests run WriteFileAtomically and ReadRegularFile against real files in a temporary folder, then
 * check contents, permission bits, symlinks and leftover temporaries. Faults come in two ways.
 * SetAtomicWriteFailHook makes a named AtomicWriteStep report an errno. SetAtomicFileCalls
 * installs faultyCalls, whose entries check the shared failingCalls set before they forward to the
 * real system calls. Both the hook and the call table are process-wide, so the fixtures' TearDown
 * resets them and one test's faults do not carry into the next.
 */
#include "engine/atomic_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The string's stored length decides what is copied, so embedded NUL bytes reach the save as well.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Contents(const fs::path& path) {
  // Binary mode keeps "\r\n" and NUL bytes unchanged. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening an ofstream truncates or creates the file, so old contents never survive into the new
// text.
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // The 07777 mask drops the file-type bits and keeps the permission and setuid/setgid/sticky
  // bits, so a result compares directly with a literal such as 0640.
  return st.st_mode & 07777;
}

// Names of leftover temporaries in a folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Any name containing ".tmp." counts, which includes backups ending in ".old" as well as plain
    // temporaries.
    if (name.find(".tmp.") != std::string::npos) names.push_back(name);
  }
  return names;
}

bool Write(const fs::path& path, const std::string& text, std::string* error = nullptr) {
  const std::vector<uint8_t> bytes = Bytes(text);
  return WriteFileAtomically(path.string(), bytes, error);
}

class AtomicFileTest : public testing::Test {
 protected:
  // The hook is global. Leaving it set would make later tests fail at whatever step it targets.
  void TearDown() override { SetAtomicWriteFailHook(nullptr); }
  TempFolder folder_;
  // Members are initialised in declaration order, so folder_ must stay declared above dir_ or
  // Path() would run on an unconstructed folder.
  const fs::path dir_ = folder_.Path();
};

TEST_F(AtomicFileTest, ReplacesAnExistingFileAndCreatesANewOne) {
  const fs::path existing = dir_ / "setup.qel";
  // The old contents are longer than the new. If the save rewrote the file in place without
  // truncating, their tail would show after "new".
  Put(existing, "old contents that are longer than the new");
  std::string error;
  ASSERT_TRUE(Write(existing, "new", &error)) << error;
  EXPECT_EQ(Contents(existing), "new");

  const fs::path fresh = dir_ / "fresh.ini";
  // The explicit length 5 keeps the embedded NUL, which a plain literal would end the string at.
  ASSERT_TRUE(Write(fresh, std::string("a\0b\r\n", 5), &error)) << error;
  EXPECT_EQ(Contents(fresh), std::string("a\0b\r\n", 5));

  // An empty buffer must still produce a regular file of size zero, not a missing file.
  ASSERT_TRUE(Write(existing, "", &error)) << error;
  EXPECT_TRUE(fs::is_regular_file(existing));
  EXPECT_EQ(fs::file_size(existing), 0u);
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(AtomicFileTest, KeepsTheModeOfTheFileItReplaces) {
  const fs::path path = dir_ / "private.ini";
  Put(path, "old");
  // 0640 differs from what a typical umask gives a new file, so the check below shows the mode was
  // copied from the old file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Write(path, "new"));
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST_F(AtomicFileTest, NewFileGetsTheModeTheUmaskAllows) {
  // umask is reset before any ASSERT can return early. A worked number: a request of 0666 with
  // umask 027 gives 0666 & ~027 = 0640, the expected mode.
  const mode_t saved = umask(027);
  const bool written = Write(dir_ / "new.ini", "x");
  umask(saved);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(dir_ / "new.ini"), 0640u);
}

TEST_F(AtomicFileTest, WritingThroughASymlinkKeepsTheLink) {
  fs::create_directories(dir_ / "links");
  fs::create_directories(dir_ / "data");
  Put(dir_ / "data/real.ini", "old");
  // The link holds a relative target, so a save that resolved it against the working directory
  // would write to the wrong place.
  fs::create_symlink("../data/real.ini", dir_ / "links/live.ini");
  // Relative to the link's folder, not the working directory.
  fs::create_symlink("../data/later.ini", dir_ / "links/dangling.ini");

  // The temporary must sit beside the file it replaces, or rename would
  // cross into another folder (and possibly another file system).
  std::vector<std::string> inData, inLinks;
  // Returning 0 lets every step succeed. At the Rename step the temporary still exists, so this
  // snapshots where it was made.
  SetAtomicWriteFailHook([&](AtomicWriteStep step) {
    if (step == AtomicWriteStep::Rename) {
      inData = Temporaries(dir_ / "data");
      inLinks = Temporaries(dir_ / "links");
    }
    return 0;
  });

  std::string error;
  ASSERT_TRUE(Write(dir_ / "links/live.ini", "new", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "links/live.ini"));
  EXPECT_EQ(Contents(dir_ / "data/real.ini"), "new");
  // The temporary sits in the folder of the resolved file, not in the folder of the link.
  EXPECT_FALSE(inData.empty());
  EXPECT_TRUE(inLinks.empty());

  // The link's target does not exist yet. The save must create it through the link and leave the
  // link itself in place.
  ASSERT_TRUE(Write(dir_ / "links/dangling.ini", "made", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "links/dangling.ini"));
  EXPECT_EQ(Contents(dir_ / "data/later.ini"), "made");
  EXPECT_TRUE(Temporaries(dir_ / "data").empty());
}

TEST_F(AtomicFileTest, MissingFolderFails) {
  std::string error;
  EXPECT_FALSE(Write(dir_ / "absent/setup.qel", "x", &error));
  // The error text must carry the system message for ENOENT.
  EXPECT_NE(error.find(std::generic_category().message(ENOENT)), std::string::npos) << error;
  // A missing parent folder is reported, never created.
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

struct StepCase {
  const char* name;
  AtomicWriteStep step;
};

// gtest calls this to print the parameter in failure messages.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileStepTest : public AtomicFileTest, public testing::WithParamInterface<StepCase> {};

TEST_P(AtomicFileStepTest, FailingStepLeavesTheTargetAndNoTemporary) {
  const fs::path existing = dir_ / "setup.qel";
  Put(existing, "old");
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  const fs::path fresh = dir_ / "fresh.qel";
  // GetParam is static in WithParamInterface, so a lambda that captures nothing can still read the
  // current step.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == GetParam().step ? ENOSPC : 0; });

  std::string error;
  // The existing file is checked first: a failed step must leave its bytes and its 0640 mode as
  // they were.
  EXPECT_FALSE(Write(existing, "new bytes", &error));
  EXPECT_NE(error.find(std::generic_category().message(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(Contents(existing), "old");
  EXPECT_EQ(ModeOf(existing), 0640u);

  // Cleared so the check below sees only the message from saving the new file.
  error.clear();
  EXPECT_FALSE(Write(fresh, "new bytes", &error));
  EXPECT_FALSE(error.empty());
  // A failed save of a new file must leave no target behind.
  EXPECT_FALSE(fs::exists(fresh));

  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>());

  // Once the fault is cleared, the same target saves normally, so the failure left nothing in the
  // way.
  SetAtomicWriteFailHook(nullptr);
  EXPECT_TRUE(Write(existing, "new bytes"));
  EXPECT_EQ(Contents(existing), "new bytes");
}

// The name callback turns each StepCase name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Steps, AtomicFileStepTest,
                         testing::Values(StepCase{"CreateTemporary", AtomicWriteStep::CreateTemporary},
                                         StepCase{"Write", AtomicWriteStep::Write},
                                         StepCase{"Sync", AtomicWriteStep::Sync},
                                         StepCase{"SetMode", AtomicWriteStep::SetMode},
                                         StepCase{"Rename", AtomicWriteStep::Rename},
                                         StepCase{"SyncFolder", AtomicWriteStep::SyncFolder}),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The system calls of a save, told apart by what they act on, so that a
// table can fail any of them.
enum class Call {
  // Calls are told apart by their arguments. Examples: open with O_DIRECTORY is OpenFolder, and
  // rename from a ".old" name is Restore.
  CreateTemporary, Write, SyncFile, SetMode, Close, Link, OpenOld, CreateCopy, ReadOld,
  Rename, Restore, OpenFolder, SyncFolder, Unlink,
  // The rename takes effect, then reports an error (NFS, FUSE).
  RenameLies, RestoreLies
};

// Function pointers carry no state, so the faults live at namespace scope.
std::set<Call> failingCalls;

// errno is set to EIO so the caller's error text carries that message, which the call test looks
// for.
bool Fails(Call call) {
  if (!failingCalls.count(call)) return false;
  errno = EIO;
  return true;
}

bool EndsWith(const char* text, const std::string& suffix) {
  const std::string s(text);
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// fsync is shared by files and folders, so the descriptor's type decides between SyncFile and
// SyncFolder.
bool IsFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

const AtomicFileCalls& Real() { return SystemAtomicFileCalls(); }

// Positional aggregate initialisation: the lambdas must follow the member order of
// AtomicFileCalls. Each one can convert to a function pointer only because it captures nothing.
const AtomicFileCalls faultyCalls = {
    [](char* pattern, int flags) { return Fails(Call::CreateTemporary) ? -1 : Real().mkostemp(pattern, flags); },
    [](const char* path, int flags, mode_t mode) {
      // O_DIRECTORY opens the folder for syncing. O_CREAT creates a copy of the old file. Any
      // other open reads the old file.
      const Call call = (flags & O_DIRECTORY) ? Call::OpenFolder : (flags & O_CREAT) ? Call::CreateCopy : Call::OpenOld;
      return Fails(call) ? -1 : Real().open(path, flags, mode);
    },
    [](int fd, void* buffer, size_t count) { return Fails(Call::ReadOld) ? ssize_t{-1} : Real().read(fd, buffer, count); },
    [](int fd, const void* buffer, size_t count) {
      return Fails(Call::Write) ? ssize_t{-1} : Real().write(fd, buffer, count);
    },
    [](int fd) { return Fails(IsFolder(fd) ? Call::SyncFolder : Call::SyncFile) ? -1 : Real().fsync(fd); },
    [](int fd, mode_t mode) { return Fails(Call::SetMode) ? -1 : Real().fchmod(fd, mode); },
    // A failed close still releases the descriptor, as the kernel's does.
    [](int fd) {
      // The real close runs first so the descriptor is released even when a failure is reported.
      const int result = Real().close(fd);
      return Fails(Call::Close) ? -1 : result;
    },
    [](const char* from, const char* to) { return Fails(Call::Link) ? -1 : Real().link(from, to); },
    [](const char* from, const char* to) {
      const bool restore = EndsWith(from, ".old");
      // A fault checked before the real rename means the rename never happened.
      if (Fails(restore ? Call::Restore : Call::Rename)) return -1;
      const int result = Real().rename(from, to);
      // A fault checked after the real rename means the rename took effect but was still reported
      // as failed.
      return Fails(restore ? Call::RestoreLies : Call::RenameLies) ? -1 : result;
    },
    [](const char* path) { return Fails(Call::Unlink) ? -1 : Real().unlink(path); },
};

enum class Holds { Old, New, Nothing };

struct CallCase {
  const char* name;
  std::set<Call> failing;
  // When false, the target does not exist before the save.
  bool existed;     // whether the target held old bytes before the save
  // The value WriteFileAtomically is expected to return.
  bool returns;
  Holds target;
  // Exactly one leftover ".old" file holding the old bytes is expected.
  bool oldKept;     // the old bytes survive in a backup beside the target
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileCallTest : public AtomicFileTest, public testing::WithParamInterface<CallCase> {
 protected:
  void TearDown() override {
    SetAtomicFileCalls(nullptr);
    // Emptied so a later test that installs faultyCalls starts with no faults.
    failingCalls.clear();
  }
};

TEST_P(AtomicFileCallTest, FalseMeansTheOldBytesAndNothingIsLost) {
  const CallCase& c = GetParam();
  const fs::path target = dir_ / "setup.qel";
  const std::string oldBytes = "old bytes, longer than the new";
  if (c.existed) {
    Put(target, oldBytes);
    // Mode 0640 is set so a Holds::Old or Holds::New outcome can show the mode was kept.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  }
  failingCalls = c.failing;
  SetAtomicFileCalls(&faultyCalls);
  std::string error;
  const bool returned = Write(target, "new bytes", &error);
  // The real calls are restored straight after the save, so only the save itself meets the faults.
  SetAtomicFileCalls(nullptr);

  ASSERT_EQ(returned, c.returns) << error;
  if (!returned) {
    // Every injected fault sets EIO, so a false return must report its message.
    EXPECT_NE(error.find(std::generic_category().message(EIO)), std::string::npos) << error;
  }
  switch (c.target) {
    case Holds::Old:
      EXPECT_EQ(Contents(target), oldBytes);
      EXPECT_EQ(ModeOf(target), 0640u);
      break;
    case Holds::New:
      EXPECT_EQ(Contents(target), "new bytes");
      // A new file's mode depends on the umask, so the mode is checked only when a file was
      // replaced.
      if (c.existed) {
        EXPECT_EQ(ModeOf(target), 0640u);
      }
      break;
    case Holds::Nothing:
      EXPECT_FALSE(fs::exists(target));
      break;
  }
  // Beside the target only a backup of the old bytes may stay, and only when
  // the save went through without being able to drop or restore it.
  std::vector<std::string> kept;
  // Each leftover must be a ".old" backup that holds exactly the old bytes. A plain temporary left
  // behind fails here.
  for (const std::string& name : Temporaries(dir_)) {
    EXPECT_TRUE(EndsWith(name.c_str(), ".old")) << name;
    EXPECT_EQ(Contents(dir_ / name), oldBytes) << name;
    kept.push_back(name);
  }
  // Worked example: "unlink" expects one backup, because the save succeeded but could not remove
  // it.
  EXPECT_EQ(kept.size(), c.oldKept ? 1u : 0u);
}

// Examples of how each case reads. "rename_lies": the rename took effect, so true with the new
// bytes. "sync_folder_and_restore_lies": the restore took effect despite its error, so false with
// the old bytes. "new_file_sync_folder_and_unlink": the new file could not be removed, so true.
INSTANTIATE_TEST_SUITE_P(
    Calls, AtomicFileCallTest,
    testing::Values(
        CallCase{"create_temporary", {Call::CreateTemporary}, true, false, Holds::Old, false},
        CallCase{"write", {Call::Write}, true, false, Holds::Old, false},
        CallCase{"sync_file", {Call::SyncFile}, true, false, Holds::Old, false},
        CallCase{"set_mode", {Call::SetMode}, true, false, Holds::Old, false},
        CallCase{"close", {Call::Close}, true, false, Holds::Old, false},
        // No hard links (a FAT stick): the backup is a copy.
        CallCase{"link", {Call::Link}, true, true, Holds::New, false},
        CallCase{"link_and_open_old", {Call::Link, Call::OpenOld}, true, false, Holds::Old, false},
        CallCase{"link_and_create_copy", {Call::Link, Call::CreateCopy}, true, false, Holds::Old, false},
        CallCase{"link_and_read_old", {Call::Link, Call::ReadOld}, true, false, Holds::Old, false},
        CallCase{"rename", {Call::Rename}, true, false, Holds::Old, false},
        CallCase{"open_folder", {Call::OpenFolder}, true, false, Holds::Old, false},
        CallCase{"sync_folder", {Call::SyncFolder}, true, false, Holds::Old, false},
        CallCase{"link_and_sync_folder", {Call::Link, Call::SyncFolder}, true, false, Holds::Old, false},
        // Neither undo nor a false return is possible: the new bytes stand.
        CallCase{"sync_folder_and_restore", {Call::SyncFolder, Call::Restore}, true, true, Holds::New, true},
        CallCase{"unlink", {Call::Unlink}, true, true, Holds::New, true},
        CallCase{"rename_lies", {Call::RenameLies}, true, true, Holds::New, false},
        CallCase{"sync_folder_and_restore_lies", {Call::SyncFolder, Call::RestoreLies}, true, false, Holds::Old, false},
        CallCase{"new_file_rename_lies", {Call::RenameLies}, false, true, Holds::New, false},
        CallCase{"new_file_create_temporary", {Call::CreateTemporary}, false, false, Holds::Nothing, false},
        CallCase{"new_file_rename", {Call::Rename}, false, false, Holds::Nothing, false},
        CallCase{"new_file_sync_folder", {Call::SyncFolder}, false, false, Holds::Nothing, false},
        CallCase{"new_file_sync_folder_and_unlink", {Call::SyncFolder, Call::Unlink}, false, true, Holds::New, false}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, ASaveRemovesTheTemporariesAKilledSaveLeft) {
  const fs::path target = dir_ / "setup.qel";
  Put(target, "old");
  // What a save killed before or after its rename leaves behind.
  const std::vector<std::string> stale = {"setup.qel.tmp.a1B2c3", "setup.qel.tmp.Zz09Yx.old"};
  // Names that only look alike, other files' temporaries and what is not a
  // regular file stay.
  const std::vector<std::string> others = {"setup.qel.tmp.a1B2c", "setup.qel.tmp.a1B2c34", "setup.qel.tmp.a1-2c3",
                                           "setup.qel.tmp.a1B2c3.bak", "setup.qel.tmp.a1B2c3.old.old",
                                           "other.qel.tmp.a1B2c3", "xsetup.qel.tmp.a1B2c3", "setup.qel.tmp.A1B2C3.OLD"};
  for (const std::string& name : stale) Put(dir_ / name, "partial");
  for (const std::string& name : others) Put(dir_ / name, "keep");
  // Both names match the pattern, but neither is a regular file, so both must stay.
  fs::create_directory(dir_ / "setup.qel.tmp.Folder");
  // A link whose target is a regular file, showing the check does not follow links.
  fs::create_symlink("setup.qel.tmp.a1B2c", dir_ / "setup.qel.tmp.Link00");
  // A file of another user is not ours to remove (only root can make one).
  const bool foreign = geteuid() == 0;
  if (foreign) {
    Put(dir_ / "setup.qel.tmp.Other1", "theirs");
    // Changing the owner needs root, which is why this case runs only when the effective uid is 0.
    ASSERT_EQ(chown((dir_ / "setup.qel.tmp.Other1").c_str(), 4242, 4242), 0);
  }

  std::string error;
  ASSERT_TRUE(Write(target, "new", &error)) << error;
  EXPECT_EQ(Contents(target), "new");
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const std::string& name : others) EXPECT_EQ(Contents(dir_ / name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(dir_ / "setup.qel.tmp.Folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "setup.qel.tmp.Link00"));
  if (foreign) {
    EXPECT_EQ(Contents(dir_ / "setup.qel.tmp.Other1"), "theirs");
  }
}

TEST_F(AtomicFileTest, TheNextSaveRemovesABackupASaveCouldNotDrop) {
  const fs::path target = dir_ / "setup.qel";
  Put(target, "old");
  // A failing unlink leaves the ".old" backup behind after a save that otherwise succeeds.
  failingCalls = {Call::Unlink};
  SetAtomicFileCalls(&faultyCalls);
  const bool first = Write(target, "new");
  SetAtomicFileCalls(nullptr);
  failingCalls.clear();
  ASSERT_TRUE(first);
  ASSERT_EQ(Temporaries(dir_).size(), 1u);

  // The second save removes the first save's backup, because its name matches the stale-temporary
  // pattern.
  ASSERT_TRUE(Write(target, "newer"));
  EXPECT_EQ(Contents(target), "newer");
  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>());
}

class ReadRegularFileTest : public AtomicFileTest {};

TEST_F(ReadRegularFileTest, ReadsEmptyAndNormalFiles) {
  // The buffer starts out non-empty, so the checks show the read replaces its contents rather than
  // appending.
  std::vector<uint8_t> bytes = Bytes("stale");
  std::string error;
  Put(dir_ / "empty", "");
  ASSERT_TRUE(ReadRegularFile((dir_ / "empty").string(), 16, bytes, &error)) << error;
  EXPECT_TRUE(bytes.empty());

  const std::string text("[A]\r\nk=\0v\n", 10);
  Put(dir_ / "full", text);
  // A bound equal to the file's size is accepted, so the limit is inclusive.
  ASSERT_TRUE(ReadRegularFile((dir_ / "full").string(), text.size(), bytes, &error)) << error;
  EXPECT_EQ(bytes, Bytes(text));
}

struct RefusedCase {
  const char* name;
  std::string path;      // relative to the test folder, or absolute
  size_t maxBytes;
  const char* reason;    // expected in the error text
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ReadRegularFileRefusedTest : public ReadRegularFileTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ReadRegularFileRefusedTest, RefusesWithAReason) {
  fs::create_directories(dir_ / "folder");
  // Eleven bytes, one more than the bound of 10 in the "larger_than_bound" case.
  Put(dir_ / "eleven", "0123456789A");
  std::vector<uint8_t> bytes = Bytes("stale");
  std::string error;
  EXPECT_FALSE(ReadRegularFile((dir_ / GetParam().path).string(), GetParam().maxBytes, bytes, &error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  // A refused read leaves the output empty, not holding stale or partial bytes.
  EXPECT_TRUE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegularFileRefusedTest,
    testing::Values(RefusedCase{"missing", "nothing.ini", 100, "No such file"},
                    RefusedCase{"folder", "folder", 100, "not a regular file"},
                    RefusedCase{"device", "/dev/null", 100, "not a regular file"},
                    RefusedCase{"larger_than_bound", "eleven", 10, "larger than 10 bytes"},
                    // Reports size 0 yet holds far more: the bound must hold while reading.
                    RefusedCase{"grows_past_bound", "/proc/self/status", 64, "larger than 64 bytes"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(ReadRegularFileTest, ReadsToTheEndWhenTheSizeIsNotKnown) {
  std::vector<uint8_t> bytes;
  // The bound is 1 << 20, or 1048576 bytes, well above what the status file holds.
  ASSERT_TRUE(ReadRegularFile("/proc/self/status", 1 << 20, bytes));
  const std::string text(bytes.begin(), bytes.end());
  // The status file lists "Umask:", so its presence shows the read went past the size of 0 that
  // the file reports.
  EXPECT_NE(text.find("Umask:"), std::string::npos);
}

TEST_F(ReadRegularFileTest, RefusesAFifoWithoutWaitingForAWriter) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Should the open block, a writer releases it and says so, so the fault
  // shows as a failure here instead of a hung test run.
  std::promise<void> done;
  std::atomic<bool> released{false};
  // The future is moved into the thread by an init-capture. The thread waits up to 30 seconds for
  // the read to finish.
  std::thread release([&fifo, &released, finished = done.get_future()] {
    if (finished.wait_for(30s) == std::future_status::timeout) {
      released = true;
      // Opening a FIFO with O_RDWR does not wait for a peer on Linux, and it releases a reader
      // blocked in open.
      const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  });
  std::vector<uint8_t> bytes;
  std::string error;
  const bool read = ReadRegularFile(fifo.string(), 100, bytes, &error);
  // Setting the promise wakes the thread at once, so the join does not wait out the 30 seconds.
  done.set_value();
  release.join();

  EXPECT_FALSE(read);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // The flag is set only if the thread had to release the open, so a read that returned only after
  // being released still fails here.
  EXPECT_FALSE(released) << "the open waited for a writer";
}

}  // namespace
