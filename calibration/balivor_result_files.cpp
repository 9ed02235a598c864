// The calibration's files around the tools' runs and its results on closing.

#include "calibration/balivor_result_files.h"

#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "calibration/balivor_folder.h"
#include "calibration/pair_lines.h"
#include "engine/calibration_import.h"
#include "engine/measurement_files.h"
#include "engine/printable_text.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {
// The loudspeakers whose arrival the import did not take.
constexpr int32_t kArrivalRefusedText = 9862;
}  // namespace

CalibrationResultFiles::CalibrationResultFiles(fs::path measurementFolder, fs::path setupResultFolder)
    : measurementFolder_(std::move(measurementFolder)), setupResultFolder_(std::move(setupResultFolder)) {}

// Missing files raise nothing: the error code absorbs every failure.
void CalibrationResultFiles::ClearStatusFiles() const {
  std::error_code ec;
  for (const char* status : {kToolDoneFile, kToolDone2File, kProgressFile, kStereoPairListFile, kToolErrorFile})
    fs::remove(measurementFolder_ / status, ec);
}

// Only the first done file and the error file go. kToolDone2File is kept.
void CalibrationResultFiles::ClearToolOutcome() const {
  std::error_code ec;
  fs::remove(measurementFolder_ / kToolDoneFile, ec);
  ClearToolError();
}

void CalibrationResultFiles::ClearToolError() const {
  std::error_code ec;
  fs::remove(measurementFolder_ / kToolErrorFile, ec);
}

void CalibrationResultFiles::ClearEarlierResults() const {
  std::error_code ec;
  for (const char* status : {kToolDoneFile, kToolDone2File, kMeasurementListFile})
    fs::remove(measurementFolder_ / status, ec);
  // Every node address is visited. An address whose key is 0 or less has no files and is skipped.
  // Each other key loses its five result files, named key plus extension.
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    const int32_t key = NodeKeyAt(a);
    if (key <= 0) continue;
    for (const char* ext :
         {kResultFileExtension, kNodeGraphExtension, kThirdOctaveExtension, kFineResponseExtension, kAnalysisExtension})
      fs::remove(measurementFolder_ / (std::to_string(key) + ext), ec);
  }
}

// An error reading the folder counts as not done.
bool CalibrationResultFiles::DoneReported() const {
  std::error_code ec;
  return fs::exists(measurementFolder_ / kToolDoneFile, ec);
}

void CalibrationResultFiles::ClearDone() const {
  std::error_code ec;
  fs::remove(measurementFolder_ / kToolDoneFile, ec);
}

// All four must hold. An error file fails the run even with exit code 0 and the done file present.
bool CalibrationResultFiles::ToolSucceeded(bool runFailed, int exitCode) const {
  std::error_code ec;
  return !runFailed && exitCode == 0 && fs::exists(measurementFolder_ / kToolDoneFile, ec) &&
         !fs::exists(measurementFolder_ / kToolErrorFile, ec);
}

// Empty when there is no error file or it cannot be read.
std::string CalibrationResultFiles::ToolError() const {
  const std::optional<std::string> error = ReadText(measurementFolder_ / kToolErrorFile, kSmallFileMax);
  return error ? ToolErrorMessage(*error) : std::string();
}

void CalibrationResultFiles::Import() const {
  const BalivorImportSummary summary = ImportBalivorResults();
  // The dialog appears only when the import left something to report.
  if (summary.skippedKeys.empty() && summary.wrongKindKeys.empty() && summary.arrivalRefusedKeys.empty() &&
      summary.levelsFileError.empty())
    return;
  QString text = Str(9500);
  // Each non-empty list adds a line with its heading and the keys joined by commas. Skipped keys
  // 12 and 15, for example, add a newline, text 9501, then "12, 15".
  const auto listKeys = [&text](int32_t id, const std::vector<int32_t>& list) {
    if (list.empty()) return;
    QStringList keys;
    for (int32_t key : list) keys << QString::number(key);
    text += QLatin1Char('\n') + Str(id) + keys.join(QStringLiteral(", "));
  };
  listKeys(9501, summary.skippedKeys);
  listKeys(9825, summary.wrongKindKeys);
  listKeys(kArrivalRefusedText, summary.arrivalRefusedKeys);
  if (!summary.levelsFileError.empty())
    text += QLatin1Char('\n') + Str(9502) + QString::fromStdString(summary.levelsFileError);
  Dialogs().Show(MessageDialogs::Kind::Information, 9500, Str(880), text);
}

void CalibrationResultFiles::CopyResultsToSetupFolder() const {
  const std::optional<std::string> nodes = ReadText(measurementFolder_ / kNodeListFile, kListFileMax);
  if (!nodes) return;
  std::vector<std::string> names;
  std::string_view text(*nodes);
  // At most 41 words are read. A word that is not a key still counts toward the 41.
  for (int words = 0; words < 41; ++words) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) break;
    text.remove_prefix(first);
    const std::string word(text.substr(0, text.find_first_of(" \t\r\n")));
    text.remove_prefix(word.size());
    // A word names files only as a key: never a path.
    if (!IsFileNameKey(word)) continue;
    // Each key adds four file names.
    for (const char* ext : {kThirdOctaveExtension, kAnalysisExtension, kFineResponseExtension, kResultFileExtension})
      names.push_back(word + ext);
  }
  for (const char* name : {kMeasurementListFile, kSyncRecordingFile, kLoopbackMatFile}) names.emplace_back(name);
  // Only the levels file's name is used, so it is copied from the measurement folder like the
  // rest.
  names.push_back(BalivorLevelsFilePath().filename().string());
  for (const char* name : {kLoopbackFile, kLastMicrophoneFile, kSoundCardTableFile}) names.emplace_back(name);
  std::error_code ec;
  fs::create_directories(setupResultFolder_, ec);
  for (const std::string& name : names) {
    const fs::path source = measurementFolder_ / name;
    // Files that do not exist are skipped. Copy failures are ignored and earlier copies are
    // overwritten.
    if (!fs::is_regular_file(source, ec)) continue;
    fs::copy_file(source, setupResultFolder_ / name, fs::copy_options::overwrite_existing, ec);
  }
}

// The setup file is copied as its base name plus ".bak" into the result folder. This replaces any
// earlier backup, and a failure goes unreported.
void CalibrationResultFiles::BackUpSetup() const {
  std::error_code ec;
  fs::copy_file(GetSetupFilePath(), setupResultFolder_ / (GetSetupFileBaseName() + ".bak"),
                fs::copy_options::overwrite_existing, ec);
}
