#pragma once
// INI settings files with the semantics the program's files were written
// with: sections and keys compare case-insensitively, lines end in CRLF or
// LF, an integer read takes the whole value as a decimal number or gives the
// default ("4000 Hz" reads as the default). Writing keeps the other lines,
// comments and a leading UTF-8 byte-order mark, and replaces the file
// atomically. Plain C++; no Qt.

#include <cstdint>
#include <string>
#include <vector>

class IniFile {
 public:
  // Reads the file; a missing or unreadable file is an empty one.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  // Changes stay in memory until Save.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Writes the whole file atomically; false with the reason when it failed.
  bool Save(std::string* error = nullptr) const;

 private:
  struct Line {
    std::string text;     // the line as read (or as written), without its end
    std::string section;  // the section it lies in ("" before the first)
    std::string key;      // set for a key=value line
  };
  const Line* Find(const std::string& section, const std::string& key) const;
  std::string path_;
  bool byteOrderMark_ = false;  // the file began with one; a save keeps it
  std::vector<Line> lines_;
};
