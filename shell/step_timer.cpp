#include "shell/step_timer.h"

#include <QTimer>

#include "engine/clock.h"

StepTimer::StepTimer(QObject* owner) : QObject(owner), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &StepTimer::Fire);
}

void StepTimer::Start(uint32_t ms, std::function<void()> step) {
  step_ = std::move(step);
  intervalMs_ = ms;
  // On a virtual clock (tests, the simulated network) waiting for real time
  // would only slow the run: the step comes at once and moves that clock by
  // the interval instead, so the steps keep their order and their times.
  virtualClock_ = EngineOnVirtualClock();
  timer_->start(virtualClock_ ? 0 : static_cast<int>(ms));
}

void StepTimer::Stop() {
  timer_->stop();
  step_ = nullptr;
}

bool StepTimer::IsActive() const { return timer_->isActive(); }

void StepTimer::Fire() {
  if (virtualClock_) GetEngineClock().SleepMs(intervalMs_);
  // The step may start the next one or delete the owner: take it out first.
  auto step = std::move(step_);
  step_ = nullptr;
  if (step) step();
}
