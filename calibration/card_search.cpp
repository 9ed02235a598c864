/*
 * Looks for the interface's sound card in one fresh enumeration: FindInterfaceCard counts the
 * devices, reads each name and channel count in table order, and keeps the first device
 * IsInterfaceCard accepts. A count of 0 or -1 runs no loop and leaves the card at -1.
 */
#include "calibration/card_search.h"

#include <string>

#include "calibration/capture_api.h"

namespace {

constexpr std::string_view kCardName = "USB Audio CODEC";
// Only the start of a name is searched: longer names are cut there.
constexpr size_t kSearchedLength = 65;

}  // namespace

bool IsUsbAudioCodecName(std::string_view name, size_t searched) {
  if (name == kCardName || name == "USB Audio CODEC ") return true;
  const std::string_view start = name.substr(0, searched);
  const size_t usb = start.find("USB");
  if (usb == std::string_view::npos) return false;
  // Only the first "USB" in the searched start counts: "Generic USB Audio CODEC" matches, while
  // "USB Hub USB Audio CODEC" does not, because the 15 characters at its first "USB" differ.
  return start.substr(usb, kCardName.size()) == kCardName;
}

bool IsInterfaceCard(std::string_view name, int32_t maxInputChannels) {
  return maxInputChannels > 0 && IsUsbAudioCodecName(name, kSearchedLength);
}

CardSearchPass FindInterfaceCard(CaptureApi& capture) {
  CardSearchPass pass;
  pass.deviceCount = capture.CountCaptureDevices();
  for (int32_t i = 0; i < pass.deviceCount; ++i) {
    int32_t channels = 0;
    const std::string name = capture.GetCaptureDeviceName(i, channels);
    if (IsInterfaceCard(name, channels)) {
      pass.card = i;
      break;
    }
  }
  return pass;
}
