#pragma once
// What the benches that measure against the wire print.

#include <benchmark/benchmark.h>

// The counters every bench prints against the wire: the reports, their
// physical time at msPerReport each, and the engine's share of it.
inline double SetPhysicalShare(benchmark::State& state, double reports, double engineMs, double msPerReport) {
  const double physicalMs = reports * msPerReport;
  state.counters["reports"] = reports;
  state.counters["physical_ms"] = physicalMs;
  state.counters["engine_ms"] = engineMs;
  state.counters["engine_pct_of_physical"] = 100.0 * engineMs / physicalMs;
  return physicalMs;
}
