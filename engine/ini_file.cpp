#include "engine/ini_file.h"

#include <charconv>
#include <span>
#include <string_view>
#include <utility>

#include "engine/atomic_file.h"

namespace {

// Settings files are small; anything bigger is not one of ours.
constexpr size_t kMaxIniBytes = 1024 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True for a "[Name]" line. The name runs to the last ']', as the older
// readers of these files take it; anything after that is ignored.
bool ParseHeader(std::string_view line, std::string* name = nullptr) {
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() != '[') return false;
  const size_t close = text.rfind(']');
  if (close == std::string_view::npos) return false;
  if (name) *name = std::string(Trim(text.substr(1, close - 1)));
  return true;
}

// The key of a "key=value" line; empty for headers, comments and other text.
std::string KeyOf(std::string_view line) {
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() == ';' || text.front() == '[') return {};
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return std::string(Trim(text.substr(0, equals)));
}

std::string_view ValueOf(std::string_view line) {
  const size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : Trim(line.substr(equals + 1));
}

// A line break inside a written name or value would start a line of its own
// (a forged key or section) when the file is read again.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path_, kMaxIniBytes, bytes)) return;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  byteOrderMark_ = text.starts_with(kByteOrderMark);
  if (byteOrderMark_) text.remove_prefix(kByteOrderMark.size());

  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ParseHeader(line, &section);
    lines_.push_back(Line{std::string(line), section, KeyOf(line)});
  }
}

const IniFile::Line* IniFile::Find(const std::string& section, const std::string& key) const {
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  if (wantedKey.empty()) return nullptr;
  for (const Line& line : lines_) {
    if (!line.key.empty() && SameName(line.key, wantedKey) && SameName(line.section, wantedSection)) return &line;
  }
  return nullptr;
}

bool IniFile::SectionExists(const std::string& section) const {
  const std::string_view wanted = Trim(section);
  for (const Line& line : lines_) {
    if (SameName(line.section, wanted) && (!line.key.empty() || ParseHeader(line.text))) return true;
  }
  return false;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return Find(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  const Line* line = Find(section, key);
  return line ? std::string(ValueOf(line->text)) : fallback;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
  const Line* line = Find(section, key);
  if (!line) return fallback;
  // The whole value has to be the number: "4000 Hz" is not 4000.
  std::string_view value = ValueOf(line->text);
  std::string_view digits = value;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return fallback;
  for (char c : digits) {
    if (c < '0' || c > '9') return fallback;
  }
  if (value.front() == '+') value.remove_prefix(1);  // from_chars takes no '+'
  int32_t result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ec != std::errc() || end != value.data() + value.size()) return fallback;
  return result;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const std::string cleanSection = OneLine(section);
  const std::string cleanKey = OneLine(key);
  const std::string wantedSection(Trim(cleanSection));
  const std::string wantedKey(Trim(cleanKey));
  const std::string cleanValue = OneLine(value);
  if (wantedKey.empty()) return;  // a line "=value" could never be read back

  if (const Line* found = Find(wantedSection, wantedKey)) {
    Line& line = lines_[static_cast<size_t>(found - lines_.data())];
    line.text = line.key + "=" + cleanValue;
    return;
  }

  // Keys before the first header form the unnamed section, which always exists.
  size_t begin = 0;
  bool sectionFound = wantedSection.empty();
  std::string sectionName;
  for (size_t i = 0; i < lines_.size() && !sectionFound; ++i) {
    std::string name;
    if (ParseHeader(lines_[i].text, &name) && SameName(name, wantedSection)) {
      begin = i + 1;
      sectionName = name;
      sectionFound = true;
    }
  }

  const std::string text = wantedKey + "=" + cleanValue;
  if (sectionFound) {
    size_t end = begin;
    while (end < lines_.size() && !ParseHeader(lines_[end].text)) ++end;
    // Blank lines closing the section stay between it and the next one.
    while (end > begin && Trim(lines_[end - 1].text).empty()) --end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), Line{text, sectionName, KeyOf(text)});
    return;
  }

  if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{"", lines_.back().section, ""});
  const std::string header = "[" + wantedSection + "]";
  ParseHeader(header, &sectionName);
  lines_.push_back(Line{header, sectionName, ""});
  lines_.push_back(Line{text, sectionName, KeyOf(text)});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 16 chars always hold an int32
  WriteString(section, key, std::string(buffer, end));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool IniFile::Save(std::string* error) const {
  // CRLF throughout: older installs share these files and expect it.
  // The mark goes back too: without it a second mark would read as ours.
  std::string text(byteOrderMark_ ? kByteOrderMark : std::string_view());
  for (const Line& line : lines_) {
    text += line.text;
    text += "\r\n";
  }
  return WriteFileAtomically(path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}
