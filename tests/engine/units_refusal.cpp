// Calls the filter, fit and level interfaces once in order (UNITS_REFUSE
// unset: this must compile) or once wrongly, one way per UNITS_REFUSE value
// (each of which must not): the test of this file is its compiler.

#include <cstdint>
#include <vector>

#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/monitoring.h"
#include "engine/node_filters.h"
#include "engine/node_params.h"
#include "engine/units.h"
#include "tools/room_fit.h"

using namespace unit_literals;

void Calls() {
  const std::vector<double> hz{100, 1000}, db{0, -3};
#if !defined(UNITS_REFUSE)
  (void)NotchSectionAt(1000_Hz, -3_dB, Q(2.0), kNodeSampleRate);
  (void)SubwooferNotchSectionAt(50_Hz, -6_dB, Q(4.0));
  (void)ShelfSectionAt(Hz(2000), Db(-6), ShelfSide::High, SampleRate(44100));
  (void)UnitDelay(1000_Hz, kSubwooferFilterRate);
  (void)FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, NodeResult{});
  SetMasterVolume(LevelStep(-40));
  SetMasterVolume(LevelStepAt(-20_dB));
  SetPresetLevel(0, LevelStep(-40));
  SetLoudspeakerLevel(AcousticLevelStep(-25));
  SetLoudspeakerLevel(kAcousticLevelStepMin);
  ChangeFilterSection(4, 1000_Hz, -3_dB, Q(2.0));
  SetSubwooferNotch(0, 40_Hz, Db(-6), Q(5));
  Hz readHz;
  Db readGain;
  Q readQ;
  (void)GetFilterSection(4, readHz, readGain, readQ);
  (void)GetSubwooferNotch(0, readHz, readGain, readQ);
  (void)SendNotchFilter(7, 1, 1000_Hz, -6.0f, 2.0f, 48000);
#elif UNITS_REFUSE == 1  // frequency and gain swapped
  (void)NotchSectionAt(-3_dB, 1000_Hz, Q(2.0), kNodeSampleRate);
#elif UNITS_REFUSE == 2  // bare numbers where the units belong
  (void)ShelfSectionAt(2000.0, -6.0, ShelfSide::High, kNodeSampleRate);
#elif UNITS_REFUSE == 3  // the measurement's columns swapped
  (void)FitRoom(DbSpan(db), HzSpan(hz), ResultFileKind::TwoWay, NodeResult{});
#elif UNITS_REFUSE == 4  // a dB given as a level step
  SetMasterVolume(-20_dB);
#elif UNITS_REFUSE == 5  // the preset number and its level swapped
  SetPresetLevel(LevelStep(-40), 0);
#elif UNITS_REFUSE == 6  // a frequency given as the Q
  (void)NotchSectionAt(1000_Hz, -3_dB, 1000_Hz, kNodeSampleRate);
#elif UNITS_REFUSE == 7  // a tenth-dB acoustic level step given as a half-dB master level step
  SetMasterVolume(AcousticLevelStep(-25));
#elif UNITS_REFUSE == 8  // a half-dB master level step given as a tenth-dB acoustic level step
  SetLoudspeakerLevel(LevelStep(-40));
#elif UNITS_REFUSE == 9  // a frequency given as the sample rate
  (void)UnitDelay(1000_Hz, 48000_Hz);
#elif UNITS_REFUSE == 10  // a bare number as the sample rate
  (void)ShelfSectionAt(2000_Hz, -6_dB, ShelfSide::High, 48000);
#elif UNITS_REFUSE == 11  // an editor's notch given its gain and Q swapped
  ChangeFilterSection(4, 1000_Hz, Q(2.0), -3_dB);
#elif UNITS_REFUSE == 12  // a filter read into its Q and gain swapped
  Hz readHz;
  Db readGain;
  Q readQ;
  (void)GetFilterSection(4, readHz, readQ, readGain);
#elif UNITS_REFUSE == 13  // a filter setter given its section and frequency swapped
  ChangeFilterSection(1000_Hz, 4, -3_dB, Q(2.0));
#elif UNITS_REFUSE == 14  // a subwoofer notch given a bare number as its frequency
  SetSubwooferNotch(0, 40, Db(-6), Q(5));
#elif UNITS_REFUSE == 15  // a node's filter sent with its section and frequency swapped
  (void)SendNotchFilter(7, 1000_Hz, 1, -6.0f, 2.0f, 48000);
#endif
}
