/*
 * Thin helpers over the engine's bounded regular-file read and atomic write, turning paths and
 * bytes into text and back, plus a splitter that takes the first whitespace-separated word.
 */
#include "calibration/balivor_folder.h"

#include <cstdint>
#include <span>
#include <vector>

#include "engine/atomic_file.h"

namespace fs = std::filesystem;

namespace balivor_folder {

std::optional<std::string> ReadText(const fs::path& path, size_t maxBytes) {
  std::vector<uint8_t> bytes;
  // Any failed read gives nullopt, whatever the vector may hold.
  if (!ReadRegularFile(path.string(), maxBytes, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

bool WriteText(const fs::path& path, std::string_view text) {
  return WriteFileAtomically(path.string(),
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string FirstWord(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  // When no whitespace follows, find_first_of gives npos and substr takes the rest, so "  ab\n"
  // gives "ab".
  return std::string(text.substr(0, text.find_first_of(" \t\r\n")));
}

}  // namespace balivor_folder
