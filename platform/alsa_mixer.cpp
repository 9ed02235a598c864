#include "platform/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace {

// An attached, loaded simple mixer; null when any step failed.
class OpenMixer {
 public:
  explicit OpenMixer(const std::string& device) {
    if (snd_mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return;
    }
    if (snd_mixer_attach(mixer_, device.c_str()) < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0) {
      snd_mixer_close(mixer_);
      mixer_ = nullptr;
    }
  }
  ~OpenMixer() {
    if (mixer_) snd_mixer_close(mixer_);
  }
  OpenMixer(const OpenMixer&) = delete;
  OpenMixer& operator=(const OpenMixer&) = delete;
  snd_mixer_t* Get() const { return mixer_; }

 private:
  snd_mixer_t* mixer_ = nullptr;
};

// The first channel the element has a capture volume on.
bool FirstCaptureChannel(snd_mixer_elem_t* element, snd_mixer_selem_channel_id_t& channel) {
  for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
    const auto id = static_cast<snd_mixer_selem_channel_id_t>(c);
    if (snd_mixer_selem_has_capture_channel(element, id)) {
      channel = id;
      return true;
    }
  }
  return false;
}

MixerElement Describe(snd_mixer_elem_t* element) {
  MixerElement out;
  out.name = snd_mixer_selem_get_name(element);
  snd_mixer_selem_channel_id_t channel;
  if (snd_mixer_selem_has_capture_volume(element) && FirstCaptureChannel(element, channel) &&
      snd_mixer_selem_get_capture_volume_range(element, &out.minimum, &out.maximum) == 0 &&
      snd_mixer_selem_get_capture_volume(element, channel, &out.value) == 0)
    out.captureVolume = true;
  unsigned int item = 0;
  char itemName[128];
  if (snd_mixer_selem_is_enum_capture(element) && snd_mixer_selem_get_enum_item(element, SND_MIXER_SCHN_FRONT_LEFT, &item) == 0 &&
      snd_mixer_selem_get_enum_item_name(element, item, sizeof itemName, itemName) == 0) {
    itemName[sizeof itemName - 1] = '\0';
    out.captureEnum = true;
    out.selectedItem = itemName;
  }
  return out;
}

class AlsaMixerBackend final : public MixerBackend {
 public:
  std::vector<MixerDevice> ListMixers() override {
    std::vector<MixerDevice> mixers{{"default", "default"}};
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
      char* name = nullptr;
      MixerDevice device{"hw:" + std::to_string(card), {}};
      if (snd_card_get_name(card, &name) == 0 && name) device.name = name;
      std::free(name);
      mixers.push_back(std::move(device));
    }
    return mixers;
  }

  bool ReadElements(const std::string& device, std::vector<MixerElement>& elements) override {
    OpenMixer mixer(device);
    if (!mixer.Get()) return false;
    elements.clear();
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.Get()); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      elements.push_back(Describe(e));
    }
    return true;
  }

  bool SetCaptureVolume(const std::string& device, const std::string& element, long value) override {
    OpenMixer mixer(device);
    if (!mixer.Get()) return false;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.Get()); e; e = snd_mixer_elem_next(e)) {
      if (element != snd_mixer_selem_get_name(e) || !snd_mixer_selem_has_capture_volume(e)) continue;
      return snd_mixer_selem_set_capture_volume_all(e, value) == 0;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<MixerBackend> MakeAlsaMixerBackend() { return std::make_unique<AlsaMixerBackend>(); }
