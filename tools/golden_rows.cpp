/*
 * Compares printed lines with a golden text line by line, reporting each line that differs. Both
 * texts are split at '\n', then each line into blank-separated words and each word into
 * '/'-separated figures. Two figures that both parse as finite numbers may differ by their
 * tolerance. Any other figures, and lines of another shape, must match as text.
 */
#include "tools/golden_rows.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include "engine/number_text.h"

namespace {

// With blanks, runs of spaces and tabs count as one break and empty words are dropped. Otherwise
// each separator yields a part, so "a//b" gives "a", "", "b" and "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator, bool blanks) {
  std::vector<std::string> parts;
  std::string part;
  bool any = false;
  for (const char c : text) {
    const bool splits = blanks ? (c == ' ' || c == '\t') : c == separator;
    if (splits) {
      if (any || !blanks) parts.push_back(part);
      part.clear();
      any = false;
    } else {
      part += c;
      any = true;
    }
  }
  if (any || !blanks) parts.push_back(part);
  return parts;
}

bool FiguresMatch(const std::string& expected, const std::string& got, const std::vector<double>& tolerance) {
  const std::vector<std::string> e = Split(expected, '/', false), g = Split(got, '/', false);
  if (e.size() != g.size()) return false;
  for (size_t i = 0; i < e.size(); ++i) {
    // Figures past the list use its last entry. An empty list means 0, which leaves only the 1e-9
    // slack.
    const double within = i < tolerance.size() ? tolerance[i] : (tolerance.empty() ? 0.0 : tolerance.back());
    const std::optional<double> a = ParseFiniteNumber<double>(e[i]), b = ParseFiniteNumber<double>(g[i]);
    if (a && b) {
      if (std::fabs(*a - *b) > within + 1e-9) return false;
    } else if (e[i] != g[i]) {
      return false;
    }
  }
  return true;
}

bool LinesMatch(const std::string& expected, const std::string& got, const GoldenTolerances& tolerances) {
  if (expected == got) return true;
  const std::vector<std::string> e = Split(expected, ' ', true), g = Split(got, ' ', true);
  // Lines with fewer words than tolerance entries, or with no tolerances at all, have already
  // failed the exact comparison above.
  if (e.size() != g.size() || tolerances.empty() || e.size() < tolerances.size()) return false;
  for (size_t i = 0; i < e.size(); ++i)
    if (!FiguresMatch(e[i], g[i], tolerances[std::min(i, tolerances.size() - 1)])) return false;
  return true;
}

}  // namespace

std::string CompareGoldenRows(const std::string& golden, const std::string& rows, const GoldenTolerances& tolerances) {
  // A trailing newline makes an empty last line on both sides, so such texts still line up.
  const std::vector<std::string> expected = Split(golden, '\n', false), got = Split(rows, '\n', false);
  std::ostringstream out;
  for (size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
    // "(none)" marks a line one side lacks; it matches only a line that reads "(none)".
    const std::string e = i < expected.size() ? expected[i] : "(none)";
    const std::string g = i < got.size() ? got[i] : "(none)";
    if (!LinesMatch(e, g, tolerances)) out << "line " << i + 1 << ": expected\n  " << e << "\ngot\n  " << g << "\n";
  }
  return out.str();
}
