#include "engine/id_tone.h"

#include <cstdint>

#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"

namespace {

SystemSetupState& S() { return EngineState(); }

constexpr LevelStep kLoudspeakerToneLevel{-95};
constexpr LevelStep kSubwooferToneLevel{-80};
constexpr int32_t kStopTick = 2;  // ticks counted before the one that stops the tone

// The selected node when a tone may start on it: online, a key, no tone yet,
// and a record of one of the kinds asked for; 0 otherwise.
uint8_t ToneCandidate(bool loudspeaker) {
  const int32_t address = S().SelectedNode;
  if (IsOffline() || S().IdToneOn || !HasNodeAt(address)) return 0;
  const int32_t kind = RecordKindAt(address);
  const bool fits = loudspeaker ? (kind == kKindTwoWay || kind == kKindThreeWay) : kind == kKindSubwoofer;
  return fits ? static_cast<uint8_t>(address) : 0;
}

// A sine at 0 Hz would be silence: an unset crossover counts as the default.
uint32_t ToneFrequency(const SubwooferRecord& r) {
  return static_cast<uint32_t>(EffectiveCrossoverHz(r));
}

void BeginTone(uint8_t address) {
  S().idToneAddress = address;
  S().idToneKind = RecordKindAt(address);
  S().IdToneTicks = 0;
}

void Identify(uint8_t address) { SetNodeMode(address, true, false, true); }

}  // namespace

void StartIdTone() {
  if (ToneCandidate(false)) {
    StartSubwooferIdTone();
  } else if (ToneCandidate(true)) {
    StartLoudspeakerIdTone();
  }
}

void StartLoudspeakerIdTone() {
  const uint8_t address = ToneCandidate(true);
  if (!address) return;
  BeginTone(address);
  Identify(address);
  SendTestSignalMode(address, 4, 3);
  SetMasterVolume(kLoudspeakerToneLevel);
  S().IdToneOn = 1;
}

void StartSubwooferIdTone() {
  const uint8_t address = ToneCandidate(false);
  if (!address) return;
  const SubwooferRecord& r = *SubwooferRecordAt(address);
  BeginTone(address);
  SendInputRouting(address, 1, 0, 1, 3);  // input 1, both sides
  ReceiveReply();
  const uint8_t value18[3] = {0x80, 0x00, 0x00};
  SendCommand18(address, value18);
  ReceiveReply();
  Identify(address);
  SetMasterVolume(kSubwooferToneLevel);
  SendTestTone(address, 0, 3, ToneFrequency(r));
  // Bass-management bypass would keep the sine from the driver.
  if (S().bypassOn) {
    SendCommand2D(address, 0);
    ReceiveReply();
  }
  S().IdToneOn = 1;
}

void StopIdTone() {
  const int32_t address = S().idToneAddress;
  const int32_t kind = S().idToneKind;
  if (!IsNodeAddress(address)) return;
  S().idToneAddress = 0;
  S().idToneKind = 0;
  SetMasterVolume(kLevelOffStep);
  // A node that vanished, or whose address now holds another node, is left alone.
  if (IsOffline() || S().NodeKey[address] == 0 || RecordKindAt(address) != kind) return;
  const uint8_t node = static_cast<uint8_t>(address);
  SetNodeMode(node, false, false, true);
  if (kind == kKindTwoWay || kind == kKindThreeWay) {
    SendTestSignalMode(node, 4, 0);
    return;
  }
  const SubwooferRecord& r = *SubwooferRecordAt(address);
  SendTestTone(node, 0, 0, ToneFrequency(r));
  if (S().bypassOn) {
    SendCommand2D(node, 1);
    ReceiveReply();
  }
  // The start put its own slot modes and input routing in place of the record's.
  SendSubwooferValue18(node);
  SendSubwooferRouting(node);
}

bool IsIdToneOn() { return S().IdToneOn != 0; }

void CountDownIdTone() {
  if (!S().IdToneOn) return;
  if (S().IdToneTicks >= kStopTick) {
    StopIdTone();
    S().IdToneOn = 0;
    S().IdToneTicks = 0;
  } else {
    ++S().IdToneTicks;
  }
}

void StopPlayingIdTone() {
  StopIdTone();
  S().IdToneOn = 0;
  S().IdToneTicks = 0;
}
