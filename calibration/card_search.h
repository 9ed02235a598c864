#pragma once
// Finding the Network Interface's own sound card among the capture devices.
// The card appears under the name its USB codec reports, with text before
// or after it depending on the system; names are untrusted and only read
// within their bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

class CaptureApi;

// The codec's name: "USB Audio CODEC" (a trailing blank allowed), or the 15
// characters from the first "USB" within the name's first `searched`
// characters are "USB Audio CODEC".
bool IsUsbAudioCodecName(std::string_view name, size_t searched = std::string_view::npos);
// Whether a capture device is the interface's card: it has input channels
// and its name is "USB Audio CODEC" (a trailing blank allowed), or the 15
// characters from the first "USB" within the name's first 65 characters are
// "USB Audio CODEC".
bool IsInterfaceCard(std::string_view name, int32_t maxInputChannels);

struct CardSearchPass {
  int32_t deviceCount = 0;  // as the capture counted them (-1: library error)
  int32_t card = -1;        // the first matching device, -1 when none
};

// One look through the capture devices, enumerated afresh.
CardSearchPass FindInterfaceCard(CaptureApi& capture);
