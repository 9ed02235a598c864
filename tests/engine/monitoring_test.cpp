/*
 * Tests the monitoring controls against the simulated node network. Covered are master level texts
 * with the gain word broadcast for them, mute, dim and bypass, typed and preset levels, channel
 * locations, group selection, per-channel solo and mute sent as input routing, room profiles read
 * from profile.ini and sent as shelf frames, and the selected node's value texts. The cases show
 * levels counted in LevelStep units: 0.5 dB per step down to -60 dB, 2 dB per step below that, and
 * -140 as off. Tests build engine state through the NodeTest fixture or ResetEngineState, then
 * read back the recorded frames.
 */
#include "engine/monitoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/channels.h"
#include "engine/groups.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "tests/engine/node_fixture.h"
#include "tests/support/comma_locale.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class MonitoringTest : public NodeTest {
 protected:
  // Reads a 24-bit big-endian word starting at byte at.
  static uint32_t Word(const Bytes& b, size_t at) { return b[at] << 16 | b[at + 1] << 8 | b[at + 2]; }

  // The master gain of the only frame since the last clear.
  uint32_t SentGain() const {
    // Exactly one frame is expected. With none, 0xFFFFFFFF is returned, so the caller's comparison
    // fails instead of indexing an empty list.
    EXPECT_EQ(network->Frames().size(), 1u);
    if (network->Frames().empty()) return 0xFFFFFFFF;
    const SimFrame& f = network->Frames().back();
    EXPECT_EQ(f.address, kBroadcastAddress);
    EXPECT_EQ(f.command, 0x1F);
    return Word(f.payload, 0);
  }
};

// --- master level ---------------------------------------------------------------------

TEST_F(MonitoringTest, LevelTextsAndTheGainSent) {
  EngineState().header.referenceSplLevel = 85.0f;
  struct Case {
    int32_t level;
    bool dim;
    const char* text;
    uint32_t gain;  // trunc(float(10^(dB / 20)) x 8388607)
  } cases[] = {
      {0, false, "0.0", 0x7FFFFF},     {-5, false, "-2.5", 6290567},   {-13, false, "-6.5", 3969080},
      {-60, false, "-30.0", 265271},   {-121, false, "-62.0", 6663},   {-139, false, "-98.0", 105},
      {-60, true, "-30.0", 26527},     {-140, false, "--", 0},         {-141, false, "--", 0},
  };
  // Worked: -5 steps is -2.5 dB, and 10^(-0.125) = 0.74989 times 8388607 truncates to 6290567.
  // Below -120 steps each step is 2 dB, so -121 is -62.0 dB. Dimming the -30 dB case cuts the gain
  // tenfold, from 265271 to 26527. Levels of -140 and below show "--" and send 0.
  for (const Case& c : cases) {
    // The dim state is set and its frames cleared before each case, so SentGain sees only the
    // frame from FormatVolumeTexts.
    SetDim(c.dim, LevelStep(0));
    network->ClearFrames();
    std::string level, spl;
    FormatVolumeTexts(LevelStep(c.level), level, spl);
    EXPECT_EQ(level, c.text) << c.level;
    EXPECT_EQ(SentGain(), c.gain) << c.level << (c.dim ? " dimmed" : "");
    EXPECT_EQ(EngineState().masterLevel, c.level);
  }
}

TEST_F(MonitoringTest, SoundPressureText) {
  SetupHeader& h = EngineState().header;
  h.referenceSplLevel = 85.0f;
  struct Case {
    int32_t level;
    uint8_t notCalibrated;
    const char* spl;
  } cases[] = {{-121, 0, "48.0"}, {-121, 1, "-"}, {0, 0, "110.0"}, {-61, 0, "79.5"}, {-140, 0, "--"}, {-140, 1, "-"}};
  for (const Case& c : cases) {
    h.splNotCalibrated = c.notCalibrated;
    std::string level, spl;
    FormatVolumeTexts(LevelStep(c.level), level, spl);
    EXPECT_EQ(spl, c.spl) << c.level << " not calibrated " << int(c.notCalibrated);
  }
  std::string level, spl;
  FormatVolumeTexts(LevelStep(-121), level, spl);
  // FormatVolumeTexts also stores the current level in dB.
  EXPECT_FLOAT_EQ(EngineState().currentLevelDb, -62.0f);
}

TEST_F(MonitoringTest, TextsWithoutSendingRecordTheLevel) {
  std::string level, spl;
  // The trailing false formats and records the level without sending a gain frame.
  FormatVolumeTexts(LevelStep(-20), level, spl, false);
  EXPECT_EQ(level, "-10.0");
  EXPECT_EQ(EngineState().masterLevel, -20);
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(MonitoringTest, MuteAllHoldsTheGainAtZeroUntilReleased) {
  uint8_t state = 0;
  // state starts at 0, so the first toggle mutes and the second releases.
  ToggleMute(state);
  network->ClearFrames();
  SetMasterVolume(LevelStep(-20));
  EXPECT_EQ(SentGain(), 0u) << "muted";
  ToggleMute(state);
  network->ClearFrames();
  SetMasterVolume(LevelStep(-20));
  EXPECT_EQ(SentGain(), 2652710u) << "-10 dB once unmuted";
}

TEST_F(MonitoringTest, OfflineKeepsTheStateAndSendsNothing) {
  SetOffline(true);
  SetMasterVolume(LevelStep(-30));
  ToggleBypass();
  EXPECT_EQ(EngineState().masterLevel, -30);
  EXPECT_EQ(EngineState().bypassOn, 1);
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(MonitoringTest, BypassIsBroadcast) {
  // Two toggles from off send 1 and then 0, leaving bypass off.
  ToggleBypass();
  ToggleBypass();
  ASSERT_EQ(network->Frames().size(), 2u);
  for (const SimFrame& f : network->Frames()) {
    EXPECT_EQ(f.address, kBroadcastAddress);
    EXPECT_EQ(f.command, 0x2D);
  }
  EXPECT_EQ(network->Frames()[0].payload, Bytes{1});
  EXPECT_EQ(network->Frames()[1].payload, Bytes{0});
  EXPECT_EQ(EngineState().bypassOn, 0);
}

// --- typed levels ------------------------------------------------------------------------

TEST(MonitoringTypedLevel, EnterParsesTheText) {
  // Traced cases: "-30" is -60 steps, and the sign is optional, since "30" and "+5" both read as
  // below zero. "-0.48" reads as 0 while "-0.3" reads as -1. "-63" gives -122 in the 2 dB range.
  // "-99" and lower, "--" and "-" are off (-140). Text that does not parse gives -200; this
  // includes an exponent, a comma, a leading space and "---".
  struct Case {
    const char* text;
    int32_t steps;
  } cases[] = {
      {"-30", -60},   {"30", -60},     {"-62", -121},   {"-63", -122},   {"-0.48", 0},    {"-0.3", -1},
      {"-60", -120},  {"0", 0},        {"+5", -10},     {"-98", -139},   {"-98.5", -139}, {"-99", -140},
      {"-119", -140}, {"-120", -140},  {"-150", -140},  {"--", -140},    {"-", -140},     {"", -200},
      {"abc", -200},  {"1e1", -200},   {"-3,5", -200},  {" -3", -200},   {"---", -200},
  };
  for (const Case& c : cases) {
    char key = '\r';
    EXPECT_EQ(HandleVolumeKey(c.text, key), c.steps) << '"' << c.text << '"';
    EXPECT_EQ(key, 0) << "Enter is consumed";
  }
}

TEST(MonitoringTypedLevel, OtherKeysGiveNoValue) {
  struct Case {
    char key, after;
  } cases[] = {{',', '.'}, {'.', '.'}, {'5', '5'}, {'-', '-'}, {'\n', '\n'}};
  for (const Case& c : cases) {
    char key = c.key;
    EXPECT_EQ(HandleVolumeKey("-30", key), kNoLevel) << c.key;
    EXPECT_EQ(key, c.after);
    key = c.key;
    // EnterPresetLevel handles these keys the same way and stores nothing.
    EXPECT_FALSE(EnterPresetLevel("-30", key, 0));
    EXPECT_EQ(key, c.after);
  }
}

TEST(MonitoringTypedLevel, PresetsAreLimitedStoredAndShown) {
  ResetEngineState();
  SystemSetupState& s = EngineState();
  struct Case {
    const char* text;
    int32_t n;
    bool stored;
    int32_t level;
    const char* shown;
  } cases[] = {
      {"-150", 0, true, -140, "--"}, {"+5", 1, true, -10, "-5.0"},    {"-62", 2, true, -121, "-62.0"},
      {"--", 3, true, -140, "--"},   {"abc", 0, false, -140, "--"},  {"", 1, false, -10, "-5.0"},
      {"-3", 4, false, -140, "--"},
  };
  // Each case writes preset n from text. "-150" is clamped to off. Bad or empty text stores
  // nothing and leaves the previous value, so "abc" keeps n 0 at -140 and "" keeps n 1 at -10. n 4
  // is out of range. SetupModifiedFlag is set only when a value is stored.
  for (const Case& c : cases) {
    s.SetupModifiedFlag = 0;
    char key = '\r';
    EXPECT_EQ(EnterPresetLevel(c.text, key, c.n), c.stored) << '"' << c.text << '"';
    EXPECT_EQ(s.SetupModifiedFlag, c.stored ? 1 : 0) << c.text;
    EXPECT_EQ(GetPresetLevel(c.n).count(), c.level) << c.text;
    std::string text;
    FormatPresetLevel(c.n, text);
    EXPECT_EQ(text, c.shown) << c.text;
  }
  EXPECT_EQ(s.header.volumeLevels[3], -140) << "n = 3 is the start-up volume";
  SetPresetLevel(0, LevelStep(-300));  // from an old file: anything at or below off shows as off
  std::string text;
  FormatPresetLevel(0, text);
  EXPECT_EQ(text, "--");
}

TEST(MonitoringTypedLevel, TextsIgnoreADecimalCommaLocale) {
  CLocaleGuard guard;
  // A null result means the system offers no decimal-comma locale, and the test stops with
  // kNoCommaLocale.
  const char* found = UseDecimalCommaLocale();
  ASSERT_TRUE(found) << kNoCommaLocale;
  ResetEngineState();
  // OfflineFlag keeps FormatVolumeTexts from sending any frame.
  EngineState().OfflineFlag = 1;
  EngineState().header.referenceSplLevel = 85.0f;
  EngineState().header.splNotCalibrated = 0;
  std::string level, spl;
  FormatVolumeTexts(LevelStep(-61), level, spl);
  EXPECT_EQ(level, "-30.5") << found;
  EXPECT_EQ(spl, "79.5");
  char key = '\r';
  EXPECT_EQ(HandleVolumeKey("-30.5", key), -61);
  key = '\r';
  // Under the comma locale the comma form is still rejected, so parsing stays with '.' whatever
  // the locale.
  EXPECT_EQ(HandleVolumeKey("-30,5", key), kNoLevel);
}

// --- channels and groups ----------------------------------------------------------------

TEST(Channels, LocationsInEachFormat) {
  const SignalFormat single{true, false}, dual{true, true}, analog{false, false}, staleDual{false, true};
  struct Case {
    const char* what;
    SignalFormat format;
    int32_t index;
    int32_t cable;
    ChannelSide side;
    uint32_t speakerBit, subBit;
  } cases[] = {
      {"single 0", single, 0, 1, ChannelSide::A, 1u, 1u},
      {"single 1", single, 1, 1, ChannelSide::B, 2u, 2u},
      {"single 3", single, 3, 2, ChannelSide::B, 8u, 8u},
      {"single 31", single, 31, 16, ChannelSide::B, 1u << 31, 1u << 31},
      {"analog 0", analog, 0, 1, ChannelSide::A, 1u, 1u},
      {"analog 2", analog, 2, 3, ChannelSide::A, 4u, 1u << 4},
      {"analog 15", analog, 15, 16, ChannelSide::A, 1u << 15, 1u << 30},
      {"analog 16: no subwoofer bit", analog, 16, 17, ChannelSide::A, 1u << 16, 0u},
      {"analog 31", analog, 31, 32, ChannelSide::A, 1u << 31, 0u},
      {"dual 2", dual, 2, 3, ChannelSide::A, 4u, 4u},
      {"dual 31", dual, 31, 32, ChannelSide::A, 1u << 31, 1u << 31},
      {"analog with the dual-wire flag left set", staleDual, 2, 3, ChannelSide::A, 4u, 4u},
      {"negative", single, -1, 0, ChannelSide::A, 0u, 0u},
      {"past the table", analog, 32, 0, ChannelSide::A, 0u, 0u},
  };
  // Traced rules: single-wire digital puts two indexes on each cable, even on side A and odd on
  // side B, so 3 is cable 2 side B. Analog and dual give one cable per index, always on side A.
  // The subwoofer bit equals the loudspeaker bit except in analog, where it is 1 << (2 x index)
  // and 0 from index 16. Analog with dual-wire set follows dual. Out-of-range indexes give cable 0
  // and no bits.
  for (const Case& c : cases) {
    const ChannelLocation l = LocateChannel(c.index, c.format);
    EXPECT_EQ(l.cable, c.cable) << c.what;
    EXPECT_EQ(l.side, c.side) << c.what;
    EXPECT_EQ(l.loudspeakerBit, c.speakerBit) << c.what;
    EXPECT_EQ(l.subwooferBit, c.subBit) << c.what;
  }
}

// The bass-managed flags read subwoofer bits the same way.
TEST(Channels, SubwooferBitsAgreeWithTheBassManagedFlags) {
  for (const SignalFormat format : {SignalFormat{true, false}, SignalFormat{true, true}, SignalFormat{false, false}}) {
    for (int32_t index : {0, 1, 5, 9}) {
      ResetEngineState();
      SetupHeader& h = EngineState().header;
      h.digitalAudio = format.digital;
      h.dualWire = format.dualWire;
      // Called without a format, LocateChannel reads it from the header fields set just above.
      const ChannelLocation l = LocateChannel(index);
      SubwooferRecord sub{};
      sub.channelBits = static_cast<int32_t>(l.subwooferBit);
      EngineState().subwoofers.push_back(sub);
      (l.side == ChannelSide::A ? h.channelTypeA : h.channelTypeB)[l.cable - 1] = 1;
      // The subwoofer's channel bits hold only the located subwoofer bit, and only the located
      // cable side is marked as a channel type. UpdateChannelUsage must flag that same side and
      // cable as bass-managed, so both functions agree on the bit layout.
      UpdateChannelUsage();
      EXPECT_EQ((l.side == ChannelSide::A ? h.bassManagedA : h.bassManagedB)[l.cable - 1], 1)
          << "index " << index << " digital " << format.digital << " dual " << format.dualWire;
    }
  }
}

TEST(MonitoringGroups, ActiveGroupIndex) {
  ResetEngineState();
  // 32 is the highest index kept, and ResetSessionState returns the index to 0.
  SetActiveGroupIndex(32);
  EXPECT_EQ(GetActiveGroupIndex(), 32);
  SetActiveGroupIndex(33);
  EXPECT_EQ(GetActiveGroupIndex(), 0) << "no 33rd group";
  SetActiveGroupIndex(3);
  ResetSessionState();
  EXPECT_EQ(GetActiveGroupIndex(), 0);
}

// --- solo and mute ----------------------------------------------------------------------

// Two two-way loudspeakers on sides A and B of single-wire cable 1, a three-way
// loudspeaker on its analog input playing channel 3 (side A of cable 2; side B
// plays nowhere), and a subwoofer taking cable 1 on input slot 1. All are in
// groups 1 and 32: bit 31 is where a group-0 bit computed as 2^-1 would land.
class MonitoringSoloMuteTest : public NodeTest {
 protected:
  // Node addresses of the four devices.
  static constexpr uint8_t kLeft = 10, kRight = 11, kAnalog = 12, kSub = 20;
  static constexpr int32_t kGroups = static_cast<int32_t>(1u | 1u << 31);

  void SetUp() override {
    NodeTest::SetUp();
    SetupHeader& h = EngineState().header;
    h.digitalAudio = 1;
    h.cableCount = 2;
    LoudspeakerRecord left = Speaker(100, "Mirel");
    // Left and right share cable 1 with different input modes and channel bits 0 and 1. Left
    // carries the group bits in mask A and right in mask B.
    left.cableNumber = 1, left.inputMode = 1, left.channelBits = 1 << 0, left.groupMaskA = kGroups;
    AddSpeaker(kLeft, kKindTwoWay, left);
    LoudspeakerRecord right = Speaker(101, "Mirel");
    right.cableNumber = 1, right.inputMode = 2, right.channelBits = 1 << 1, right.groupMaskB = kGroups;
    AddSpeaker(kRight, kKindTwoWay, right);
    LoudspeakerRecord analog = Speaker(102, "Hapsu");
    // The analog loudspeaker plays channel bit 2 from cable 2.
    analog.cableNumber = 2, analog.inputMode = 4, analog.channelBits = 1 << 2, analog.groupMaskA = kGroups;
    AddSpeaker(kAnalog, kKindThreeWay, analog);
    SubwooferRecord sub = Sub(200, "Tovra");
    // The subwoofer's first slot takes cable 1 with slot mode 3 and channel bits 0 and 1, and both
    // masks of that slot carry the group bits.
    sub.inputCable[0] = 1, sub.inputSlotModes = 3, sub.channelBits = 3;
    sub.groupMasks[0][0] = sub.groupMasks[0][1] = kGroups;
    AddSub(kSub, sub);
    // Group 1 stays active unless a test changes it.
    SetActiveGroupIndex(1);
  }

  // What a node was sent: its 0x0D payloads and its 0x2B modes.
  struct Sent {
    std::vector<Bytes> routing;
    std::vector<uint8_t> modes;
    bool operator==(const Sent&) const = default;
  };

  // The four strips as the main window runs them, then one send.
  std::map<int, Sent> Strips(std::initializer_list<bool> solos) {
    // any tells each SoloChannel call whether some strip is soloed, so it is computed before
    // running the strips. Channels are numbered 0 to 3 in list order.
    const bool any = std::find(solos.begin(), solos.end(), true) != solos.end();
    int32_t channel = 0;
    for (bool solo : solos) SoloChannel(solo, channel++, any);
    return SendAll();
  }
  std::map<int, Sent> SendAll() {
    // Clearing first leaves only the frames from this SendSoloMuteState call in the map.
    network->ClearFrames();
    SendSoloMuteState();
    std::map<int, Sent> sent;
    for (const SimFrame& f : network->Frames()) {
      if (f.command == 0x0D) sent[f.address].routing.push_back(f.payload);
      // Only the first payload byte of a 0x2B frame is kept as the mode.
      if (f.command == 0x2B) sent[f.address].modes.push_back(f.payload.at(0));
    }
    return sent;
  }

  // A loudspeaker's digital input selection, its analog input, a subwoofer's four slots.
  static Sent Input(uint8_t value, uint8_t mode) { return {{{0x01, value}}, {mode}}; }
  // An analog input is sent as a 0x0D payload of 00 01.
  static Sent AnalogInput(uint8_t mode) { return {{{0x00, 1}}, {mode}}; }
  // A subwoofer gets one 0x0D per slot, 0x11 to 0x41, and SubInputs gives a value only to slot 1.
  static Sent SubInputs(uint8_t slot1, uint8_t mode) {
    return {{{0x11, slot1}, {0x21, 0}, {0x31, 0}, {0x41, 0}}, {mode}};
  }
};

TEST_F(MonitoringSoloMuteTest, SoloOneThenTwoThenRelease) {
  // Each pass runs under both Mute All settings. Playing nodes get mode 4, or 18 under Mute All,
  // and silenced nodes get mode 3, while the routing values stay the same.
  for (bool muteAll : {false, true}) {
    EngineState().muteAll = muteAll;
    const uint8_t playing = muteAll ? 18 : 4, silenced = 3;
    SCOPED_TRACE(muteAll ? "Mute All" : "unmuted");

    // Soloing channel 0 leaves left on input 1 and silences right and the analog speaker. The
    // subwoofer slot gets value 1, its side-A channel alone.
    std::map<int, Sent> sent = Strips({true, false, false, false});
    EXPECT_EQ(sent[kLeft], Input(1, playing));
    EXPECT_EQ(sent[kRight], Input(0, silenced)) << "plays only the other channel";
    EXPECT_EQ(sent[kAnalog], Input(0, silenced));
    EXPECT_EQ(sent[kSub], SubInputs(1, playing)) << "side A of its slot only";

    // With channels 0 and 1 soloed, right selects input 2 and the subwoofer slot value is 3, both
    // channel bits.
    sent = Strips({true, true, false, false});
    EXPECT_EQ(sent[kLeft], Input(1, playing));
    EXPECT_EQ(sent[kRight], Input(2, playing));
    EXPECT_EQ(sent[kAnalog], Input(0, silenced));
    EXPECT_EQ(sent[kSub], SubInputs(3, playing));

    // Releasing every solo returns the analog speaker to its analog input.
    sent = Strips({false, false, false, false});
    EXPECT_EQ(sent[kLeft], Input(1, playing));
    EXPECT_EQ(sent[kRight], Input(2, playing));
    EXPECT_EQ(sent[kAnalog], AnalogInput(playing));
    EXPECT_EQ(sent[kSub], SubInputs(3, playing));
    EXPECT_EQ(sent.size(), 4u) << "only nodes with a key";
  }
}

TEST_F(MonitoringSoloMuteTest, MuteDisablesOnlyItsChannel) {
  Strips({false, false, false, false});
  // Only channel 0 is muted: left is silenced and the subwoofer slot drops to 2, its side-B
  // channel alone.
  for (int32_t channel = 0; channel < 4; ++channel) MuteChannel(channel == 0, channel);
  std::map<int, Sent> sent = SendAll();
  EXPECT_EQ(sent[kLeft], Input(0, 3));
  EXPECT_EQ(sent[kRight], Input(2, 4));
  EXPECT_EQ(sent[kAnalog], AnalogInput(4));
  EXPECT_EQ(sent[kSub], SubInputs(2, 4));
}

TEST_F(MonitoringSoloMuteTest, NoActiveGroupMeansNoMember) {
  for (bool muteAll : {false, true}) {
    EngineState().muteAll = muteAll;
    // With no active group no node is a member. Every node gets value 0 with mode 7, or mode 3
    // under Mute All.
    const uint8_t idle = muteAll ? 3 : 7;
    SCOPED_TRACE(muteAll ? "Mute All" : "unmuted");
    SetActiveGroupIndex(1);
    Strips({false, false, false, false});
    EngineState().InputEnableState[kSub][0] = 0;  // a subwoofer outside the group keeps its word
    SetActiveGroupIndex(0);
    std::map<int, Sent> sent = Strips({true, true, false, false});
    EXPECT_EQ(sent[kLeft], Input(0, idle));
    EXPECT_EQ(sent[kRight], Input(0, idle));
    EXPECT_EQ(sent[kAnalog], Input(0, idle));
    EXPECT_EQ(sent[kSub], SubInputs(0, idle));
  }
}

TEST_F(MonitoringSoloMuteTest, AnyWordOfASubwooferMakesItPlay) {
  EngineState().InputEnableState[kSub][3] = 1;  // the LFE input only
  // With only the fourth word set, the subwoofer still gets mode 4 and value 1 in the 0x41 slot.
  EXPECT_EQ(SendAll()[kSub], (Sent{{{0x11, 0}, {0x21, 0}, {0x31, 0}, {0x41, 1}}, {4}}));
}

TEST_F(MonitoringSoloMuteTest, OfflineSendsNothing) {
  SetOffline(true);
  EXPECT_TRUE(Strips({true, false, false, false}).empty());
  EXPECT_EQ(EngineState().InputEnableState[kLeft][0], 1) << "the state is still kept";
}

TEST_F(MonitoringSoloMuteTest, NextOnlineNodeWalksTheKeys) {
  std::vector<int32_t> walked;
  // NextOnlineNode moves a to the next address at or after it that has a node key, and returns
  // false when none is left. The ++a steps past each address found.
  for (int32_t a = 0; NextOnlineNode(a); ++a) walked.push_back(a);
  EXPECT_EQ(walked, (std::vector<int32_t>{kLeft, kRight, kAnalog, kSub}));
  int32_t a = kSub + 1;
  EXPECT_FALSE(NextOnlineNode(a));
  // After the walk fails, a is left beyond kLastNodeAddress.
  EXPECT_GT(a, kLastNodeAddress);
}

// --- room profiles -------------------------------------------------------------------------

class MonitoringProfileTest : public NodeTest {
 protected:
  static constexpr uint8_t kTwoWay = 10, kThreeWay = 12, kSub = 20;

  void SetUp() override {
    NodeTest::SetUp();
    // mkdtemp fills in the XXXXXX in place, giving each test its own folder. That folder becomes
    // the system folder where profile.ini is read.
    std::string pattern = (fs::temp_directory_path() / "qel_profile_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    EngineState().systemFolder = folder.string();
    AddSpeaker(kTwoWay, kKindTwoWay, Speaker(100, "Mirel"));
    AddSpeaker(kThreeWay, kKindThreeWay, Speaker(101, "Hapsu"));
    AddSub(kSub, Sub(200, "Tovra"));
  }
  void TearDown() override {
    fs::remove_all(folder);
    NodeTest::TearDown();
  }
  // The temporary ofstream is flushed and closed at the end of this statement, before the test
  // reads the file.
  void WriteProfiles(const std::string& text) const { std::ofstream(folder / "profile.ini") << text; }

  struct Shelf {
    uint8_t section;
    uint32_t coefficient, rate, gain;
    bool operator==(const Shelf&) const = default;
  };
  // The class 6 writes each node received.
  std::map<int, std::vector<Shelf>> ShelvesSent() const {
    std::map<int, std::vector<Shelf>> out;
    for (const SimFrame& f : network->Frames()) {
      // Only class 6 writes of at least 14 bytes count. Byte 1 is the section, followed by the
      // 24-bit big-endian coefficient, rate and gain words.
      if (f.command != 0x10 || f.payload.size() < 14 || f.payload[0] != 0x06) continue;
      const Bytes& p = f.payload;
      auto word = [&](size_t at) { return static_cast<uint32_t>(p[at] << 16 | p[at + 1] << 8 | p[at + 2]); };
      out[f.address].push_back({p[1], word(2), word(5), word(8)});
    }
    return out;
  }

  fs::path folder;
};

TEST_F(MonitoringProfileTest, ProfilesAreReadLimitedAndSentToEveryLoudspeaker) {
  WriteProfiles(
      "[PROFILE1]\r\nName=Bright\r\nF1=2000\r\nG1=-12\r\nF2=9000\r\nG2=5\r\n"
      "[PROFILE2]\r\nF1=abc\r\nG1=-3\r\n"
      "[profile3]\r\nF1=6000\r\nG1=-4\r\nF2=12000\r\nG2=-2\r\n");
  struct Case {
    const char* what;
    bool apply;
    int32_t n;
    int32_t f1, g1, f2, g2;
  } cases[] = {
      {"limits", true, 1, 4000, -10, 9000, 3},
      {"a bad number is the default", true, 2, 4000, -3, 8000, 0},
      {"lower-case section", true, 3, 6000, -4, 12000, -2},
      {"removal keeps the frequencies", false, 3, 6000, 0, 12000, 0},
      {"no profile 0", false, 0, 4000, 0, 8000, 0},
      {"no section", true, 5, 4000, 0, 8000, 0},
  };
  // Profile 1 shows the limits: F1 2000 rises to 4000, G1 -12 to -10 and G2 5 to 3, while F2 9000
  // is kept. A number that does not parse takes its default: F1 4000, F2 8000 or gain 0. A
  // lower-case [profile3] still matches. Removal keeps profile 3's frequencies with zero gains.
  // Profile 0 and a profile with no section give the defaults.
  for (const Case& c : cases) {
    network->ClearFrames();
    int32_t f1 = 0, g1 = 0, f2 = 0, g2 = 0;
    ApplyProfile(c.apply, c.n, f1, g1, f2, g2);
    EXPECT_EQ((std::vector<int32_t>{f1, g1, f2, g2}), (std::vector<int32_t>{c.f1, c.g1, c.f2, c.g2})) << c.what;
    // The two-way and three-way records take the same shelf values.
    for (const auto& records : {EngineState().twoWay, EngineState().threeWay}) {
      const LoudspeakerRecord& r = records.at(0);
      EXPECT_EQ(r.hfShelfFreq[0], c.f1) << c.what;
      EXPECT_EQ(r.hfShelfGain[0], c.g1) << c.what;
      EXPECT_EQ(r.hfShelfFreq[1], c.f2) << c.what;
      EXPECT_EQ(r.hfShelfGain[1], c.g2) << c.what;
    }
    const auto sent = ShelvesSent();
    EXPECT_EQ(sent.size(), 2u) << c.what << ": loudspeakers only";
    for (uint8_t address : {kTwoWay, kThreeWay}) {
      const auto it = sent.find(address);
      ASSERT_NE(it, sent.end()) << c.what;
      ASSERT_EQ(it->second.size(), 2u) << c.what;
      // Each loudspeaker gets two frames, section 0x81 then 0x82, at rate 48000, even when the
      // profile is removed or absent.
      EXPECT_EQ(it->second[0].section, 0x81) << c.what;
      EXPECT_EQ(it->second[1].section, 0x82) << c.what;
      EXPECT_EQ(it->second[0].rate, 48000u);
    }
  }
}

TEST_F(MonitoringProfileTest, ShelfFramesCarryFrequencyAndGain) {
  WriteProfiles("[PROFILE1]\nF1=4000\nG1=-10\nF2=8000\nG2=3\n");
  int32_t f1, g1, f2, g2;
  ApplyProfile(true, 1, f1, g1, f2, g2);
  // allpass coefficient trunc((t - 1) / (t + 1) x 8388607), t = tan(pi F / rate); gain trunc(10^(G / 20) x 8388607 / 2)
  const std::vector<Shelf> expected{{0x81, 0xB61964, 48000, 0x143D13}, {0x82, 0xDDB3D8, 48000, 0x5A6703}};
  // Worked for 4000 Hz at 48000: t = tan(pi / 12) = 0.26795, and (t - 1) / (t + 1) = -0.57735.
  // Times 8388607 this truncates to -4843164, which is 0xB61964 as a 24-bit two's complement word.
  // For G -10: 0.316228 x 8388607 / 2 truncates to 1326355, which is 0x143D13.
  EXPECT_EQ(ShelvesSent()[kTwoWay], expected);
}

TEST_F(MonitoringProfileTest, MissingFileGivesLimitedDefaults) {
  int32_t f1 = 0, g1 = 1, f2 = 0, g2 = 1;
  ApplyProfile(true, 2, f1, g1, f2, g2);
  // With no file the defaults come back with zero gains.
  EXPECT_EQ((std::vector<int32_t>{f1, g1, f2, g2}), (std::vector<int32_t>{4000, 0, 8000, 0}));
  // 0 dB gives 8388607 / 2 = 4194303.5, which truncates to 0x3FFFFF.
  const std::vector<Shelf> expected{{0x81, 0xB61964, 48000, 0x3FFFFF}, {0x82, 0xDDB3D8, 48000, 0x3FFFFF}};
  EXPECT_EQ(ShelvesSent()[kThreeWay], expected);
}

TEST_F(MonitoringProfileTest, ProfileNames) {
  const std::string longName = std::string(98, 'a') + "\xC3\xA9\xC3\xA9";  // two-byte characters at byte 99
  WriteProfiles("[PROFILE1]\nName=Warm room\n[PROFILE2]\nName=" + longName + "\n");
  struct Case {
    int32_t n;
    std::string name;
  } cases[] = {{1, "Warm room"}, {2, std::string(98, 'a')}, {4, "Profile4"}, {0, "kept"}, {6, "kept"}};
  for (const Case& c : cases) {
    std::string name = "kept";
    GetProfileName(c.n, name);
    EXPECT_EQ(name, c.name) << c.n;
  }
  // With the file gone, a valid number still gets its default name.
  fs::remove(folder / "profile.ini");
  std::string name;
  GetProfileName(5, name);
  EXPECT_EQ(name, "Profile5");
}

TEST_F(MonitoringProfileTest, ProfileIndexMarksTheSetup) {
  SetProfileIndex(4);
  EXPECT_EQ(GetProfileIndex(), 4);
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
}

// --- value texts -----------------------------------------------------------------------------

TEST_F(MonitoringTest, ValueTextsOfTheSelectedNode) {
  LoudspeakerRecord plain = Speaker(100, "Mirel");
  plain.distanceM = 3.5f, plain.delayMs = 1.25f, plain.acousticAxis = -3, plain.level = -2.5f;
  AddSpeaker(10, kKindTwoWay, plain);
  LoudspeakerRecord late = Speaker(101, "Hulmof");  // 1.23 ms processing delay, no axis trim
  late.distanceM = 2.0f, late.acousticAxis = 4;
  AddSpeaker(12, kKindThreeWay, late);
  SubwooferRecord sub = Sub(200, "Tovra");
  sub.distanceM = 1.0f, sub.delayMs = 12.0f, sub.level = 1.0f;
  AddSub(20, sub);
  // Axis -3 on the two-way speaker shows as -6 deg. The Hulmof's 2.0 m shows as 1.58, or 62.08
  // with distanceUnit 1. Both fit 2.0 m less 1.23 ms at 344 m/s, which is 1.577 m. Its delay,
  // phase and gain show as zero.
  struct Case {
    int32_t address;
    uint8_t inches;
    const char *distance, *delay, *phase, *gain;
  } cases[] = {
      {10, 0, "3.50", "1.25 ms", "-6 deg", "-2.5 dB"},
      {12, 0, "1.58", "0.00 ms", "0 deg", "0.0 dB"},
      {12, 1, "62.08", "0.00 ms", "0 deg", "0.0 dB"},
      {20, 0, "1.00", "12.00 ms", "0 deg", "1.0 dB"},
  };
  for (const Case& c : cases) {
    SetSelectedNode(c.address);
    EngineState().header.distanceUnit = c.inches;
    std::string distance, delay, phase, gain;
    EXPECT_TRUE(FormatNodeDistance(distance));
    EXPECT_TRUE(FormatNodeDelay(delay));
    EXPECT_TRUE(FormatNodePhase(phase));
    EXPECT_TRUE(FormatNodeGain(gain));
    EXPECT_EQ(distance, c.distance) << c.address;
    EXPECT_EQ(delay, c.delay) << c.address;
    EXPECT_EQ(phase, c.phase) << c.address;
    EXPECT_EQ(gain, c.gain) << c.address;
  }
  // Address 30 has no node, so the format calls return false and leave the text as it was.
  SetSelectedNode(30);
  std::string text = "kept";
  EXPECT_FALSE(FormatNodeDistance(text));
  EXPECT_FALSE(FormatNodePhase(text));
  EXPECT_EQ(text, "kept");
}

}  // namespace
