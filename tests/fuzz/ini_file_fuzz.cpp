// Feeds arbitrary settings files to the INI reader through a real file. Then
// one value is written (its section picked among the file's own by the first
// byte) and the file saved and read again: the written value reads back, and
// every other section and key the file had reads as before.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ini_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

struct Name {
  std::string section;
  std::string key;
};

// Candidate names seen in the text, found without the reader: each "[...]"
// line's inside and each "...=" line's left side, under the last header.
std::vector<Name> NamesIn(std::string_view text) {
  std::vector<Name> names;
  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '[') {
      const size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > first) section = std::string(line.substr(first + 1, close - first - 1));
      names.push_back({section, ""});
    } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      names.push_back({section, std::string(line.substr(0, equals))});
    }
    if (names.size() == 64) break;
  }
  return names;
}

struct Seen {
  bool section;
  bool exists;
  std::string text;
  int32_t number;
};

Seen Look(const IniFile& ini, const Name& name) {
  return {ini.SectionExists(name.section), ini.ValueExists(name.section, name.key),
          ini.ReadString(name.section, name.key, "\x01none"), ini.ReadInteger(name.section, name.key, -7)};
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = FuzzFolder() / "settings.ini";
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  IniFile ini(path);
  const std::vector<Name> names = NamesIn(text);
  std::vector<Seen> before;
  for (const Name& name : names) before.push_back(Look(ini, name));

  std::string section = names.empty() ? "Fuzz" : names[data[0] % names.size()].section;
  // The writer turns a line break inside a name into a blank (it would start
  // a line of its own): a name read with a lone CR is written without it.
  std::replace(section.begin(), section.end(), '\r', ' ');
  const std::string value = "written value " + std::to_string(data[0]);
  ini.WriteString(section, "FuzzKey", value);
  if (ini.ReadString(section, "FuzzKey", "") != value) __builtin_trap();
  if (!ini.Save()) return 0;

  const IniFile again(path);
  if (again.ReadString(section, "FuzzKey", "") != value) __builtin_trap();
  for (size_t i = 0; i < names.size(); ++i) {
    const bool written = SameName(TrimBlanks(names[i].key), "FuzzKey") &&
                         SameName(TrimBlanks(names[i].section), TrimBlanks(section));
    const Seen now = Look(again, names[i]);
    if (written) continue;
    if (now.exists != before[i].exists || now.text != before[i].text || now.number != before[i].number)
      __builtin_trap();
    if (before[i].section && !now.section) __builtin_trap();
  }
  return 0;
}
