// Compiles the string table (id TAB text per line, UTF-8, escapes \n \r \t \\)
// into a C++ source. A malformed line or a repeated id fails the build with
// file:line.
//
//   strtab_gen <strings.tsv> <output.cpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

bool Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": error: " << why << "\n";
  return false;
}

bool Unescape(const std::string& raw, std::string& out, std::string& why) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    if (++i == raw.size()) return why = "backslash at the end of the text", false;
    switch (raw[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return why = std::string("unknown escape \\") + raw[i], false;
    }
  }
  return true;
}

// Octal escapes for everything but plain printable ASCII keep the literal exact.
std::string CLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: strtab_gen <strings.tsv> <output.cpp>\n";
    return 2;
  }
  const std::string file = argv[1];
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": error: cannot read\n";
    return 1;
  }
  std::map<long, std::string> table;
  std::map<long, int> firstLine;
  std::string line;
  int number = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ok = Fail(file, number, "no tab between id and text");
      continue;
    }
    const std::string id = line.substr(0, tab);
    if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) {
      ok = Fail(file, number, "the id \"" + id + "\" is not a number");
      continue;
    }
    std::string text, why;
    if (!Unescape(line.substr(tab + 1), text, why)) {
      ok = Fail(file, number, why);
      continue;
    }
    const long key = std::stol(id);
    if (table.count(key)) {
      ok = Fail(file, number, "duplicate id " + id + " (first on line " + std::to_string(firstLine[key]) + ")");
      continue;
    }
    table[key] = text;
    firstLine[key] = number;
  }
  if (!ok) return 1;

  std::ostringstream out;
  out << "// Generated from " << file << "; do not edit.\n"
      << "#include \"engine/string_table.h\"\n\n"
      << "const StringTableEntry kStringTable[] = {\n";
  for (const auto& [id, text] : table) out << "    {" << id << ", " << CLiteral(text) << "},\n";
  out << "    {-1, \"\"},  // sentinel, never found\n};\n"
      << "const size_t kStringTableSize = " << table.size() << ";\n";

  const std::string target = argv[2];
  const std::string temp = target + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o << out.str();
    if (!o.flush()) {
      std::cerr << target << ": error: cannot write\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::cerr << target << ": error: cannot write\n";
    return 1;
  }
  return 0;
}
