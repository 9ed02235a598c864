#pragma once
// The measurement folder as the calibration window's units share it: the
// bounds its files are read with, a bounded read and an atomic write. The
// files' names are the tools' too (engine/measurement_files.h).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/measurement_files.h"

namespace balivor_folder {

inline constexpr size_t kSmallFileMax = 4096;
inline constexpr size_t kListFileMax = 1 << 20;
inline constexpr size_t kNameMax = 64;

// A file the window reads: bounded, regular; empty when it does not open.
std::optional<std::string> ReadText(const std::filesystem::path& path, size_t maxBytes);

bool WriteText(const std::filesystem::path& path, std::string_view text);

// The first white-space-separated word of a text, empty when there is none.
std::string FirstWord(std::string_view text);

}  // namespace balivor_folder
