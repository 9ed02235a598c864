#pragma once
// One pending step of a procedure that waits (a countdown second, a settling
// pause, the end of a recording): the step runs after `ms` of the engine's
// clock, from the event loop, never from a nested one. On the real clock a
// single-shot timer waits; on a virtual clock (tests, benchmarks) the step
// runs at the next turn of the event loop and the clock advances by `ms`, so
// what watches the clock (the simulated room) sees the same times.

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

class StepTimer final : public QObject {
 public:
  explicit StepTimer(QObject* owner);

  // Replaces a pending step.
  void Start(uint32_t ms, std::function<void()> step);
  void Stop();
  bool IsActive() const;
  // The interval of the pending (or last) step, in engine milliseconds.
  uint32_t IntervalMs() const { return intervalMs_; }

 private:
  void Fire();

  QTimer* timer_;
  uint32_t intervalMs_ = 0;
  bool virtualClock_ = false;
  std::function<void()> step_;
};
