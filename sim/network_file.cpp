/*
 * Parses a simulator network description. The file is made of whitespace-separated lines, where
 * '#' starts a comment. It may hold one interface line and any number of node lines of the form
 * kind, model, identifier and optionally three version fields. ReadSimulatorLines strips comments,
 * splits each line into tokens and hands every non-empty line to a callback. It stops at the first
 * error, prefixed with file:line. ParseNetworkText's callback builds result.spec, rejecting
 * duplicate identifiers and too many nodes. ReadSimulatorFile reads a size-limited regular file,
 * and LoadNetworkFile chains the read and the parse.
 */
#include "sim/network_file.h"

#include <charconv>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/printable_text.h"

namespace {

constexpr size_t kMaxNodes = 123;
constexpr size_t kMaxFieldLength = 8;
constexpr uint32_t kMaxIdentifier = 0xFFFFFF;
constexpr size_t kMaxFileBytes = 1 << 20;

// Accepts 1 to 8 bytes from '!' through '~' except '.'. So "QX-2" passes, while "a.b", any blank
// and any non-ASCII byte fail.
bool ValidField(const std::string& field) {
  if (field.empty() || field.size() > kMaxFieldLength) return false;
  for (unsigned char c : field) {
    if (c <= 0x20 || c >= 0x7F || c == '.') return false;
  }
  return true;
}

std::vector<std::string> Tokens(const std::string& line) {
  // Stream extraction splits on any run of whitespace, so tabs and repeated blanks act as one
  // separator.
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

}  // namespace

std::string ReadSimulatorLines(const std::string& text, const std::string& fileName, const SimulatorLineTaker& take) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Everything from the first '#' is dropped, so no token can contain '#'.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const auto words = Tokens(line);
    // Blank and comment-only lines still advance the line number but are not handed on.
    if (words.empty()) continue;
    // The first refusal ends the read, for example "net.txt:7: a second interface line".
    if (std::string why = take(words); !why.empty()) return fileName + ":" + std::to_string(number) + ": " + why;
  }
  // An empty string means every line was taken.
  return {};
}

NetworkFileResult ParseNetworkText(const std::string& text, const std::string& fileName) {
  NetworkFileResult result;
  std::set<uint32_t> identifiers;
  bool interfaceSeen = false;
  result.error = ReadSimulatorLines(text, fileName, [&](const std::vector<std::string>& tokens) -> std::string {
    if (tokens[0] == "interface") {
      if (interfaceSeen) return "a second interface line";
      // The interface kind must be a single character that ValidField also accepts.
      if (tokens.size() != 2 || tokens[1].size() != 1 || !ValidField(tokens[1]))
        return "expected: interface <kind character>";
      result.spec.interfaceKind = tokens[1][0];
      interfaceSeen = true;
      return {};
    }
    SimNodeSpec node;
    if (tokens[0] == "subwoofer") {
      node.kind = SimNodeKind::Subwoofer;
    } else if (tokens[0] == "two-way") {
      node.kind = SimNodeKind::TwoWay;
    } else if (tokens[0] == "three-way") {
      node.kind = SimNodeKind::ThreeWay;
    } else {
      // Quoted bounded and printable: the word is the file's, whatever it holds.
      return "unknown kind " + QuotedWord(tokens[0]) + " (subwoofer, two-way or three-way)";
    }
    // Three tokens give a node without versions and six give one with all three; any other count
    // is refused.
    if (tokens.size() != 3 && tokens.size() != 6) return "expected: <kind> <model> <identifier> [<hw> <uc> <dsp>]";
    if (!ValidField(tokens[1])) return "model must be 1 to 8 printable characters, no blank or dot";
    node.model = tokens[1];
    const std::string& id = tokens[2];
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Rejects trailing characters ("12abc"), a sign, overflow (ec set) and 0.
    if (ec != std::errc() || end != id.data() + id.size() || value < 1 || value > kMaxIdentifier)
      return "identifier must be a number from 1 to 16777215";
    // The set spans all node lines, so the second use of an identifier is the one reported.
    if (!identifiers.insert(value).second) return "identifier " + std::to_string(value) + " is used twice";
    node.identifier = value;
    if (tokens.size() == 6) {
      for (int i = 3; i < 6; ++i) {
        if (!ValidField(tokens[i])) return "versions must be 1 to 8 printable characters, no blank or dot";
      }
      node.hardwareVersion = tokens[3];
      node.controllerVersion = tokens[4];
      node.dspVersion = tokens[5];
    }
    // Checked only after the line is valid, so the 124th well-formed node is the one refused.
    if (result.spec.nodes.size() == kMaxNodes) return "more than 123 nodes";
    result.spec.nodes.push_back(std::move(node));
    return {};
  });
  // After an error, spec keeps the nodes from the lines before the failing one.
  result.ok = result.error.empty();
  return result;
}

bool ReadSimulatorFile(const std::string& path, std::string& text, std::string& error) {
  // Read as every other file is: a FIFO or a device must not block the start,
  // and a folder is an error, not an empty description.
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadRegularFile(path, kMaxFileBytes, bytes, &reason)) {
    // The reason already names the path; the prefix names it once.
    if (const size_t at = reason.find(path); !path.empty() && at != std::string::npos) {
      // Replaces only the first occurrence. The ":0:" in front marks an error about the whole file
      // rather than one of its lines.
      reason.replace(at, path.size(), "the file");
    }
    error = path + ":0: " + reason;
    return false;
  }
  // Bytes are copied unchanged; encoding is not checked here.
  text.assign(bytes.begin(), bytes.end());
  return true;
}

NetworkFileResult LoadNetworkFile(const std::string& path) {
  std::string text;
  NetworkFileResult result;
  // On a read failure, only error carries information and the text is not parsed.
  if (!ReadSimulatorFile(path, text, result.error)) return result;
  return ParseNetworkText(text, path);
}
