/*
 * Runs each measurement program the same way: RunTool calls StartToolRun, which installs a SIGTERM
 * handler that only sets a flag and deletes the two status files, then calls the program's run
 * function. Long steps poll ToolTerminated, directly or through StopWhenTerminated, which throws a
 * ToolFailure. RunTool turns a ToolFailure, an allocation failure or any other std::exception into
 * an exit status, plus an error file and a stderr line when the failure carries a word. The done
 * file is written only after run returns 0 and no SIGTERM has arrived.
 */
#include "tools/tool_support.h"

#include <signal.h>
#include <time.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/measurement_files.h"
#include "engine/number_text.h"
#include "engine/printable_text.h"

namespace {

// Set only by OnTerminate; volatile sig_atomic_t lets the handler's store be read by the polling
// code.
volatile std::sig_atomic_t gTerminated = 0;

// A reason quotes the input it refuses: bounded, and printable.
constexpr size_t kMaxReasonBytes = 300;

void OnTerminate(int) { gTerminated = 1; }

}  // namespace

void StartToolRun() {
  // The user's locale, as any program started from a console takes it;
  // numbers never pass through it (from_chars and to_chars).
  std::setlocale(LC_ALL, "");
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  // A SIGTERM blocked by whoever started us would only leave SIGKILL to end the run.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &terminate, nullptr);

  // Errors land in ec and are ignored, since a status file that does not exist is the usual case.
  std::error_code ec;
  std::filesystem::remove(kToolDoneFile, ec);
  std::filesystem::remove(kToolErrorFile, ec);
}

bool ToolTerminated() { return gTerminated != 0; }

std::optional<double> ParseDecimalWord(std::string_view word) { return ParseFiniteNumber<double>(word); }

std::optional<int32_t> ParseIntegerWord(std::string_view word) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars takes a leading minus but no plus or spaces, so a partly read word such as "12x" or
  // one outside int32 range gives nothing.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

double ToolSetting(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text) return fallback;
  return ParseDecimalWord(text).value_or(fallback);
}

void HoldKeyInProgress() {
  const double ms = ToolSetting("BALIVOR_HOLD_MS", 1100.0);
  // The test is written as !(ms > 0) so that a NaN skips the wait as well as zero or a negative
  // value.
  if (!(ms > 0)) return;
  // Example: 1100 ms splits into 1 s and 100 x 1e6 = 100000000 ns; nanosleep writes the time left
  // back into wait, so an interrupted wait resumes rather than starting over.
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
  // A SIGTERM cuts the wait short; the caller then stops.
  while (!ToolTerminated() && nanosleep(&wait, &wait) != 0) {
  }
}

bool WriteToolOutput(const std::string& path, std::string_view text, std::string* error) {
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

void ReportToolError(std::string_view word, std::string_view reason) {
  std::string text(word);
  text += '\n';
  if (!reason.empty()) {
    text += PrintableReason(reason, kMaxReasonBytes);
    text += '\n';
  }
  // The write's result is not checked; RunTool also prints the same word and reason on stderr.
  WriteToolOutput(kToolErrorFile, text);
}

bool ReportToolDone() {
  // Checked once more: a terminated run never reports itself done.
  if (ToolTerminated()) return false;
  return WriteToolOutput(kToolDoneFile, "done\n");
}

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  // With no format given, to_chars yields the shortest round-tripping text; the longest double,
  // such as -1.7976931348623157e+308, needs 24 of the 32 bytes.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool HandleHelp(int argc, char** argv, const char* help) {
  // Only argv[1] is examined; a help flag later in the list is left to the program.
  if (argc < 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) return false;
  std::fputs(help, stdout);
  return true;
}

std::optional<std::string> ReadToolInput(const std::string& path, size_t maxBytes) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path, maxBytes, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

bool IsNodeKeyWord(std::string_view word) {
  // Eight digits at most keeps every key below 2^31, so it fits an int32.
  if (word.empty() || word.size() > 8) return false;
  for (const char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

void StopWhenTerminated() {
  // A null word makes RunTool write no error file and return kTerminatedExit.
  if (ToolTerminated()) throw ToolFailure{kTerminatedExit, nullptr};
}

void WriteToolOutputOrFail(const std::string& path, std::string_view text) {
  StopWhenTerminated();
  std::string why;
  // An empty reason from the writer is replaced by the path, so the error file always names the
  // file.
  if (!WriteToolOutput(path, text, &why)) throw ToolFailure{2, "write_failed", why.empty() ? path + ": cannot be written" : why};
}

int RunTool(const char* name, int (*run)(int argc, char** argv), int argc, char** argv) {
  StartToolRun();
  const auto fail = [name](const ToolFailure& failure) {
    // A SIGTERM overrides any failure: the run ends with 143 and no error file, whatever went
    // wrong.
    if (ToolTerminated()) return kTerminatedExit;
    if (failure.word) {
      ReportToolError(failure.word, failure.reason);
      // Also where a console shows it: "error.txt" may be what could not be written.
      if (failure.reason.empty()) {
        std::fprintf(stderr, "%s: %s\n", name, failure.word);
      } else {
        std::fprintf(stderr, "%s: %s: %s\n", name, failure.word, PrintableReason(failure.reason, kMaxReasonBytes).c_str());
      }
    }
    return failure.exit;
  };
  try {
    const int status = run(argc, argv);
    // A nonzero status from run is returned as it stands, with neither a done file nor an error
    // file.
    if (status != 0) return status;
    if (ReportToolDone()) return 0;
    // ReportToolDone also returns false when terminated; that case exits 143 instead of reporting
    // write_failed.
    if (ToolTerminated()) return kTerminatedExit;
    return fail({2, "write_failed", std::string(kToolDoneFile) + ": cannot be written"});
  } catch (const ToolFailure& failure) {
    return fail(failure);
  } catch (const std::bad_alloc&) {
    return fail({2, "out_of_memory", "the input needs more memory than there is"});
  } catch (const std::exception& e) {
    // The last resort: every cause known is a ToolFailure with its reason.
    return fail({2, "internal_error", e.what()});
  }
}
