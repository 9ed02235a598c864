/*
 * Records 16-bit input from one device into a single process-wide buffer and writes it as a WAV
 * file. StartCapture sizes the buffer, initialises the audio library and keeps it held, opens and
 * starts the stream, and returns only once CaptureCallback has delivered a first buffer. The
 * callback runs on the audio side and shares its write position with the rest through the atomics
 * in state.data. StopCapture waits for the stream to finish, then cuts the counts to the frames
 * that arrived, and SaveCaptureWav writes only after that stop. Release undoes everything and is
 * the path of every failure and of FreeCapture, while device counts and names come from a cached
 * table.
 */
#include "calibration/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <regex>
#include <span>
#include <string_view>

#include "engine/clock.h"
#include "platform/audio_input.h"
#include "platform/wav_file.h"

namespace Myportaudiorecord {
namespace {

// numBytes (4 per frame) must fit the 32-bit field.
constexpr double kMaxFrames = 0x7FFFFFFF / 4;
// The first buffer must arrive within five seconds of the stream starting; the wait checks every 5
// ms.
constexpr uint64_t kFirstBufferWaitMs = 5000;
constexpr uint32_t kFirstBufferPollMs = 5;
// StopCapture waits at most 80 × 100 ms, that is 8 s, for the stream to end on its own.
constexpr uint32_t kStopWaitMs = 100;
constexpr int kStopWaits = 80;

// Only one recording exists for the whole process, and the callback reaches it only through
// state.data.
CaptureState state;
AudioInputBackend* backend = nullptr;

// A backend set by SetCaptureBackend takes the place of PortAudio.
AudioInputBackend& Library() { return backend ? *backend : PortAudioInput(); }

void Report(const char* what, int error) {
  std::fprintf(stderr, "audio capture: %s: error %d: %s\n", what, error, Library().ErrorText(error).c_str());
}

struct TableEntry {
  std::string name;
  // An index of -1 marks an entry that cannot be opened, and StartCapture rejects it.
  int libraryIndex = -1;
  int maxInputChannels = 0;
};

// The table the last count read (the names are read from it).
std::optional<std::vector<TableEntry>> counted;

// The device table; the library must be initialised.
int ReadTable(std::vector<TableEntry>& table) {
  table.clear();
  std::vector<AudioDeviceInfo> devices;
  if (int error = Library().ListDevices(devices); error != 0) return error;
  std::vector<TableEntry> inputs;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].maxInputChannels > 0)
      inputs.push_back({StableDeviceName(devices[i].name), static_cast<int>(i), devices[i].maxInputChannels});
  }
  // With no input devices the table stays empty, without even the default entry.
  if (inputs.empty()) return 0;
  // Entry 0 is the system default under kDefaultInputName. A default index outside the list keeps
  // the entry with index -1, so real inputs are still numbered from 1.
  TableEntry system{kDefaultInputName, Library().DefaultInputDevice(), 0};
  if (system.libraryIndex >= 0 && static_cast<size_t>(system.libraryIndex) < devices.size())
    system.maxInputChannels = devices[system.libraryIndex].maxInputChannels;
  else
    system.libraryIndex = -1;
  table.push_back(std::move(system));
  table.insert(table.end(), inputs.begin(), inputs.end());
  return 0;
}

// Reads the device table between its own Initialize and Terminate.
int QueryTable(std::vector<TableEntry>& table) {
  if (int error = Library().Initialize(); error != 0) {
    Report("initialise", error);
    return error;
  }
  const int error = ReadTable(table);
  if (error != 0) Report("list devices", error);
  const int released = Library().Terminate();
  if (released != 0) Report("terminate", released);
  // A listing error is reported in preference to a terminate error.
  return error != 0 ? error : released;
}

// Undoes whatever a recording holds: the stream, the library, the buffer.
void Release() {
  if (state.stream) {
    state.stream->Stop();
    state.stream->Close();
    state.stream.reset();
  }
  if (state.libraryHeld) {
    Library().Terminate();
    state.libraryHeld = false;
  }
  // Swapping with an empty vector frees the memory, which clear would keep.
  std::vector<int16_t>().swap(state.buffer);
  state.data.buffer = nullptr;
  state.data.maxFrameIndex = 0;
  state.data.frameIndex.store(0);
  state.data.bufferArrived.store(false);
  state.totalFrames = state.numSamples = state.numBytes = 0;
  state.stopped = false;
}

int32_t FailStart(const char* what, int error) {
  Report(what, error);
  Release();
  return kCaptureError;
}

}  // namespace

const CaptureState& GetCaptureState() { return state; }

void SetCaptureBackend(AudioInputBackend* library) {
  backend = library;
  counted.reset();
}

std::string StableDeviceName(const std::string& libraryName) {
  static const std::regex address(R"( \((plug)?hw:\d+,\d+\)$)");
  return std::regex_replace(libraryName, address, "");
}

int32_t StartCapture(int32_t device, double seconds) {
  // StopCapture drops the stream, so a new start is allowed after it, and Release then discards
  // the stopped samples even if they were never saved.
  if (state.stream) return kCaptureError;  // one recording at a time
  Release();                                // what an earlier recording left
  const double frames = seconds * kSampleRate;
  // NaN fails the first test. A fractional count is truncated, so 1.5 frames gives one.
  if (!(frames >= 1.0) || frames > kMaxFrames) return kCaptureError;
  state.totalFrames = static_cast<int32_t>(frames);
  state.numSamples = kChannels * state.totalFrames;
  state.numBytes = 2 * state.numSamples;
  try {
    state.buffer.assign(static_cast<size_t>(state.numSamples), 0);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "audio capture: no memory for %d frames\n", state.totalFrames);
    Release();
    return kCaptureError;
  }
  state.data.buffer = state.buffer.data();
  state.data.maxFrameIndex = state.totalFrames;
  state.data.frameIndex.store(0);
  state.data.bufferArrived.store(false);

  // From here on libraryHeld makes every failure path terminate the library.
  if (int error = Library().Initialize(); error != 0) return FailStart("initialise", error);
  state.libraryHeld = true;
  std::vector<TableEntry> table;
  if (int error = ReadTable(table); error != 0) return FailStart("list devices", error);
  // Indexes refer to a table read now, not to the cached one that counts and names come from.
  if (device < 0 || static_cast<size_t>(device) >= table.size() || table[device].libraryIndex < 0) {
    std::fprintf(stderr, "audio capture: no input device %d\n", device);
    Release();
    return kCaptureError;
  }
  int error = 0;
  state.stream = Library().OpenInput(table[device].libraryIndex, kChannels, kSampleRate, kFramesPerBuffer,
                                     &CaptureCallback, &state.data, error);
  if (!state.stream) return FailStart("open stream", error);
  if (error = state.stream->Start(); error != 0) return FailStart("start stream", error);

  EngineClock& clock = GetEngineClock();
  const uint64_t started = clock.NowMs();
  while (!state.data.bufferArrived.load(std::memory_order_acquire)) {
    // An IsActive result of zero or below, meaning ended or failed, stops the wait early.
    if (clock.NowMs() - started >= kFirstBufferWaitMs || state.stream->IsActive() <= 0) {
      std::fprintf(stderr, "audio capture: no input arrived\n");
      Release();
      return kCaptureError;
    }
    clock.SleepMs(kFirstBufferPollMs);
  }
  return 0;
}

int CaptureCallback(const void* input, void*, unsigned long frameCount, void* userData) {
  auto* data = static_cast<CaptureData*>(userData);
  const int32_t index = data->frameIndex.load(std::memory_order_relaxed);
  // Clamped at zero, so a full buffer copies nothing and the callback returns 1.
  const auto remaining = static_cast<unsigned long>(std::max(0, data->maxFrameIndex - index));
  const unsigned long n = std::min(remaining, frameCount);
  // The buffer starts zeroed, which is what a null input leaves.
  if (input && n > 0)
    std::memcpy(data->buffer + static_cast<size_t>(index) * kChannels, input, n * kChannels * sizeof(int16_t));
  // The release store pairs with StopCapture's acquire load, so the copied samples are visible
  // there.
  data->frameIndex.store(index + static_cast<int32_t>(n), std::memory_order_release);
  data->bufferArrived.store(true, std::memory_order_release);
  // In PortAudio's convention, 1 ends the stream once the buffer is full, and 0 keeps it running.
  return remaining < frameCount ? 1 : 0;
}

int32_t StopCapture() {
  if (!state.stream) return kCaptureError;
  EngineClock& clock = GetEngineClock();
  // The stream stays active until the callback has returned 1, or until the 8 s run out.
  for (int waits = 0; waits < kStopWaits && state.stream->IsActive() == 1; ++waits) clock.SleepMs(kStopWaitMs);
  if (int error = state.stream->Stop(); error != 0) Report("stop stream", error);
  const int closed = state.stream->Close();
  state.stream.reset();
  // After a close failure stopped stays false, so SaveCaptureWav refuses the buffer.
  if (closed != 0) {
    Report("close stream", closed);
    Library().Terminate();
    state.libraryHeld = false;
    return kCaptureError;
  }
  // Counts shrink to the frames that arrived: 1000 frames of a 48000-frame buffer give kChannels ×
  // 1000 samples.
  const int32_t frames = state.data.frameIndex.load(std::memory_order_acquire);
  state.numSamples = kChannels * frames;
  state.numBytes = 2 * state.numSamples;
  state.stopped = true;
  return 0;
}

int32_t SaveCaptureWav(const std::string& path) {
  if (!state.stopped) return kCaptureError;
  return WriteStereoWav(path, state.buffer.data(), state.numSamples / kChannels);
}

int32_t WriteStereoWav(const std::string& path, const int16_t* samples, int32_t frames) {
  if (frames < 0) return kCaptureError;
  std::string error;
  // The caller must supply frames × kChannels samples.
  const std::span<const int16_t> take(samples, static_cast<size_t>(frames) * kChannels);
  if (!WriteStereoWav16Atomically(path, kSampleRate, take, &error)) {
    std::fprintf(stderr, "audio capture: %s\n", error.c_str());
    return kCaptureError;
  }
  return 0;
}

int32_t FreeCapture() {
  Release();
  return 0;
}

int32_t CountCaptureDevices() {
  // A failed count leaves no cache, so the next name lookup reads the table again.
  counted.reset();
  std::vector<TableEntry> table;
  if (QueryTable(table) != 0) return -1;
  counted = std::move(table);
  return static_cast<int32_t>(counted->size());
}

int32_t GetCaptureDeviceName(int32_t index, std::string& name) {
  name.clear();
  // The names of the table the last count read: the indexes a caller has
  // belong to that enumeration, and opening the library once per name made
  // a search pass cost several times what it waits between passes.
  if (!counted) {
    std::vector<TableEntry> table;
    if (QueryTable(table) != 0) return 0;
    counted = std::move(table);
  }
  const std::vector<TableEntry>& table = *counted;
  // An index outside the table gives an empty name and 0 channels, the same result as a failed
  // read.
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return 0;
  name = table[index].name;
  // The default entry reports the default device's channels, or 0 when the library gave no usable
  // default.
  return table[index].maxInputChannels;
}

}  // namespace Myportaudiorecord
