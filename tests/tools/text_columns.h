#pragma once
// The tools' graph files in tests: rows of numbers, one vector per column;
// a row without `count` numbers is skipped.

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
