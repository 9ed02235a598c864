/*
 * One process-wide clock pointer, starting at a static RealClock, serves every wait;
 * SetEngineClock swaps it and EngineOnVirtualClock tests its dynamic type.
 */
#include "engine/clock.h"

#include <chrono>
#include <thread>

uint64_t RealClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
RealClock realClock;
EngineClock* currentClock = &realClock;
}  // namespace

EngineClock& GetEngineClock() { return *currentClock; }

bool EngineOnVirtualClock() { return dynamic_cast<VirtualClock*>(currentClock) != nullptr; }

// Null falls back to the real clock.
void SetEngineClock(EngineClock* clock) { currentClock = clock ? clock : &realClock; }
