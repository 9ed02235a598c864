// The equaliser response against a reference made independently with scipy
// (fixtures/make_eq_reference.py), plus the edges the reference does not
// reach: flat filters, the counts written, refusals and the FFT itself.

#include "engine/eq_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter_coefficients.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

namespace {

// --- the reference file: numbers and arrays only ----------------------------

struct Json {
  // A parsed value is either a number, with items empty, or an array, with number left at 0.
  double number = 0;
  std::vector<Json> items;
  // at() throws on a bad index, so a reference shorter than the test expects fails loudly and is
  // not read past its end.
  const Json& operator[](size_t i) const { return items.at(i); }
  size_t size() const { return items.size(); }
  // Truncates toward zero, so fields meant as integers must be written as whole numbers.
  int Int() const { return static_cast<int>(number); }
  std::vector<double> Numbers() const {
    std::vector<double> out;
    for (const Json& item : items) out.push_back(item.number);
    return out;
  }
};

// Recursive-descent reader for the reference file that accepts only numbers and nested arrays; any
// other syntax throws runtime_error naming the offset reached.
class JsonReader {
 public:
  explicit JsonReader(std::string text) : text_(std::move(text)) {}
  // A whole document is one value with nothing but blanks after it.
  Json Document() {
    Json value = Value();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the document");
    return value;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("eq_reference.json at " + std::to_string(pos_) + ": " + what);
  }
  // Anything not starting with '[' must parse with strtod. An array is either empty or values
  // separated by commas, so "[1,]" fails because the value after the comma does not parse.
  Json Value() {
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("unexpected end");
    Json value;
    if (text_[pos_] != '[') {
      // c_str() is null-terminated, so strtod stops at the end of the text at the latest.
      const char* begin = text_.c_str() + pos_;
      char* end = nullptr;
      value.number = std::strtod(begin, &end);
      if (end == begin) Fail("not a number or an array");
      pos_ += static_cast<size_t>(end - begin);
      return value;
    }
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return value;
    }
    for (;;) {
      value.items.push_back(Value());
      SkipBlanks();
      if (pos_ >= text_.size()) Fail("unterminated array");
      const char c = text_[pos_++];
      if (c == ']') return value;
      if (c != ',') Fail("expected , or ]");
    }
  }

  std::string text_;
  size_t pos_ = 0;
};

// The reference is read and parsed once, on first use, from a fixtures directory beside this
// source file located through __FILE__; a missing file throws.
const Json& Reference() {
  static const Json document = [] {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures/eq_reference.json";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return JsonReader(text.str()).Document();
  }();
  return document;
}

// Fields of a reference case (see make_eq_reference.py).
enum CaseField { kHeader, kHfFreq, kHfGain, kLfFreq, kLfGain, kNotchFreq, kNotchGain, kNotchQ, kBins, kMagnitudes };
enum HeaderField { kKind, kPoints, kVariant, kRollOff, kViaEditor, kViaReal };

// --- engine set-up ------------------------------------------------------------

constexpr int kAddress = 2;

// Each test starts and ends with a reset engine state, so edit buffers and selections do not leak
// between tests.
class EqResponseTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }

  // Puts a node of the kind at kAddress with a record, and selects it.
  static void Select(int32_t kind) {
    // A subwoofer gets a subwoofer record and other kinds a loudspeaker record; the index returned
    // is combined with the kind into the node's slot.
    const int32_t index = kind == kKindSubwoofer ? AppendSubwooferRecord(SubwooferRecord{})
                                                 : AppendLoudspeakerRecord(kind << 16, LoudspeakerRecord{});
    EngineState().NodeSlot[kAddress] = MakeSlot(kind, index);
    SetSelectedNode(kAddress);
  }

  // Three-way kinds get the three-way buffer and every other kind gets the two-way one.
  static EditBuffer& Copy(int32_t kind) {
    return kind == kKindThreeWay ? EngineState().editThreeWay : EngineState().editTwoWay;
  }

  // The case's filters into the working copy of its kind, and its kind selected.
  static void Load(const Json& c) {
    // The header carries the kind, while the notch frequency, gain and Q lists come in parallel,
    // one entry per notch.
    const int32_t kind = c[kHeader][kKind].Int();
    const std::vector<double> f = c[kNotchFreq].Numbers(), g = c[kNotchGain].Numbers(), q = c[kNotchQ].Numbers();
    if (kind == kKindSubwoofer) {
      SubwooferEditBuffer& s = EngineState().editSubwoofer;
      for (size_t i = 0; i < f.size(); ++i) SetNotch(s, i, f[i], g[i], q[i]);
      s.rollOff = c[kHeader][kRollOff].Int();
      // Variant 1 marks the case as the Tovra with version "0100", the one model whose roll-off
      // behaves differently.
      if (c[kHeader][kVariant].Int() == 1) SetModel(s, "Tovra", "0100");
    } else {
      EditBuffer& e = Copy(kind);
      // Each loudspeaker has two high and two low shelves.
      for (size_t i = 0; i < 2; ++i) {
        e.hfShelfFreq[i] = c[kHfFreq][i].Int();
        e.hfShelfGain[i] = static_cast<float>(c[kHfGain][i].number);
        e.lfShelfFreq[i] = c[kLfFreq][i].Int();
        e.lfShelfGain[i] = static_cast<float>(c[kLfGain][i].number);
      }
      for (size_t i = 0; i < f.size(); ++i) SetNotch(e, i, f[i], g[i], q[i]);
    }
    Select(kind);
  }

  // Works on both buffer types; the frequency is truncated to an integer.
  template <typename T>
  static void SetNotch(T& copy, size_t i, double f, double g, double q) {
    copy.notchFreq[i] = static_cast<int32_t>(f);
    copy.notchGain[i] = static_cast<float>(g);
    copy.notchQ[i] = static_cast<float>(q);
  }
  // snprintf cuts to the field size and always ends the text with a null.
  static void SetModel(SubwooferEditBuffer& s, const char* model, const char* version) {
    std::snprintf(s.model, sizeof s.model, "%s", model);
    std::snprintf(s.versions[1], sizeof s.versions[1], "%s", version);
  }

  // A working copy of each kind with every filter active.
  static void LoadActiveFilters() {
    for (int32_t kind : {kKindTwoWay, kKindThreeWay}) {
      EditBuffer& e = Copy(kind);
      e.hfShelfFreq[0] = e.hfShelfFreq[1] = 4000;
      e.lfShelfFreq[0] = e.lfShelfFreq[1] = 100;
      // Only hfShelfGain[0] and lfShelfGain[1] are set here; the other two shelf gains keep their
      // reset values.
      e.hfShelfGain[0] = e.lfShelfGain[1] = -6.0f;
      // Notches at 200, 400 up to 1200 Hz, each at −9 dB with Q 3.
      for (size_t i = 0; i < 6; ++i) SetNotch(e, i, 200.0 * (i + 1), -9.0, 3.0);
    }
    // Subwoofer notches at 30, 60, 90 and 120 Hz.
    for (size_t i = 0; i < 4; ++i) SetNotch(EngineState().editSubwoofer, i, 30.0 * (i + 1), -9.0, 3.0);
    EngineState().editSubwoofer.rollOff = -6;
  }
};

// --- the reference ----------------------------------------------------------

TEST_F(EqResponseTest, MatchesTheScipyReference) {
  // The first entry holds the tolerances; each bin may differ by relative × expected + absolute.
  const double relative = Reference()[0][0].number, absolute = Reference()[0][1].number;
  const Json& cases = Reference()[1];
  ASSERT_GT(cases.size(), 0u);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Json& c = cases[i];
    const int32_t kind = c[kHeader][kKind].Int(), points = c[kHeader][kPoints].Int();
    SCOPED_TRACE("case " + std::to_string(i) + ": kind " + std::to_string(kind) + ", " + std::to_string(points) +
                 " points");
    ResetEngineState();
    Load(c);
    const std::vector<double> bins = c[kBins].Numbers(), expected = c[kMagnitudes].Numbers();
    ASSERT_EQ(bins.size(), expected.size());

    // Header flags say whether the case checks the editor path, the real path or both.
    if (c[kHeader][kViaEditor].Int()) {
      std::vector<double> out;
      if (kind == kKindSubwoofer) {
        out.resize(kSubwooferResponseBins);
        ASSERT_TRUE(ComputeSubwooferResponse(out));
      } else {
        // The editor's point count comes from ResponseLength, and it fills points / 2 bins.
        EngineState().ResponseLength = points;
        out.resize(static_cast<size_t>(points / 2));
        ASSERT_TRUE(ComputeLoudspeakerResponse(out));
      }
      for (size_t b = 0; b < bins.size(); ++b)
        EXPECT_NEAR(out.at(static_cast<size_t>(bins[b])), expected[b], relative * expected[b] + absolute)
            << "editor, bin " << bins[b];
    }
    if (c[kHeader][kViaReal].Int()) {
      std::vector<float> out(static_cast<size_t>(points / 2));
      ASSERT_TRUE(ComputeRealResponse(out, points));
      // Single precision out: the reference's own rounding to float is allowed too.
      for (size_t b = 0; b < bins.size(); ++b)
        EXPECT_NEAR(out.at(static_cast<size_t>(bins[b])), expected[b],
                    (relative + 0x1p-24) * expected[b] + absolute)
            << "real, bin " << bins[b];
    }
  }
}

// The words the node receives, from the engine's coefficient sets.
TEST_F(EqResponseTest, CoefficientWordsMatchTheReference) {
  // Each row is type, frequency, gain, Q, rate, then the expected 24-bit words.
  const Json& rows = Reference()[2];
  ASSERT_GT(rows.size(), 0u);
  for (size_t r = 0; r < rows.size(); ++r) {
    const Json& row = rows[r];
    const int type = row[0].Int();
    const int32_t frequency = row[1].Int(), rate = row[4].Int();
    const double gain = row[2].number, q = row[3].number;
    SCOPED_TRACE("row " + std::to_string(r) + ": type " + std::to_string(type) + ", " + std::to_string(frequency) +
                 " Hz");
    std::vector<uint8_t> data;
    // Types 1 to 4 pick the shelf, the notch without or with its flag, or the subwoofer notch. An
    // unknown type or an empty result leaves data empty, and the size check then fails unless the
    // row expects no words.
    if (type == 1) {
      if (auto d = ShelfCoefficients(Hz(frequency), gain, rate)) data.assign(d->begin(), d->end());
    } else if (type == 2 || type == 3) {
      if (auto d = NotchCoefficients(Hz(frequency), gain, q, rate, type == 3)) data.assign(d->begin(), d->end());
    } else if (type == 4) {
      if (auto d = SubwooferNotchCoefficients(Hz(frequency), gain, q)) data.assign(d->begin(), d->end());
    }
    const std::vector<double> words = row[5].Numbers();
    ASSERT_EQ(data.size(), 3 * words.size());
    for (size_t w = 0; w < words.size(); ++w) {
      // Each word is three bytes, most significant first.
      const uint32_t got = static_cast<uint32_t>(data[3 * w] << 16 | data[3 * w + 1] << 8 | data[3 * w + 2]);
      // Allows ±1 in the last bit across the 24-bit wrap: got 0x000000 against 0xFFFFFF gives 1,
      // and got 0xFFFFFF against 0 gives 0xFFFFFF.
      const uint32_t difference = (got - static_cast<uint32_t>(words[w])) & 0xFFFFFF;  // 24-bit wrap
      EXPECT_TRUE(difference <= 1 || difference == 0xFFFFFF)
          << "word " << w << ": 0x" << std::hex << got << ", reference 0x" << static_cast<uint32_t>(words[w]);
    }
  }
}

// --- what the reference does not show ---------------------------------------

TEST_F(EqResponseTest, AllGainsZeroIsFlat) {
  // Frequencies and Q anywhere, on the Q floor and past the bandwidth limit
  // included: with K = 1 every section passes the impulse as it is.
  for (int32_t kind : {kKindTwoWay, kKindThreeWay}) {
    EditBuffer& e = Copy(kind);
    e.hfShelfFreq[0] = 100, e.hfShelfFreq[1] = 15000, e.lfShelfFreq[0] = 20, e.lfShelfFreq[1] = 6000;
    const int32_t freq[6] = {18000, 20, 15000, 1000, 500, 20};
    const float q[6] = {NotchQFloor(18000), 13.0f, 0.5f, 1.0f, 0.5f, 0.5f};
    for (size_t i = 0; i < 6; ++i) SetNotch(e, i, freq[i], 0.0, q[i]);
  }
  // Subwoofer notches at 10, 50, 90 and 130 Hz with Q 1, 7, 13 and 19, all at 0 dB.
  for (size_t i = 0; i < 4; ++i) SetNotch(EngineState().editSubwoofer, i, 10 + 40 * i, 0.0, 1.0 + 6 * i);

  for (int32_t kind : {kKindTwoWay, kKindThreeWay, kKindSubwoofer}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    Select(kind);
    std::vector<double> editor;
    if (kind == kKindSubwoofer) {
      editor.resize(kSubwooferResponseBins);
      ASSERT_TRUE(ComputeSubwooferResponse(editor));
    } else {
      EngineState().ResponseLength = 32768;
      editor.resize(16384);
      ASSERT_TRUE(ComputeLoudspeakerResponse(editor));
    }
    // Flat within 1e-12 in the double editor result and 1e-7 in the float real result.
    for (size_t b = 0; b < editor.size(); ++b) ASSERT_NEAR(editor[b], 1.0, 1e-12) << "bin " << b;
    std::vector<float> real(8192);
    ASSERT_TRUE(ComputeRealResponse(real, 16384));
    for (size_t b = 0; b < real.size(); ++b) ASSERT_NEAR(real[b], 1.0, 1e-7) << "bin " << b;
  }
}

// Address 2 has no slot, so the real response treats it as unfiltered and comes out flat, while
// the editor refuses and leaves its output untouched.
TEST_F(EqResponseTest, NodeWithoutKindBitsHasNoFilter) {
  LoadActiveFilters();
  EngineState().ResponseLength = 32768;
  SetSelectedNode(kAddress);  // NodeSlot entry 0: no kind
  std::vector<float> real(2048);
  ASSERT_TRUE(ComputeRealResponse(real, 4096));
  for (size_t b = 0; b < real.size(); ++b) ASSERT_NEAR(real[b], 1.0, 1e-7) << "bin " << b;
  std::vector<double> editor(16384, -1.0);
  EXPECT_FALSE(ComputeLoudspeakerResponse(editor));
  EXPECT_EQ(editor, std::vector<double>(16384, -1.0));
}

// Each function writes its count of entries, none past them, and nothing at
// all into a span that is too short.
TEST_F(EqResponseTest, WritesExactlyItsEntries) {
  // Runs each response function through one span-of-double signature, so the same sentinel checks
  // apply to all.
  struct Case {
    const char* name;
    int32_t kind;
    size_t entries;
    std::function<bool(std::span<double>)> compute;
  };
  // The float result is prefilled with the same −7 sentinel and copied back, so entries the call
  // did not write still read −7.
  const auto real = [](int32_t n) {
    return [n](std::span<double> out) {
      std::vector<float> values(out.size(), -7.0f);
      const bool ok = ComputeRealResponse(values, n);
      std::copy(values.begin(), values.end(), out.begin());
      return ok;
    };
  };
  // Counts: the loudspeaker editor fills 32768 / 2 = 16384 entries, and the real subwoofer
  // response with 8 points fills 4.
  const Case cases[] = {
      {"loudspeaker editor", kKindThreeWay, 16384, [](std::span<double> out) { return ComputeLoudspeakerResponse(out); }},
      {"subwoofer editor", kKindSubwoofer, 4095, [](std::span<double> out) { return ComputeSubwooferResponse(out); }},
      {"real, loudspeaker", kKindTwoWay, 16384, real(32768)},
      {"real, subwoofer", kKindSubwoofer, 4, real(8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineState();
    LoadActiveFilters();
    EngineState().ResponseLength = 32768;
    Select(c.kind);
    // Three sentinel entries past the end reveal any write beyond the count.
    std::vector<double> out(c.entries + 3, -7.0);
    ASSERT_TRUE(c.compute(out));
    for (size_t k = 0; k < c.entries; ++k) ASSERT_GE(out[k], 0.0) << "entry " << k;
    EXPECT_EQ(out[c.entries], -7.0);
    EXPECT_EQ(out[c.entries + 2], -7.0);

    // One entry short must be refused with nothing written.
    std::vector<double> tooShort(c.entries - 1, -7.0);
    EXPECT_FALSE(c.compute(tooShort));
    EXPECT_EQ(tooShort, std::vector<double>(c.entries - 1, -7.0));
  }
}

TEST_F(EqResponseTest, RefusesPointCountsThatAreNotPowersOfTwo) {
  LoadActiveFilters();
  Select(kKindThreeWay);
  // Zero, negatives, INT32_MIN, 3, 1000 and 32767 are all refused, and the output is left
  // untouched.
  for (int32_t n : {0, -8, 3, 1000, 32767, std::numeric_limits<int32_t>::min()}) {
    std::vector<float> out(40000, -7.0f);
    EXPECT_FALSE(ComputeRealResponse(out, n)) << n;
    EXPECT_EQ(out, std::vector<float>(40000, -7.0f)) << n;
  }
  // A loudspeaker editor never created has no point count.
  std::vector<double> out(16384, -7.0);
  // After a reset ResponseLength holds no point count, so the loudspeaker editor refuses.
  EXPECT_FALSE(ComputeLoudspeakerResponse(out));
  EXPECT_EQ(out, std::vector<double>(16384, -7.0));
}

TEST_F(EqResponseTest, NonFiniteMagnitudeIsReported) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LoadActiveFilters();
  EngineState().ResponseLength = 32768;
  // A NaN notch gain for the two-way, a NaN Q for the subwoofer and an overflowing shelf gain for
  // the three-way each make that kind's calculation report failure.
  Copy(kKindTwoWay).notchGain[3] = nan;
  EngineState().editSubwoofer.notchQ[2] = nan;
  Copy(kKindThreeWay).hfShelfGain[1] = 1e30f;  // 10^(1.5e28): infinite

  std::vector<double> editor(16384);
  std::vector<float> real(256);
  for (int32_t kind : {kKindTwoWay, kKindThreeWay, kKindSubwoofer}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    Select(kind);
    EXPECT_FALSE(kind == kKindSubwoofer ? ComputeSubwooferResponse(editor) : ComputeLoudspeakerResponse(editor));
    EXPECT_FALSE(ComputeRealResponse(real, 512));
  }
}

// Roll-off steps: toward zero, at most seven sections, the variant only for
// the Tovra whose version is "0100".
TEST_F(EqResponseTest, RollOffSections) {
  struct Case {
    int32_t rollOff;
    const char* model;
    const char* version;
    int32_t sameAsRollOff;
    const char* sameAsModel;
    const char* sameAsVersion;
  };
  // A roll-off of −20 behaves as −14, −3 as −2 and +4 as 0. A Tovra with another version, or
  // another model with version "0100", behaves like no model.
  const Case cases[] = {
      {-20, "", "", -14, "", ""},
      {-3, "", "", -2, "", ""},
      {4, "", "", 0, "", ""},
      {-6, "Tovra", "0101", -6, "", ""},
      {-6, "Tovik", "0100", -6, "", ""},
  };
  // Each call resets state and loads the same four notches, so only the roll-off, model and
  // version differ between compared responses.
  const auto response = [](int32_t rollOff, const char* model, const char* version) {
    ResetEngineState();
    SubwooferEditBuffer& s = EngineState().editSubwoofer;
    for (size_t i = 0; i < 4; ++i) SetNotch(s, i, 30.0 * (i + 1), -6.0, 4.0);
    s.rollOff = rollOff;
    SetModel(s, model, version);
    std::vector<double> out(kSubwooferResponseBins);
    EXPECT_TRUE(ComputeSubwooferResponse(out));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rollOff) + " dB, " + c.model + " " + c.version);
    EXPECT_EQ(response(c.rollOff, c.model, c.version), response(c.sameAsRollOff, c.sameAsModel, c.sameAsVersion));
  }
  // The Tovra "0100" variant must really change the response; otherwise the equalities above would
  // prove nothing.
  EXPECT_NE(response(-6, "Tovra", "0100"), response(-6, "", ""));
}

// Each section stops where the model stops, and never past the span.
TEST(EqResponseSections, StopWhereTheModelStops) {
  using Section = std::function<void(std::span<double>, int32_t)>;
  // Coefficients for which every processed point of a run of ones becomes 2.
  const Section shelf = [](std::span<double> x, int32_t n) { SmoothFirstOrder(x, n, 0.5, 2.0, 2.0); };
  // The notch smoother touches at most 8193 points, against 1025 for the shelf.
  const Section notch = [](std::span<double> x, int32_t n) { SmoothFirstOrderLong(x, n, -1.0, 0.0, 2.0); };
  // The second-order section processes n − 1 points, so a single point is left as it is.
  const Section second = [](std::span<double> x, int32_t n) { FilterSecondOrder(x, n, 0, 0, 0, 0, 2.0); };
  struct Case {
    const char* name;
    Section section;
    size_t size;
    int32_t n;
    size_t processed;
  };
  // Each section processes min(n, its own limit, span) points, less one for the second order; a
  // negative n processes nothing.
  const Case cases[] = {
      {"shelf", shelf, 1100, 1100, 1025},       {"shelf, short n", shelf, 1100, 300, 300},
      {"shelf, n past span", shelf, 50, 1100, 50}, {"notch", notch, 8300, 8300, 8193},
      {"notch, n past span", notch, 100, 8300, 100}, {"second order", second, 100, 100, 99},
      {"second order, short n", second, 100, 40, 39}, {"second order, one point", second, 10, 1, 0},
      {"second order, n past span", second, 10, 100, 9}, {"notch, negative n", notch, 10, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(c.size, 1.0);
    c.section(x, c.n);
    for (size_t i = 0; i < c.size; ++i) ASSERT_DOUBLE_EQ(x[i], i < c.processed ? 2.0 : 1.0) << "point " << i;
  }
}

// Checks the FFT against a direct O(n²) DFT on seeded random data in interleaved real and
// imaginary form, for both signs. Reducing j·k modulo n in 64 bits keeps the angle small and
// exact.
TEST(EqResponseFft, MatchesTheDefinition) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int32_t n : {1, 2, 8, 1024}) {
    for (int32_t sign : {1, -1}) {
      SCOPED_TRACE(std::to_string(n) + " points, sign " + std::to_string(sign));
      std::vector<double> data(2 * static_cast<size_t>(n));
      for (double& v : data) v = value(random);
      std::vector<std::complex<double>> expected(static_cast<size_t>(n));
      for (int32_t k = 0; k < n; ++k)
        for (int32_t j = 0; j < n; ++j)
          expected[k] += std::complex<double>(data[2 * j], data[2 * j + 1]) *
                         std::polar(1.0, sign * 2.0 * std::numbers::pi * ((static_cast<int64_t>(j) * k) % n) / n);
      ASSERT_TRUE(ComplexFft(data, n, sign));
      for (int32_t k = 0; k < n; ++k) {
        ASSERT_NEAR(data[2 * k], expected[k].real(), 1e-11) << "point " << k;
        ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), 1e-11) << "point " << k;
      }
    }
  }
}

// A length that is not a power of two, a buffer shorter than 2n doubles, and zero points are each
// refused with the data left untouched.
TEST(EqResponseFft, RefusesWhatItCannotTransform) {
  std::vector<double> data(24, 1.0);
  EXPECT_FALSE(ComplexFft(data, 12, 1));  // not a power of two
  EXPECT_FALSE(ComplexFft(data, 16, 1));  // 16 points need 32 doubles
  EXPECT_FALSE(ComplexFft(data, 0, 1));
  EXPECT_EQ(data, std::vector<double>(24, 1.0));
}

}  // namespace
