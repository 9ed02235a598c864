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

 private:
  bool closed_ = false;
};
