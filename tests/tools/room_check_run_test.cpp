// room_check always gives its verdict: whatever step fails, the rows it has,
// a reason for each node it could not judge and a non-zero exit, never an
// abort.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = QEL_SOURCE_DIR;
const fs::path kTools = fs::path(QEL_VIMBRA).parent_path();
// The example room's nodes, in the rows' order.
const std::vector<std::string> kKeys = {"100201", "100202", "100203", "200301", "200302", "300401"};

// A tools folder whose vimbra runs the real one `runs` times, then fails
// with a reason that quotes an escape.
void PlaceStubTools(const fs::path& folder, int runs) {
  fs::create_directories(folder);
  for (const char* file : {"merovantus", "measurement_signal.txt"})
    fs::copy_file(kTools / file, folder / file, fs::copy_options::overwrite_existing);
  WriteText(folder / "vimbra", "#!/bin/sh\n"
                               "n=$(cat runs 2>/dev/null || echo 0)\n"
                               "if [ \"$n\" -ge " + std::to_string(runs) + " ]; then\n"
                               "  printf 'bad_list\\nvimbra.txt:2: model \"\\\\x1B\"\\n' > error.txt; exit 1\n"
                               "fi\n"
                               "echo $((n + 1)) > runs\n"
                               "exec '" + (kTools / "vimbra").string() + "' \"$@\"\n");
  fs::permissions(folder / "vimbra", fs::perms::owner_all);
}

ToolRun RoomCheck(const fs::path& folder, QStringList options) {
  options << QString::fromStdString((kSource / "sim/networks/example.txt").string())
          << QString::fromStdString((kSource / "sim/rooms/example.txt").string()) << QStringLiteral("1");
  return RunToolProcess(QEL_ROOM_CHECK, folder, options);
}

struct Stop {
  const char* what;
  int vimbraRuns;        // -1: the build's tools
  bool keepUnderAFile;   // --keep names a folder under a regular file
  bool rows;             // the rows come out
  const char* afterRow;  // each row's "not judged" reason, or null
  const char* error;     // the error output holds it
};

TEST(RoomCheckRun, EveryStepThatFailsEndsWithTheRowsItHasAndAReasonPerNode) {
  App();
  const Stop cases[] = {
      {"vimbra fails in the pass after the import", 1, false, true,
       "not judged: not measured after the import: the pass after the import: vimbra failed: bad_list: "
       "vimbra.txt:2: model \"\\x1B\"",
       "room_check: the pass after the import: vimbra failed"},
      {"vimbra fails in the second calibration", 2, false, true,
       "not judged: not calibrated again: the second calibration: vimbra failed", nullptr},
      {"vimbra fails in the calibration under other noise", 3, false, true,
       "not judged: not calibrated under other noise: the calibration under other noise: vimbra failed", nullptr},
      {"vimbra fails in the first pass", 0, false, false,
       "not judged: the first pass: vimbra failed: bad_list: vimbra.txt:2: model \"\\x1B\"", nullptr},
      {"a --keep folder it cannot make", -1, true, false, nullptr, "room_check: cannot make the folder"},
  };
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    QStringList options;
    if (c.vimbraRuns >= 0) {
      PlaceStubTools(folder.Path() / "tools", c.vimbraRuns);
      options << QStringLiteral("--tools") << QString::fromStdString((folder.Path() / "tools").string());
    }
    if (c.keepUnderAFile) {
      WriteText(folder.Path() / "file", "");
      options << QStringLiteral("--keep") << QString::fromStdString((folder.Path() / "file" / "keep").string());
    }
    const ToolRun run = RoomCheck(folder.Path(), options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
    if (c.error) {
      EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    }
    for (const std::string& key : kKeys) {
      SCOPED_TRACE(key);
      EXPECT_EQ(run.output.find("\n" + key + " ") != std::string::npos, c.rows) << run.output;
      if (c.afterRow) {
        EXPECT_NE(run.output.find("        " + key + " " + c.afterRow), std::string::npos) << run.output;
      }
    }
  }
}

}  // namespace
