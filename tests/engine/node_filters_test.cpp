// The node's filter sections: decoded from the bytes the engine sends, each
// must give the gain it was set to where it acts and nothing far from it, run
// in time as it answers in frequency, and refuse bytes that are no set.

#include "engine/node_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/eq_response.h"
#include "engine/filter_coefficients.h"

namespace {

double GainDb(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

enum class Kind { HfShelf, LfShelf, Notch, SubwooferNotch };

struct SectionCase {
  std::string name;
  Kind kind;
  int32_t hz;
  double gainDb;
  double q;
  double nearHz;   // where the gain is reached in full
  double nearDb;   // what is expected there
  double farHz;    // where the section must be flat
};

std::optional<NodeSection> Decode(const SectionCase& c) {
  switch (c.kind) {
    case Kind::HfShelf: return DecodeShelfSection(*ShelfCoefficients(Hz(c.hz), c.gainDb, 48000), ShelfSide::High);
    case Kind::LfShelf: return DecodeShelfSection(*ShelfCoefficients(Hz(c.hz), c.gainDb, 48000), ShelfSide::Low);
    case Kind::Notch: return DecodeNotchSection(*NotchCoefficients(Hz(c.hz), c.gainDb, c.q, 48000, true));
    case Kind::SubwooferNotch: return DecodeSubwooferNotchSection(*SubwooferNotchCoefficients(Hz(c.hz), c.gainDb, c.q));
  }
  return std::nullopt;
}

// A first-order shelf's corner lies at the power mean of its two gains.
double ShelfCornerDb(double gainDb) {
  const double k = std::pow(10.0, gainDb / 20.0);
  return 10.0 * std::log10((1.0 + k * k) / 2.0);
}

const std::vector<SectionCase>& Sections() {
  static const std::vector<SectionCase> cases = {
      {"hf_shelf_far_above", Kind::HfShelf, 1000, -6.0, 0, 23000, -6.0, 20},
      {"hf_shelf_corner", Kind::HfShelf, 2000, -12.0, 0, 2000, ShelfCornerDb(-12.0), 20},
      {"lf_shelf_far_below", Kind::LfShelf, 200, -9.0, 0, 2, -9.0, 20000},
      {"lf_shelf_corner", Kind::LfShelf, 300, -15.0, 0, 300, ShelfCornerDb(-15.0), 20000},
      {"notch_low", Kind::Notch, 60, -10.0, 4.0, 60, -10.0, 2000},
      {"notch_high", Kind::Notch, 8000, -3.0, 2.0, 8000, -3.0, 100},
      {"notch_narrow", Kind::Notch, 120, -15.0, 13.0, 120, -15.0, 400},
      {"notch_flat", Kind::Notch, 500, 0.0, 1.0, 500, 0.0, 50},
      {"subwoofer_notch", Kind::SubwooferNotch, 45, -8.0, 5.0, 45, -8.0, 400},
      {"subwoofer_notch_wide", Kind::SubwooferNotch, 100, -4.0, 1.0, 100, -4.0, 2000},
  };
  return cases;
}

class SectionTable : public testing::TestWithParam<SectionCase> {};

TEST_P(SectionTable, GivesItsGainWhereItActsAndNothingFarAway) {
  const SectionCase& c = GetParam();
  const auto decoded = Decode(c);
  ASSERT_TRUE(decoded);
  const NodeSection& s = *decoded;
  EXPECT_NEAR(GainDb(SectionResponse(s, Hz(c.nearHz))), c.nearDb, 0.1);
  EXPECT_NEAR(GainDb(SectionResponse(s, Hz(c.farHz))), 0.0, 0.1);
}

// The runner's steady sine gain is the response's magnitude, at the gain's
// own frequency and between it and the flat side.
TEST_P(SectionTable, RunnerSineGainIsTheResponse) {
  const SectionCase& c = GetParam();
  const auto decoded = Decode(c);
  ASSERT_TRUE(decoded);
  const NodeSection& s = *decoded;
  const int32_t rate = s.rate.perSecond();
  for (double hz : {c.nearHz, std::sqrt(c.nearHz * c.farHz)}) {
    if (hz >= rate / 2.0) continue;
    SectionRunner runner(s);
    const double step = RadiansPerSample(Hz(hz), s.rate);
    const int settle = 40 * rate / 10;  // several seconds of the slowest section's decay
    const int periods = 200;
    const int count = static_cast<int>(std::ceil(periods * rate / hz));
    for (int i = 0; i < settle; ++i) runner.Step(std::sin(step * i));
    double in = 0, out = 0;
    for (int i = settle; i < settle + count; ++i) {
      const double x = std::sin(step * i);
      const double y = runner.Step(x);
      in += x * x;
      out += y * y;
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), GainDb(SectionResponse(s, Hz(hz))), 0.05) << hz << " Hz";
  }
}

// The unrounded sections a search uses answer as the node's words do.
TEST_P(SectionTable, UnroundedSectionAgreesWithTheWords) {
  const SectionCase& c = GetParam();
  const auto decoded = Decode(c);
  ASSERT_TRUE(decoded);
  std::optional<NodeSection> exact;
  switch (c.kind) {
    case Kind::HfShelf: exact = ShelfSectionAt(Hz(c.hz), Db(c.gainDb), ShelfSide::High, kNodeSampleRate); break;
    case Kind::LfShelf: exact = ShelfSectionAt(Hz(c.hz), Db(c.gainDb), ShelfSide::Low, kNodeSampleRate); break;
    case Kind::Notch: exact = NotchSectionAt(Hz(c.hz), Db(c.gainDb), Q(c.q), kNodeSampleRate); break;
    case Kind::SubwooferNotch: exact = SubwooferNotchSectionAt(Hz(c.hz), Db(c.gainDb), Q(c.q)); break;
  }
  ASSERT_TRUE(exact);
  for (double hz : {c.nearHz, c.farHz, std::sqrt(c.nearHz * c.farHz)})
    EXPECT_NEAR(GainDb(SectionResponse(*exact, Hz(hz))), GainDb(SectionResponse(*decoded, Hz(hz))), 0.02)
        << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(NodeFilters, SectionTable, testing::ValuesIn(Sections()),
                         [](const auto& info) { return info.param.name; });

TEST(NodeFilters, RefusesBytesThatAreNoSet) {
  auto shelf = *ShelfCoefficients(Hz(1000), -6.0, 48000);
  EXPECT_TRUE(DecodeShelfSection(shelf, ShelfSide::High));
  auto badRate = shelf;
  badRate[3] = badRate[4] = badRate[5] = 0;
  EXPECT_FALSE(DecodeShelfSection(badRate, ShelfSide::High));
  auto badWord = shelf;
  badWord[9] ^= 0x10;  // B no longer sqrt(1 - k^2)
  EXPECT_FALSE(DecodeShelfSection(badWord, ShelfSide::High));

  auto notch = *NotchCoefficients(Hz(1000), -6.0, 3.0, 48000, true);
  EXPECT_TRUE(DecodeNotchSection(notch));
  auto negativeGain = notch;
  negativeGain[6] = 0x80;
  EXPECT_FALSE(DecodeNotchSection(negativeGain));
  auto onCircle = notch;
  onCircle[9] = 0x7F, onCircle[10] = 0xFF, onCircle[11] = 0xFF;  // W = 1
  EXPECT_FALSE(DecodeNotchSection(onCircle));

  auto sub = *SubwooferNotchCoefficients(Hz(50), -6.0, 4.0);
  EXPECT_TRUE(DecodeSubwooferNotchSection(sub));
  auto subRate = sub;
  subRate[5] ^= 1;  // only 6000 Hz is the subwoofer's
  EXPECT_FALSE(DecodeSubwooferNotchSection(subRate));
}

// The notch as the engine first writes it, with the gain word 0: a full notch.
TEST(NodeFilters, NotchWithoutGainWordCutsItsCentre) {
  const auto settle = DecodeNotchSection(*NotchCoefficients(Hz(1000), -6.0, 3.0, 48000, false));
  ASSERT_TRUE(settle);
  EXPECT_LT(GainDb(SectionResponse(*settle, Hz(1000))), -60.0);
  EXPECT_NEAR(GainDb(SectionResponse(*settle, Hz(50))), 0.0, 0.1);
}

// One roll-off step at the node's rate against the editors' section drawn at theirs.
TEST(NodeFilters, RollOffStepFollowsTheEditorsSection) {
  for (const RollOffCoefficients& shape : {kRollOff, kRollOffTovra0100}) {
    const NodeSection s = RollOffSection(shape);
    for (double hz : {10.0, 20.0, 40.0, 80.0, 150.0}) {
      const std::complex<double> v = std::polar(1.0, -RadiansPerSample(Hz(hz), kSubwooferModelRate));
      const std::complex<double> drawn = shape.a0 * (1.0 - 2.0 * v + v * v) / (1.0 - shape.b1 * v + shape.b2 * v * v);
      EXPECT_NEAR(GainDb(SectionResponse(s, Hz(hz))), GainDb(drawn), 0.2) << hz << " Hz";
    }
  }
}

TEST(NodeFilters, ChainsFollowTheRecordAndTheResultFile) {
  NodeResult flat;
  flat.hfShelves = {ResultShelf{2000, -0.0005}, ResultShelf{8000, 0}};
  flat.lfShelves = {ResultShelf{100, 0}, ResultShelf{200, 0}};
  for (auto& n : flat.notches) n = {1000, 0, 2};
  const auto flatChain = ResultChain(flat, ResultFileKind::ThreeWay);
  ASSERT_TRUE(flatChain);
  EXPECT_EQ(flatChain->size(), 10u);
  for (double hz : {20.0, 1000.0, 2000.0, 20000.0}) EXPECT_NEAR(GainDb(ChainResponse(*flatChain, Hz(hz))), 0.0, 1e-3);

  // Cuts add up in dB; a two-way runs four notches.
  NodeResult cuts = flat;
  cuts.notches[0] = {100, -6, 4};
  cuts.notches[1] = {100, -3, 4};
  cuts.notches[5] = {100, -9, 4};  // not a two-way's
  const auto twoWay = ResultChain(cuts, ResultFileKind::TwoWay);
  ASSERT_TRUE(twoWay);
  EXPECT_EQ(twoWay->size(), 8u);
  EXPECT_NEAR(GainDb(ChainResponse(*twoWay, Hz(100))), -9.0, 0.1);

  // A subwoofer's roll-off runs one step per 2 dB; its notches at 6000 Hz.
  NodeResult sub;
  for (auto& n : sub.notches) n = {50, 0, 5};
  sub.notches[2] = {40, -6, 5};
  sub.rollOffDb = -6;
  const auto subChain = ResultChain(sub, ResultFileKind::Subwoofer);
  ASSERT_TRUE(subChain);
  EXPECT_EQ(subChain->size(), 7u);
  const NodeSection step = RollOffSection(kRollOff);
  EXPECT_NEAR(GainDb(ChainResponse(*subChain, Hz(40))), -6.0 + 3.0 * GainDb(SectionResponse(step, Hz(40))), 0.1);
}

// Samples through the chain as a node runs them: the response at one tone.
TEST(NodeFilters, ChainRunnerRunsTheSectionsInTurn) {
  NodeResult r;
  r.hfShelves = {ResultShelf{3000, -4}, ResultShelf{8000, 0}};
  r.lfShelves = {ResultShelf{100, -2}, ResultShelf{200, 0}};
  for (auto& n : r.notches) n = {1000, 0, 2};
  r.notches[0] = {1500, -5, 2};
  const auto chain = ResultChain(r, ResultFileKind::TwoWay);
  ASSERT_TRUE(chain);
  ChainRunner runner(*chain);
  const double hz = 1500, step = 2.0 * std::numbers::pi * hz / 48000;
  std::vector<double> x(48000 + 3200);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(step * static_cast<double>(i));
  const std::vector<double> in(x.begin() + 48000, x.end());
  runner.Process(x);
  double pin = 0, pout = 0;
  for (size_t i = 0; i < in.size(); ++i) pin += in[i] * in[i], pout += x[48000 + i] * x[48000 + i];
  EXPECT_NEAR(10.0 * std::log10(pout / pin), GainDb(ChainResponse(*chain, Hz(hz))), 0.05);
}

}  // namespace
