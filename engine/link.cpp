#include "engine/link.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <numbers>

#include "engine/frame_codec.h"
#include "engine/state.h"

namespace {

HidTransport* transport = nullptr;
// Held while one frame's reports are written; replies are read outside it.
// Every frame goes out from the GUI thread today, so the lock is never
// contended: it stays so that a second sender (a worker thread) cannot
// interleave its reports with a frame's.
std::mutex linkLock;
// Counted from program start; a state reset leaves them alone.
uint32_t framesSent = 0;
uint32_t linkErrors = 0;

LinkState& L() { return EngineState().link; }

// The five bytes of the interface's unsolicited two-byte message 01 7E.
constexpr uint8_t kUnsolicitedMessage[] = {0x01, 0x7E, 0x53, 0x97, 0x7E};

// Counts a link error unless the frame just sent went to the interface or was a ping.
void CountLinkError() {
  if (L().txFrame[0] == kInterfaceAddress || L().txFrame[1] == kCmdPing) return;
  ++linkErrors;
}

// Fills address, command and payload and sends the frame.
void SendPayload(uint8_t address, uint8_t command, const uint8_t* payload, size_t count) {
  count = std::min(count, kMaxFramePayload);
  L().txFrame[0] = address;
  L().txFrame[1] = command;
  if (count) std::memcpy(L().txFrame + 2, payload, count);
  L().frameLength = static_cast<uint8_t>(count + 5);
  SendFrame();
}

// A frame without payload still hands memcpy a real pointer (GCC checks it even where count is 0).
void SendBare(uint8_t address, uint8_t command) {
  static constexpr uint8_t kNoPayload[1] = {};
  SendPayload(address, command, kNoPayload, 0);
}

void SendBytes(uint8_t address, uint8_t command, std::initializer_list<uint8_t> payload) {
  SendPayload(address, command, payload.begin(), payload.size());
}

// Writes one output report; its frame bytes count as written unless it failed.
void WriteOneReport(const uint8_t* bytes, int count, bool last, int reportLength) {
  uint8_t* report = L().outputReport;
  report[0] = 0;
  report[1] = static_cast<uint8_t>(count | (last ? 0x80 : 0));
  std::memcpy(report + 2, bytes, count);
  std::memset(report + 2 + count, 0, reportLength - 2 - count);
  if (transport->WriteReport(report, reportLength, kReportWriteWaitMs)) L().bytesWritten += count;
}

// Data bytes a parameter write carries, by the class in the access byte.
size_t ParameterDataBytes(uint8_t access) {
  if (access & 0x80) return 0;  // a read
  switch (access & 0x0F) {
    case 1: case 2: case 3: case 8: return 3;
    case 4: return 9;
    case 5: case 6: return 12;
    case 7: return 18;
    default: return 0;
  }
}

}  // namespace

void SetLinkTransport(HidTransport* t) {
  transport = t;
  SetEngineResetHook(CloseInterfaceHid);  // a state reset closes the interface
}

HidTransport* GetLinkTransport() { return transport; }

// Nothing to do: the lock is a static object, built before main() runs.
void InitEngineStatics() {}

// --- senders -------------------------------------------------------------------

void SendDiscoveryBroadcast() { SendBare(kBroadcastAddress, kCmdDiscovery); }

void SendAssignAddress(uint8_t address, uint32_t identifier, uint8_t newAddress) {
  SendBytes(address, kCmdAssignAddress,
            {static_cast<uint8_t>(identifier >> 16), static_cast<uint8_t>(identifier >> 8),
             static_cast<uint8_t>(identifier), newAddress});
}

void SendCommand03(uint8_t address) { SendBare(address, kCmd03); }
void SendCommand04(uint8_t address) { SendBare(address, kCmd04); }

uint32_t TestSignalPhaseStep(uint32_t frequencyHz) {
  const uint32_t f = std::min<uint32_t>(frequencyHz, 24000);
  // The product is held in single precision before rounding, as the nodes expect.
  const float product = static_cast<float>(f * 8388608.0 * 2.0 * std::numbers::pi / 192000.0);
  return static_cast<uint32_t>(std::floor(product + 0.5));
}

void SendTestSignal(uint8_t address, int count, const uint8_t* bytes) {
  uint8_t payload[10];
  size_t n = 0;
  payload[n++] = bytes[0];
  if (count > 1) {
    std::memcpy(payload + n, bytes + 1, 3);
    n += 3;
  }
  if (count > 4) {
    std::memcpy(payload + n, bytes + 4, 3);
    n += 3;
  }
  if (count > 7) {
    const uint32_t f = static_cast<uint32_t>(bytes[7]) << 16 | static_cast<uint32_t>(bytes[8]) << 8 | bytes[9];
    const uint32_t step = TestSignalPhaseStep(f);
    payload[n++] = static_cast<uint8_t>(step >> 16);
    payload[n++] = static_cast<uint8_t>(step >> 8);
    payload[n++] = static_cast<uint8_t>(step);
  }
  SendPayload(address, kCmdTestSignal, payload, n);
}

void SendPing(uint8_t address) { SendBare(address, kCmdPing); }

void SendInputRouting(uint8_t address, uint8_t b, uint8_t c, uint8_t d, uint8_t value) {
  const uint8_t routing = static_cast<uint8_t>(((d << 4) & 0xF0) + ((c << 3) & 0x08) + (b & 0x03));
  SendBytes(address, kCmdInputRouting, {routing, value});
}

void SendParameterAccess(uint8_t address, uint8_t access, const uint8_t* bytes) {
  uint8_t payload[kMaxFramePayload];
  payload[0] = access;
  payload[1] = bytes[0];
  const size_t data = ParameterDataBytes(access);
  if (data) std::memcpy(payload + 2, bytes + 1, data);
  SendPayload(address, kCmdParameterAccess, payload, 2 + data);
}

void SendCommand11(uint8_t address, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  SendBytes(address, kCmd11,
            {static_cast<uint8_t>(((c << 1) & 0x06) + (b & 0x01)), static_cast<uint8_t>(((e << 4) & 0xF0) + (d & 0x0F))});
}

void SendStatusRequest(uint8_t address) { SendBare(address, kCmdStatusRequest); }
void SendCommand15(uint8_t address, uint8_t value) { SendBytes(address, kCmd15, {0x31, value}); }

void SendControlMode(uint8_t address, uint8_t value) {
  // Store (2) and recall (3) travel as 0x15 0x17; every other mode as 0x17.
  if (value == 2 || value == 3) {
    SendBytes(address, kCmd15, {0x17, value});
  } else {
    SendBytes(address, kCmdControlMode, {value});
  }
}

void SendCommand16(uint8_t address, uint8_t value) { SendBytes(address, kCmd16, {value}); }
void SendCommand18(uint8_t address, const uint8_t* bytes) { SendPayload(address, kCmd18, bytes, 3); }
// The buffer holds the gain as a 32-bit word high byte first; the frame
// carries its low three bytes (23 bits of gain), so byte 0 stays behind.
void SendMasterGain(uint8_t address, const uint8_t* buffer) { SendPayload(address, kCmdMasterGain, buffer + 1, 3); }
void SendIdentifyRequest(uint8_t address) { SendBare(address, kCmdIdentify); }
void SendNodeMode(uint8_t address, uint8_t mode) { SendBytes(address, kCmdNodeMode, {mode}); }
void SendCommand2D(uint8_t address, uint8_t value) { SendBytes(address, kCmd2D, {value}); }
void SendCommand3B(uint8_t address) { SendBytes(address, kCmd3B, {0x01}); }
void PingInterface() { SendPing(kInterfaceAddress); }
void RequestInterfaceIdentity() { SendIdentifyRequest(kInterfaceAddress); }

// --- frame and reply ---------------------------------------------------------------

namespace {

// Answers that carry data name neither command nor address: discovery,
// identify, a parameter read, the status requests (0x12, and 0x17 with 4).
bool RequestWantsData(const uint8_t* frame, size_t length) {
  const size_t payload = length - 5;
  switch (frame[1]) {
    case kCmdDiscovery:
    case kCmdIdentify:
    case kCmdStatusRequest: return true;
    case kCmdParameterAccess: return payload >= 1 && (frame[2] & 0x80) != 0;
    case kCmdControlMode: return payload >= 1 && frame[2] == 4;
    default: return false;
  }
}

// A reply the interface kept from an earlier frame would answer the next
// request that carries data, which could not tell: the interface's own ping
// answer comes after every stale reply, so reading up to it puts the link back in step.
void ReturnToStep() {
  LinkState& l = L();
  uint8_t frame[sizeof l.txFrame];
  const uint8_t length = l.frameLength;
  std::memcpy(frame, l.txFrame, length);
  PingInterface();
  ReceiveReply();
  std::memcpy(l.txFrame, frame, length);
  l.frameLength = length;
}

// The unescaped copy of a complete reception is sound (from the interface,
// CRC good), yet a request that wants an acknowledgement cannot take it: data
// of some length, or an acknowledgement naming another command or address.
// It answers an earlier frame.
bool IsStaleReply(const uint8_t* received, size_t length) {
  const LinkState& l = L();
  if (l.requestWantsData) return false;
  uint8_t reply[sizeof l.rxFrame];
  std::memcpy(reply, received, length);
  length = UnstuffReply(reply, length);
  // Code, one byte at least, CRC and end flag: shorter is the interface's own message.
  if (length < 6 || reply[0] != kReplySender || !ReplyCrcSound(reply, length - 1)) return false;
  return length != 7 || reply[2] != l.requestCommand || reply[3] != l.requestAddress;
}

}  // namespace

void SendFrame() {
  LinkState& l = L();
  const size_t unescaped = l.frameLength;
  const bool wantsData = unescaped >= 5 && RequestWantsData(l.txFrame, unescaped);
  // The answer to a frame nobody read may still come.
  if (l.awaitingReply) l.outOfStep = 1;
  if (wantsData && l.outOfStep && IsInterfaceOpen()) ReturnToStep();
  l.requestAddress = l.txFrame[0];
  l.requestCommand = l.txFrame[1];
  l.requestWantsData = wantsData ? 1 : 0;
  l.awaitingReply = l.txFrame[0] != kBroadcastAddress || l.txFrame[1] == kCmdDiscovery;
  ++framesSent;
  // End flag, CRC, then the escaping of payload and CRC.
  const size_t length = l.frameLength;
  l.txFrame[length - 1] = kFrameEndFlag;
  const uint16_t crc = FrameCrc(l.txFrame, length - 3);
  l.txFrame[length - 3] = static_cast<uint8_t>(crc >> 8);
  l.txFrame[length - 2] = static_cast<uint8_t>(crc);
  l.frameLength = static_cast<uint8_t>(StuffFrame(l.txFrame, length, sizeof l.txFrame));

  l.bytesWritten = 0;
  std::lock_guard<std::mutex> guard(linkLock);
  if (IsInterfaceOpen()) {
    transport->Flush();
    const int reportLength = l.outputReportLength;
    const int chunk = reportLength - 2;
    const uint8_t* next = l.txFrame;
    int remaining = l.frameLength;
    while (chunk > 0 && remaining > chunk) {
      WriteOneReport(next, chunk, false, reportLength);
      next += chunk;
      remaining -= chunk;
    }
    if (chunk > 0 && remaining > 0) WriteOneReport(next, remaining, true, reportLength);
  }
  if (l.bytesWritten != l.frameLength) CountLinkError();
}

namespace {

// A reply's reading, which ReceiveReplyWithin may leave between reports.
struct ReplyRead {
  int discards = 0;
  int reports = 0;
  uint32_t waitedMs = 0;  // of the next report's wait, spent in earlier slices
  uint32_t frame = 0;     // the frame it answers (framesSent when it began)
};
ReplyRead replyRead;

void BeginReply() {
  LinkState& l = L();
  l.replyLength = 0;
  l.timedOut = 0;
  l.reading = 1;
  replyRead = {0, 0, 0, framesSent};
}

// Reads reports until the reply is whole or a report's wait is over; false
// when `sliceMs` ran out first, the reading still open.
bool ReadReplyReports(uint32_t sliceMs) {
  LinkState& l = L();
  if (IsInterfaceOpen()) {
    const uint32_t wait = l.txFrame[1] == kCmd15 ? kLongReplyWaitMs : kReplyWaitMs;
    const int inputLength = l.inputReportLength;
    int& discards = replyRead.discards;
    int& reports = replyRead.reports;
    while (l.reading) {
      if (++reports > kMaxReportsPerReply) {  // a peer sending empty reports without end
        l.reading = 0;
        l.timedOut = 1;
        break;
      }
      l.inputReport[1] = 0;
      const uint32_t left = wait - std::min(wait, replyRead.waitedMs);
      const uint32_t now = std::min(left, sliceMs);
      const int got = transport->ReadReport(l.inputReport, inputLength, now);
      if (got <= 0 && now < left) {
        replyRead.waitedMs += now;
        --reports;
        return false;
      }
      replyRead.waitedMs = 0;
      if (got <= 0) {
        l.reading = 0;
        l.timedOut = 1;
        break;
      }
      // The count byte is the peer's word: never past what the report holds.
      const int count = std::min<int>(l.inputReport[1], std::min(got, inputLength) - 2);
      for (int i = 0; i < count && l.reading; ++i) {
        if (l.replyLength >= 255) {  // no end flag within the longest reply
          l.reading = 0;
          l.timedOut = 1;
          break;
        }
        const uint8_t byte = l.inputReport[2 + i];
        l.rxFrame[l.replyLength++] = byte;
        if (byte != kFrameEndFlag || l.replyLength <= 2) continue;
        if (l.replyLength == sizeof kUnsolicitedMessage && discards < kMaxUnsolicitedDiscards &&
            std::memcmp(l.rxFrame, kUnsolicitedMessage, sizeof kUnsolicitedMessage) == 0) {
          // The interface's own message, not the reply: drop it and read on.
          ++discards;
          l.replyLength = 0;
          continue;
        }
        if (IsStaleReply(l.rxFrame, l.replyLength)) {
          // Late, for an earlier frame: this request's answer may follow.
          l.replyLength = 0;
          continue;
        }
        l.reading = 0;
        l.timedOut = 0;
      }
    }
  }
  return true;
}

bool FinishReply() {
  LinkState& l = L();
  l.reading = 0;
  if (l.replyLength == sizeof kUnsolicitedMessage &&
      std::memcmp(l.rxFrame, kUnsolicitedMessage, sizeof kUnsolicitedMessage) == 0)
    l.replyLength = 0;

  if (l.replyLength == 0) l.timedOut = 1;
  if (l.replyLength > 4 && l.rxFrame[l.replyLength - 1] == kFrameEndFlag) l.timedOut = 0;

  l.replyOk = 0;
  if (l.timedOut && l.txFrame[1] != kCmdDiscovery) CountLinkError();
  if (l.bytesWritten == 0) CountLinkError();

  l.crcError = 1;
  if (l.replyLength > 0) {
    l.replyLength = static_cast<uint16_t>(UnstuffReply(l.rxFrame, l.replyLength));
    // A reply must come from the interface and hold at least code, CRC and end flag.
    if (l.replyLength >= 5 && l.rxFrame[0] == kReplySender && ReplyCrcSound(l.rxFrame, l.replyLength - 1))
      l.crcError = 0;
  }
  if (l.crcError && !l.timedOut) CountLinkError();

  l.noneLeft = 0;
  l.awaitingReply = 0;
  // Only an acknowledgement naming this request (stale ones were dropped)
  // shows that nothing older is still coming; data leave the link as it was.
  const bool received = !l.crcError && !l.timedOut;
  if (!received) {
    l.outOfStep = 1;
  } else if (!l.requestWantsData) {
    l.outOfStep = l.replyLength == 7 ? 0 : 1;
  }
  if (!l.crcError && !l.timedOut) {
    l.replyOk = 1;
    if (l.replyLength == 7 && l.rxFrame[1] == kReplyFailure) {
      l.replyOk = 0;
      CountLinkError();
    } else if (l.replyLength == 7 && l.rxFrame[1] == kReplyNoneLeft) {
      l.noneLeft = 1;
      CountLinkError();
    }
  }
  return l.replyOk != 0;
}

}  // namespace

bool ReceiveReply() {
  BeginReply();
  ReadReplyReports(std::numeric_limits<uint32_t>::max());
  return FinishReply();
}

ReplyWait ReceiveReplyWithin(uint32_t sliceMs) {
  // A frame sent since the reading began has taken the link: that reply is not ours to read on.
  if (!L().reading || replyRead.frame != framesSent) BeginReply();
  if (!ReadReplyReports(sliceMs)) return ReplyWait::Pending;
  return FinishReply() ? ReplyWait::Received : ReplyWait::Failed;
}

std::span<const uint8_t> LastReply() { return {L().rxFrame, L().replyLength}; }
bool ReplyNoneLeft() { return L().noneLeft != 0; }

// --- the interface -----------------------------------------------------------------

bool IsInterfacePingReply() {
  const LinkState& l = L();
  return l.replyLength == 7 && l.rxFrame[0] == 0x01 && l.rxFrame[1] == kReplyNormal && l.rxFrame[2] == kCmdPing &&
         l.rxFrame[3] == kInterfaceAddress;
}

bool IsInterfaceOpen() { return transport && transport->IsOpen(); }

void ReadInterfaceCaps() {
  L().inputReportLength = transport ? transport->InputReportLength() : 0;
  L().outputReportLength = transport ? transport->OutputReportLength() : 0;
}

void CloseInterfaceHid() {
  if (transport) transport->Close();
  L().inputReportLength = 0;
  L().outputReportLength = 0;
}

bool OpenInterfaceHid() {
  CloseInterfaceHid();
  if (!transport || !transport->Open(kNetworkInterfaceIds)) return false;
  ReadInterfaceCaps();
  return true;
}

void OpenNetworkInterface() {
  SystemSetupState& s = EngineState();
  s.link.replyOk = 0;
  if (OpenInterfaceHid()) {
    const int out = s.link.outputReportLength;
    const int in = s.link.inputReportLength;
    bool present = false;
    // Report lengths the link cannot carry close the interface unpinged.
    if (out >= kMinReportLength && out <= kMaxOutputReportLength && in >= kMinReportLength &&
        in <= kMaxInputReportLength) {
      PingInterface();
      present = ReceiveReply() && IsInterfacePingReply();
    }
    if (!present) CloseInterfaceHid();
  }
  if (!IsInterfaceOpen()) {
    s.NodeCount = 0;
    // The nodes keep their addresses: discovery looks for them there once the interface is back.
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (s.NodeKey[a] != 0) s.lostKey[a] = s.NodeKey[a];
      s.NodeKey[a] = 0;
    }
  } else if (s.NodeCount == 0) {
    s.NodeCount = 1;
  }
}

uint32_t FramesSent() { return framesSent; }

void GetLinkCounters(uint32_t& sent, uint32_t& errors) {
  sent = framesSent;
  errors = linkErrors;
}
