#pragma once
// The filters as a node runs them. Each section is decoded from the data
// bytes the engine sends (engine/filter_coefficients.h), so what is modelled
// here is what the node holds, quantisation included:
//
//   shelf    normalised first-order lattice allpass A(z) from the words k and
//            B (B^2 = 1 - k^2); out = lowGain (x + ap) + highGain (x - ap),
//            the G word on the LF side of an LF shelf, on the HF side of an
//            HF shelf, 0.5 on the other;
//   notch    normalised second-order lattice allpass from C (centre, -cos w0)
//            and W (bandwidth) with the words S1, S2; out = 0.5 (x + ap) +
//            G (x - ap), so the gain at the centre is 2G and 1 far away;
//   subwoofer notch   the same lattice from C and W alone, at 6000 Hz;
//   roll-off the subwoofer's high-pass step, the editors' section mapped to
//            the subwoofer's 6000 Hz filter rate, run once per 2 dB.
//
// The optimiser, the simulated nodes and the tests share this one model; the
// editors' drawing model (engine/eq_response.h) stays their own.

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/eq_response.h"
#include "engine/filter_coefficients.h"
#include "engine/records.h"
#include "engine/result_files.h"
#include "engine/units.h"

enum class NodeSectionKind : uint8_t { Shelf, Notch, RollOff };
enum class ShelfSide : uint8_t { Low, High };

// One section with the coefficients it runs with.
struct NodeSection {
  NodeSectionKind kind = NodeSectionKind::Shelf;
  SampleRate rate = kNodeSampleRate;
  double k = 0;                    // shelf allpass coefficient; notch centre coefficient C
  double w = 0;                    // notch bandwidth coefficient
  double s1 = 1, s2 = 1;           // the lattice's normalising words (B; S1, S2)
  double lowGain = 0.5, highGain = 0.5;  // applied to x + ap and to x - ap
  // Roll-off: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
  std::array<double, 3> b{};
  std::array<double, 2> a{};
};

// nullopt for bytes that are not a valid set: a rate word the node cannot
// run at, a lattice coefficient on or outside the unit circle, a normalising
// word that does not belong to its coefficient, or a negative gain word.
std::optional<NodeSection> DecodeShelfSection(std::span<const uint8_t, 12> data, ShelfSide side);
std::optional<NodeSection> DecodeNotchSection(std::span<const uint8_t, 18> data);
std::optional<NodeSection> DecodeSubwooferNotchSection(std::span<const uint8_t, 12> data);

// The same sections from unrounded coefficients at any frequency, for a
// search that must see a smooth response; what a node holds is the decoded
// set above.
std::optional<NodeSection> ShelfSectionAt(Hz frequency, Db gain, ShelfSide side, SampleRate rate);
std::optional<NodeSection> NotchSectionAt(Hz frequency, Db gain, Q q, SampleRate rate);
std::optional<NodeSection> SubwooferNotchSectionAt(Hz frequency, Db gain, Q q);

// One roll-off step: the editors' section (engine/eq_response.h) mapped
// through its analogue prototype to the subwoofer's filter rate.
NodeSection RollOffSection(const RollOffCoefficients& shape);

// The section's complex response at a frequency (taken at its own rate).
std::complex<double> SectionResponse(const NodeSection& section, Hz frequency);
// The same given z^-1 = e^(-i 2 pi f / rate) for the section's rate, for
// callers that evaluate many sections on one grid.
std::complex<double> SectionResponseAtDelay(const NodeSection& section, std::complex<double> unitDelay);
std::complex<double> UnitDelay(Hz frequency, SampleRate rate);

// A node's sections in the order it runs them: HF shelves 1, 2, LF shelves
// 1, 2, notches 1..n for a loudspeaker; notches 1..4 and the roll-off steps
// for a subwoofer. nullopt when a setting gives no valid coefficient set.
using NodeChain = std::vector<NodeSection>;
std::optional<NodeChain> LoudspeakerChain(const LoudspeakerRecord& record, int notches);
std::optional<NodeChain> SubwooferChain(const SubwooferRecord& record);
// The chain a node gets from result-file settings after the import: limited
// and rounded as the import does, loudspeaker rate words 48000.
std::optional<NodeChain> ResultChain(const NodeResult& result, ResultFileKind kind);

std::complex<double> ChainResponse(std::span<const NodeSection> chain, Hz frequency);
// 20 log10 |response| in dB at each frequency.
std::vector<double> ChainResponseDb(std::span<const NodeSection> chain, HzSpan frequencies);

// Runs one section sample by sample, at the section's rate, from rest.
class SectionRunner {
 public:
  explicit SectionRunner(const NodeSection& section) : s_(section) {}
  double Step(double x);
  void Reset() { z1_ = z2_ = 0; }

 private:
  NodeSection s_;
  double z1_ = 0, z2_ = 0;
};

// Runs a chain in order; every section must share the rate of the samples.
class ChainRunner {
 public:
  explicit ChainRunner(std::span<const NodeSection> chain);
  double Step(double x);
  void Process(std::span<double> samples);
  void Reset();

 private:
  std::vector<SectionRunner> runners_;
};
