#pragma once
// The Control Network link: one frame at a time is given its CRC, end flag and
// byte stuffing, cut into HID output reports and written; the reply is read
// report by report, unescaped and verified. Also opens the Network Interface
// and counts frames and link errors.
//
// A transaction is one sender followed, when the caller wants the answer, by
// ReceiveReply. Every buffer is static: nothing is allocated per frame.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/transport.h"

// Network Interface identities.
inline constexpr HidDeviceId kNetworkInterfaceIds[] = {{0x0925, 0x1234}, {0x1781, 0x0E38}};

// Node command codes.
enum NodeCommand : uint8_t {
  kCmdAssignAddress = 0x02,
  kCmd03 = 0x03,
  kCmd04 = 0x04,
  kCmdTestSignal = 0x05,
  kCmdPing = 0x08,
  kCmdInputRouting = 0x0D,
  kCmdParameterAccess = 0x10,
  kCmd11 = 0x11,
  kCmdStatusRequest = 0x12,
  kCmd15 = 0x15,
  kCmd16 = 0x16,
  kCmdControlMode = 0x17,
  kCmd18 = 0x18,
  kCmdMasterGain = 0x1F,
  kCmdIdentify = 0x22,
  kCmdNodeMode = 0x2B,
  kCmd2D = 0x2D,
  kCmd3B = 0x3B,
  kCmdDiscovery = 0xFE,
};

// Reply codes (byte 1 of a reply).
constexpr uint8_t kReplyNormal = 0x09;
constexpr uint8_t kReplyFailure = 0x10;
constexpr uint8_t kReplyNoneLeft = 0x11;
constexpr uint8_t kReplySender = 0x01;

// Largest payload a frame carries.
constexpr size_t kMaxFramePayload = 20;
// Per-report read waits: the normal one, and the one after a 0x15 command.
constexpr uint32_t kReplyWaitMs = 40;
constexpr uint32_t kLongReplyWaitMs = 1020;
constexpr uint32_t kReportWriteWaitMs = 40;
// Report lengths the link can carry: an output report's count keeps bit 7
// clear, and input reports must fit the input buffer.
constexpr int kMinReportLength = 3;
constexpr int kMaxOutputReportLength = 129;
constexpr int kMaxInputReportLength = 255;
// How many unsolicited interface messages one reception drops, and how many
// reports it reads at most.
constexpr int kMaxUnsolicitedDiscards = 4;
constexpr int kMaxReportsPerReply = 512;

// The transport the link uses for the Network Interface (not owned: its owner
// closes it).
void SetLinkTransport(HidTransport* transport);
HidTransport* GetLinkTransport();

// Does nothing: the link lock is a static object. Kept as the start-up's
// first engine call, where a lock made at run time would be created.
void InitEngineStatics();

// --- senders ---------------------------------------------------------------
void SendDiscoveryBroadcast();
void SendAssignAddress(uint8_t address, uint32_t identifier, uint8_t newAddress);
// 0x03, no payload: to all nodes as the setup is cleared before a new discovery pass; to a replaced node.
void SendCommand03(uint8_t address);
// 0x04, no payload: to all nodes around each node of a scan, before a reset or a recall, and for sleep.
void SendCommand04(uint8_t address);
// count: 1 sends the selector only; above 1, 4 and 7 three more bytes each
// (the last three being the phase step computed from bytes[7..9], a frequency in Hz).
void SendTestSignal(uint8_t address, int count, const uint8_t* bytes);
void SendPing(uint8_t address);
void SendInputRouting(uint8_t address, uint8_t b, uint8_t c, uint8_t d, uint8_t value);
// bytes[0] is the parameter address; a write (no 0x80 in the access byte)
// adds 3, 9, 12 or 18 data bytes from bytes[1], by the class in the access byte.
void SendParameterAccess(uint8_t address, uint8_t access, const uint8_t* bytes);
// 0x11: a subwoofer's LFE and bass-management mode (b, c in byte 1; d, e in byte 2).
void SendCommand11(uint8_t address, uint8_t b, uint8_t c, uint8_t d, uint8_t e);
void SendStatusRequest(uint8_t address);
// 0x15 0x31: network reset, and the subwoofer scan's long report.
void SendCommand15(uint8_t address, uint8_t value);
void SendControlMode(uint8_t address, uint8_t value);
// 0x16: the subwoofer flag.
void SendCommand16(uint8_t address, uint8_t value);
// 0x18: a subwoofer value or its test routing, three bytes.
void SendCommand18(uint8_t address, const uint8_t* bytes);
// buffer: the gain as four bytes high first; the low three are sent.
void SendMasterGain(uint8_t address, const uint8_t* buffer);
void SendIdentifyRequest(uint8_t address);
void SendNodeMode(uint8_t address, uint8_t mode);
// 0x2D: to nodes the subwoofer bypass (1 on, 0 off); to the interface its mode words.
void SendCommand2D(uint8_t address, uint8_t value);
// 0x3B 0x01: sent to a new-generation model when it is scanned.
void SendCommand3B(uint8_t address);
void PingInterface();
void RequestInterfaceIdentity();

// The 24-bit test-signal phase step of a frequency in Hz (limited to 24000).
uint32_t TestSignalPhaseStep(uint32_t frequencyHz);

// --- frame and reply -------------------------------------------------------
// Sends the frame in the transmit buffer (frameLength = payload + 5).
void SendFrame();
// Reads, unescapes and verifies one reply; true when the transaction succeeded.
bool ReceiveReply();
// The same reading of the last frame's reply, cut into calls that each wait
// at most sliceMs, so that a caller on the GUI thread returns to its events
// between them: Pending until the reply is whole or its wait is over. A
// frame sent by anyone else meanwhile takes the link; the caller then sends
// its own again.
enum class ReplyWait { Pending, Received, Failed };
ReplyWait ReceiveReplyWithin(uint32_t sliceMs);
// Frames sent so far: a caller that reads its reply in slices tells by it
// whether another frame has taken the link since its own.
uint32_t FramesSent();
// The last reply, unescaped, and its length; valid until the next frame.
std::span<const uint8_t> LastReply();
bool ReplyNoneLeft();
// The last reply is exactly the interface's answer to its ping: 01 09 08 01.
bool IsInterfacePingReply();

// --- the interface ---------------------------------------------------------
bool OpenInterfaceHid();
void ReadInterfaceCaps();
void CloseInterfaceHid();
bool IsInterfaceOpen();
// Opens the interface and pings it; closes it again unless it answers.
void OpenNetworkInterface();

void GetLinkCounters(uint32_t& framesSent, uint32_t& linkErrors);
