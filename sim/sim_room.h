#pragma once
// The simulated room: where the loudspeakers stand and how loud they are, as
// a calibration microphone on the computer's sound input would hear them.
// It listens to the simulated network for the moments a node is told to
// start its measurement signal, and builds a recording from them: the
// Network Interface's sync pulse in channel 0, the node's signal after it in
// the same channel, and noise over both channels. It also hears the sines of
// the subwoofers' test tones (0x05 selector 0 to a channel, at the frequency
// the command carries) for as long as they play: a subwoofer in an active
// mode (4, 12 or 18) plays its own, and every loudspeaker in an active mode
// plays the tone of every subwoofer whose tone is on, as the channel it
// carries reaches it. Plain C++; equal inputs give equal samples.
//
// Each node plays the measurement signal (engine/measurement_signal.h, the
// shipped description) from its onset on, period after period, through its
// own response by kind (sim/room_acoustics.h), the filters written to it as
// it runs them, the room's modes and reflection at the measured position and
// the microphone; the sound card input's high-pass then shapes channel 0,
// sync pulse included.
//
// Room file (QEL_SIMULATED_ROOM), C-locale numbers, '#' starts a comment:
//   pulse 2.0            sync pulse peak at recording level 100 % without the
//                        interface's attenuation, fraction of full scale (may
//                        exceed 1: the recording clips)
//   noise -50            noise peak at recording level 100 %, dBFS
//   seed 1               the noise generators' seed
//   node 100201 2.5 -3   key, distance in metres, sensitivity in dB
//   phase 300401 37      key, degrees (-180 to 180) the room and the driver
//                        turn the node's sines by (a subwoofer's placement)
//   mode 100201 45 8 4   key, frequency 10 to 20000 Hz, gain -30 to 20 dB (a
//                        peak above 0, a dip below), Q 0.5 to 50; at most 16
//                        per node, one per frequency
//   reflection 100201 1.7 0.6   key, extra path 0.05 to 30 m, gain -1 to 1;
//                        one per node
//   position 2 100201 45 3      at secondary position 1 to 3 (the recordings
//                        "<key>_<n>.wav"), the node's mode at 45 Hz (listed
//                        before) has 3 dB in place of its own gain
//   input 12             the sound card input's first-order high-pass corner,
//                        0 (none) to 200 Hz
//   microphone 123456 mic.txt   the microphone's serial (1 to 999999) and
//                        its correction file ("<Hz> <dB>" lines, see
//                        ParseMicrophoneText; relative to the room file's
//                        folder): the microphone's own response
// Nodes not listed stand at 3 m with 0 dB and turn nothing; a room without
// mode, reflection, input or microphone lines has none of them.

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/room_acoustics.h"
#include "sim/sim_parameters.h"

class SimNetwork;

inline constexpr int32_t kRoomSampleRate = 48000;

struct SimRoomNode {
  double distanceM = 3.0;
  double sensitivityDb = 0.0;
};

// The measurement positions the room tells apart: 0 the primary, 1 to 3 the
// secondary ones by their recordings' suffix.
inline constexpr int32_t kRoomPositions = 4;

struct SimRoomMode {
  double frequencyHz = 0;
  double q = 1;
  std::array<double, kRoomPositions> gainDb{};  // by position
};

struct SimRoomReflection {
  double extraPathM = 0;
  double gain = 0;
};

struct SimRoomMicrophone {
  std::string serial;                             // "" when the room names none
  std::string file;                               // its correction file as the room file names it, from its folder
  std::vector<std::pair<double, double>> points;  // (Hz, dB), empty: flat
};

struct SimRoom {
  double pulseFactor = 2.0;
  double noiseDbfs = -50.0;
  uint64_t seed = 1;
  std::map<uint32_t, SimRoomNode> nodes;  // by key
  std::map<uint32_t, double> phaseDeg;    // by key
  std::map<uint32_t, std::vector<SimRoomMode>> modes;       // by key
  std::map<uint32_t, SimRoomReflection> reflections;        // by key
  double inputCornerHz = 0;                                 // 0: no high-pass
  SimRoomMicrophone microphone;

  // The node's entry, or the default one.
  SimRoomNode NodeFor(uint32_t key) const;
  // The node's phase turn in degrees, 0 when none is listed.
  double PhaseFor(uint32_t key) const;
  // The node's modes as a position hears them (outside 0..3: the primary's).
  std::vector<RoomModeAt> ModesAt(uint32_t key, int32_t position) const;
  // The node's reflection, gain 0 when none is listed.
  SimRoomReflection ReflectionFor(uint32_t key) const;
};

struct SimRoomFileResult {
  bool ok = false;
  SimRoom room;
  std::string error;  // "file:line: reason" when not ok
};

SimRoomFileResult ParseRoomText(const std::string& text, const std::string& fileName);
// Reads a regular file of at most 1 MiB; a file it cannot take gives "file:0: reason".
SimRoomFileResult LoadRoomFile(const std::string& path);

// One node told to start its measurement signal (0x05, selector 5), with
// what it held at that moment: the interface puts out its sync pulse then.
struct SimSignalStart {
  uint64_t timeMs = 0;
  uint32_t key = 0;           // 0: no present node at the address (pulse only)
  bool playsSignal = false;   // the last of the four bytes is not 0
  double masterGain = 1.0;    // last 0x1F, fraction of full scale (1 before any)
  double levelGain = 1.0;     // its level parameter (class 1, 0x00), magnitude
  double signalLagSeconds = 0;  // RoomNodeTiming::SignalLagSeconds of the node then
  bool attenuationOn = false; // the interface's attenuation (0x2D 17)
  SimNodeKind kind = SimNodeKind::TwoWay;
  // The filter and crossover parameters written to it (classes 3, 5, 6, 7
  // and 8); one never written plays flat (the crossover at its default).
  std::map<SimParameterKey, std::vector<uint8_t>> filters;
};

// One sine a node plays: a subwoofer's test tone, from the subwoofer itself
// or from a loudspeaker that carries it.
struct SimRoomTone {
  uint32_t key = 0;          // the node that plays it
  double frequencyHz = 0;
  double masterGain = 1.0;   // as in SimSignalStart, of the playing node
  double levelGain = 1.0;
  double delaySeconds = 0;   // RoomPlaybackLagSeconds of the playing node
  bool operator==(const SimRoomTone&) const = default;
};

// The sines that play from timeMs on, until the next state.
struct SimToneState {
  uint64_t timeMs = 0;
  std::vector<SimRoomTone> tones;
};

// When a node's sound leaves it, as the engine's model of its kind and model
// has it (engine/models.h): its latency L (an older two-way's negative, a
// three-way's fixed or reported one, else 0) and its processing delay D (a
// three-way's, else 0). Its audio plays D late, which the distances the
// editors keep account for (where the node stands plus D as distance); its
// measurement signal leaves it L + D after it is due, so that the arrival
// less L, which the import takes, is that same distance as time.
struct RoomNodeTiming {
  double latencySeconds = 0;
  double processingDelaySeconds = 0;
  double SignalLagSeconds() const { return latencySeconds + processingDelaySeconds; }
};
RoomNodeTiming RoomTimingOf(const SimNode& node);
// From the audio at the node's input to its sound: its delay parameter
// (class 2, 0x00, in samples) and its processing delay.
double RoomPlaybackLagSeconds(const SimNode& node);
// The signal start the node would make now, with what it holds (its gains,
// timing and filters), whether or not it was told to start.
SimSignalStart RoomNodeState(const SimNode& node);

// Keeps the most recent signal starts and tone states the network saw.
// Attach it once; it holds no reference to the network after a frame was
// handled.
class SimRoomListener {
 public:
  static constexpr size_t kMaxStarts = 256;
  static constexpr size_t kMaxToneStates = 256;

  // Installs the listener as the network's frame observer; the network must
  // stay where it is (it is not moved) while it has the observer.
  static std::shared_ptr<SimRoomListener> Attach(SimNetwork& network);

  // The starts at from <= time < to, oldest first.
  std::vector<SimSignalStart> StartsBetween(uint64_t fromMs, uint64_t toMs) const;
  // The tone state in force at fromMs (when one is kept) and the states that
  // follow it before toMs, oldest first.
  std::vector<SimToneState> TonesBetween(uint64_t fromMs, uint64_t toMs) const;
  void Take(SimNetwork& network, uint64_t timeMs, uint8_t address, uint8_t command,
            std::span<const uint8_t> payload);

 private:
  void TakeTones(SimNetwork& network, uint64_t timeMs);

  std::deque<SimSignalStart> starts_;
  std::deque<SimToneState> toneStates_;
};

// What the sound input applies at a recording level in percent (0..100): 0 dB
// at 100, 0.3 dB less per percent below it.
double RecordingLevelGain(uint32_t percent);

// The amplitude of a two-way loudspeaker's signal at recording level 100 %,
// master gain 1, level 0 dB and sensitivity 0 dB (fraction of full scale):
// the largest sample of the measurement signal as it plays it through its own
// response alone, before its filters and the room. Every kind is scaled so
// that its level band (the mean power of its own response over it) stands
// where such a loudspeaker's does: a node's sensitivity is its level in its
// own level band at the same master level, whatever its kind.
inline constexpr double kRoomSignalReference = 3.2;
// The level bands, Hz: a loudspeaker's and a subwoofer's.
inline constexpr double kRoomLoudspeakerLevelBandHz[2] = {500.0, 2000.0};
inline constexpr double kRoomSubwooferLevelBandHz[2] = {30.0, 60.0};
// The interface's attenuation of its sync pulse, as a factor.
inline constexpr double kRoomAttenuation = 0.25;

// Where the sync pulse of a start at `timeMs` peaks in a recording started at
// `startMs`, in frames.
int64_t RoomPulseFrame(uint64_t startMs, uint64_t timeMs);
// The node's response as the room at `position` colours its signal: its own
// response, its filters, modes, reflection and the microphone.
std::complex<double> RoomSignalResponse(const SimRoom& room, const SimSignalStart& start, int32_t position,
                                        double frequencyHz);
// The node's response as the room at `position` carries it to the listener:
// its own response, its filters, modes and reflection; no microphone.
std::complex<double> RoomNodeResponse(const SimRoom& room, const SimSignalStart& start, int32_t position,
                                      double frequencyHz);
// What the node's heard period is scaled by at recording level 100 %
// (fraction of full scale per unit of the played signal's spectrum): its
// sensitivity, master gain, level and its kind's scale.
double RoomSignalGain(const SimRoom& room, const SimSignalStart& start);
// How far above the sensitivity line a node of the start's kind plays, in
// dB: the gain its kind's signal is scaled by, less the mean power of its own
// response over its level band, is the same for every kind.
double RoomKindGainDb(const SimSignalStart& start);
// The frames from the pulse's peak to the first sample of the node's signal.
int64_t RoomSignalDelayFrames(const SimRoom& room, const SimSignalStart& start);

// The position a recording's file name says: "<key>_<n>.wav" with n 1 to 3
// gives n, any other name the primary position 0.
int32_t RoomPositionOfRecording(const std::string& path);

// The interleaved 16-bit stereo samples of a recording of `frames` frames
// started at `startMs` on the engine clock, at `recordingGain`, with the
// tones of `tones` (as TonesBetween gives them) over the noise and pulses,
// made at measurement `position`.
std::vector<int16_t> BuildRoomRecording(const SimRoom& room, std::span<const SimSignalStart> starts,
                                        uint64_t startMs, int64_t frames, double recordingGain,
                                        std::span<const SimToneState> tones = {}, int32_t position = 0);
