#pragma once
// Analysis of the stereo recordings the capture writes: the Network
// Interface's sync pulse in the louder channel with the signal after it, and
// the RMS and peak level in dBFS, optionally low-passed. Recordings are
// untrusted files: only 16-bit PCM stereo WAVs with a positive rate are read.
// Plain C++.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One analysis: the pulse window and the digital gain, and the buffers of the
// recording in hand.
struct WavAnalyzer {
  double lowerBound = 0.0;  // window for the pulse peak, fractions of full scale
  double upperBound = 0.0;
  float gain = 1.0f;  // applied to the samples when above 1
  int32_t sampleRate = 0;
  int64_t frames = 0;
  std::vector<int16_t> samples;  // interleaved, channel 0 then channel 1
  std::vector<float> channel;    // the chosen channel, full scale 1.0
  // The frame the recording had reached when the pulse was asked for, in the
  // recording's own frames; -1 when not known. A pulse asked for late (a busy
  // machine) is then still looked for up to 0.25 s past that frame.
  int64_t pulseAskedFrame = -1;
  // Set by the analysis: the chosen channel reaches full scale after the
  // pulse search, so the signal clipped.
  bool signalClipped = false;
};

// Status of AnalyzeSyncPulseFile.
enum SyncPulseStatus : int32_t {
  kPulseAccepted = 0,
  kWavNotRead = 1,  // missing, unreadable, not 16-bit PCM stereo, or the gain could not be written
  kPulseTooHigh = 2,
  kPulseTooLow = 3,
  kPulseWidthOut = 99,
};

// Whether the gained samples replace the file's (a fresh recording, which the
// measurement tools then read amplified) or the file stays as it is (one
// analysed before, whose samples would otherwise be multiplied again).
enum class GainWriteBack { Off, On };

// Results of MeasureWavLevel.
inline constexpr int32_t kLevelMeasured = 1;
inline constexpr int32_t kLevelNoSignal = -1;
inline constexpr int32_t kLevelNotRead = 0;
inline constexpr int32_t kLevelOutOfMemory = -99;

void InitWavAnalyzer(WavAnalyzer& analyzer, double lowerBound, double upperBound, float gain);

// The frames the pulse search covers (from the blanked start): 0.45 s, or up
// to 0.25 s past the frame the pulse was asked at when that is later.
int64_t PulseSearchEnd(const WavAnalyzer& analyzer);

// Finds the pulse and the signal after it. Outputs are left unchanged for a
// file not read; with no pulse at all both levels are 0 (status 3).
int32_t AnalyzeSyncPulseFile(WavAnalyzer& analyzer, const std::string& path, double& signalLevel,
                             double& pulseLevel, int32_t& pulseWidth, GainWriteBack writeBack);

// Reads the recording into analyzer.samples. False when it is not read (then
// error, when given, says why); std::bad_alloc when it does not fit in memory.
bool ReadWavFile(WavAnalyzer& analyzer, const std::string& path, std::string* error = nullptr);
// Blanks the first 1000 frames, applies the gain (saturating) and picks the
// louder channel into analyzer.channel.
void PrepareWavChannel(WavAnalyzer& analyzer);
// Where an accepted pulse lies: its first frame and the first frame past it.
struct SyncPulseSpan {
  int64_t first = -1;
  int64_t end = -1;
};

// The pulse search over analyzer.channel at analyzer.sampleRate; span, when
// given, is set for an accepted pulse.
void DetectSyncPulse(const WavAnalyzer& analyzer, double& signalLevel, double& pulseLevel, int32_t& pulseWidth,
                     int32_t& status, SyncPulseSpan* span = nullptr);

// Kind 1 reads "sub_rms.wav" and kind 2 "two_rms.wav" in the folder path,
// any other kind the file path; every kind but 0 low-passes the samples.
// Leaves "apu.txt" and "apu_2.txt" (before and after the filter) in the
// current folder. Outputs are written only for kLevelMeasured.
int32_t MeasureWavLevel(WavAnalyzer& analyzer, const std::string& path, int32_t kind, float& rmsDbfs,
                        float& peakDbfs);

// The second-order low-pass (about -3 dB at 250 Hz for 48 kHz) in place.
void LowPassSamples(std::span<float> samples);

// The debug text of a channel: every value in the C notation, each followed
// by a TAB, on one line. Written whole or not at all; false when not written.
bool WriteLevelDebugText(const std::string& path, std::span<const float> values);
