#pragma once
// What every measurement program shares: it runs in the measurement folder,
// deletes the status files at its start, writes each output whole or not at
// all, ends on SIGTERM without reporting itself done, reads numbers in the C
// notation whatever the locale and takes its settings from the environment.
// Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Installs the SIGTERM handler (and unblocks the signal, which whoever
// started us may have blocked), then deletes "done.txt" and "error.txt".
void StartToolRun();
// A SIGTERM arrived: the run must stop without "done.txt".
bool ToolTerminated();
// The exit status of a terminated run.
inline constexpr int kTerminatedExit = 143;

// The whole word as a number in the C notation; nothing otherwise.
std::optional<double> ParseDecimalWord(std::string_view word);
std::optional<int32_t> ParseIntegerWord(std::string_view word);

// An environment setting in the C notation; the default when unset or not
// wholly a number.
double ToolSetting(const char* name, double fallback);

// How long "balivor.txt" keeps each key in progress, so that the window's
// one-second poll sees it: BALIVOR_HOLD_MS, default 1100 ms.
void HoldKeyInProgress();

// Replaces the file whole or not at all; why not in `error`, when given.
bool WriteToolOutput(const std::string& path, std::string_view text, std::string* error = nullptr);
// "error.txt": one word (the window shows the first word), then on a line of
// its own, when there is one, the reason for the user: "file:line: what".
void ReportToolError(std::string_view word, std::string_view reason = {});
// "done.txt", written last. False when it could not be written.
bool ReportToolDone();

// The shortest form of the number that reads back to the same double.
void AppendNumber(std::string& out, double value);

// "--help" or "-h" as the first argument prints the help text: true.
bool HandleHelp(int argc, char** argv, const char* help);

// A file of the folder as text, at most maxBytes; nothing when missing.
std::optional<std::string> ReadToolInput(const std::string& path, size_t maxBytes);

// What ends a run early: the exit status, the one word for "error.txt"
// (none for a terminated run) and the reader's reason, when it gave one.
struct ToolFailure {
  int exit;
  const char* word;
  std::string reason = {};
};
// Throws the failure of a terminated run once a SIGTERM arrived.
void StopWhenTerminated();
// Writes an output or throws write_failed with the reason (or the terminated
// run's failure).
void WriteToolOutputOrFail(const std::string& path, std::string_view text);
// StartToolRun, then run(); a ToolFailure leaves its word and reason in
// "error.txt" and on the error output, and gives its exit status.
int RunTool(const char* name, int (*run)(int argc, char** argv), int argc, char** argv);

// A node key usable as a file name: 1 to 8 decimal digits.
bool IsNodeKeyWord(std::string_view word);
