#pragma once
// Wall-clock timing for the benches that measure against a baseline run in
// the same process.

#include <algorithm>
#include <chrono>
#include <vector>

using WallClock = std::chrono::steady_clock;

inline double MsSince(WallClock::time_point start) {
  return std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
