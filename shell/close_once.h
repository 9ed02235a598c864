#pragma once
// A window closes by several ways (its close box, Escape, a router's step,
// the program's end) that may come one after another: its closing steps run
// on the first only.

#include <utility>

class CloseOnce {
 public:
  // True on the first call only: the caller runs its closing steps then.
  bool Start() { return !std::exchange(closed_, true); }
  bool Closed() const { return closed_; }

  // A close event of a window that asks before it closes: the first close
  // asks (ask() false ignores the event, and the next close asks again), then
  // runs the closing steps; a close from inside them, or after them, goes
  // through without either. True when the event is accepted. (A QCloseEvent,
  // by template so that this header pulls in no Qt event headers.)
  template <class CloseEvent, class Ask, class Steps>
  bool AskThenClose(CloseEvent& event, Ask&& ask, Steps&& steps) {
    if (!closed_) {
      if (!ask()) {
        event.ignore();
        return false;
      }
      closed_ = true;
      steps();
    }
    event.accept();
    return true;
  }

 private:
  bool closed_ = false;
};
