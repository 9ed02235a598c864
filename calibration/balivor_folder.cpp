#include "calibration/balivor_folder.h"

#include <cstdint>
#include <span>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/printable_text.h"

namespace fs = std::filesystem;

namespace balivor_folder {

std::optional<std::string> ReadText(const fs::path& path, size_t maxBytes) {
  std::vector<uint8_t> bytes;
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
  return std::string(text.substr(0, text.find_first_of(" \t\r\n")));
}

std::string ToolErrorMessage(std::string_view errorFile) {
  constexpr size_t kReasonMax = 300;
  std::string message = FirstWord(errorFile);
  if (message.empty()) return message;
  const size_t lineEnd = errorFile.find('\n');
  if (lineEnd == std::string_view::npos) return message;
  std::string_view reason = errorFile.substr(lineEnd + 1);
  reason = reason.substr(0, reason.find('\n'));
  if (!reason.empty() && reason.back() == '\r') reason.remove_suffix(1);
  if (!reason.empty()) message += "\n" + PrintableText(reason, kReasonMax);
  return message;
}

}  // namespace balivor_folder
