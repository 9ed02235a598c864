// The test signals of the acoustic editors and the wizard's lowest-frequency node.
#include "engine/acoustic_editor.h"

#include "engine/acoustic_edit_shared.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"

using namespace acoustic_edit;

namespace {

SystemSetupState& S() { return EngineState(); }

constexpr LevelStep kLowestSignalOnLevel{-80};
constexpr LevelStep kLowestSignalOffLevel = kLevelOffStep;

}  // namespace

// Builds the mode byte: 0x20 mutes the tweeter, 0x40 the mid driver, 0x80 the woofer. 0x03 is
// added whenever pink noise plays or any driver is muted, and pink picks mode 4, otherwise mode 6.
// For example, pink with the woofer muted sends mode 4 with 0x83.
void SetDriverMutes(bool pink, bool muteTweeter, bool muteMid, bool muteWoofer) {
  const uint8_t address = SelectedAddress();
  if (address == 0 || !HasNodeAt(address) || !SelectedLoudspeakerRecord()) return;
  const bool mid = muteMid && IsSelectedThreeWay();  // a two-way node has no mid driver
  uint8_t value = 0;
  if (muteTweeter) value |= 0x20;
  if (mid) value |= 0x40;
  if (muteWoofer) value |= 0x80;
  if (pink || value != 0) value |= 0x03;
  SendTestSignalMode(address, pink ? 4 : 6, value);
}

void SetLowestTestSignal(bool on) {
  const int32_t address = S().TestSignalNodeAddress;
  if (!IsOffline() && HasNodeAt(address))
    SendTestSignalMode(static_cast<uint8_t>(address), 4, on ? 3 : 0);
  SetMasterVolume(on ? kLowestSignalOnLevel : kLowestSignalOffLevel);
}

// A key of 0 or an address of 0 means no match, and then nothing changes.
void SelectLowestNode(std::string_view listText) {
  const int32_t key = ParseNodeKeyFromText(listText);
  if (key == 0) return;
  const int32_t address = FindAddressOfKey(key);
  if (address == 0) return;
  const int32_t previous = S().TestSignalNodeAddress;
  // The old signal node is silenced only when it is a node address (above 1) and the setup is
  // online; every node is put back to normal mode first.
  if (previous > 1 && !IsOffline()) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    if (HasNodeAt(previous)) SendTestSignalMode(static_cast<uint8_t>(previous), 0, 0);
  }
  S().TestSignalNodeAddress = address;
  // The key becomes the setup's reference, the address becomes both the lowest and the test-signal
  // node, and the selection goes back to 1.
  S().header.referenceNodeKey = key;
  S().LowestNodeAddress = address;
  S().SelectedNode = 1;
  SendTestSignalMode(static_cast<uint8_t>(address), 4, 3);
  SetNodeMode(static_cast<uint8_t>(address), true, false, true);
}
