/*
 * Tests the acoustic editor against the simulated network and engine state that the NodeTest
 * fixture provides. They cover typed entry of filter, notch and level values, the setters in their
 * loading, offline and online modes, edit-buffer loading, and the three paths that send settings.
 * They also cover settings-image round trips and clamping, the subwoofer channel walk, driver
 * mutes and test-signal node selection, axis read-back, level-step round trips, a subwoofer that
 * stops answering, and the Cancel restore of subwoofer settings. Every test shares the one
 * EngineState and the network's frame log, which keeps growing until a test calls ClearFrames.
 * Because of that, most checks clear the frames or the modified flag first and then count only
 * what the call under test adds.
 */
#include "engine/acoustic_editor.h"
#include "engine/setup_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "engine/value_limits.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The entry functions take the final key by reference and may hand back a different key. The tests
// therefore always pass a local copy.
constexpr char kEnter = '\r';
constexpr char kEsc = 27;

// Adds frame filters and a subwoofer builder on top of NodeTest. Each helper reads the shared
// network log, so the results depend on when the test last cleared it.
class AcousticEditorTest : public NodeTest {
 protected:
  // Parameter writes (command 0x10) the network received, in order.
  std::vector<Bytes> Writes() const {
    // Frames whose first payload byte has bit 7 set are left out, and so are empty payloads. Every
    // payload kept therefore has a byte 0 for the class checks below.
    std::vector<Bytes> out;
    for (const SimFrame& f : network->Frames())
      if (f.command == 0x10 && !f.payload.empty() && !(f.payload[0] & 0x80)) out.push_back(f.payload);
    return out;
  }
  // Writes of one class and parameter address (or filter section).
  std::vector<Bytes> Writes(uint8_t cls, uint8_t parameter) const {
    // Keeps the order of the log. For example, Writes(7, 2) is every class 7 write to parameter 2
    // since the last ClearFrames.
    std::vector<Bytes> out;
    for (const Bytes& p : Writes())
      if (p[0] == cls && p[1] == parameter) out.push_back(p);
    return out;
  }
  // Reads three bytes big-endian as a 24-bit word. For example, bytes FF FF FE give 0xFFFFFE,
  // which is how the axis tests see step -1.
  static uint32_t Word(const Bytes& b, size_t at) { return b[at] << 16 | b[at + 1] << 8 | b[at + 2]; }

  // Returns the record that AddSub stores, so a test can change it later and see what the editor
  // writes back into it. The name is "Sub" plus the key, for example "Sub90".
  SubwooferRecord& AddTovra(uint8_t address, int32_t key) {
    SubwooferRecord r = Sub(key, "Tovra");
    r.bassInputMode = 7;  // the LFE arrives on side A: the LFE filter is sent
    SetFieldText(r.name, "Sub" + std::to_string(key));
    return AddSub(address, r);
  }
};

// --- typed values ------------------------------------------------------------------------

TEST_F(AcousticEditorTest, TypedLoudspeakerFilterValues) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  // The starting frequency, gain and Q of each case sit in the table comment. Section numbers used
  // here: 0 and 1 are HF shelves, 2 and 3 are LF shelves (Q reads 0 for these), and 4 to 7 are
  // notches.
  SetSelectedNode(7);
  using Enter = int (*)(std::string_view, int32_t, char&);
  // The result codes are 1 when the value is taken, 255 when it is refused or cancelled with Esc,
  // and 0 when another key leaves typing open. The section is reset before every case, so the rows
  // do not depend on one another.
  struct Case {
    const char* what;
    Enter enter;
    int32_t section;
    const char* text;
    char key;
    int result;
    int32_t frequency;  // the section's values afterwards
    double gain;
    double q;
  } cases[] = {
      // Every case starts from 1000 Hz, -3 dB, Q 2.
      {"half up", EnterNotchFrequency, 5, "123.5", kEnter, 1, 124, -3, 2},
      {"below half", EnterNotchFrequency, 5, "123.4", kEnter, 1, 123, -3, 2},
      {"LF notch above its range", EnterNotchFrequency, 5, "16000", kEnter, 1, 1000, -3, 2},
      {"HF shelf below its range", EnterNotchFrequency, 0, "40", kEnter, 1, 100, -3, 0},
      {"a higher notch raises Q to its floor", EnterNotchFrequency, 4, "18000", kEnter, 1, 18000, -3,
       2 * std::numbers::pi * 18000 / 24000},
      {"gain above 0", EnterNotchGain, 4, "4", kEnter, 1, 1000, 0, 2},
      {"HF shelf 2 up to +3", EnterNotchGain, 1, "4", kEnter, 1, 1000, 3, 0},
      {"gain below -15", EnterNotchGain, 2, "-40.5", kEnter, 1, 1000, -15, 0},
      {"Q above 13", EnterNotchQ, 6, "99", kEnter, 1, 1000, -3, 13},
      {"Q below 0.5", EnterNotchQ, 6, "0.1", kEnter, 1, 1000, -3, 0.5},
      {"Esc", EnterNotchFrequency, 5, "500", kEsc, 255, 1000, -3, 2},
      {"not a number", EnterNotchGain, 5, "-3dB", kEnter, 255, 1000, -3, 2},
      {"nan", EnterNotchQ, 5, "nan", kEnter, 255, 1000, -3, 2},
      {"inf", EnterNotchFrequency, 5, "inf", kEnter, 255, 1000, -3, 2},
      {"empty", EnterNotchGain, 5, "", kEnter, 255, 1000, -3, 2},
      {"another key goes on", EnterNotchFrequency, 5, "500", '5', 0, 1000, -3, 2},
  };
  // The reset and the cleared flag make each row's modified check show only what this entry did.
  // The "LF notch above its range" row still returns 1 and marks the settings modified, even
  // though the clamped 1000 Hz equals the old value.
  for (const Case& c : cases) {
    ChangeFilterSection(c.section, Hz(1000), Db(-3), Q(2));
    ClearSettingsModified();
    char key = c.key;
    EXPECT_EQ(c.enter(c.text, c.section, key), c.result) << c.what;
    Hz f;
    Db g;
    Q q;
    // If the section could not be read back, the comparisons below would test stale locals, so the
    // test stops here.
    ASSERT_TRUE(GetFilterSection(c.section, f, g, q));
    EXPECT_EQ(f, Hz(c.frequency)) << c.what;
    // The tolerances allow for float storage. For the 18000 Hz row the expected Q is
    // 2π·18000/24000 ≈ 4.712, which is above the typed 2.
    EXPECT_NEAR(g.value(), c.gain, 1e-6) << c.what;
    EXPECT_NEAR(q.value(), c.q, 1e-5) << c.what;
    EXPECT_EQ(AreSettingsModified(), c.result == 1) << c.what;
  }

  // Q 0.6 at 5000 Hz stops at the floor 2 pi 5000 / 24000.
  ChangeFilterSection(4, Hz(5000), Db(-3), Q(2));
  // The floor at 5000 Hz is 2π·5000/24000 ≈ 1.309. The typed 0.6 is raised to that value and
  // formatted with one decimal as "1.3".
  char key = kEnter;
  EXPECT_EQ(EnterNotchQ("0.6", 4, key), 1);
  std::string f, g, q;
  ASSERT_TRUE(FormatFilterSection(4, f, g, q));
  EXPECT_EQ(q, "1.3");
  EXPECT_NEAR(EngineState().editTwoWay.notchQ[0], 1.309, 0.001);

  // A typed -0 is stored as +0 and shown without a sign.
  EXPECT_EQ(EnterNotchGain("-0", 4, key), 1);
  // signbit inspects the stored float directly, because comparing -0 with 0 would pass whether or
  // not the sign was dropped.
  EXPECT_FALSE(std::signbit(EngineState().editTwoWay.notchGain[0]));
  ASSERT_TRUE(FormatFilterSection(4, f, g, q));
  EXPECT_EQ(f, "5000");
  EXPECT_EQ(g, "0.0");

  // A comma key returns 0 and comes back rewritten as '.'. The caller therefore gets a decimal
  // point.
  char comma = ',';
  EXPECT_EQ(EnterNotchGain("-3", 4, comma), 0);
  EXPECT_EQ(comma, '.');
  // A two-way node has no LF notch 3.
  EXPECT_EQ(EnterNotchFrequency("100", 8, key), 255);
  EXPECT_FALSE(FormatFilterSection(8, f, g, q));

  // Online, a value taken goes to the node at once as a notch (class 7).
  network->ClearFrames();
  EXPECT_EQ(EnterNotchFrequency("250", 5, key), 1);
  // Frames were cleared just before, so both class 7 parameter 2 writes come from this one entry
  // of section 5.
  EXPECT_EQ(Writes(7, 2).size(), 2u) << "LF notch 1 is notch 2, gain 0 first";
}

TEST_F(AcousticEditorTest, TypedSubwooferNotchValues) {
  // Unlike the loudspeaker table, these rows run in sequence on notch 2 with no reset in between,
  // so each row's expected values carry on from the row before. For example, Q 20 from "Q limited
  // to 20" is still there in the "-0" and "nan" rows.
  AddTovra(9, 90);
  SetSelectedNode(9);
  SetSubwooferNotch(2, Hz(60), Db(-6), Q(4));
  struct Case {
    const char* what;
    int (*enter)(std::string_view, int32_t, char&);
    const char* text;
    int result;
    int32_t frequency;
    double gain, q;
  } cases[] = {
      {"frequency limited to 150", EnterNotchFrequency, "400", 1, 150, -6, 4},
      {"half up", EnterNotchFrequency, "44.5", 1, 45, -6, 4},
      {"no Q floor for a subwoofer", EnterNotchQ, "1", 1, 45, -6, 1},
      {"Q limited to 20", EnterNotchQ, "35", 1, 45, -6, 20},
      {"-0", EnterNotchGain, "-0", 1, 45, 0, 20},
      {"nan", EnterNotchGain, "nan", 255, 45, 0, 20},
  };
  for (const Case& c : cases) {
    char key = kEnter;
    // The notch index is passed directly: 2 here, and the subwoofer accepts indexes 0 to 3.
    EXPECT_EQ(c.enter(c.text, 2, key), c.result) << c.what;
    Hz f;
    Db g;
    Q q;
    ASSERT_TRUE(GetSubwooferNotchInRange(2, f, g, q));
    EXPECT_EQ(f, Hz(c.frequency)) << c.what;
    EXPECT_EQ(g.value(), c.gain) << c.what;
    EXPECT_NEAR(q.value(), c.q, 1e-6) << c.what;
  }
  std::string f, g, q;
  ASSERT_TRUE(FormatFilterSection(2, f, g, q));
  EXPECT_EQ(g, "0.0");
  // Five rows return 1, and each sends exactly one write of class 5 parameter 3. The refused "nan"
  // row sends nothing.
  EXPECT_EQ(Writes(5, 3).size(), 5u) << "every value taken is sent as notch 3";

  char key = kEnter;
  // The refusal leaves the notch arrays alone. The next lines check the getter for indexes 4 and
  // -1 as well.
  EXPECT_EQ(EnterNotchGain("-3", 4, key), 255) << "a subwoofer has notches 0..3";
  Hz fi;
  Db gd;
  Q qd;
  EXPECT_FALSE(GetSubwooferNotchInRange(4, fi, gd, qd));
  EXPECT_FALSE(GetSubwooferNotchInRange(-1, fi, gd, qd));
  // Entry 4 is set directly to 77 and checked afterwards. This shows that the setter, given an
  // index outside 0 to 3, writes nothing into the array.
  EngineState().editSubwoofer.notchFreq[4] = 77;
  SetSubwooferNotch(4, Hz(100), Db(0), Q(1));
  EXPECT_EQ(EngineState().editSubwoofer.notchFreq[4], 77);
}

TEST_F(AcousticEditorTest, ValueFieldKeys) {
  // The rows show rounding to one decimal (-12.34 → -12.3, 12.36 → 12.4) and a large number
  // limited to 100000. Exponent notation ("1e3"), empty text and nan are refused.
  struct Case {
    const char* text;
    char key;
    int result;
    double value;  // when taken
  } cases[] = {
      {"-12.34", kEnter, 1, -12.3}, {"12.36", kEnter, 1, 12.4},         {"5", kEnter, 1, 5.0},
      {"99999999999", kEnter, 1, 100000.0}, {"", kEnter, 255, 0},       {"nan", kEnter, 255, 0},
      {"1e3", kEnter, 255, 0},      {"4", kEsc, 255, 0},                {"4", '4', 0, 0},
  };
  for (const Case& c : cases) {
    ClearSettingsModified();
    char key = c.key;
    // -777 is a marker: value must keep it unless the text is taken. This proves the output is
    // written only on result 1.
    double value = -777;
    EXPECT_EQ(ParseValueKeyPress(c.text, key, value), c.result) << c.text;
    EXPECT_EQ(value, c.result == 1 ? c.value : -777) << c.text;
    EXPECT_EQ(AreSettingsModified(), c.result == 1) << c.text;
  }
  // The same comma-to-point rewrite as the notch entry applies here, and the key still returns 0.
  char point = ',';
  double value = 0;
  EXPECT_EQ(ParseValueKeyPress("1", point, value), 0);
  EXPECT_EQ(point, '.');
}

TEST_F(AcousticEditorTest, EveryTypedOneDecimalLevelGivesItsStep) {
  // Every one-decimal text from 0.0 to 30.0, with and without a minus sign, must give the step of
  // minus its tenths. For example, "12.3" and "-12.3" both give step -123. Failures are collected
  // so one run reports them all.
  std::vector<std::string> wrong;
  for (int32_t tenths = 0; tenths <= 300; ++tenths) {
    // Builds the integer part, a point and one digit. For example, tenths 123 becomes "12" + "." +
    // "3".
    const std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    for (const std::string& typed : {text, "-" + text}) {
      char key = kEnter;
      double value = 0;
      ASSERT_EQ(ParseValueKeyPress(typed, key, value), 1) << typed;
      if (TypedLevelStep(value) != AcousticLevelStep(-tenths)) wrong.push_back(typed);
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts, the first " << wrong.front();

  // Levels beyond 30 dB in either sign, including 1e9, stop at step -300. -0, NaN and -infinity
  // all give step 0.
  const struct {
    double value;
    int32_t step;
  } cases[] = {{45.0, -300}, {-45.0, -300}, {12.0, -120}, {-0.0, 0}, {1e9, -300}, {NAN, 0}, {-INFINITY, 0}};
  for (const auto& c : cases) EXPECT_EQ(TypedLevelStep(c.value).tenths(), c.step) << c.value;
}

// --- the setters: loading, offline, online ---------------------------------------------------

TEST_F(AcousticEditorTest, SettersStoreAlwaysSendOnlineMarkUnlessLoading) {
  // Each row sets one value through its setter, checks it in the edit buffer and, for subwoofer
  // rows, in the stored record too, then resets it with undo. The worked values: level step -120
  // is stored as -12.001 on a loudspeaker but step -50 as -5.0 on the subwoofer; axis step 2
  // stored 4; phase step -3 is -45°; roll-off step 3 is -6; LFE step 4 is 70 Hz; crossover step 6
  // is 80 Hz.
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SubwooferRecord& sub = AddTovra(9, 90);
  const SystemSetupState& s = EngineState();
  struct Case {
    const char* what;
    uint8_t address;
    std::function<void(bool&, bool&)> set;
    std::function<bool()> stored;
    std::function<void()> undo;
  } cases[] = {
      {"level", 7, [](bool& p, bool& a) { SetInputSensitivity(AcousticLevelStep(-120), p, a); },
       [&] { return std::fabs(s.editTwoWay.level - -12.001f) < 1e-5f; }, [&] { EngineState().editTwoWay.level = 0; }},
      {"axis", 7, [](bool& p, bool& a) { SetVerticalAxis(2, p, a); }, [&] { return s.editTwoWay.acousticAxis == 4; },
       [&] { EngineState().editTwoWay.acousticAxis = 0; }},
      {"subwoofer level", 9, [](bool& p, bool& a) { SetInputSensitivity(AcousticLevelStep(-50), p, a); },
       [&] { return sub.level == s.editSubwoofer.level && std::fabs(sub.level - -5.0f) < 1e-6f; },
       [&] { sub.level = EngineState().editSubwoofer.level = 0; }},
      {"phase", 9, [](bool& p, bool& a) { SetSubwooferPhase(-3, p, a); },
       [&] { return sub.phaseDeg == -45 && s.editSubwoofer.phaseDeg == -45; },
       [&] { sub.phaseDeg = EngineState().editSubwoofer.phaseDeg = 0; }},
      {"cancellation", 9, [](bool& p, bool& a) { SetSubwooferCancel(true, 1.5f, p, a); },
       [&] { return sub.cancelInverted == 1 && sub.cancelDistanceM == 1.5f && s.editSubwoofer.cancelDistanceM == 1.5f; },
       [&] { sub.cancelInverted = EngineState().editSubwoofer.cancelInverted = 0; }},
      {"roll-off", 9, [](bool& p, bool& a) { SetSubwooferBassRollOff(3, p, a); },
       [&] { return sub.rollOff == -6 && s.editSubwoofer.rollOff == -6; },
       [&] { sub.rollOff = EngineState().editSubwoofer.rollOff = 0; }},
      {"LFE gain and redirect", 9, [](bool& p, bool& a) { SetLfeGainRedirect(true, 1, p, a); },
       [&] { return sub.lfeGainDb == 10 && sub.lfeRedirect == 1 && s.editSubwoofer.lfeRedirect == 1; },
       [&] { sub.lfeRedirect = EngineState().editSubwoofer.lfeRedirect = 0; }},
      {"LFE corner", 9, [](bool& p, bool& a) { SetLfeBandwidth(4, p, a); },
       [&] { return sub.lfeBandwidthHz == 70 && s.editSubwoofer.lfeBandwidthHz == 70; },
       [&] { sub.lfeBandwidthHz = EngineState().editSubwoofer.lfeBandwidthHz = 0; }},
      {"crossover", 9, [](bool& p, bool& a) { SetCrossoverBandwidth(6, p, a); },
       [&] { return sub.crossoverHz == 80 && s.editSubwoofer.crossoverHz == 80; },
       [&] { sub.crossoverHz = EngineState().editSubwoofer.crossoverHz = 0; }},
  };
  // Every row runs in all three modes. The value is stored each time; the preview and apply flags
  // and the modified flag are set unless loading; frames go out only when online.
  enum Mode { Loading, Offline, Online };
  for (const Case& c : cases) {
    for (Mode mode : {Loading, Offline, Online}) {
      const std::string what = std::string(c.what) + (mode == Loading ? ", loading" : mode == Offline ? ", offline" : "");
      SetSelectedNode(c.address);
      // Undo runs before every mode, so stored() can only pass on this mode's own write and not on
      // the previous mode's.
      c.undo();
      ClearSettingsModified();
      network->ClearFrames();
      // EndSettingsLoad and SetOffline(false) run in every mode after the setter. This leaves the
      // engine online and not loading before the checks and the next row.
      if (mode == Loading) BeginSettingsLoad();
      SetOffline(mode == Offline);
      bool preview = false, apply = false;
      c.set(preview, apply);
      EndSettingsLoad();
      SetOffline(false);
      EXPECT_TRUE(c.stored()) << what;
      EXPECT_EQ(preview, mode != Loading) << what;
      EXPECT_EQ(apply, mode != Loading) << what;
      EXPECT_EQ(AreSettingsModified(), mode != Loading) << what;
      EXPECT_EQ(network->Frames().empty(), mode != Online) << what;
    }
  }
}

TEST_F(AcousticEditorTest, SetterTexts) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddTovra(9, 90);
  bool p = false, a = false;
  SetSelectedNode(7);
  // Axis text is four times the step with a sign, while the buffer keeps twice the step. Step -1
  // shows "-4" and stores -2, and step 5 shows "+20".
  EXPECT_EQ(SetVerticalAxis(-1, p, a), "-4");
  EXPECT_EQ(EngineState().editTwoWay.acousticAxis, -2);
  // The node receives the step itself. -1 is encoded as -1 + 0xFFFFFF = 0xFFFFFE from byte 2 of
  // the class 2 parameter 3 write.
  EXPECT_EQ(Word(Writes(2, 3).back(), 2), 0xFFFFFEu) << "the node gets the step";
  EXPECT_EQ(SetVerticalAxis(0, p, a), "0");
  EXPECT_EQ(SetVerticalAxis(5, p, a), "+20");
  // Level text has one decimal: step -5 is "-0.5" and step 0 is "0.0" with no sign.
  EXPECT_EQ(SetInputSensitivity(AcousticLevelStep(0), p, a), "0.0");
  EXPECT_EQ(SetInputSensitivity(AcousticLevelStep(-5), p, a), "-0.5");
  SetSelectedNode(9);
  // Phase is 15° per step with a sign on nonzero values: 12 → "+180" and -1 → "-15".
  EXPECT_EQ(SetSubwooferPhase(0, p, a), "0");
  EXPECT_EQ(SetSubwooferPhase(12, p, a), "+180");
  EXPECT_EQ(SetSubwooferPhase(-1, p, a), "-15");
  // On the subwoofer the axis setter still returns its text, but the loudspeaker axis read back
  // stays 0.
  EXPECT_EQ(SetVerticalAxis(1, p, a), "+4");
  EXPECT_EQ(GetVerticalAxis(), 0) << "loudspeaker operations leave a subwoofer alone";
  // The cancellation distance comes in the setup's unit and stays within 50 m.
  EngineState().header.distanceUnit = 1;
  // With distance unit 1, an input of 100 becomes 2.54 m, which is 0.0254 m per unit. The value
  // lands in the stored record as well as in the edit buffer.
  SetSubwooferCancel(true, 100.0f, p, a);
  EXPECT_NEAR(EngineState().subwoofers[0].cancelDistanceM, 2.54f, 1e-6);
  // 5000 units would be 127 m, so the distance stops at 50 m.
  SetSubwooferCancel(true, 5000.0f, p, a);
  EXPECT_EQ(EngineState().editSubwoofer.cancelDistanceM, 50.0f);
}

TEST_F(AcousticEditorTest, LoadEditBufferPicksTheRecord) {
  // The second record's level of -7.001 loads as step -70, its axis 6 as step 3, and its placement
  // flags come through unchanged. Every notch entry comes along, including index 7.
  LoudspeakerRecord first = Speaker(70, "Mirel"), second = Speaker(80, "Marel");
  second.level = -7.001f;
  second.distanceM = 6.0f;
  second.acousticAxis = 6;
  second.placementFlags = 0x10002;
  second.notchFreq[7] = 1234;  // all eight entries come along
  AddSpeaker(7, kKindTwoWay, first);
  AddSpeaker(8, kKindTwoWay, second);
  AddTovra(9, 90);
  SetSelectedNode(7);
  AcousticLevelStep level;
  int32_t axis = 0, placement = 0;
  // Index 2 loads the record of the loudspeaker at address 8, not the one selected at 7. Its
  // distance is also kept in SavedLoudspeakerDistance.
  ASSERT_TRUE(LoadEditBuffer(2, level, axis, placement));
  EXPECT_EQ(level.tenths(), -70);
  EXPECT_EQ(axis, 3);
  EXPECT_EQ(placement, 0x10002);
  EXPECT_STREQ(EngineState().editTwoWay.model, "Marel");
  EXPECT_EQ(EngineState().editTwoWay.notchFreq[7], 1234);
  EXPECT_EQ(EngineState().SavedLoudspeakerDistance, 6.0f);
  const EditBuffer before = EngineState().editTwoWay;
  // Indexes 3 and -1 fail. The memcmp against the copy shows that a failed load leaves every byte
  // of the two-way buffer as it was.
  EXPECT_FALSE(LoadEditBuffer(3, level, axis, placement));
  EXPECT_FALSE(LoadEditBuffer(-1, level, axis, placement));
  EXPECT_EQ(std::memcmp(&before, &EngineState().editTwoWay, sizeof before), 0);
  // With loudspeaker 7 selected, snapshot index 2 is refused. With the subwoofer selected, index 1
  // is taken, while a loudspeaker load at index 0 is refused.
  EXPECT_FALSE(SnapshotSubwooferSettings(2));
  SetSelectedNode(9);
  EXPECT_FALSE(LoadEditBuffer(0, level, axis, placement)) << "not a loudspeaker";
  EXPECT_TRUE(SnapshotSubwooferSettings(1));
}

// --- sending the settings -------------------------------------------------------------------

TEST_F(AcousticEditorTest, EveryFilterGoesWithItsOwnRateWord) {
  // Every shelf and notch gets its own rate, so the rate word in bytes 5 to 7 of each filter write
  // shows which rate that section was sent with.
  LoudspeakerRecord r = Speaker(80, "Hulmof");
  const int32_t lfRates[2] = {44100, 47000}, hfRates[2] = {48000, 46000};
  for (int i = 0; i < 2; ++i) {
    r.lfShelfRate[i] = lfRates[i];
    r.hfShelfRate[i] = hfRates[i];
    r.lfShelfFreq[i] = 100;
    r.hfShelfFreq[i] = 5000;
  }
  // All eight notches get rates 40000 to 47000 in steps of 1000. The three-way sends the first six
  // of them.
  for (int i = 0; i < 8; ++i) {
    r.notchRate[i] = 40000 + 1000 * i;
    r.notchFreq[i] = 200;
  }
  r.distanceM = 3.0f;
  LoudspeakerRecord& record = AddSpeaker(8, kKindThreeWay, r);
  SetSelectedNode(8);
  AcousticLevelStep level;
  int32_t axis = 0, placement = 0;
  ASSERT_TRUE(LoadEditBuffer(0, level, axis, placement));
  EditBuffer& copy = EngineState().editThreeWay;
  // The working copy is changed after the load. A path that sends from the record therefore shows
  // 200 Hz, 100 Hz and 3 m, and one that sends from the copy shows 300 Hz, 150 Hz and 4 m.
  copy.notchFreq[0] = 300;
  copy.lfShelfFreq[1] = 150;
  copy.distanceM = 4.0f;
  // The rate word a section must go with.
  const auto expectedRate = [&](const Bytes& p) {
    // Class 6 is a shelf: parameters 1 and 2 map to the LF rates, and 129 and 130 map to the HF
    // rates. Class 7 parameter n maps to notch n - 1. For example, class 6 parameter 130 expects
    // 46000, and class 7 parameter 3 expects 42000.
    if (p[0] == 6) return p[1] >= 129 ? hfRates[p[1] - 129] : lfRates[p[1] - 1];
    return 40000 + 1000 * (p[1] - 1);
  };
  const auto filterWrites = [&] {
    std::vector<Bytes> out;
    for (const Bytes& p : Writes())
      if (p[0] == 6 || p[0] == 7) out.push_back(p);
    return out;
  };
  struct Path {
    const char* what;
    std::function<void()> send;
    size_t filterWrites;  // a notch is two writes
  } paths[] = {
      {"all", SendAllAcousticSettings, 4 + 2 * 6},
      {"modified", SendModifiedAcousticSettings, 4 + 2 * 6},
      {"loaded", [] { AcousticLevelStep a; int32_t b, c; SendLoadedEditBuffer(a, b, c); }, 4 + 2 * 6},
      {"one section", [] { SendFilterSection(3); }, 1},
  };
  // A full send is 16 filter writes: four shelves with one write each and six notches with two
  // writes each. The single-section path sends one write.
  for (const Path& path : paths) {
    network->ClearFrames();
    path.send();
    const auto writes = filterWrites();
    EXPECT_EQ(writes.size(), path.filterWrites) << path.what;
    for (const Bytes& p : writes) EXPECT_EQ(static_cast<int32_t>(Word(p, 5)), expectedRate(p)) << path.what;
  }
  // The log still holds the last path's frames. This is section 3's single write, which goes to
  // class 6 parameter 2.
  EXPECT_EQ(filterWrites()[0][1], 2) << "section 3 is LF shelf 2";

  // Where the values come from: the record for "all", the working copy otherwise.
  Hz f;
  int32_t rate = 0;
  float g = 0, q = 0;
  // Read back from the node after each send. A tolerance of 1 Hz allows for rounding in the
  // encoded frequency.
  SendAllAcousticSettings();
  ASSERT_TRUE(ReadFilterSetB(8, 1, f, g, q, rate));
  EXPECT_NEAR(f.value(), 200, 1);
  ASSERT_TRUE(ReadFilterSetA(8, 2, f, g, rate));
  EXPECT_NEAR(f.value(), 100, 1);
  EXPECT_EQ(record.distanceM, 3.0f) << "the distance at the last load";
  // The modified-settings send also writes the copy's 4 m distance back into the record, where the
  // full send left 3 m.
  SendModifiedAcousticSettings();
  ASSERT_TRUE(ReadFilterSetB(8, 1, f, g, q, rate));
  EXPECT_NEAR(f.value(), 300, 1);
  ASSERT_TRUE(ReadFilterSetA(8, 2, f, g, rate));
  EXPECT_NEAR(f.value(), 150, 1);
  EXPECT_EQ(record.distanceM, 4.0f);
}

TEST_F(AcousticEditorTest, ChangeFilterSectionStoresBeforeItStops) {
  // ChangeFilterSection is traced in four conditions here: loading, offline, invalid sections, and
  // online.
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SetSelectedNode(7);
  const EditBuffer& copy = EngineState().editTwoWay;
  // While loading, all three notch values are stored but no write reaches the network.
  BeginSettingsLoad();
  ChangeFilterSection(5, Hz(250), Db(-4), Q(3));
  EndSettingsLoad();
  EXPECT_EQ(copy.notchFreq[1], 250) << "a notch's frequency is kept while loading";
  EXPECT_EQ(copy.notchGain[1], -4.0f);
  EXPECT_EQ(copy.notchQ[1], 3.0f);
  EXPECT_TRUE(Writes().empty());

  // Offline, 9000 Hz with Q 1 is stored, and Q is raised to its floor 2π·9000/24000 ≈ 2.356.
  // Nothing is sent.
  SetOffline(true);
  ChangeFilterSection(4, Hz(9000), Db(-2), Q(1));
  SetOffline(false);
  EXPECT_EQ(copy.notchFreq[0], 9000);
  EXPECT_NEAR(copy.notchQ[0], NotchQFloor(9000), 1e-6) << "raised to its floor";
  EXPECT_TRUE(network->Frames().empty());

  const EditBuffer before = copy;
  // Two-way sections run 0 to 7. -1, 8 and 10 leave the buffer unchanged byte for byte.
  for (int32_t section : {-1, 8, 10}) ChangeFilterSection(section, Hz(500), Db(-1), Q(2));
  EXPECT_EQ(std::memcmp(&before, &copy, sizeof before), 0) << "no such section on a two-way node";

  // Online, 30000 Hz on LF shelf 1 stops at 6000 Hz and the gain of +2 stops at 0. One class 6
  // parameter 1 write follows.
  ChangeFilterSection(2, Hz(30000), Db(2), Q(9));
  EXPECT_EQ(copy.lfShelfFreq[0], 6000);
  EXPECT_EQ(copy.lfShelfGain[0], 0.0f);
  EXPECT_EQ(Writes(6, 1).size(), 1u);
  // Exactly one command 0x08 frame goes to address 7 during these calls. The test counts these
  // frames but does not check their order against the write.
  EXPECT_EQ(std::count_if(network->Frames().begin(), network->Frames().end(),
                          [](const SimFrame& f) { return f.command == 0x08 && f.address == 7; }),
            1)
      << "the node is polled before the send";
}

// --- settings files -------------------------------------------------------------------------

TEST_F(AcousticEditorTest, LoadedSettingsAreLimitedOnlyWhereOutOfRange) {
  // In range everywhere, with bytes no limit reads: comes back byte for byte.
  EditBuffer speaker{};
  // Every field is kept within range, and the load must not rewrite any of them. The
  // encode–clear–load–encode pair must therefore produce identical images.
  std::strcpy(speaker.model, "Hulmof");
  speaker.level = -3.001f;
  speaker.distanceM = 2.5f;
  speaker.acousticAxis = -4;
  for (int i = 0; i < 8; ++i) {
    speaker.lfShelfFreq[i] = 100;
    speaker.hfShelfFreq[i] = 5000;
    speaker.notchFreq[i] = i < 6 ? 900 : 77777;  // two beyond the six in use
    // A gain of -0 survives the round trip because it is in range, so the byte comparison also
    // covers the sign bit.
    speaker.notchGain[i] = -0.0f;
    speaker.notchQ[i] = 2.0f;
  }
  // The reserved bytes get a pattern of i·13, so any byte that the load dropped or moved would
  // change the second image.
  for (size_t i = 0; i < sizeof speaker.reserved; ++i) speaker.reserved[i] = static_cast<uint8_t>(i * 13);
  EngineState().editThreeWay = speaker;
  // The encoded image is taken first and the buffer is wiped. Only LoadAcousticImage can then
  // restore the values that the second encode sees.
  const Bytes image = EncodeAcousticImage(kAcousticThreeWay);
  EngineState().editThreeWay = EditBuffer{};
  ASSERT_TRUE(LoadAcousticImage(kAcousticThreeWay, image));
  EXPECT_EQ(EncodeAcousticImage(kAcousticThreeWay), image);

  SubwooferEditBuffer sub{};
  // Each subwoofer field sits at one end of its range: phase -180, crossover 100, LFE 50, gain 10,
  // roll-off -14, cancel 50, notches 150 Hz at Q 20. keySlot and bank1Freq are fields that no
  // limit reads.
  sub.keySlot = 0x12345678;
  sub.phaseDeg = -180;
  sub.crossoverHz = 100;
  sub.lfeBandwidthHz = 50;
  sub.lfeGainDb = 10;
  sub.rollOff = -14;
  sub.cancelDistanceM = 50;
  for (int i = 0; i < 8; ++i) sub.notchFreq[i] = 150, sub.notchQ[i] = 20, sub.bank1Freq[i] = -9;
  EngineState().editSubwoofer = sub;
  const Bytes subImage = EncodeAcousticImage(kAcousticSubwoofer);
  EngineState().editSubwoofer = SubwooferEditBuffer{};
  ASSERT_TRUE(LoadAcousticImage(kAcousticSubwoofer, subImage));
  EXPECT_EQ(EncodeAcousticImage(kAcousticSubwoofer), subImage);

  // Out of range: each field to its nearest limit, the fields no filter uses left.
  EditBuffer wild = speaker;
  wild.hfShelfFreq[0] = 50;
  wild.lfShelfFreq[1] = 9000;
  wild.notchFreq[0] = 18000;  // Q 2 is below its floor there
  wild.notchFreq[1] = 5000;   // LF notch 1: at most 1000
  wild.notchFreq[5] = -3;
  wild.notchQ[3] = 40;
  wild.distanceM = 75;
  EngineState().editTwoWay = wild;
  const Bytes wildImage = EncodeAcousticImage(kAcousticTwoWay);
  // For the two-way load: HF shelf 1 at 50 rises to 100 and LF shelf 2 at 9000 drops to 6000.
  // Notch 0 keeps 18000 Hz with Q raised to 4.712, notch 1 drops to 1000, Q 40 stops at 13, and
  // the distance stops at 50.
  ASSERT_TRUE(LoadAcousticImage(kAcousticTwoWay, wildImage));
  const EditBuffer& two = EngineState().editTwoWay;
  EXPECT_EQ(two.hfShelfFreq[0], 100);
  EXPECT_EQ(two.lfShelfFreq[1], 6000);
  EXPECT_EQ(two.notchFreq[0], 18000);
  EXPECT_NEAR(two.notchQ[0], 4.712, 0.001);
  EXPECT_EQ(two.notchFreq[1], 1000);
  EXPECT_EQ(two.notchQ[3], 13.0f);
  EXPECT_EQ(two.notchFreq[5], -3) << "notch 6 is not a two-way node's";
  EXPECT_EQ(two.distanceM, 50.0f);
  EXPECT_EQ(two.notchFreq[2], 900) << "in range, untouched";
  // The same image loaded as a three-way clamps notch 5 from -3 up to 20, because that notch is in
  // use there.
  ASSERT_TRUE(LoadAcousticImage(kAcousticThreeWay, wildImage));
  EXPECT_EQ(EngineState().editThreeWay.notchFreq[5], 20) << "but a three-way node's";

  // Each row starts from the in-range subwoofer above and moves one field. Only that field should
  // come back limited. LFE gain 16 goes to 10, while 3 and -10 go to 0. An unused notch (index 4)
  // keeps its 4 Hz.
  struct SubCase {
    const char* what;
    std::function<void(SubwooferEditBuffer&)> set;
    std::function<bool(const SubwooferEditBuffer&)> limited;
  } subCases[] = {
      {"phase", [](auto& c) { c.phaseDeg = 200; }, [](const auto& c) { return c.phaseDeg == 180; }},
      {"phase below", [](auto& c) { c.phaseDeg = -900; }, [](const auto& c) { return c.phaseDeg == -180; }},
      {"crossover", [](auto& c) { c.crossoverHz = 150; }, [](const auto& c) { return c.crossoverHz == 100; }},
      {"crossover below", [](auto& c) { c.crossoverHz = 0; }, [](const auto& c) { return c.crossoverHz == 50; }},
      {"LFE corner", [](auto& c) { c.lfeBandwidthHz = 400; }, [](const auto& c) { return c.lfeBandwidthHz == 120; }},
      {"LFE gain 16", [](auto& c) { c.lfeGainDb = 16; }, [](const auto& c) { return c.lfeGainDb == 10; }},
      {"LFE gain 3", [](auto& c) { c.lfeGainDb = 3; }, [](const auto& c) { return c.lfeGainDb == 0; }},
      {"LFE gain -10", [](auto& c) { c.lfeGainDb = -10; }, [](const auto& c) { return c.lfeGainDb == 0; }},
      {"roll-off", [](auto& c) { c.rollOff = -30; }, [](const auto& c) { return c.rollOff == -14; }},
      {"roll-off above", [](auto& c) { c.rollOff = 2; }, [](const auto& c) { return c.rollOff == 0; }},
      {"notch frequency", [](auto& c) { c.notchFreq[3] = 4; }, [](const auto& c) { return c.notchFreq[3] == 10; }},
      {"notch Q", [](auto& c) { c.notchQ[0] = 0.2f; }, [](const auto& c) { return c.notchQ[0] == 1.0f; }},
      {"unused notch", [](auto& c) { c.notchFreq[4] = 4; }, [](const auto& c) { return c.notchFreq[4] == 4; }},
      {"cancellation distance", [](auto& c) { c.cancelDistanceM = 99; },
       [](const auto& c) { return c.cancelDistanceM == 50; }},
  };
  for (const SubCase& c : subCases) {
    SubwooferEditBuffer copy = sub;
    c.set(copy);
    EngineState().editSubwoofer = copy;
    const Bytes bytes = EncodeAcousticImage(kAcousticSubwoofer);
    ASSERT_TRUE(LoadAcousticImage(kAcousticSubwoofer, bytes));
    EXPECT_TRUE(c.limited(EngineState().editSubwoofer)) << c.what;
  }
}

// --- the subwoofer's channels -----------------------------------------------------------------

struct ChannelStep {
  // One NextSubwooferChannel call: whether it found something, the text it returned, the count,
  // position and cursor it left, and the slot code written at the new count.
  bool found;
  std::string text;
  int32_t count, position, cursor;
  int32_t slotCode;  // SubwooferChannelSlots[count] after the call
};

class SubwooferChannelTest : public AcousticEditorTest {
 protected:
  // The subwoofer plays channels 3 and 2 (indexes 2 and 1) in the order 3, 1,
  // 2(, 4); loudspeakers at 7 and 9 play channel 3, the one at 8 channel 2, and
  // the one at 11, also on channel 3, is not on the network.
  enum class Cabling { Analog, DualWire, SingleWire };
  // Analog and dual wire name three channels on side A of three cables. Single wire puts two
  // channels on each of two cables, with "Right" on side B of cable 1, and uses a fourth order
  // entry.
  void SetUpCabling(Cabling cabling) {
    SetupHeader& h = EngineState().header;
    h.digitalAudio = cabling != Cabling::Analog;
    h.dualWire = cabling == Cabling::DualWire;
    const bool single = cabling == Cabling::SingleWire;
    // Only single wire has four channels to order, so only there is channel 4 at the end of the
    // order list.
    h.cableCount = single ? 2 : 3;
    const int32_t order[] = {3, 1, 2, 4};
    for (int i = 0; i < (single ? 4 : 3); ++i) h.channelOrder[i] = order[i];
    if (single) {
      SetFieldText(h.channelNamesA[0], "Left");
      SetFieldText(h.channelNamesB[0], "Right");
      SetFieldText(h.channelNamesA[1], "Centre");
      SetFieldText(h.channelNamesB[1], "LFE");
    } else {
      SetFieldText(h.channelNamesA[0], "Left");
      SetFieldText(h.channelNamesA[1], "Right");
      SetFieldText(h.channelNamesA[2], "Centre");
    }
    SubwooferRecord r = Sub(200, "Tovra");
    // Analog marks cable k with bit 2 (k - 1); the digital formats here with bit 1 and 2.
    r.channelBits = cabling == Cabling::Analog ? (1 << 2) | (1 << 4) : (1 << 1) | (1 << 2);
    r.inputCable[0] = single ? 1 : 2;  // channel 2: side B of cable 1 in single wire
    r.inputCable[1] = single ? 2 : 3;  // channel 3
    AddSub(20, r);
    // Each loudspeaker is named "Speaker <address>" with its key, which is what the walk without
    // names returns. Bit 2 puts a speaker on channel 3 and bit 1 on channel 2.
    for (auto [address, key, bits] : {std::tuple{7, 70, 1 << 2}, {8, 80, 1 << 1}, {9, 90, 1 << 2}, {11, 110, 1 << 2}}) {
      LoudspeakerRecord l = Speaker(key, "Mirel");
      SetFieldText(l.name, "Speaker " + std::to_string(address));
      l.channelBits = bits;
      AddSpeaker(static_cast<uint8_t>(address), kKindTwoWay, l);
    }
    // A key of 0 is how this fixture takes the speaker at 11 off the network, so the walk must
    // skip it although it plays channel 3.
    EngineState().NodeKey[11] = 0;
    SetSelectedNode(20);
  }

  // The count defaults to 1 and the cursor starts at 2. Up to ten calls are made, stopping after
  // the first call that finds nothing.
  std::vector<ChannelStep> Walk(bool withNames, int32_t count = 1) {
    std::vector<ChannelStep> steps;
    int32_t position = 0, cursor = 2;
    std::string text;
    for (int i = 0; i < 10; ++i) {
      const bool found = NextSubwooferChannel(withNames, position, text, count, cursor);
      // The slot is read only for counts 0 to 128, the bounds of the table. Any other count
      // records -1.
      steps.push_back({found, text, count, position, cursor,
                       count >= 0 && count < 129 ? EngineState().SubwooferChannelSlots[count] : -1});
      if (!found) break;
      // Zeroing the slot after each step means a later nonzero code must have been written by the
      // next call itself.
      EngineState().SubwooferChannelSlots[count] = 0;  // so each step shows what it wrote
    }
    return steps;
  }
  static void ExpectSteps(const std::vector<ChannelStep>& got, const std::vector<ChannelStep>& want,
                          const std::string& what) {
    // After the last, not-found step only found, text and count are compared. Position, cursor and
    // slot are checked only on steps that found something.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string at = what + ", call " + std::to_string(i + 1);
      EXPECT_EQ(got[i].found, want[i].found) << at;
      EXPECT_EQ(got[i].text, want[i].text) << at;
      EXPECT_EQ(got[i].count, want[i].count) << at;
      if (want[i].found) {
        EXPECT_EQ(got[i].position, want[i].position) << at;
        EXPECT_EQ(got[i].cursor, want[i].cursor) << at;
        EXPECT_EQ(got[i].slotCode, want[i].slotCode) << at;
      }
    }
  }
};

TEST_F(SubwooferChannelTest, WalksInEveryCabling) {
  // The walk is the same in all three cablings. Only the slot codes differ: channel 2 gets 1 in
  // analog and dual wire but 2 in single wire, and channel 3 gets 3 in all three.
  struct Case {
    const char* what;
    Cabling cabling;
    int32_t code2, code3;  // slot codes of channels 2 and 3
  } cases[] = {
      {"analog", Cabling::Analog, 1, 3},
      {"dual wire", Cabling::DualWire, 1, 3},
      {"single wire", Cabling::SingleWire, 2, 3},  // channel 2 is side B of input 1's cable
  };
  for (const Case& c : cases) {
    ResetEngineState();
    network->ClearFrames();
    SetUpCabling(c.cabling);
    // With names, the order 3, 1, 2 yields "Centre" (channel 3, order index 0, so position 1),
    // skips channel 1, then yields "Right" (index 2, so position 3). The count grows by one per
    // channel.
    ExpectSteps(Walk(true), {{true, "Centre", 2, 1, 2, 0}, {true, "Right", 3, 3, 2, 0}, {false, "Right", 3, 0, 0, 0}},
                std::string(c.what) + " with names");
    // Slot codes land at the count before it grows.
    int32_t position = 0, count = 1, cursor = 2;
    std::string text;
    ASSERT_TRUE(NextSubwooferChannel(true, position, text, count, cursor));
    EXPECT_EQ(EngineState().SubwooferChannelSlots[1], c.code3) << c.what;
    ASSERT_TRUE(NextSubwooferChannel(true, position, text, count, cursor));
    EXPECT_EQ(EngineState().SubwooferChannelSlots[2], c.code2) << c.what;

    // Without names, the walk lists each channel's loudspeakers. For channel 3 it returns 7 then 9
    // (with the cursor one past each address) and skips 11. A third call ends the channel: the
    // count and position move on and the cursor returns to 2. Each call rewrites the code at the
    // current count, since Walk zeroes it between calls.
    ExpectSteps(Walk(false),
                {{true, "Speaker 7, 70", 1, 0, 8, c.code3},
                 {true, "Speaker 9, 90", 1, 0, 10, c.code3},
                 {true, "Speaker 9, 90", 2, 1, 2, c.code3},  // channel 3 done: count moves on
                 {true, "Speaker 8, 80", 2, 2, 9, c.code2},
                 {true, "Speaker 8, 80", 3, 3, 2, c.code2},
                 {false, "Speaker 8, 80", 3, 0, 0, 0}},
                std::string(c.what) + " without names");
  }
}

TEST_F(SubwooferChannelTest, TwoInputsOnOneCableAndTheSlotTable) {
  SetUpCabling(Cabling::Analog);
  // Inputs 2 and 3 now share cable 3, so the first call adds one table entry per input.
  EngineState().subwoofers[0].inputCable[2] = 3;  // input 3 also takes channel 3's cable
  int32_t position = 0, count = 1, cursor = 2;
  std::string text;
  ASSERT_TRUE(NextSubwooferChannel(true, position, text, count, cursor));
  EXPECT_EQ(text, "Centre");
  // The count goes from 1 to 3, and slots 1 and 2 hold 3 and 5 for the two inputs.
  EXPECT_EQ(count, 3) << "one entry per input";
  EXPECT_EQ(position, 1);
  EXPECT_EQ(EngineState().SubwooferChannelSlots[1], 3);
  EXPECT_EQ(EngineState().SubwooferChannelSlots[2], 5);

  // The table ends at entry 128: a count past it writes nothing.
  position = 0, count = 129;
  // With the count at 129, one past the table, the call still finds the channel.
  // cableListPosition, set to 0 just before, must still be 0 afterwards.
  EngineState().cableListPosition = 0;
  ASSERT_TRUE(NextSubwooferChannel(true, position, text, count, cursor));
  EXPECT_EQ(EngineState().cableListPosition, 0);
  // Count 128 is the last entry, and that call writes code 3 there.
  position = 0, count = 128;
  ASSERT_TRUE(NextSubwooferChannel(true, position, text, count, cursor));
  EXPECT_EQ(EngineState().SubwooferChannelSlots[128], 3);

  // Once a loudspeaker is selected, the walk finds nothing.
  SetSelectedNode(7);
  position = 0;
  EXPECT_FALSE(NextSubwooferChannel(true, position, text, count, cursor)) << "not a subwoofer";
}

// --- test signals -------------------------------------------------------------------------------

TEST_F(AcousticEditorTest, DriverMutes) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hulmof"));
  // Each call sends one 0x05 frame with the payload {mode, 0x80, 0, value}. The mode is 4 with
  // pink noise and 6 without. The value is 0x80 for the woofer, 0x40 for the mid and 0x20 for the
  // tweeter, plus 0x03 once anything is on. For example, all four on a three-way give 0xE3.
  struct Case {
    uint8_t address;
    bool pink, tweeter, mid, woofer;
    uint8_t mode, value;
  } cases[] = {
      {7, false, false, false, false, 6, 0},    {7, true, false, false, false, 4, 3},
      {7, false, false, false, true, 6, 0x83},  {7, false, true, false, false, 6, 0x23},
      {7, false, false, true, false, 6, 0},     {8, false, false, true, false, 6, 0x43},
      {8, true, true, true, true, 4, 0xE3},
  };
  // The mid flag on the two-way at 7 gives value 0, the same as all off, while the three-way at 8
  // gives 0x43.
  for (const Case& c : cases) {
    SetSelectedNode(c.address);
    network->ClearFrames();
    SetDriverMutes(c.pink, c.tweeter, c.mid, c.woofer);
    ASSERT_EQ(network->Frames().size(), 1u);
    EXPECT_EQ(network->Frames()[0].command, 0x05);
    EXPECT_EQ(LastPayload(), (Bytes{c.mode, 0x80, 0, c.value}))
        << int(c.address) << c.pink << c.tweeter << c.mid << c.woofer;
  }
}

TEST_F(AcousticEditorTest, LowestNode) {
  // The text ends in the node key. Key 12345 matches no node, so selection, the lowest address and
  // the frame log stay as they were.
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSpeaker(8, kKindTwoWay, Speaker(80, "Mirel"));
  SetSelectedNode(7);
  SelectLowestNode("Desk, Mirel, 12345");
  EXPECT_EQ(EngineState().SelectedNode, 7);
  EXPECT_EQ(EngineState().LowestNodeAddress, 0);
  EXPECT_TRUE(network->Frames().empty());

  // Key 80 matches the speaker at 8. The test-signal node moves from 7 to 8, the reference key
  // becomes 80, and SelectedNode reads 1 afterwards.
  EngineState().TestSignalNodeAddress = 7;
  SelectLowestNode("Desk, Mirel, 80");
  EXPECT_EQ(EngineState().LowestNodeAddress, 8);
  EXPECT_EQ(EngineState().TestSignalNodeAddress, 8);
  EXPECT_EQ(EngineState().header.referenceNodeKey, 80);
  EXPECT_EQ(EngineState().SelectedNode, 1);
  // The frames in order: 0x2B to address 0xFF, 0x05 to the old test-signal node 7 with payload {0,
  // 0x80, 0, 0}, 0x05 to 8 with the same {4, 0x80, 0, 3} as a pink-only mute, and then 0x2B to 8.
  const std::vector<std::pair<int, int>> expected = {{0xFF, 0x2B}, {7, 0x05}, {8, 0x05}, {8, 0x2B}};
  EXPECT_EQ(Commands(), expected);
  EXPECT_EQ(network->NodeAt(8)->lastPayload[0x05], (Bytes{4, 0x80, 0, 3}));
  EXPECT_EQ(network->NodeAt(7)->lastPayload[0x05], (Bytes{0, 0x80, 0, 0}));
}

// --- read-back, levels and the subwoofer's Cancel ---------------------------------------------------

TEST_F(AcousticEditorTest, AxisReadBackThenStore) {
  // The node's own parameter store is written directly, so ReadLoudspeakerSettings sees the values
  // the test chose.
  LoudspeakerRecord& record = AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SetSelectedNode(7);
  SimParameterStore& node = network->NodeAt(7)->Parameters();
  // Written to class 1 parameter 0 before each read, and reused below as a filler that differs
  // from any axis word.
  const uint8_t level[3] = {0x7F, 0xFF, 0xFF};
  node.Write({1, 0x00}, level);
  for (int32_t step : {3, -1}) {
    // The encoding matches what SetterTexts checked: 3 gives 0x000003, and -1 gives -1 + 0xFFFFFF
    // = 0xFFFFFE.
    const uint32_t word = step < 0 ? static_cast<uint32_t>(step + 0xFFFFFF) : static_cast<uint32_t>(step);
    const uint8_t axis[3] = {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                             static_cast<uint8_t>(word)};
    node.Write({2, 0x03}, axis);
    // The buffer holds twice the node's step, and GetVerticalAxis returns the step again: step -1
    // reads as -2 and shows -1.
    EXPECT_TRUE(ReadLoudspeakerSettings());
    EXPECT_EQ(EngineState().editTwoWay.acousticAxis, 2 * step);
    EXPECT_EQ(GetVerticalAxis(), step) << "the step the editor shows";
    EngineState().SetupModifiedFlag = 0;
    // The modified flag is cleared first, so IsSetupModified can only be true because storing
    // changed the record.
    StoreTwoWayEditBuffer();
    EXPECT_EQ(record.acousticAxis, 2 * step);
    EXPECT_TRUE(IsSetupModified()) << "the record changed: the setup file must take it";
    // The parameter is overwritten with other bytes, so the later equality holds only if
    // SendAllAcousticSettings wrote the axis word back.
    node.Write({2, 0x03}, level);  // anything else, so that the send shows
    SendAllAcousticSettings();
    EXPECT_EQ(network->NodeAt(7)->Parameter(2, 0x03), (Bytes{axis[0], axis[1], axis[2]})) << "the same step back";
  }

  // A three-way model without the axis parameter reads as axis 0, not as a failure.
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Mulek"));
  // The axis value is set to 6 first, so a read that skipped the missing parameter would leave 6
  // rather than 0.
  SetSelectedNode(8);
  network->NodeAt(8)->Parameters().Write({1, 0x00}, level);
  EngineState().editThreeWay.acousticAxis = 6;
  EXPECT_TRUE(ReadLoudspeakerSettings());
  EXPECT_EQ(EngineState().editThreeWay.acousticAxis, 0);
}

TEST_F(AcousticEditorTest, EveryLevelStepComesBack) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddTovra(9, 90);
  // The loop sets, stores, loads and sends 401 steps. Loading plus offline keeps every one of them
  // off the network.
  BeginSettingsLoad();  // stores only: 401 steps need no network
  SetOffline(true);
  bool p = false, a = false;
  std::vector<int32_t> wrong;
  // For each step from -40.0 to 0.0 dB, six results must equal the step. They are the loudspeaker
  // getter after the setter, the getter after a raw level without the -0.001 offset, the load, the
  // send, the subwoofer node step, and the subwoofer options.
  for (int32_t tenths = -400; tenths <= 0; ++tenths) {
    const AcousticLevelStep step(tenths);
    SetSelectedNode(7);
    SetInputSensitivity(step, p, a);
    AcousticLevelStep loaded, sent;
    int32_t axis = 0, placement = 0;
    // Read before StoreTwoWayEditBuffer, so the check covers the edit buffer alone and not the
    // stored record.
    const bool loudspeaker = GetInputSensitivity() == step;
    StoreTwoWayEditBuffer();
    // The load at index 0 reads back the record just stored, and the send reports the step it
    // would send.
    LoadEditBuffer(0, loaded, axis, placement);
    SendLoadedEditBuffer(sent, axis, placement);
    // A level that arrived without the offset (read back, or from an older file).
    EngineState().editTwoWay.level = static_cast<float>(tenths * 0.1);
    const bool withoutOffset = GetInputSensitivity() == step;
    SetSelectedNode(9);
    SetInputSensitivity(step, p, a);
    SubwooferOptions options;
    ASSERT_TRUE(FormatSubwooferOptions(options));
    // Failing steps are collected rather than asserted, so one run reports how many there are and
    // the first of them.
    if (!loudspeaker || !withoutOffset || loaded != step || sent != step || GetNodeLevelStep() != step || options.levelStep != step)
      wrong.push_back(tenths);
  }
  EndSettingsLoad();
  SetOffline(false);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " steps, the first " << wrong.front();
}

// A drag's notch writes to a subwoofer that stops answering: no call holds
// the thread on the link for a display frame (virtual time moves only by
// the link's waits); the reply still awaited is read on by the next calls,
// which send nothing until it is missed; two missed replies forget it.
TEST_F(AcousticEditorTest, ASilentSubwooferNeverHoldsADragTickForAFrame) {
  // One display frame of virtual time. No single SendSubwooferNotch call may take this long.
  constexpr uint64_t kFrameMs = 16;
  AddTovra(9, 90);
  SetSelectedNode(9);
  // The snapshot comes first. While the node is present, one send produces one class 5 parameter 1
  // write and leaves no reply pending.
  ASSERT_TRUE(SnapshotSubwooferSettings(0));
  SetSubwooferNotch(0, Hz(40), Db(-6.0), Q(5.0));
  SendSubwooferNotch(0);
  EXPECT_EQ(Writes(5, 1).size(), 1u) << "an answering subwoofer takes the write at once";
  EXPECT_FALSE(EngineState().subwooferNotchWrite.pending);

  // Once the node is absent, the loop runs at most 50 ticks and stops when NodeKey[9] becomes 0.
  network->SetNodePresent(9, false);
  network->ClearFrames();
  uint64_t longest = 0;
  int ticks = 0;
  for (; ticks < 50 && EngineState().NodeKey[9] != 0; ++ticks) {
    // The frequency alternates between 41 and 42 Hz, so every tick has a new value to send.
    SetSubwooferNotch(0, Hz(41 + ticks % 2), Db(-6.0), Q(5.0));
    const uint64_t before = clock.NowMs();
    SendSubwooferNotch(0);
    // The clock moves only when the link waits, so this difference is the virtual time that one
    // call held the link.
    longest = std::max(longest, clock.NowMs() - before);
  }
  EXPECT_LT(longest, kFrameMs);
  EXPECT_EQ(EngineState().NodeKey[9], 0) << "forgotten after two missed replies";
  // Only two writes go out across all the ticks, and it takes more than eight ticks to forget the
  // node. Each reply's wait is therefore spread over several calls instead of being spent in one.
  EXPECT_EQ(Writes(5, 1).size(), 2u) << "one write a reply's wait, not one a tick";
  EXPECT_GT(ticks, 8) << "each wait spread over ticks";
  network->ClearFrames();
  SendSubwooferNotch(0);
  EXPECT_TRUE(Writes().empty()) << "nothing more to a forgotten subwoofer";
}

TEST_F(AcousticEditorTest, SubwooferCancelRestoresAllButTheDelay) {
  // The record holds a delay of 7 ms and distances of 2 m and 5 m to the speaker at 7, so a
  // realignment would show as a different delay. The snapshot captures these record values before
  // the edits.
  SubwooferRecord& sub = AddTovra(9, 90);
  LoudspeakerRecord far = Speaker(70, "Mirel");
  far.distanceM = 5.0f;
  AddSpeaker(7, kKindTwoWay, far);
  sub.distanceM = 2.0f;
  sub.delayMs = 7.0f;
  sub.level = -6.0f;
  sub.phaseDeg = 30;
  sub.crossoverHz = 80;
  sub.notchFreq[0] = 50;
  SetSelectedNode(9);
  // Every subwoofer setting is changed after the snapshot. SendAllSubwooferSettings with the
  // subwoofer's text then puts the record back to its snapshot values.
  ASSERT_TRUE(SnapshotSubwooferSettings(0));
  bool p = false, a = false;
  SetSubwooferPhase(-4, p, a);
  SetCrossoverBandwidth(2, p, a);
  SetLfeBandwidth(10, p, a);
  SetLfeGainRedirect(true, 0, p, a);
  SetSubwooferBassRollOff(5, p, a);
  SetInputSensitivity(AcousticLevelStep(-200), p, a);
  SetSubwooferCancel(true, 3.0f, p, a);
  SetSubwooferNotch(0, Hz(40), Db(-9), Q(5));
  network->ClearFrames();

  // The phase of 30 and the crossover of 80 return, and so do the LFE values of 120 and 10 from
  // Sub(). The roll-off, redirect and cancellation return to 0 and the level to -6, while the
  // delay stays at 7 ms.
  SendAllSubwooferSettings("Sub90, Tovra, 90");
  EXPECT_EQ(sub.phaseDeg, 30);
  EXPECT_EQ(sub.crossoverHz, 80);
  EXPECT_EQ(sub.lfeBandwidthHz, 120);
  EXPECT_EQ(sub.lfeGainDb, 10);
  EXPECT_EQ(sub.lfeRedirect, 0);
  EXPECT_EQ(sub.rollOff, 0);
  EXPECT_EQ(sub.level, -6.0f);
  EXPECT_EQ(sub.cancelInverted, 0);
  EXPECT_EQ(sub.cancelDistanceM, 0.0f);
  EXPECT_EQ(sub.delayMs, 7.0f) << "as at the snapshot: not realigned from the distances (8.72 ms)";
  EXPECT_EQ(Writes(5, 1).size(), 1u) << "the record's notches";
  // The restored values are also sent: the crossover as word 80 at class 3 parameter 0, the phase
  // 30 at class 2 parameter 0x81, and one notch write.
  EXPECT_EQ(Word(Writes(3, 0).back(), 2), 80u);
  EXPECT_EQ(network->NodeAt(9)->Parameter(2, 0x81), (Bytes{0, 0, 30}));

  // Applied values are the new ones to go back to.
  SetCrossoverBandwidth(4, p, a);
  // ApplySubwooferEditBuffer writes crossover step 4 (70 Hz) into the record and marks the setup
  // modified. The next restore therefore goes back to 70 and not to 80.
  EngineState().SetupModifiedFlag = 0;
  ApplySubwooferEditBuffer();
  EXPECT_TRUE(IsSetupModified()) << "the record changed: the setup file must take it";
  SetCrossoverBandwidth(8, p, a);
  SendAllSubwooferSettings("Sub90, Tovra, 90");
  EXPECT_EQ(sub.crossoverHz, 70);

  // A subwoofer gone from its address: its record by the key, nothing sent.
  SetCrossoverBandwidth(8, p, a);
  // With the slot cleared, the record is still found by the key in the text and restored to 70 Hz,
  // but no crossover or notch write is sent.
  EngineState().NodeSlot[9] = 0;
  network->ClearFrames();
  SendAllSubwooferSettings("Sub90, Tovra, 90");
  EXPECT_EQ(sub.crossoverHz, 70);
  EXPECT_TRUE(Writes(5, 1).empty());
  EXPECT_TRUE(Writes(3, 0).empty());
}

TEST_F(AcousticEditorTest, CrossoverStep20LeavesTheDelay) {
  AddTovra(9, 90);
  SetSelectedNode(9);
  bool p = false, a = false;
  // Step 20 is 150 Hz, the top of the crossover range. It sends only the crossover word and no
  // class 2 parameter 0 write.
  SetCrossoverBandwidth(20, p, a);
  EXPECT_EQ(EngineState().subwoofers[0].crossoverHz, 150);
  ASSERT_EQ(Writes(3, 0).size(), 1u);
  EXPECT_EQ(Word(Writes(3, 0)[0], 2), 150u);
  EXPECT_TRUE(Writes(2, 0).empty());
  SetCrossoverBandwidth(19, p, a);
  // The frame log was not cleared, so the single class 2 parameter 0 write comes from step 19
  // alone.
  EXPECT_EQ(Writes(2, 0).size(), 1u) << "any other step re-sends the delay";
}

TEST_F(AcousticEditorTest, SubwooferOptions) {
  // The record holds versions[1] "0100" and Sub()'s default bass input mode. Its fields are chosen
  // to map onto whole steps.
  SubwooferRecord r = Sub(90, "Tovra");
  std::strcpy(r.versions[1], "0100");
  r.phaseDeg = -45;
  r.crossoverHz = 70;
  r.lfeBandwidthHz = 95;
  r.lfeGainDb = 10;
  r.lfeRedirect = 1;
  r.rollOff = -6;
  r.level = -12.5f;
  r.distanceM = 2.54f;
  r.cancelInverted = 1;
  r.cancelDistanceM = 0.254f;
  SubwooferRecord& sub = AddSub(9, r);
  SetSelectedNode(9);
  ASSERT_TRUE(SnapshotSubwooferSettings(0));
  // Distance unit 1 is 0.0254 m per unit, so 2.54 m shows as "100.00" and the 0.254 m cancel
  // distance as "10.00". FormatSubwooferDistance returns the cancel distance text.
  EngineState().header.distanceUnit = 1;
  SubwooferOptions o;
  ASSERT_TRUE(FormatSubwooferOptions(o));
  // -45° is phase step -3, -12.5 dB is level step -125, 70 Hz is crossover step 4, 95 Hz is LFE
  // step 9, and a roll-off of -6 is step 3.
  EXPECT_EQ(o.phaseStep, -3);
  EXPECT_EQ(o.levelStep.tenths(), -125);
  EXPECT_EQ(o.crossoverStep, 4);
  EXPECT_EQ(o.lfeStep, 9);
  EXPECT_EQ(o.rollOffStep, 3);
  EXPECT_FALSE(o.redirectAllowed);
  EXPECT_EQ(o.lfeGainStep, 0) << "no LFE input: no gain or redirect to show";
  EXPECT_FALSE(o.redirect);
  EXPECT_TRUE(o.cancellation);
  EXPECT_EQ(o.distanceText, "100.00");
  EXPECT_EQ(o.cancelDistanceText, "10.00");
  EXPECT_EQ(FormatSubwooferDistance(), "10.00");
  EXPECT_EQ(o.rollOffText, "@ 30Hz");

  // Bass input mode 8 and version "0200" are changed together, so these checks do not separate
  // which one enables the LFE gain, the redirect and the "@ 20Hz" text. The snapshot is taken
  // again so the edit copy picks up the changed record.
  sub.bassInputMode = 8;
  std::strcpy(sub.versions[1], "0200");
  ASSERT_TRUE(SnapshotSubwooferSettings(0));
  ASSERT_TRUE(FormatSubwooferOptions(o));
  EXPECT_TRUE(o.redirectAllowed);
  EXPECT_EQ(o.lfeGainStep, 1);
  EXPECT_TRUE(o.redirect);
  EXPECT_EQ(o.rollOffText, "@ 20Hz");
}

// Invert walks 180 degrees toward 0 and, from an end, back there on the next press.
TEST(InvertPhaseStep, SequencesFromThePagesStart) {
  struct Case {
    int32_t start;
    std::vector<int32_t> expected;  // after each press
  };
  // Twelve steps are 180°. From 12 a press goes to 0 and the next back to 12. From 7 it goes to 7
  // - 12 = -5, and from -3 to -3 + 12 = 9. From 0 a press goes to the remembered -12.
  const Case cases[] = {
      {12, {0, 12, 0}},
      {-12, {0, -12}},
      {7, {-5, 7, -5}},
      {-3, {9, -3}},
      {0, {-12, 0, -12}},  // the pages start with -12 remembered
  };
  for (const Case& c : cases) {
    // Each case starts with -12 remembered, and that one variable is passed to every press of the
    // case.
    int32_t remembered = -12;
    int32_t step = c.start;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Each press feeds back the step the last press returned, so every expected list is a chain
      // of presses and not a set of separate calls.
      step = InvertPhaseStep(step, remembered);
      EXPECT_EQ(step, c.expected[i]) << "from " << c.start << ", press " << i + 1;
    }
  }
}

}  // namespace
