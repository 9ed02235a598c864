#pragma once
// The sound cards' mixers as the recording-level code sees them: a list of
// mixers and, per mixer, its simple elements with their capture volume and
// capture source. Each call opens the mixer afresh and closes it again, so a
// card plugged in meanwhile is seen. Plain C++; tests put a fake in place.

#include <memory>
#include <string>
#include <vector>

struct MixerDevice {
  std::string device;  // what the mixer is opened by: "default", "hw:N"
  std::string name;    // the card's name ("default" for the first)
};

struct MixerElement {
  std::string name;
  bool captureVolume = false;
  long minimum = 0;
  long maximum = 0;
  long value = 0;  // the first channel's capture volume
  // A capture source switch ("Capture Source", "Input Source") and the name
  // of the item it selects.
  bool captureEnum = false;
  std::string selectedItem;
};

class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  // Mixer 0 is "default" (which also reaches a sound server's plug-in), then
  // one per card in the system's order.
  virtual std::vector<MixerDevice> ListMixers() = 0;
  // False when the mixer does not open or load.
  virtual bool ReadElements(const std::string& device, std::vector<MixerElement>& elements) = 0;
  // Writes value to every channel of the element's capture volume.
  virtual bool SetCaptureVolume(const std::string& device, const std::string& element, long value) = 0;
};

// The ALSA mixers, through the library of that file name, loaded by the first
// call that needs it. Without the library only "default" is listed and no
// mixer opens.
inline constexpr const char* kAlsaLibrary = "libasound.so.2";
std::unique_ptr<MixerBackend> MakeAlsaMixerBackend(const std::string& libraryName = kAlsaLibrary);
