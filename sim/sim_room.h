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
// Room file (QEL_SIMULATED_ROOM), C-locale numbers, '#' starts a comment:
//   pulse 2.0            sync pulse peak at recording level 100 % without the
//                        interface's attenuation, fraction of full scale (may
//                        exceed 1: the recording clips)
//   noise -50            noise peak at recording level 100 %, dBFS
//   seed 1               the noise generators' seed
//   node 100201 2.5 -3   key, distance in metres, sensitivity in dB
//   phase 300401 37      key, degrees (-180 to 180) the room and the driver
//                        turn the node's sines by (a subwoofer's placement)
// Nodes not listed stand at 3 m with 0 dB and turn nothing.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class SimNetwork;

inline constexpr int32_t kRoomSampleRate = 48000;

struct SimRoomNode {
  double distanceM = 3.0;
  double sensitivityDb = 0.0;
};

struct SimRoom {
  double pulseFactor = 2.0;
  double noiseDbfs = -50.0;
  uint64_t seed = 1;
  std::map<uint32_t, SimRoomNode> nodes;  // by key
  std::map<uint32_t, double> phaseDeg;    // by key

  // The node's entry, or the default one.
  SimRoomNode NodeFor(uint32_t key) const;
  // The node's phase turn in degrees, 0 when none is listed.
  double PhaseFor(uint32_t key) const;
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
  double latencySeconds = 0;  // a three-way node's reported latency, an older two-way's lead (negative), else 0
  bool attenuationOn = false; // the interface's attenuation (0x2D 17)
};

// One sine a node plays: a subwoofer's test tone, from the subwoofer itself
// or from a loudspeaker that carries it.
struct SimRoomTone {
  uint32_t key = 0;          // the node that plays it
  double frequencyHz = 0;
  double masterGain = 1.0;   // as in SimSignalStart, of the playing node
  double levelGain = 1.0;
  double delaySeconds = 0;   // its delay parameter (class 2, 0x00) and a three-way node's latency
  bool operator==(const SimRoomTone&) const = default;
};

// The sines that play from timeMs on, until the next state.
struct SimToneState {
  uint64_t timeMs = 0;
  std::vector<SimRoomTone> tones;
};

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

// The amplitude of a node's signal at recording level 100 %, master gain 1,
// level 0 dB and sensitivity 0 dB (fraction of full scale).
inline constexpr double kRoomSignalReference = 3.2;
// The interface's attenuation of its sync pulse, as a factor.
inline constexpr double kRoomAttenuation = 0.25;
// The signal starts at half its amplitude for this long, as a sweep's weak low
// end does, so that up to twice the pulse the pulse stays the loudest thing
// the pulse search sees.
inline constexpr double kRoomSignalSoftStartSeconds = 0.25;

// Where the sync pulse of a start at `timeMs` peaks in a recording started at
// `startMs`, in frames.
int64_t RoomPulseFrame(uint64_t startMs, uint64_t timeMs);
// The frames from the pulse's peak to the first sample of the node's signal.
int64_t RoomSignalDelayFrames(const SimRoom& room, const SimSignalStart& start);

// The interleaved 16-bit stereo samples of a recording of `frames` frames
// started at `startMs` on the engine clock, at `recordingGain`, with the
// tones of `tones` (as TonesBetween gives them) over the noise and pulses.
std::vector<int16_t> BuildRoomRecording(const SimRoom& room, std::span<const SimSignalStart> starts,
                                        uint64_t startMs, int64_t frames, double recordingGain,
                                        std::span<const SimToneState> tones = {});
