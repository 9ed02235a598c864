#pragma once
// The tools' graph files in tests: rows of numbers, one vector per column;
// a row without `count` numbers is skipped.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<double>> Columns(const std::string& text, size_t count) {
  std::vector<std::vector<double>> columns(count);
  std::istringstream rows(text);
  std::string row;
  while (std::getline(rows, row)) {
    std::istringstream words(row);
    std::vector<double> values(count);
    bool whole = true;
    for (double& v : values) whole = whole && static_cast<bool>(words >> v);
    if (!whole) continue;
    for (size_t c = 0; c < count; ++c) columns[c].push_back(values[c]);
  }
  return columns;
}

// The rows nearest 48 points an octave from 20 Hz to 20 kHz, each once: a
// graph on the linear grid (or the log one) compared row by row at a cost
// that does not grow with its 32768 rows.
inline std::vector<std::vector<double>> OnLogRows(const std::vector<std::vector<double>>& columns) {
  std::vector<std::vector<double>> out(columns.size());
  const std::vector<double>& hz = columns.front();
  size_t taken = hz.size();
  for (double f = 20; f <= 20000 * (1 + 1e-9) && !hz.empty(); f *= std::exp2(1.0 / 48)) {
    size_t i = static_cast<size_t>(std::lower_bound(hz.begin(), hz.end(), f) - hz.begin());
    if (i == hz.size() || (i > 0 && f - hz[i - 1] < hz[i] - f)) --i;
    if (i == taken) continue;
    taken = i;
    for (size_t c = 0; c < columns.size(); ++c) out[c].push_back(columns[c][i]);
  }
  return out;
}
