/*
 * Reads and writes two text files: the measurement list, whose lines hold eight TAB-separated
 * fields, and the node kinds file, whose lines read "key kind" with an optional crossover. Every
 * list line goes through SplitLine. The parsers use it to keep lines or report malformed ones by
 * number, while RewriteLevelOffset uses it to locate the one field it replaces, copying all other
 * bytes unchanged. Level offsets stay text in the line and are converted only on reading and
 * writing, with non-finite values refused. Both node kinds parsers share one line walker that
 * skips unusable lines silently.
 */
#include "calibration/measurement_list.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/value_limits.h"

namespace {

constexpr size_t kFieldCount = 8;

// The fields of one line without its line end; nothing when it is malformed,
// with the reason in `why` when given.
std::optional<std::vector<std::string_view>> SplitLine(std::string_view line, std::string* why = nullptr) {
  const auto refuse = [why](std::string reason) -> std::optional<std::vector<std::string_view>> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // A trailing CR and then one trailing TAB are dropped, so a line written by
  // FormatMeasurementListLine, where every field is followed by a TAB, splits into exactly 8
  // fields.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  std::vector<std::string_view> fields;
  while (true) {
    const size_t tab = line.find('\t');
    // With no TAB left, substr takes the rest of the line, so the last field is pushed before the
    // loop breaks.
    fields.push_back(line.substr(0, tab));
    if (fields.back().size() > kMeasurementListFieldMax)
      return refuse("field " + std::to_string(fields.size()) + " is longer than " +
                    std::to_string(kMeasurementListFieldMax) + " bytes");
    if (tab == std::string_view::npos) break;
    // Stopping once eight fields are taken while another TAB still follows refuses a ninth field
    // before it is split off.
    if (fields.size() == kFieldCount) return refuse("more than 8 TAB-separated fields");
    line.remove_prefix(tab + 1);
  }
  // An empty line yields one empty field, so it is refused here as having 1 field.
  if (fields.size() != kFieldCount)
    return refuse(std::to_string(fields.size()) + " TAB-separated field" + (fields.size() == 1 ? "" : "s") +
                  " where a line has 8");
  // Only the first seven fields must be non-empty and free of blanks; the eighth may be empty or
  // hold blanks.
  for (size_t i = 0; i + 1 < kFieldCount; ++i) {
    if (fields[i].empty()) return refuse("field " + std::to_string(i + 1) + " is empty");
    if (fields[i].find(' ') != std::string_view::npos) return refuse("field " + std::to_string(i + 1) + " holds a blank");
  }
  return fields;
}

std::string_view WithoutWav(std::string_view recording) {
  constexpr std::string_view kWav = ".wav";
  // The size check leaves a bare ".wav" as it stands instead of turning it into an empty name.
  if (recording.size() > kWav.size() && recording.ends_with(kWav)) recording.remove_suffix(kWav.size());
  return recording;
}

// Calls `visit(line, fields)` for every line (fields empty when malformed).
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // The raw line keeps its "\n", and a last line without one is taken whole, so a caller that
    // appends raw lines reproduces the text byte for byte.
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    visit(line, SplitLine(body));
  }
}

}  // namespace

std::string MeasurementListLine::BaseName() const { return std::string(WithoutWav(recording)); }

std::optional<float> MeasurementListLine::LevelOffsetDb() const {
  float value = 0;
  const char* end = levelOffset.data() + levelOffset.size();
  // from_chars takes no leading blank or "+", and the whole field must be consumed, so "1.5dB" is
  // refused rather than read as 1.5.
  const auto [ptr, ec] = std::from_chars(levelOffset.data(), end, value);
  // "nan" and "inf" read as floats too, and would spread through every level.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatLevelOffset(float offsetDb) {
  if (offsetDb == 0.0f) offsetDb = 0.0f;  // no "-0"
  char text[32];
  // Without a format, to_chars writes the shortest text that reads back as the same float; for
  // example, 0.1f is written as "0.1".
  const auto [ptr, ec] = std::to_chars(text, text + sizeof text, offsetDb);
  return ec == std::errc() ? std::string(text, ptr) : std::string("0");
}

std::string FormatMeasurementListLine(const MeasurementListLine& line) {
  std::string out;
  // Every field, the last included, is followed by a TAB, which SplitLine drops again on reading.
  for (const std::string* field : {&line.recording, &line.model, &line.version, &line.constant,
                                   &line.microphone, &line.graphFile, &line.levelOffset, &line.name}) {
    out += *field;
    out += '\t';
  }
  out += '\n';
  return out;
}

std::vector<NumberedListLine> ParseNumberedMeasurementList(std::string_view text) {
  std::vector<NumberedListLine> lines;
  // Lines are numbered from 1, and blank lines count toward the numbering without producing an
  // entry.
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view body = text.substr(0, end);
    // A text ending in "\n" produces no extra empty line at the end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // A line holding only "\r" counts as blank, so CRLF files with empty lines parse the same as
    // LF files.
    if (body.empty() || body == "\r") continue;
    NumberedListLine numbered{number, std::nullopt, {}};
    // A malformed line is still returned, with its reason and no parsed line, so the caller can
    // report it by its number.
    if (const auto fields = SplitLine(body, &numbered.malformed)) {
      const auto& f = *fields;
      numbered.line = MeasurementListLine{std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]),
                                          std::string(f[4]), std::string(f[5]), std::string(f[6]), std::string(f[7])};
    }
    lines.push_back(std::move(numbered));
  }
  return lines;
}

std::vector<MeasurementListLine> ParseMeasurementList(std::string_view text) {
  std::vector<MeasurementListLine> lines;
  for (NumberedListLine& numbered : ParseNumberedMeasurementList(text))
    if (numbered.line) lines.push_back(std::move(*numbered.line));
  return lines;
}

std::string RewriteLevelOffset(std::string_view text, std::string_view baseName, float offsetDb) {
  std::string out;
  out.reserve(text.size() + 8);
  ForEachLine(text, [&](std::string_view raw, const std::optional<std::vector<std::string_view>>& fields) {
    if (fields) {
      // Every line whose recording matches, with or without ".wav", is rewritten, not only the
      // first.
      if (WithoutWav((*fields)[0]) == baseName) {
        const std::string_view f6 = (*fields)[6];
        // The field is a view into the same buffer as raw, so the pointer difference is its offset
        // within the line. Everything before and after the field, line end included, is copied
        // unchanged.
        const size_t at = static_cast<size_t>(f6.data() - raw.data());
        out.append(raw.substr(0, at));
        out += FormatLevelOffset(offsetDb);
        out.append(raw.substr(at + f6.size()));
        return;
      }
    }
    out.append(raw);
  });
  return out;
}

std::string FormatNodeKindLine(std::string_view key, ResultFileKind kind, int32_t crossoverHz) {
  std::string line = std::string(key) + ' ' + kResultKindWords[static_cast<int>(kind)];
  // A crossover of 0 or less writes no third word, which the parser reads back as no crossover.
  if (crossoverHz > 0) line += ' ' + std::to_string(crossoverHz);
  return line + '\n';
}

namespace {

// Each well-formed line of the node kinds file: its key, kind and crossover (0 when none).
void ForEachNodeKindLine(std::string_view text,
                         const std::function<void(std::string, ResultFileKind, int32_t)>& take) {
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t blank = line.find(' ');
    // The key runs up to the first blank; it must be non-empty and at most the field limit long,
    // or the line is skipped.
    if (blank == std::string_view::npos || blank == 0 || blank > kMeasurementListFieldMax) continue;
    std::string_view rest = line.substr(blank + 1);
    const size_t second = rest.find(' ');
    int32_t crossoverHz = 0;
    // Anything after a second blank must be a whole integer within the crossover range; "k w 80x"
    // or an out-of-range number drops the whole line, not just the crossover.
    if (second != std::string_view::npos) {
      const std::string_view word = rest.substr(second + 1);
      const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), crossoverHz);
      if (error != std::errc() || end != word.data() + word.size() || crossoverHz < kCrossoverRangeHz.low ||
          crossoverHz > kCrossoverRangeHz.high)
        continue;
      rest = rest.substr(0, second);
    }
    // An unknown kind word also skips the line.
    if (const auto kind = ResultFileKindOfWord(rest)) take(std::string(line.substr(0, blank)), *kind, crossoverHz);
  }
}

}  // namespace

std::map<std::string, ResultFileKind> ParseNodeKinds(std::string_view text) {
  std::map<std::string, ResultFileKind> kinds;
  // A later line for the same key overwrites an earlier one.
  ForEachNodeKindLine(text, [&kinds](std::string key, ResultFileKind kind, int32_t) { kinds[std::move(key)] = kind; });
  return kinds;
}

std::map<std::string, int32_t> ParseNodeCrossovers(std::string_view text) {
  std::map<std::string, int32_t> crossovers;
  ForEachNodeKindLine(text, [&crossovers](std::string key, ResultFileKind, int32_t hz) {
    // Only lines with a crossover enter this map, so a key without one is absent rather than
    // mapped to 0.
    if (hz > 0) crossovers[std::move(key)] = hz;
  });
  return crossovers;
}
