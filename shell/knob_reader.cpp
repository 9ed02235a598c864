/*
 * Runs the knob reader loop and hands each handler to the GUI thread. Execute builds a
 * KnobPassInput for each pass and calls RunKnobPass, with Synchronise as its call. Synchronise
 * posts a functor to receiver_ and blocks on a shared Call until the functor marks it done or Stop
 * cancels it.
 */
#include "shell/knob_reader.h"

#include <QMetaObject>

// One handler call in flight. Shared with the posted functor, which may run
// after the reader has gone; cancelled makes it a no-op then.
struct PWThread::Call {
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  bool cancelled = false;
  void Cancel() {
    {
      // Set under the Call's own mutex, so the waiter's predicate and the functor's check both see
      // it.
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    wake.notify_all();
  }
};

PWThread::PWThread(KnobReportSource& source, KnobTarget& target, QObject& receiver, EngineClock& clock)
    : source_(source), target_(target), receiver_(receiver), clock_(clock) {}

PWThread::~PWThread() { Stop(); }

void PWThread::Start() {
  // A second Start while the thread exists does nothing.
  if (thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void PWThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // Wakes a reader blocked in Synchronise. Otherwise the join below would wait for a functor
    // that can only run on this same GUI thread.
    if (pending_) pending_->Cancel();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  pending_.reset();
}

void PWThread::SetOptions(bool levelDisabled, bool muteDisabled, bool bypassDisabled) {
  state_.levelDisabled = levelDisabled;
  state_.muteDisabled = muteDisabled;
  state_.bypassDisabled = bypassDisabled;
}

void PWThread::Execute() {
  const auto call = [this](KnobHandler handler) { Synchronise(handler); };
  while (running_) {
    KnobPassInput input;
    input.busy = mainThreadBusy && mainThreadBusy->load();
    input.windowVisible = windowVisible;
    input.shiftHeld = shiftHeld && shiftHeld();
    const int sleepMs = RunKnobPass(state_, source_, input, call);
    // Checked again so a Stop during the pass adds no sleep before the loop ends.
    if (!running_) break;
    if (sleepMs > 0) clock_.SleepMs(static_cast<uint32_t>(sleepMs));
  }
}

void PWThread::Synchronise(KnobHandler handler) {
  auto pending = std::make_shared<Call>();
  {
    std::lock_guard lock(mutex_);
    // Checked together with storing pending_, so Stop either finds this Call and cancels it or has
    // already cleared running_, and then nothing is posted.
    if (!running_) return;
    pending_ = pending;
  }
  QMetaObject::invokeMethod(
      &receiver_,
      [this, pending, handler] {
        // Runs on the GUI thread, where Stop runs too: not cancelled means the reader is still there.
        {
          std::lock_guard lock(pending->mutex);
          // A cancelled Call means Stop has run, so the handler touches neither state_ nor
          // target_.
          if (pending->cancelled) return;
        }
        RunKnobHandler(handler, state_, target_);
        ++handlersRun_;
        {
          std::lock_guard lock(pending->mutex);
          pending->done = true;
        }
        pending->wake.notify_all();
      },
      Qt::QueuedConnection);
  {
    std::unique_lock lock(pending->mutex);
    pending->wake.wait(lock, [&] { return pending->done || pending->cancelled; });
  }
  std::lock_guard lock(mutex_);
  // Only this reader's own Call is cleared, since Stop may already have reset pending_.
  if (pending_ == pending) pending_.reset();
}
