#pragma once
// The knob's input reports, made from its evdev events: each frame (up to
// SYN_REPORT) with a button or dial event gives one 8-byte report
// [0, button, rotation, 0, 0, 0, 0, 0]. The button state is kept across
// frames; the rotation is the frame's dial sum, held to a signed byte. After
// SYN_DROPPED the events up to the next SYN_REPORT are lost: the button is
// asked for again and reported with rotation 0.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/knob.h"

using KnobReport = std::array<uint8_t, kPowerMateReportLength>;

// Events to reports; no I/O of its own.
class KnobEventNormaliser {
 public:
  // The report the event completes, if any. readButton asks the device for
  // the button after a drop (false: it cannot, the state kept stays).
  std::optional<KnobReport> Feed(const KnobEvent& event, const std::function<bool(bool&)>& readButton);
  // A new node: its frame and button start afresh.
  void Reset();

 private:
  bool button_ = false;
  int32_t rotation_ = 0;
  bool frameHasKnobEvent_ = false;
  bool dropping_ = false;
};

// Where the knob reader takes its reports from.
class KnobReportSource {
 public:
  virtual ~KnobReportSource() = default;
  // Without waiting: at most one report; false leaves report as it was.
  virtual bool poll(KnobReport& report) = 0;
  // Whether a knob is there to read.
  virtual bool present() = 0;
};

// The open knob of platform/knob.h.
class EvdevKnobReportSource final : public KnobReportSource {
 public:
  bool poll(KnobReport& report) override;
  bool present() override;

 private:
  KnobEventNormaliser normaliser_;
  uint64_t generation_ = 0;
};
