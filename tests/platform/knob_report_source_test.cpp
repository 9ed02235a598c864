/*
 * Tests that the knob normaliser turns evdev events into fixed-layout knob reports, one per frame
 * closed by SYN_REPORT, and that the evdev report source yields nothing while no knob is open.
 * Each table case is fed event by event through a fresh normaliser, and every report it returns is
 * checked for layout and reduced to its button and rotation. After a SYN_DROPPED, a callback
 * stands in for asking the device which buttons are held.
 */
#include "platform/knob_report_source.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each helper builds one event: a dial step, button 0, the end of a frame, a drop marker, and a
// misc event that never makes a report on its own.
constexpr KnobEvent Dial(int32_t v) { return {EV_REL, REL_DIAL, v}; }
constexpr KnobEvent Button(int32_t v) { return {EV_KEY, BTN_0, v}; }
constexpr KnobEvent Sync() { return {EV_SYN, SYN_REPORT, 0}; }
constexpr KnobEvent Dropped() { return {EV_SYN, SYN_DROPPED, 0}; }
constexpr KnobEvent Misc() { return {EV_MSC, MSC_PULSELED, 5}; }

// The button and signed rotation read back from one report, so that whole report sequences compare
// with a defaulted ==.
struct Made {
  int button;
  int rotation;
  bool operator==(const Made&) const = default;
};

struct NormaliserCase {
  std::string name;
  std::vector<KnobEvent> events;
  std::vector<Made> reports;
  std::optional<bool> buttonAfterDrop = std::nullopt;  // what EVIOCGKEY answers; none: it cannot be asked
};

std::vector<Made> Normalise(const NormaliserCase& c) {
  KnobEventNormaliser normaliser;
  std::vector<Made> made;
  // Returning false means the button state could not be asked, so the normaliser keeps its old
  // state, as the case "drop keeps the button when it cannot be asked" expects.
  const auto readButton = [&c](bool& pressed) {
    if (!c.buttonAfterDrop) return false;
    pressed = *c.buttonAfterDrop;
    return true;
  };
  for (const KnobEvent& e : c.events) {
    if (const auto report = normaliser.Feed(e, readButton)) {
      // Only bytes 1 and 2 carry data; byte 2 is read as int8_t, so the clamped sums come back as
      // -128 and 127.
      EXPECT_EQ((*report)[0], 0);
      for (size_t i = 3; i < report->size(); ++i) EXPECT_EQ((*report)[i], 0);
      made.push_back({(*report)[1], static_cast<int8_t>((*report)[2])});
    }
  }
  return made;
}

TEST(KnobEventNormaliser, FramesBecomeReports) {
  // The rotation is summed per frame and clamped to the int8 range: 100 + 100 = 200 gives 127, and
  // INT32_MAX twice still gives 127. After a drop, events up to the next SYN_REPORT are discarded,
  // and that sync reports the reread button with zero rotation.
  const std::vector<NormaliserCase> cases = {
      {"one dial step", {Dial(1), Sync()}, {{0, 1}}},
      {"dial summed within a frame", {Dial(2), Dial(-5), Dial(1), Sync()}, {{0, -2}}},
      {"each frame its own sum", {Dial(3), Sync(), Dial(3), Sync()}, {{0, 3}, {0, 3}}},
      {"clamped up", {Dial(100), Dial(100), Sync()}, {{0, 127}}},
      {"clamped down", {Dial(-100), Dial(-100), Sync()}, {{0, -128}}},
      {"huge values do not wrap", {Dial(INT32_MAX), Dial(INT32_MAX), Sync()}, {{0, 127}}},
      {"button kept across frames", {Button(1), Sync(), Dial(1), Sync(), Button(0), Sync()}, {{1, 0}, {1, 1}, {0, 0}}},
      {"a frame with only MSC gives none", {Misc(), Sync(), Dial(1), Sync()}, {{0, 1}}},
      {"an empty frame gives none", {Sync(), Sync()}, {}},
      {"other keys and axes are ignored", {{EV_KEY, BTN_1, 1}, {EV_REL, REL_X, 4}, Sync()}, {}},
      {"drop skips to the next frame, rereads the button",
       {Button(1), Dial(1), Dropped(), Dial(5), Button(0), Sync(), Dial(2), Sync()},
       {{0, 0}, {0, 2}},
       false},
      {"drop, button pressed meanwhile", {Dropped(), Dial(3), Sync(), Dial(1), Sync()}, {{1, 0}, {1, 1}}, true},
      {"drop keeps the button when it cannot be asked", {Button(1), Sync(), Dropped(), Sync()}, {{1, 0}, {1, 0}}},
      {"drop, button released meanwhile", {Button(1), Sync(), Dropped(), Sync()}, {{1, 0}, {0, 0}}, false},
  };
  for (const NormaliserCase& c : cases) EXPECT_EQ(Normalise(c), c.reports) << c.name;
}

// After Reset, neither the held button nor the open frame survives: the next Sync is an empty
// frame and gives nothing, and a later dial step reports button 0.
TEST(KnobEventNormaliser, ResetForgetsButtonAndFrame) {
  KnobEventNormaliser normaliser;
  EXPECT_FALSE(normaliser.Feed(Button(1), {}));
  normaliser.Reset();
  EXPECT_FALSE(normaliser.Feed(Sync(), {}));
  EXPECT_FALSE(normaliser.Feed(Dial(1), {}));
  const auto report = normaliser.Feed(Sync(), {});
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)[1], 0);
}

// ClosePowerMate first, so no knob is open; a failed poll must leave the caller's report exactly
// as it was.
TEST(EvdevKnobReportSource, NoKnobNoReport) {
  ClosePowerMate();
  EvdevKnobReportSource source;
  KnobReport report{0, 1, 2};
  EXPECT_FALSE(source.present());
  EXPECT_FALSE(source.poll(report));
  EXPECT_EQ(report, (KnobReport{0, 1, 2}));
}

}  // namespace
