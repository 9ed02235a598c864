/*
 * Turns the open knob's evdev events into knob reports: poll reads events without waiting and
 * feeds each to a normaliser that gathers a frame's button and dial changes until SYN_REPORT. When
 * the generation returned with an event changes, the normaliser is reset before that event is fed.
 */
#include "platform/knob_report_source.h"

#include <linux/input.h>

#include <algorithm>

namespace {

// A frame holds a handful of events; a flood without SYN_REPORT ends the call.
constexpr int kMostEventsPerPoll = 256;

KnobReport MakeReport(bool button, int32_t rotation) {
  KnobReport report{};
  report[1] = button ? 1 : 0;
  // Clamped before narrowing: a frame summing to 300 reports 127, and one summing to -200 reports
  // -128 as byte 0x80.
  report[2] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp<int32_t>(rotation, INT8_MIN, INT8_MAX)));
  return report;
}

}  // namespace

std::optional<KnobReport> KnobEventNormaliser::Feed(const KnobEvent& event,
                                                    const std::function<bool(bool&)>& readButton) {
  // The partial frame is thrown away and every event up to the next SYN_REPORT is ignored.
  if (event.type == EV_SYN && event.code == SYN_DROPPED) {
    dropping_ = true;
    rotation_ = 0;
    frameHasKnobEvent_ = false;
    return std::nullopt;
  }
  if (event.type == EV_SYN && event.code == SYN_REPORT) {
    if (dropping_) {
      dropping_ = false;
      bool pressed = button_;
      if (readButton && readButton(pressed)) button_ = pressed;
      // Sent even when the frame had no knob event, so the re-read button state reaches the reader
      // once after each drop.
      return MakeReport(button_, 0);
    }
    if (!frameHasKnobEvent_) return std::nullopt;
    const KnobReport report = MakeReport(button_, rotation_);
    rotation_ = 0;
    frameHasKnobEvent_ = false;
    return report;
  }
  if (dropping_) return std::nullopt;
  if (event.type == EV_KEY && event.code == BTN_0) {
    button_ = event.value != 0;
    frameHasKnobEvent_ = true;
  } else if (event.type == EV_REL && event.code == REL_DIAL) {
    // Summed wide, held to a byte only when the frame ends.
    rotation_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{rotation_} + event.value, INT32_MIN, INT32_MAX));
    frameHasKnobEvent_ = true;
  }
  return std::nullopt;
}

void KnobEventNormaliser::Reset() { *this = KnobEventNormaliser(); }

bool EvdevKnobReportSource::poll(KnobReport& report) {
  for (int n = 0; n < kMostEventsPerPoll; ++n) {
    KnobEvent event;
    uint64_t generation = 0;
    const KnobRead got = ReadPowerMateEvent(event, generation);
    // Checked before the read result, so a node that closed or changed resets the normaliser even
    // on NoKnob.
    if (generation != generation_) {
      generation_ = generation;
      normaliser_.Reset();
    }
    if (got != KnobRead::Event) return false;
    if (const auto made = normaliser_.Feed(event, ReadPowerMateButton)) {
      report = *made;
      return true;
    }
  }
  return false;
}

bool EvdevKnobReportSource::present() { return GetPowerMateHandle() >= 0; }
