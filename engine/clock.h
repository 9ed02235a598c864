#pragma once
// Every wait of the engine goes through one replaceable clock, so tests and the
// simulator run on virtual time and never sleep for real.

#include <cstdint>

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  virtual uint64_t NowMs() const = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// Monotonic wall time; SleepMs really sleeps.
class RealClock final : public EngineClock {
 public:
  uint64_t NowMs() const override;
  void SleepMs(uint32_t ms) override;
};

// Time that only moves when somebody sleeps or advances it.
class VirtualClock final : public EngineClock {
 public:
  uint64_t NowMs() const override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  void AdvanceTo(uint64_t ms) {
    if (ms > now_) now_ = ms;
  }

 private:
  uint64_t now_ = 0;
};

// The clock the engine waits on; the real clock until SetEngineClock says otherwise.
EngineClock& GetEngineClock();
// nullptr restores the real clock. The clock must outlive its use.
void SetEngineClock(EngineClock* clock);
// True while the engine runs on virtual time: timers of real time would let
// the machine's load decide when that time moves.
bool EngineOnVirtualClock();
