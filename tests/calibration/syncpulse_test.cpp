/*
 * Tests the sync-pulse analysis and the WAV level measurement by writing small 16-bit stereo
 * recordings into temporary folders and checking the status codes and levels they produce. Most
 * pulse tests go through Analyze, which sets a 0.6 to 0.95 peak window and returns
 * AnalyzeSyncPulseFile's status. Others fill an analyzer's channel by hand and call
 * DetectSyncPulse directly. Every output starts at -7, so a test can tell a value the code left
 * alone from one it wrote. Level tests first change into the temporary folder, because the
 * measurement leaves its text files in the current directory.
 */
#include "calibration/syncpulse.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "engine/atomic_file.h"
#include "tests/calibration/wav_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Start frame of most pulses, past the blanked start that the write-back test shows as its first
// 1000 frames.
constexpr int64_t kPulseAt = 5000;
constexpr int16_t kPulse08 = 26214;  // 0.8 of full scale

// Outputs of one analysis; each starts at -7, which no analysis writes, so an untouched output
// stays recognisable.
struct Levels {
  double signal = -7.0;
  double pulse = -7.0;
  int32_t width = -7;
};

// Gain scales every sample before the analysis. With write-back On, an accepted analysis also
// rewrites the file scaled, as the write-back test checks.
int32_t Analyze(const std::string& path, Levels& out, float gain = 1.0f, GainWriteBack writeBack = GainWriteBack::Off) {
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.6, 0.95, gain);
  return AnalyzeSyncPulseFile(analyzer, path, out.signal, out.pulse, out.width, writeBack);
}

// Runs in the folder, where the level measurement leaves its text files.
class InFolder {
 public:
  // Saves the current directory before entering the folder, so the destructor can return there
  // even if the folder is removed afterwards.
  explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// The reported width is always one more than the pulse's frames. Pulses of 23 to 191 frames,
// reported as 24 to 192, are accepted, while 22 and 192 frames are refused as too narrow or too
// wide.
TEST(SyncPulse, WidthIsCountedFromTheFramesJustBelowThirtyPercent) {
  struct Case {
    int64_t frames;
    int32_t status;
  };
  for (const Case c : {Case{22, kPulseWidthOut}, Case{23, kPulseAccepted}, Case{191, kPulseAccepted},
                       Case{192, kPulseWidthOut}}) {
    SCOPED_TRACE(c.frames);
    TempFolder folder;
    StereoFrames wav(96000);
    wav.Pulse(0, kPulseAt, c.frames, kPulse08);
    // The measurement signal, 2000 frames past the pulse and beyond.
    wav.Pulse(0, kPulseAt + 3000, 10, 8192).Pulse(0, 60000, 1, -9830);
    ASSERT_TRUE(wav.Save(folder / "m.wav"));
    Levels out;
    // A fresh folder and file per case, so no case sees another's recording.
    EXPECT_EQ(Analyze(folder / "m.wav", out), c.status);
    // The width and the peak are written even when the width is refused.
    EXPECT_EQ(out.width, c.frames + 1);
    EXPECT_FLOAT_EQ(out.pulse, kPulse08 / 32767.0f);
    if (c.status == kPulseAccepted) {
      // The signal is the largest magnitude past the pulse: the single -9830 sample beats the 8192
      // burst and is reported as positive.
      EXPECT_FLOAT_EQ(out.signal, 9830 / 32767.0f);
    }
  }
}

// DetectSyncPulse on a hand-filled two-second channel, with no file, so only the peak comparison
// is tested.
TEST(SyncPulse, PeakWindowDecidesTooLowAndTooHigh) {
  struct Case {
    float peak;
    double lower;
    int32_t status;
  };
  // A peak of exactly the lower bound has always counted as too high.
  for (const Case c : {Case{0.59f, 0.6, kPulseTooLow}, Case{0.97f, 0.6, kPulseTooHigh},
                       Case{0.6f, static_cast<double>(0.6f), kPulseTooHigh}, Case{0.8f, 0.6, kPulseAccepted},
                       Case{0.0f, 0.6, kPulseTooLow}}) {
    SCOPED_TRACE(c.peak);
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, c.lower, 0.95, 1.0f);
    analyzer.sampleRate = 48000;
    analyzer.channel.assign(96000, 0.0f);
    std::fill_n(analyzer.channel.begin() + kPulseAt, 48, c.peak);
    double signal = -7, pulse = -7;
    int32_t width = -7, status = -7;
    DetectSyncPulse(analyzer, signal, pulse, width, status);
    EXPECT_EQ(status, c.status);
    EXPECT_DOUBLE_EQ(pulse, c.peak);
    // 48 frames are reported as 49, and the width is written only when the pulse is accepted;
    // otherwise it stays -7.
    EXPECT_EQ(width, c.status == kPulseAccepted ? 49 : -7);
  }
}

// A pulse asked for late (a busy machine) lies past 0.45 s: it is looked for
// up to 0.25 s past the frame the recording had reached when it was asked.
TEST(SyncPulse, ALatePulseIsFoundFromWhereTheRecordingStoodWhenItWasAsked) {
  // With the frame unknown, a pulse at 27840 lies outside the default search. Asked at 27840 it is
  // found. Asked at 9600 the 0.25 s window ends short of 27840. A pulse at 9600 is still found
  // when asked late, so the default region stays searched.
  struct Case {
    int64_t pulseAt;
    int64_t askedAt;  // -1: not known
    int32_t status;
  };
  for (const Case c : {Case{9600, -1, kPulseAccepted}, Case{27840, -1, kPulseTooLow},
                       Case{27840, 27840, kPulseAccepted}, Case{27840, 9600, kPulseTooLow},
                       Case{9600, 27840, kPulseAccepted}}) {
    SCOPED_TRACE(testing::Message() << c.pulseAt << " asked " << c.askedAt);
    TempFolder folder;
    StereoFrames wav(96000);
    // The late pulse's channel is the quieter one before 0.4 s.
    wav.Pulse(1, 3000, 1, 300);
    wav.Pulse(0, c.pulseAt, 48, kPulse08).Pulse(0, c.pulseAt + 9000, 1, 9830);
    ASSERT_TRUE(wav.Save(folder / "m.wav"));
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    // -1 leaves the default search in place.
    analyzer.pulseAskedFrame = c.askedAt;
    Levels out;
    EXPECT_EQ(AnalyzeSyncPulseFile(analyzer, folder / "m.wav", out.signal, out.pulse, out.width, GainWriteBack::Off),
              c.status);
    if (c.status == kPulseAccepted) {
      EXPECT_FLOAT_EQ(out.signal, 9830 / 32767.0f);
    }
  }
}

// Full scale past the pulse search is a clipped signal; a clipped pulse is not.
TEST(SyncPulse, FullScaleAfterThePulseSearchMarksTheSignalClipped) {
  // The return value is ignored; only the clipped flag is checked. Full scale means 32767 or
  // -32768, and 32766 is not clipped. At gain 2, 20000 becomes 40000, past full scale. Full scale
  // 100 frames into the pulse is in the pulse search and does not count.
  struct Case {
    int64_t at;
    int16_t value;
    float gain;
    bool clipped;
  };
  for (const Case c : {Case{30000, 32767, 1.0f, true}, Case{30000, -32768, 1.0f, true},
                       Case{30000, 32766, 1.0f, false}, Case{30000, 20000, 2.0f, true},
                       Case{kPulseAt + 100, 32767, 1.0f, false}}) {
    SCOPED_TRACE(testing::Message() << c.at << " " << c.value << " x" << c.gain);
    TempFolder folder;
    StereoFrames wav(96000);
    wav.Pulse(0, kPulseAt, 48, kPulse08).Pulse(0, c.at, 1, c.value);
    ASSERT_TRUE(wav.Save(folder / "m.wav"));
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, c.gain);
    Levels out;
    AnalyzeSyncPulseFile(analyzer, folder / "m.wav", out.signal, out.pulse, out.width, GainWriteBack::Off);
    EXPECT_EQ(analyzer.signalClipped, c.clipped);
  }
}

// Channel 0 peaks at 16384, about 0.5, and channel 1 at 0.8, so channel 1's peak and its 60 frames
// (reported as 61) are taken.
TEST(SyncPulse, LouderChannelCarriesThePulse) {
  TempFolder folder;
  StereoFrames wav(96000);
  wav.Pulse(0, kPulseAt, 48, 16384).Pulse(1, kPulseAt + 100, 60, kPulse08);
  ASSERT_TRUE(wav.Save(folder / "m.wav"));
  Levels out;
  EXPECT_EQ(Analyze(folder / "m.wav", out), kPulseAccepted);
  EXPECT_FLOAT_EQ(out.pulse, kPulse08 / 32767.0f);
  EXPECT_EQ(out.width, 61);
}

TEST(SyncPulse, PulseAtTheEndOfAShortRecordingStaysInBounds) {
  TempFolder folder;
  // 19160 + 50 = 19210, so the pulse fills the recording's final frames.
  StereoFrames wav(19210);
  wav.Pulse(0, 19160, 50, kPulse08);  // runs into the last frame
  ASSERT_TRUE(wav.Save(folder / "m.wav"));
  Levels out;
  // The signal search reaches the last frame, where the pulse still holds 0.8, and does not read
  // past it.
  EXPECT_EQ(Analyze(folder / "m.wav", out), kPulseWidthOut);
  EXPECT_FLOAT_EQ(out.signal, kPulse08 / 32767.0f);  // the last frame, not past it

  StereoFrames silent(500);
  ASSERT_TRUE(silent.Save(folder / "s.wav"));
  Levels none;
  // 500 silent frames give too-low with the pulse and signal written as 0, not left at -7.
  EXPECT_EQ(Analyze(folder / "s.wav", none), kPulseTooLow);
  EXPECT_EQ(none.pulse, 0.0);
  EXPECT_EQ(none.signal, 0.0);
}

// 16384 is about 0.5 of full scale, below the 0.6 window at gain 1. At gain 1.6 it becomes 26214,
// inside the window.
TEST(SyncPulse, GainIsWrittenBackSaturatedOnlyWhenAsked) {
  TempFolder folder;
  StereoFrames wav(96000);
  wav.Pulse(0, 10, 1, 12000);  // in the blanked start
  wav.Pulse(0, kPulseAt, 48, 16384);
  wav.Pulse(1, 30000, 1, 25000).Pulse(1, 30001, 1, -25000).Pulse(1, 30002, 1, -333).Pulse(1, 30003, 1, 1001);
  const std::string path = folder / "m.wav";
  ASSERT_TRUE(wav.Save(path));
  const std::string original = ReadBytes(path);

  Levels out;
  // Refused, so the file is not rewritten even with write-back On.
  EXPECT_EQ(Analyze(path, out, 1.0f, GainWriteBack::On), kPulseTooLow);
  EXPECT_TRUE(ReadBytes(path) == original);
  EXPECT_EQ(Analyze(path, out, 1.6f, GainWriteBack::Off), kPulseAccepted);
  EXPECT_TRUE(ReadBytes(path) == original);
  EXPECT_FLOAT_EQ(out.pulse, 26214 / 32767.0f);  // the gain still counts in the analysis

  EXPECT_EQ(Analyze(path, out, 1.6f, GainWriteBack::On), kPulseAccepted);
  StereoWavInfo info;
  std::vector<int16_t> after;
  ASSERT_TRUE(ReadStereoWav16(path, info, after));
  ASSERT_EQ(after.size(), wav.samples.size());
  std::vector<int16_t> expected = wav.samples;
  // The rewrite zeroes the first 2000 interleaved samples (1000 frames), which removes the 12000
  // sample at frame 10.
  std::fill_n(expected.begin(), 2000, int16_t{0});
  for (int16_t& s : expected) {
    // Each sample times 1.6, cut toward zero and clamped: 25000 gives 40000 and is clamped to
    // 32767, -25000 is clamped to -32768, and -333 gives -532.8, which is cut to -532.
    const float product = std::trunc(static_cast<float>(s) * 1.6f);
    s = static_cast<int16_t>(std::clamp(product, -32768.0f, 32767.0f));
  }
  EXPECT_TRUE(after == expected);
  EXPECT_EQ(after[2 * 30000 + 1], 32767);
  EXPECT_EQ(after[2 * 30001 + 1], -32768);
  EXPECT_EQ(after[2 * 30002 + 1], -532);
  // A 44-byte header plus 4 bytes per frame: the rewrite adds no chunks.
  EXPECT_EQ(ReadBytes(path).size(), 44u + 4 * 96000);
}

// A failure is injected first at the write step, then at the rename step.
TEST(SyncPulse, FailedWriteBackLeavesFileAndOutputs) {
  TempFolder folder;
  StereoFrames wav(96000);
  wav.Pulse(0, kPulseAt, 48, 16384);
  const std::string path = folder / "m.wav";
  ASSERT_TRUE(wav.Save(path));
  const std::string original = ReadBytes(path);
  for (const AtomicWriteStep step : {AtomicWriteStep::Write, AtomicWriteStep::Rename}) {
    SetAtomicWriteFailHook([step](AtomicWriteStep now) { return now == step ? ENOSPC : 0; });
    Levels out;
    // A failed write-back turns the whole analysis into not-read, even though the pulse itself
    // would be accepted.
    EXPECT_EQ(Analyze(path, out, 1.6f, GainWriteBack::On), kWavNotRead);
    // The hook is cleared before the checks, so reading the file back is not failed too.
    SetAtomicWriteFailHook(nullptr);
    EXPECT_TRUE(ReadBytes(path) == original);
    EXPECT_EQ(out.pulse, -7.0);
    // Only m.wav remains, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  }
}

TEST(SyncPulse, FilesThatAreNotStereoPcm16AreNotRead) {
  TempFolder folder;
  const std::string pcm(4 * 4000, '\x10');
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"garbage", std::string(5000, '\x5a')},
      {"header only", RawWav(2, 16, 48000, "", 0).substr(0, 30)},
      {"truncated", RawWav(2, 16, 48000, pcm, 4 * 48000)},
      {"mono", RawWav(1, 16, 48000, pcm, static_cast<uint32_t>(pcm.size()))},
      {"8-bit", RawWav(2, 8, 48000, pcm, static_cast<uint32_t>(pcm.size()))},
      {"24-bit", RawWav(2, 24, 48000, pcm.substr(0, 6 * 2000), 6 * 2000)},
      {"zero rate", RawWav(2, 16, 0, pcm, static_cast<uint32_t>(pcm.size()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "bad.wav";
    WriteBytes(path, c.bytes);
    Levels out;
    // Write-back On with gain 1.6 checks that a refused file is neither scaled nor rewritten.
    EXPECT_EQ(Analyze(path, out, 1.6f, GainWriteBack::On), kWavNotRead);
    EXPECT_EQ(out.pulse, -7.0);
    EXPECT_EQ(out.signal, -7.0);
    EXPECT_EQ(out.width, -7);
    EXPECT_TRUE(ReadBytes(path) == c.bytes);
    // Constructed inside the loop body, so each case returns to the old directory at the end of
    // its iteration.
    InFolder here(folder.Path());
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.7, 0.9, 1.0f);
    float rms = -7, peak = -7;
    EXPECT_EQ(MeasureWavLevel(analyzer, path, 0, rms, peak), kLevelNotRead);
    EXPECT_EQ(rms, -7.0f);
  }
  Levels out;
  // A missing file, a directory and a FIFO are all refused as not read.
  EXPECT_EQ(Analyze(folder / "missing.wav", out), kWavNotRead);
  EXPECT_EQ(Analyze(folder.Path().string(), out), kWavNotRead);
  mkfifo((folder / "fifo.wav").c_str(), 0600);
  EXPECT_EQ(Analyze(folder / "fifo.wav", out), kWavNotRead);  // never blocks on a FIFO
}

// The RIFF size set to what the file really holds, whatever its chunks say.
std::string WithTrueRiffSize(std::string bytes, uint64_t fileSize) {
  // Little-endian fileSize - 8 in bytes 4 to 7; the bytes must hold at least 8, and the value is
  // truncated to 32 bits.
  const uint32_t riff = static_cast<uint32_t>(fileSize - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riff >> (8 * i));
  return bytes;
}

// Each header is written, then the file is extended with zeros to fileSize. For two gigabytes the
// data size matches the file exactly, yet it is refused for its length alone.
TEST(SyncPulse, RecordingsThatRunPastTheFileOrFarPastAnyCalibrationAreRefusedUnread) {
  TempFolder folder;
  const std::string pcm(4 * 4000, '\x10');
  std::string listChunk = RawWav(2, 16, 48000, pcm, static_cast<uint32_t>(pcm.size()));
  listChunk.insert(36, std::string("LIST\x00\xff\xff\x7f", 8));  // a chunk before "data" that runs past the end
  // 2 << 30 is 2^31 bytes.
  constexpr uint64_t kTwoGigabytes = uint64_t{2} << 30;
  const struct {
    const char* name;
    std::string header;
    uint64_t fileSize;  // beyond the header: a sparse tail of zeros
  } cases[] = {
      {"data size 0xFFFFFFFF", RawWav(2, 16, 48000, pcm, 0xFFFFFFFF), 44 + pcm.size()},
      {"a chunk runs past the end", listChunk, listChunk.size()},
      {"two gigabytes of sound", RawWav(2, 16, 48000, "", static_cast<uint32_t>(kTwoGigabytes - 44)), kTwoGigabytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "long.wav";
    WriteBytes(path, WithTrueRiffSize(c.header, c.fileSize));
    std::filesystem::resize_file(path, c.fileSize);
    StereoWavInfo info;
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_FALSE(ReadStereoWav16(path, info, samples, &error));
    // The error names the file, and the sample vector is left empty.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(samples.empty());
    Levels out;
    EXPECT_EQ(Analyze(path, out), kWavNotRead);
  }
  // The bound itself, probed on sparse files.
  for (const int64_t frames : {kMaxStereoWavFrames, kMaxStereoWavFrames + 1}) {
    const std::string path = folder / "bound.wav";
    // The 44-byte header plus 4 bytes per stereo frame.
    const uint64_t size = 44 + 4 * static_cast<uint64_t>(frames);
    WriteBytes(path, RawWav(2, 16, 192000, "", static_cast<uint32_t>(size - 44)));
    std::filesystem::resize_file(path, size);
    StereoWavInfo info;
    // Exactly kMaxStereoWavFrames is accepted, and one frame more is refused.
    EXPECT_EQ(ProbeStereoWav16(path, info), frames == kMaxStereoWavFrames) << frames;
  }
}

// The big-endian form of a RawWav image: "RIFX", every field and sample byte-swapped.
std::string AsRifx(std::string bytes) {
  // The canonical 44-byte header: the 4-byte fields at 4, 16, 24, 28 and 40 and the 2-byte fields
  // at 20, 22, 32 and 34 are reversed.
  const auto swap = [&bytes](size_t at, size_t width) { std::reverse(bytes.begin() + at, bytes.begin() + at + width); };
  bytes.replace(0, 4, "RIFX");
  for (size_t at : {4, 16, 24, 28, 40}) swap(at, 4);
  for (size_t at : {20, 22, 32, 34}) swap(at, 2);
  // Every 16-bit sample after the header is swapped; a final odd byte is left as it is.
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) swap(at, 2);
  return bytes;
}

// A big-endian file is held to the same rules as a little-endian one.
TEST(SyncPulse, BigEndianRecordingsAreReadOnlyWhenWhole) {
  TempFolder folder;
  std::string pcm;
  // Little-endian frames of 16 on the left and 32 on the right, which AsRifx turns big-endian.
  for (int i = 0; i < 4000; ++i) pcm += std::string("\x10\x00\x20\x00", 4);  // 16 and 32
  const std::string path = folder / "rifx.wav";
  WriteBytes(path, AsRifx(RawWav(2, 16, 48000, pcm, static_cast<uint32_t>(pcm.size()))));
  StereoWavInfo info;
  std::vector<int16_t> samples;
  ASSERT_TRUE(ReadStereoWav16(path, info, samples));
  ASSERT_EQ(samples.size(), 8000u);
  EXPECT_EQ(samples[0], 16);
  EXPECT_EQ(samples[1], 32);

  // The data size claims twice the bytes present, so the file is cut off.
  WriteBytes(path, AsRifx(RawWav(2, 16, 48000, pcm, static_cast<uint32_t>(2 * pcm.size()))));
  std::string error;
  EXPECT_FALSE(ReadStereoWav16(path, info, samples, &error));
  EXPECT_EQ(error, path + " is cut off");
  EXPECT_TRUE(samples.empty());
}

// The measurement result, with rms and peak starting at -7 so untouched outputs show.
struct Measured {
  int32_t result;
  float rms = -7;
  float peak = -7;
};

// The level is always measured from level.wav. A failed save is recorded without stopping the
// caller, and the directory is restored when the function returns.
Measured Measure(const TempFolder& folder, const StereoFrames& wav, int32_t kind, float gain = 1.0f) {
  const std::string path = folder / "level.wav";
  EXPECT_TRUE(wav.Save(path));
  InFolder here(folder.Path());
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.7, 0.9, gain);
  Measured m;
  m.result = MeasureWavLevel(analyzer, path, kind, m.rms, m.peak);
  return m;
}

TEST(WavLevel, FullScaleSquareMeasuresZeroPeakAndItsRms) {
  TempFolder folder;
  StereoFrames wav(48000);
  wav.Square(1, 32767, 24);
  // Kind 0 is the plain measurement the other kinds are compared with.
  const Measured m = Measure(folder, wav, 0);
  ASSERT_EQ(m.result, kLevelMeasured);
  EXPECT_NEAR(m.peak, 0.0f, 5e-4);
  // The blanked first 500 frames count in the mean.
  EXPECT_NEAR(m.rms, -0.0456, 1e-3);

  // Above full scale both are limited to 0 dBFS.
  const Measured loud = Measure(folder, wav, 0, 2.0f);
  EXPECT_EQ(loud.rms, 0.0f);
  EXPECT_EQ(loud.peak, 0.0f);
}

TEST(WavLevel, LowPassKindsAgainstKindZero) {
  struct Case {
    double hz;
    double dropDb;
  };
  // Kind 4 takes about 24.8 dB off a 1000 Hz sine and leaves 50 Hz almost unchanged.
  for (const Case c : {Case{1000, -24.8}, Case{50, -0.03}}) {
    SCOPED_TRACE(c.hz);
    TempFolder folder;
    StereoFrames wav(48000);
    wav.Sine(0, c.hz, 8000);
    const Measured plain = Measure(folder, wav, 0);
    const Measured filtered = Measure(folder, wav, 4);
    ASSERT_EQ(plain.result, kLevelMeasured);
    ASSERT_EQ(filtered.result, kLevelMeasured);
    EXPECT_NEAR(filtered.rms - plain.rms, c.dropDb, 0.1);
  }
}

TEST(WavLevel, SilenceGivesNoSignalAndKeepsOutputs) {
  TempFolder folder;
  StereoFrames wav(48000);
  // Frames 0 to 499 are exactly the blanked start, so nothing is measured and the outputs stay -7.
  wav.Pulse(0, 0, 500, 30000);  // only in the blanked start
  const Measured m = Measure(folder, wav, 0);
  EXPECT_EQ(m.result, kLevelNoSignal);
  EXPECT_EQ(m.rms, -7.0f);
  EXPECT_EQ(m.peak, -7.0f);
}

// Kinds 1 and 2 take a folder, with or without a trailing slash, and read sub_rms.wav and
// two_rms.wav from it.
TEST(WavLevel, KindsOneAndTwoReadTheirFileInTheFolder) {
  TempFolder folder;
  StereoFrames wav(48000);
  wav.Square(0, 16384, 24);
  ASSERT_TRUE(wav.Save(folder / "sub_rms.wav"));
  wav.Square(0, 8192, 24);
  ASSERT_TRUE(wav.Save(folder / "two_rms.wav"));
  InFolder here(folder.Path());
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.7, 0.9, 1.0f);
  float rms1 = 0, peak1 = 0, rms2 = 0, peak2 = 0;
  ASSERT_EQ(MeasureWavLevel(analyzer, folder.Path().string() + "/", 1, rms1, peak1), kLevelMeasured);
  ASSERT_EQ(MeasureWavLevel(analyzer, folder.Path().string(), 2, rms2, peak2), kLevelMeasured);
  // 16384 against 8192 is twice the amplitude, about 6.02 dB.
  EXPECT_NEAR(peak1 - peak2, 20 * std::log10(2.0), 1e-3);
}

TEST(WavLevel, DebugTextHoldsOneTabEndedValuePerFrame) {
  TempFolder folder;
  StereoFrames wav(1000);
  wav.Pulse(0, 600, 1, 16384).Pulse(0, 601, 1, -32768);
  // Kind 4 writes both apu.txt and apu_2.txt.
  ASSERT_EQ(Measure(folder, wav, 4).result, kLevelMeasured);
  for (const char* name : {"apu.txt", "apu_2.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadBytes(folder / name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 1000);
    EXPECT_EQ(text.back(), '\t');
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
  const std::string before = ReadBytes(folder / "apu.txt");
  std::vector<float> values;
  for (size_t at = 0; at < before.size();) {
    float v = 0;
    // Parses one value; the next value starts just past the tab that ends this one.
    const auto [end, ec] = std::from_chars(before.data() + at, before.data() + before.size(), v);
    ASSERT_EQ(ec, std::errc());
    values.push_back(v);
    at = static_cast<size_t>(end - before.data()) + 1;
  }
  ASSERT_EQ(values.size(), 1000u);
  // apu.txt holds each sample divided by 32767.5, so -32768 comes out just below -1.
  EXPECT_EQ(values[600], 16384 / 32767.5f);
  EXPECT_EQ(values[601], -32768 / 32767.5f);
  // apu_2.txt holds other values than apu.txt.
  EXPECT_TRUE(ReadBytes(folder / "apu_2.txt") != before);
}

}  // namespace
