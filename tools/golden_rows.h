#pragma once
// Printed rows held against a golden copy with a tolerance per figure, so
// that a change that moves a figure shows while the last digit of another
// platform's arithmetic does not. A row's words are split at blanks and a
// word's figures at '/'; a figure that is no number, a line of another
// shape and a line outside the table compare exactly.

#include <string>
#include <vector>

// Per word of a row, the tolerance of each of its figures (empty: exact);
// the last entry holds for every word after it.
using GoldenTolerances = std::vector<std::vector<double>>;

// The lines that differ, each as "line N: expected ... got ..."; "" when
// the rows match. Rows are the lines that have as many words as the
// tolerances name at least; other lines compare exactly.
std::string CompareGoldenRows(const std::string& golden, const std::string& rows, const GoldenTolerances& tolerances);
