/*
 * Lists ALSA sound cards and reads or writes their simple mixer elements through function pointers
 * bound from the library at run time. AlsaMixerBackend gets the bound table on each call through
 * Table, which loads it lazily. ReadElements and SetCaptureVolume then open a fresh OpenMixer,
 * walk its elements, and let the OpenMixer close the handle when it goes out of scope. Describe
 * turns one element into a MixerElement, reading its capture volume on the first channel that has
 * one and the item its capture source switch selects.
 */
#include "platform/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>

#include "engine/shared_library.h"

namespace {

// The functions of ALSA's that the mixers need.
struct AlsaTable {
  // Each member has the exact type of the ALSA function it stands for, so the calls below are
  // checked against asoundlib's declarations.
  decltype(&snd_mixer_open) mixer_open;
  decltype(&snd_mixer_attach) mixer_attach;
  decltype(&snd_mixer_selem_register) mixer_selem_register;
  decltype(&snd_mixer_load) mixer_load;
  decltype(&snd_mixer_close) mixer_close;
  decltype(&snd_mixer_selem_has_capture_channel) mixer_selem_has_capture_channel;
  decltype(&snd_mixer_selem_get_name) mixer_selem_get_name;
  decltype(&snd_mixer_selem_has_capture_volume) mixer_selem_has_capture_volume;
  decltype(&snd_mixer_selem_get_capture_volume_range) mixer_selem_get_capture_volume_range;
  decltype(&snd_mixer_selem_get_capture_volume) mixer_selem_get_capture_volume;
  decltype(&snd_mixer_selem_is_enum_capture) mixer_selem_is_enum_capture;
  decltype(&snd_mixer_selem_get_enum_item) mixer_selem_get_enum_item;
  decltype(&snd_mixer_selem_get_enum_item_name) mixer_selem_get_enum_item_name;
  decltype(&snd_card_next) card_next;
  decltype(&snd_card_get_name) card_get_name;
  decltype(&snd_mixer_first_elem) mixer_first_elem;
  decltype(&snd_mixer_elem_next) mixer_elem_next;
  decltype(&snd_mixer_selem_is_active) mixer_selem_is_active;
  decltype(&snd_mixer_selem_set_capture_volume_all) mixer_selem_set_capture_volume_all;
};

void BindAlsa(SharedLibrary& library, AlsaTable& alsa) {
  // Each string must match the exported symbol of the member it fills.
  library.Bind(alsa.mixer_open, "snd_mixer_open");
  library.Bind(alsa.mixer_attach, "snd_mixer_attach");
  library.Bind(alsa.mixer_selem_register, "snd_mixer_selem_register");
  library.Bind(alsa.mixer_load, "snd_mixer_load");
  library.Bind(alsa.mixer_close, "snd_mixer_close");
  library.Bind(alsa.mixer_selem_has_capture_channel, "snd_mixer_selem_has_capture_channel");
  library.Bind(alsa.mixer_selem_get_name, "snd_mixer_selem_get_name");
  library.Bind(alsa.mixer_selem_has_capture_volume, "snd_mixer_selem_has_capture_volume");
  library.Bind(alsa.mixer_selem_get_capture_volume_range, "snd_mixer_selem_get_capture_volume_range");
  library.Bind(alsa.mixer_selem_get_capture_volume, "snd_mixer_selem_get_capture_volume");
  library.Bind(alsa.mixer_selem_is_enum_capture, "snd_mixer_selem_is_enum_capture");
  library.Bind(alsa.mixer_selem_get_enum_item, "snd_mixer_selem_get_enum_item");
  library.Bind(alsa.mixer_selem_get_enum_item_name, "snd_mixer_selem_get_enum_item_name");
  library.Bind(alsa.card_next, "snd_card_next");
  library.Bind(alsa.card_get_name, "snd_card_get_name");
  library.Bind(alsa.mixer_first_elem, "snd_mixer_first_elem");
  library.Bind(alsa.mixer_elem_next, "snd_mixer_elem_next");
  library.Bind(alsa.mixer_selem_is_active, "snd_mixer_selem_is_active");
  library.Bind(alsa.mixer_selem_set_capture_volume_all, "snd_mixer_selem_set_capture_volume_all");
}

// An attached, loaded simple mixer; null when any step failed.
class OpenMixer {
 public:
  OpenMixer(const AlsaTable& alsa, const std::string& device) : alsa_(alsa) {
    // On failure the handle is reset to null, so neither Get nor the destructor sees whatever
    // value the failed open left.
    if (alsa.mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return;
    }
    // Attach, register and load run in that order and stop at the first failure. The half-built
    // mixer is closed here because afterwards the destructor only sees null.
    if (alsa.mixer_attach(mixer_, device.c_str()) < 0 || alsa.mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        alsa.mixer_load(mixer_) < 0) {
      alsa.mixer_close(mixer_);
      mixer_ = nullptr;
    }
  }
  ~OpenMixer() {
    if (mixer_) alsa_.mixer_close(mixer_);
  }
  OpenMixer(const OpenMixer&) = delete;
  OpenMixer& operator=(const OpenMixer&) = delete;
  snd_mixer_t* Get() const { return mixer_; }

 private:
  // This is held by reference, so the table must outlive this mixer, which closes through it.
  const AlsaTable& alsa_;
  snd_mixer_t* mixer_ = nullptr;
};

// The first channel the element has a capture volume on.
bool FirstCaptureChannel(const AlsaTable& alsa, snd_mixer_elem_t* element, snd_mixer_selem_channel_id_t& channel) {
  // Scans every channel id from the first up to SND_MIXER_SCHN_LAST and stops at the first one
  // with capture; a false answer leaves channel unset.
  for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
    const auto id = static_cast<snd_mixer_selem_channel_id_t>(c);
    if (alsa.mixer_selem_has_capture_channel(element, id)) {
      channel = id;
      return true;
    }
  }
  return false;
}

MixerElement Describe(const AlsaTable& alsa, snd_mixer_elem_t* element) {
  MixerElement out;
  out.name = alsa.mixer_selem_get_name(element);
  snd_mixer_selem_channel_id_t channel;
  // captureVolume is set only when all four calls succeed. After a failure partway, minimum,
  // maximum or value may already hold what the earlier calls wrote.
  if (alsa.mixer_selem_has_capture_volume(element) && FirstCaptureChannel(alsa, element, channel) &&
      alsa.mixer_selem_get_capture_volume_range(element, &out.minimum, &out.maximum) == 0 &&
      alsa.mixer_selem_get_capture_volume(element, channel, &out.value) == 0)
    out.captureVolume = true;
  unsigned int item = 0;
  char itemName[128];
  // The selected item is read from the front-left channel only.
  if (alsa.mixer_selem_is_enum_capture(element) &&
      alsa.mixer_selem_get_enum_item(element, SND_MIXER_SCHN_FRONT_LEFT, &item) == 0 &&
      alsa.mixer_selem_get_enum_item_name(element, item, sizeof itemName, itemName) == 0) {
    // Forces a terminator in case the name filled the whole buffer.
    itemName[sizeof itemName - 1] = '\0';
    out.captureEnum = true;
    out.selectedItem = itemName;
  }
  return out;
}

// Without the library only "default" is listed, and it does not open.
class AlsaMixerBackend final : public MixerBackend {
 public:
  explicit AlsaMixerBackend(std::string libraryName) : library_(std::move(libraryName), BindAlsa) {}

  std::vector<MixerDevice> ListMixers() override {
    // "default" comes first whether or not the library loads.
    std::vector<MixerDevice> mixers{{"default", "default"}};
    const AlsaTable* alsa = Table();
    if (!alsa) return mixers;
    int card = -1;
    // snd_card_next starts from -1 and moves to the next card index, giving -1 after the last
    // card. A negative answer is an error and also ends the list.
    while (alsa->card_next(&card) == 0 && card >= 0) {
      char* name = nullptr;
      // The device string is hw: plus the card index, so card 1 gives "hw:1". The name stays empty
      // when the card's name cannot be read.
      MixerDevice device{"hw:" + std::to_string(card), {}};
      if (alsa->card_get_name(card, &name) == 0 && name) device.name = name;
      // snd_card_get_name hands back a heap string that the caller frees; freeing a null pointer
      // does nothing.
      std::free(name);
      mixers.push_back(std::move(device));
    }
    return mixers;
  }

  bool ReadElements(const std::string& device, std::vector<MixerElement>& elements) override {
    const AlsaTable* table = Table();
    if (!table) return false;
    const AlsaTable& alsa = *table;
    OpenMixer mixer(alsa, device);
    if (!mixer.Get()) return false;
    // The caller's vector is cleared only after the mixer opens, so on a false answer it keeps
    // what it held.
    elements.clear();
    for (snd_mixer_elem_t* e = alsa.mixer_first_elem(mixer.Get()); e; e = alsa.mixer_elem_next(e)) {
      // Inactive elements are left out of the list.
      if (!alsa.mixer_selem_is_active(e)) continue;
      elements.push_back(Describe(alsa, e));
    }
    return true;
  }

  bool SetCaptureVolume(const std::string& device, const std::string& element, long value) override {
    const AlsaTable* table = Table();
    if (!table) return false;
    const AlsaTable& alsa = *table;
    OpenMixer mixer(alsa, device);
    if (!mixer.Get()) return false;
    for (snd_mixer_elem_t* e = alsa.mixer_first_elem(mixer.Get()); e; e = alsa.mixer_elem_next(e)) {
      // The name is compared exactly, and elements without a capture volume are skipped even if
      // their name matches.
      if (element != alsa.mixer_selem_get_name(e) || !alsa.mixer_selem_has_capture_volume(e)) continue;
      // Only the first match is written, and its result is the answer.
      return alsa.mixer_selem_set_capture_volume_all(e, value) == 0;
    }
    // No element by that name has a capture volume.
    return false;
  }

 private:
  // The table, loaded on first use; a missing library is told once.
  const AlsaTable* Table() {
    std::string error;
    const AlsaTable* alsa = library_.Get(&error);
    // Prints only on the first failure; later failing calls stay silent.
    if (!alsa && !told_) std::fprintf(stderr, "mixer: %s\n", error.c_str());
    // Latches: once set, told_ never clears, even if a later call succeeds.
    told_ = told_ || !alsa;
    return alsa;
  }

  LazyLibrary<AlsaTable> library_;
  bool told_ = false;
};

}  // namespace

std::unique_ptr<MixerBackend> MakeAlsaMixerBackend(const std::string& libraryName) {
  return std::make_unique<AlsaMixerBackend>(libraryName);
}
