// The calibration's input: the sound card and its input line, and the input
// level searched against the interface's sync pulse before the loopback tool
// measures the input once.

#include "calibration/balivor_input_calibration.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "calibration/balivor_folder.h"
#include "calibration/balivor_recording.h"
#include "calibration/balivor_tool_runs.h"
#include "calibration/calibration_host.h"
#include "calibration/capture_api.h"
#include "calibration/level_search.h"
#include "calibration/measurement_list.h"
#include "calibration/mixer.h"
#include "calibration/tool_runner.h"
#include "engine/measurement_files.h"
#include "engine/network_ops.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {

// Each search recording runs this long before it is judged, both after RecordAt and after the
// digital-gain step.
constexpr uint32_t kSearchRecordingMs = 1000;

// Splits on '\n' and drops one trailing '\r' per line. Empty lines in the middle are kept, and a
// final newline adds no empty line, so "50\r\n1\n" gives "50" and "1".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// LoopbackMatPath is built from folder_, so folder_ must stay declared before it in the class,
// since members initialise in declaration order.
InputCalibration::InputCalibration(CalibrationHost& host, CalibrationRecording& recording, CalibrationToolRuns& tools,
                                   fs::path folder, Events events)
    : host_(host),
      recording_(recording),
      tools_(tools),
      folder_(std::move(folder)),
      LoopbackMatPath(folder_ / kLoopbackMatFile),
      events_(std::move(events)) {}

// A failed stat or a path that is not a regular file gives the default stamp with exists false. A
// last_write_time error is caught in ec and leaves the time at file_time_type::min().
InputCalibration::FileStamp InputCalibration::Stamp(const fs::path& path) {
  struct stat st {};
  FileStamp stamp;
  std::error_code ec;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.time = fs::last_write_time(path, ec);
  // The inode makes a replacement file differ from the old one even when their write times match.
  stamp.inode = st.st_ino;
  return stamp;
}

InputCalibration::Detection InputCalibration::DetectSoundCard(uint32_t deviceIndex) {
  // With no capture device at all, nothing in the input line is touched.
  if (Capture().CountCaptureDevices() <= 0) return Detection::NoDevice;
  CalibrationRecording::InputLine& input = recording_.Input();
  std::string name, lineName;
  uint8_t found = 0, error = 0;
  int32_t channels = 0;
  // For a chosen card, the name comes from the capture API by index, the line name is cleared, and
  // the input line counts as valid without looking at found.
  if (deviceIndex != 0) {
    FindMeasurementInput(name, lineName, found, true, input.MixerId, input.NoLevelControl, error);
    input.CaptureDeviceIndex = deviceIndex;
    cardName_ = Capture().GetCaptureDeviceName(static_cast<int32_t>(deviceIndex), channels);
    lineName_.clear();
    input.InputLineValid = true;
  } else {
    // For the default card, the lookup runs twice: first for the shown line name, cut to kNameMax,
    // then for the line stored in the input, whose found flag decides validity.
    FindMeasurementInput(name, lineName, found, false, input.MixerId, input.NoLevelControl, error);
    lineName_ = lineName.substr(0, kNameMax);
    cardName_ = Capture().GetCaptureDeviceName(1, channels);
    std::string line;
    FindMeasurementInput(name, line, found, false, input.MixerId, input.NoLevelControl, error);
    input.InputLineValid = found != 0;
    if (found) input.RecordingLineName = line;
    input.CaptureDeviceIndex = 0;
  }
  // The level to restore on close: read once, at the first detection, for either card.
  if (!savedLevelRead_ && !input.NoLevelControl) {
    uint32_t percent = 0;
    // Only a read that returns 0 marks the level as saved. A failing read is tried again at the
    // next detection.
    if (GetRecordingLevel(percent, input.MixerId, input.RecordingLineName) == 0) {
      savedRecordingLevel_ = percent;
      savedLevelRead_ = true;
    }
  }
  return input.InputLineValid ? Detection::Found : Detection::NoInputLine;
}

bool InputCalibration::ReadLoopbackFile() {
  const std::optional<std::string> text = ReadText(folder_ / kLoopbackFile, kSmallFileMax);
  if (!text) return false;
  const std::vector<std::string_view> lines = Lines(*text);
  const auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
  // Only nine characters are parsed, and from_chars stops at the first non-digit, so "75abc" gives
  // 75. A level over 100 is ignored.
  const std::string_view level = line(0).substr(0, 9);
  uint32_t percent = 0;
  const auto r = std::from_chars(level.data(), level.data() + level.size(), percent);
  if (r.ec == std::errc() && percent <= 100) recording_.RecordingLevel = percent;
  search_.AttenuationOn = line(1).empty() || line(1).front() != '0';
  // A missing line leaves the stored name empty, and an empty stored card makes
  // LoadInputCalibration search again without asking.
  StoredSoundCardName = std::string(line(2).substr(0, kNameMax));
  StoredInputLineName = std::string(line(3).substr(0, kNameMax));
  const std::string_view gain = line(4).substr(0, 9);
  float g = 1.0f;
  const auto rg = std::from_chars(gain.data(), gain.data() + gain.size(), g);
  // The gain must be finite and strictly between 0 and 100. "2.5" is taken, while "0" or "inf"
  // keeps the earlier gain.
  if (rg.ec == std::errc() && std::isfinite(g) && g > 0.0f && g < 100.0f) recording_.SetGain(g);
  return true;
}

// Deleting Loopback.txt, with any remove error ignored, makes the next LoadInputCalibration find
// no file and search. The recording level itself is left as it was.
void InputCalibration::Forget() {
  search_.AttenuationOn = false;
  std::error_code ec;
  fs::remove(folder_ / kLoopbackFile, ec);
  recording_.SetGain(1.0f);
  recording_.PulseLevel = 0;
}

void InputCalibration::StartSearchAndLoopback() {
  recording_.TestRecording();
  // The phase flag is set here and cleared only through EndInputCalibrationPhase.
  inputCalibrationPhase_ = true;
  recording_.PulseLevel = 0;
  RunLoopbackTool();
}

void InputCalibration::LoadInputCalibration(uint32_t deviceIndex) {
  // Attenuation goes off first. Only the branch that keeps the stored calibration switches it back
  // on from the file.
  SetInterfaceMode1(false);
  std::error_code ec;
  // Both the tool's result and Loopback.txt must exist, or the calibration is searched anew. An
  // exists error counts as absent.
  if (!fs::exists(LoopbackMatPath, ec) || !fs::exists(folder_ / kLoopbackFile, ec)) {
    StartSearchAndLoopback();
    return;
  }
  // A failed read leaves the stored names and levels from before for the comparison below.
  ReadLoopbackFile();
  CalibrationRecording::InputLine& input = recording_.Input();
  std::string card, line;
  int32_t channels = 0;
  // For a chosen card, line stays empty, so it matches only an empty stored line name.
  if (deviceIndex != 0) {
    input.CaptureDeviceIndex = deviceIndex;
    card = Capture().GetCaptureDeviceName(static_cast<int32_t>(deviceIndex), channels);
  } else {
    std::string name;
    uint8_t found = 0, error = 0;
    FindMeasurementInput(name, line, found, false, input.MixerId, input.NoLevelControl, error);
    if (found) input.RecordingLineName = line;
    // On the default card, the stored level reaches the mixer before the comparison, whatever the
    // comparison then decides.
    recording_.SendInputLevel(recording_.RecordingLevel);
    input.CaptureDeviceIndex = 0;
    card = Capture().GetCaptureDeviceName(1, channels);
  }
  card = card.substr(0, kNameMax);
  line = line.substr(0, kNameMax);
  // A different card or line drops the gain to 1. When a card name was stored, the user is asked
  // first, and a refusal leaves recalibrationDeclined_ set.
  if (card != StoredSoundCardName || line != StoredInputLineName) {
    recording_.SetGain(1.0f);
    if (!StoredSoundCardName.empty()) {
      recalibrationDeclined_ = true;
      const std::string extra = " [" + StoredSoundCardName + " - " + StoredInputLineName + "].";
      // Confirming clears attenuation and the declined flag, then searches again.
      if (MessageBoxes::AskConfirmation(4122, extra)) {
        search_.AttenuationOn = false;
        SetInterfaceMode1(false);
        recalibrationDeclined_ = false;
        StartSearchAndLoopback();
      }
    } else {
      StartSearchAndLoopback();
    }
  } else {
    recalibrationDeclined_ = false;
    // With the same card and line, the stored attenuation is applied and only a test recording is
    // made, with no search.
    SetInterfaceMode1(search_.AttenuationOn);
    recording_.TestRecording();
  }
}

void InputCalibration::RunLoopbackTool() {
  // A pulse outside the calibration range sends the level search first. The tool runs only when
  // the Calibrated verdict brings control back here.
  if (!level_search::PulseInCalibrationRange(recording_.PulseLevel)) {
    StartInputCalibration();
    return;
  }
  // The result file is stamped before the run so that LoopbackEnded can tell a fresh result from
  // one an earlier run left.
  loopbackBefore_ = Stamp(LoopbackMatPath);
  tools_.RunLoopback([this] { LoopbackEnded(); });
}

void InputCalibration::StartInputCalibration() {
  host_.AddMemo(Str(904));
  // The search restarts from level 0 with PulseLevel cleared, then takes its first step at once.
  level_search::StartInputCalibration(search_);
  recording_.PulseLevel = 0;
  recording_.RecordingLevel = 0;
  recording_.SendInputLevel(0);
  InputCalibrationStep();
}

void InputCalibration::RecordAt(int level) {
  recording_.RecordingLevel = static_cast<uint32_t>(level);
  recording_.SendInputLevel(recording_.RecordingLevel);
  // Every level tried is appended before recording, so the list grows with each step and is not
  // cleared here.
  searchLevels_.push_back(level);
  // The recording runs for kSearchRecordingMs after it starts. EvaluateInputCalibration then stops
  // and judges it, and only that evaluation triggers the next step.
  recording_.StartRecording(true, [this] {
    recording_.RunFor(kSearchRecordingMs, [this] { EvaluateInputCalibration(); });
  });
}

void InputCalibration::InputCalibrationStep() {
  using level_search::InputStepAction;
  // The recording's current gain goes into the search. The DigitalGain action applies
  // search_.DigitalGain back to the recording.
  search_.DigitalGain = recording_.Gain();
  const level_search::InputStep step =
      level_search::InputCalibrationStep(search_, recording_.RecordingLevel, recording_.PulseLevel);
  switch (step.action) {
    case InputStepAction::Record:
      RecordAt(static_cast<int>(step.RecordingLevel));
      break;
    case InputStepAction::AttenuationOn:
      SetInterfaceMode1(true);
      RecordAt(static_cast<int>(step.RecordingLevel));
      break;
    case InputStepAction::DigitalGain:
      // The mixer level stays as it is and is logged again, and the new recording uses the new
      // gain.
      recording_.SetGain(search_.DigitalGain);
      searchLevels_.push_back(static_cast<int>(recording_.RecordingLevel));
      recording_.StartRecording(true, [this] {
        recording_.RunFor(kSearchRecordingMs, [this] { EvaluateInputCalibration(); });
      });
      break;
    case InputStepAction::FailedTooHigh:
      Failed(5132);
      break;
    case InputStepAction::FailedTooWeak:
      Failed(5131);
      break;
  }
  // This is checked after every action, failures included.
  host_.StopIfAborted();
}

// Search failures clear PulseLevel and reset progress. 5131 is shown for a pulse too weak, and
// 5132 for one too high.
void InputCalibration::Failed(int32_t errorId) {
  recording_.PulseLevel = 0;
  events_.failed(errorId, true);
}

void InputCalibration::EvaluateInputCalibration() {
  // The verdict is taken only in the stop callback, and an abort there ends the chain.
  recording_.StopRecording({}, [this](bool recorded) {
    if (host_.StopIfAborted()) return;
    // A recording that failed counts as one without a pulse.
    if (!recorded) recording_.PulseLevel = 0;
    switch (level_search::EvaluateInputCalibration(search_, recording_.PulseLevel)) {
      case level_search::InputVerdict::Step:
        InputCalibrationStep();
        break;
      case level_search::InputVerdict::OutOfRounds:
        // Running out of rounds turns attenuation off and fails with no message box and without
        // clearing progress.
        search_.AttenuationOn = false;
        events_.failed(0, false);
        break;
      case level_search::InputVerdict::Calibrated:
        RunLoopbackTool();
        break;
    }
  });
}

void InputCalibration::LoopbackEnded() {
  const FileStamp after = Stamp(LoopbackMatPath);
  const ToolRunner& runner = tools_.Runner();
  // The run counts only if the runner did not fail, exited with 0 and left a file whose stamp
  // changed. An old file left untouched fails even with exit code 0.
  const bool written = !runner.Failed() && runner.ExitCode() == 0 && after.exists && !(after == loopbackBefore_);
  // The pulse must still be in range and rounds must remain, or the result is treated as a
  // failure.
  if (written && level_search::PulseInCalibrationRange(recording_.PulseLevel) &&
      search_.CalibrationRounds < level_search::kMaxCalibrationRounds) {
    // Loopback.txt is written in the order ReadLoopbackFile reads it: level, attenuation as 1 or
    // 0, card, line, gain. For a chosen card the line is empty.
    const std::string text = std::to_string(recording_.RecordingLevel) + "\n" + (search_.AttenuationOn ? "1" : "0") + "\n" +
                             cardName_.substr(0, kNameMax) + "\n" + lineName_.substr(0, kNameMax) + "\n" +
                             FormatLevelOffset(recording_.Gain());
    WriteText(folder_ / kLoopbackFile, text);
    events_.calibrated();
    return;
  }
  // A tool that left no result: the run stops here, as after a failed search,
  // with the tool's reason under the failure's line.
  recording_.PulseLevel = 0;
  // Unlike running out of rounds, this failure clears progress.
  events_.failed(0, true);
  // The tool's own error text, when there is any, goes to the memo after the failure event.
  if (const std::string why = tools_.ToolError(); !why.empty()) host_.AddMemo(QString::fromStdString(why));
}
