#include "engine/discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/clock.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/new_record.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

SystemSetupState& S() { return EngineState(); }

// One discovery pass asks at most this often, so nodes that keep answering
// without taking an address cannot hold the GUI thread.
constexpr int kMaxBroadcastsPerPass = 124;
constexpr int kIdentifyTextStart = 2;

constexpr int32_t kLfShelfSections[2] = {1, 2};
constexpr int32_t kHfShelfSections[2] = {129, 130};

int NotchCount(int32_t kind) { return kind == kKindThreeWay ? 6 : 4; }
std::vector<LoudspeakerRecord>& LoudspeakerArray(int32_t kind) {
  return kind == kKindThreeWay ? S().threeWay : S().twoWay;
}


void CountDown(uint8_t& count) {
  if (count > 0) --count;  // never wraps
}

uint8_t OnlineTotal() { return S().onlineSubwoofers + S().onlineTwoWay + S().onlineThreeWay; }

// "%s [%d]" of model and key, bounded by the name field. The model keeps the
// bytes the node reported, as the model field does.
template <size_t N>
void SetDefaultName(char (&name)[N], const char* model, int32_t key) {
  std::memset(name, 0, N);
  std::snprintf(name, N, "%s [%d]", model, key);
}

template <size_t N>
void CopyField(char (&to)[N], const char* from) {
  std::memset(to, 0, N);
  std::strncpy(to, from, N - 1);
}

// Model and versions of a record from the identify fields: a loudspeaker keeps
// fields 1..4 as versions 0..3, a subwoofer fields 2..4 as versions 1..3.
template <typename Record>
void TakeIdentity(Record& r, const IdentifyFields& f, bool subwoofer) {
  CopyField(r.model, f.field[0]);
  for (int v = 0; v < 4; ++v) CopyField(r.versions[v], f.field[v + 1]);
  if (subwoofer) std::memset(r.versions[0], 0, sizeof r.versions[0]);
}

int FindRecordIndex(int32_t kind, int32_t key) {
  if (kind == kKindSubwoofer) {
    for (size_t i = 0; i < S().subwoofers.size(); ++i)
      if (S().subwoofers[i].key == key) return static_cast<int>(i);
    return -1;
  }
  auto& records = LoudspeakerArray(kind);
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].key == key) return static_cast<int>(i);
  return -1;
}

void ReadDelayLimit(uint8_t address) {
  if (const auto limit = TryReadNodeDelay(address, true)) UpdateDelayLimit(*limit);
}

void AddLoudspeaker(uint8_t address, int32_t kind) {
  IdentifyFields fields;
  if (!IdentifyNodeModel(address, fields)) return;
  LoudspeakerRecord r{};
  r.key = S().NodeKey[address];
  TakeIdentity(r, fields, false);
  SetDefaultName(r.name, fields.field[0], r.key);
  r.distanceM = kNewRecordDistanceM;
  for (float& q : r.notchQ) q = kNewNotchQ;
  const int32_t index = AppendLoudspeakerRecord(kind << 16, r);
  S().NodeSlot[address] = MakeSlot(kind, index);

  // Only the rate words of the node's filters are kept; the settings are defaults.
  const int notches = NotchCount(kind);
  Hz frequency;
  float gain = 0, q = 0;
  int32_t lfRate[2] = {}, hfRate[2] = {}, notchRate[6] = {};
  for (int i = 0; i < 2; ++i)
    ReadFilterSetA(address, static_cast<uint8_t>(kLfShelfSections[i]), frequency, gain, lfRate[i]);
  for (int i = 0; i < 2; ++i)
    ReadFilterSetA(address, static_cast<uint8_t>(kHfShelfSections[i]), frequency, gain, hfRate[i]);
  for (int i = 0; i < notches; ++i) ReadFilterSetB(address, static_cast<uint8_t>(i + 1), frequency, gain, q, notchRate[i]);

  LoudspeakerRecord& added = LoudspeakerArray(kind)[index - 1];
  // A new node stands 2 m away; its record adds the model's processing delay.
  added.distanceM = RecordDistance(address, r.distanceM);
  for (int i = 0; i < 2; ++i) {
    added.lfShelfRate[i] = lfRate[i];
    added.hfShelfRate[i] = hfRate[i];
    added.lfShelfFreq[i] = kNewLfShelfHz[i];
    added.hfShelfFreq[i] = kNewHfShelfHz[i];
  }
  for (int i = 0; i < notches; ++i) {
    added.notchRate[i] = notchRate[i];
    added.notchFreq[i] = kNewNotchHz[i];
  }
}

// Rate words read back when the record has none yet.
void ReadRateWords(uint8_t address, LoudspeakerRecord& r, int notches) {
  Hz frequency;
  float gain = 0, q = 0;
  for (int i = 0; i < 2; ++i)
    ReadFilterSetA(address, static_cast<uint8_t>(kLfShelfSections[i]), frequency, gain, r.lfShelfRate[i]);
  for (int i = 0; i < 2; ++i)
    ReadFilterSetA(address, static_cast<uint8_t>(kHfShelfSections[i]), frequency, gain, r.hfShelfRate[i]);
  for (int i = 0; i < notches; ++i) ReadFilterSetB(address, static_cast<uint8_t>(i + 1), frequency, gain, q, r.notchRate[i]);
}

void ReadLoudspeaker(uint8_t address, int32_t kind) {
  const int32_t key = S().NodeKey[address];
  int index = FindRecordIndex(kind, key);
  if (index >= 0) {
    IdentifyFields fields;
    if (IdentifyNodeModel(address, fields)) TakeIdentity(LoudspeakerArray(kind)[index], fields, false);
  } else {
    AddLoudspeaker(address, kind);
    index = FindRecordIndex(kind, key);
    if (index < 0) return;  // identification failed
  }
  S().NodeSlot[address] = MakeSlot(kind, index + 1);
  if (IsOffline()) return;

  ReadDelayLimit(address);
  SendTestSignalMode(address, 6, 0);
  LoudspeakerRecord& r = LoudspeakerArray(kind)[index];  // nothing below adds records
  SendNodeLevelTrim(address, r.level);
  SendNodeDelay(address, false);
  SendNodePhase(address, r.acousticAxis);
  ReadOrWriteNodeDistance(address, false, r.distanceM);
  WriteNodeParameter81(address, r.placementFlags);
  if (kind == kKindThreeWay) SendExtraGain(address, r.extraGainDb);
  SendInputMode(address, r.inputMode);
  const int notches = NotchCount(kind);
  if (r.hfShelfRate[0] == 0) ReadRateWords(address, r, notches);
  for (int i = 0; i < 2; ++i)
    SendShelfFilter(address, static_cast<uint8_t>(kHfShelfSections[i]), Hz(r.hfShelfFreq[i]), r.hfShelfGain[i],
                    r.hfShelfRate[i]);
  for (int i = 0; i < 2; ++i)
    SendShelfFilter(address, static_cast<uint8_t>(kLfShelfSections[i]), Hz(r.lfShelfFreq[i]), r.lfShelfGain[i],
                    r.lfShelfRate[i]);
  for (int i = 0; i < notches; ++i)
    SendNotchFilter(address, static_cast<uint8_t>(i + 1), Hz(r.notchFreq[i]), r.notchGain[i], r.notchQ[i],
                    r.notchRate[i]);
}

}  // namespace

uint8_t FindFreeNodeAddress() {
  uint8_t& cursor = S().addressCursor;
  for (int tries = 0; tries < 125; ++tries) {
    if (cursor < kFirstNodeAddress || cursor > kLastNodeAddress) cursor = kFirstNodeAddress;
    const uint8_t address = cursor++;
    if (cursor > kLastNodeAddress) cursor = kFirstNodeAddress;
    // A lost node may still sit there, and a slot not yet forgotten still names its old node.
    if (S().NodeKey[address] == 0 && S().lostKey[address] == 0 && S().NodeSlot[address] == 0) return address;
  }
  return 0;
}

namespace {

// A node that answers discovery holds no address, so none of its lost ones.
void ClearLostKey(int32_t identifier) {
  for (int32_t& key : S().lostKey) {
    if (key == identifier) key = 0;
  }
}

constexpr int kProbeTries = kLastNodeAddress - kFirstNodeAddress + 1;
// A slice no reply wait reaches: the whole wait at once.
constexpr uint32_t kWholeWait = UINT32_MAX;

// A node answering at an address the engine lost is told to forget it (0x03),
// so that the broadcasts that follow find it again by its identifier. Lost
// addresses that stay silent are tried in turn on later passes: a pass ends
// at the first of them, as each costs a ping's wait. One step:
// the next lost address pinged, or its forget order sent, or a slice of
// either's reply read (sent again when another frame took the link). False
// once the pass is over.
bool StepLostAddressProbe(SystemSetupState::LostAddressProbe& probe, uint32_t sliceMs) {
  if (IsOffline() || !IsInterfaceOpen()) return false;
  if (probe.address == 0) {
    uint8_t& cursor = S().probeCursor;
    while (probe.address == 0 && ++probe.tries < kProbeTries) {
      if (cursor < kFirstNodeAddress || cursor > kLastNodeAddress) cursor = kFirstNodeAddress;
      const uint8_t address = cursor++;
      if (S().lostKey[address] != 0 && S().NodeKey[address] == 0) probe.address = address;
    }
    if (probe.address == 0) return false;
    probe.forgetting = probe.out = false;
  }
  if (!probe.out || probe.frame != FramesSent()) {
    probe.forgetting ? SendCommand03(probe.address) : SendPing(probe.address);
    probe.out = true;
    probe.frame = FramesSent();
  }
  const ReplyWait reply = ReceiveReplyWithin(sliceMs);
  if (reply == ReplyWait::Pending) return true;
  probe.out = false;
  if (!probe.forgetting && reply == ReplyWait::Received) {
    probe.forgetting = true;
    return true;
  }
  const bool silent = !probe.forgetting;
  probe.address = 0;
  return !silent;
}

void ProbeLostAddresses() {
  SystemSetupState::LostAddressProbe probe;
  while (StepLostAddressProbe(probe, kWholeWait)) {
  }
}

}  // namespace

namespace {

// The node that answered the last discovery broadcast given a free address.
// False when the pass is over: nothing left, no answer worth the name, or a
// full network.
bool AddressDiscoveredNode() {
  if (ReplyNoneLeft()) return false;
  const auto reply = LastReply();
  // The answer is 01 09 id2 id1 id0, CRC, end flag; anything shorter is no answer.
  if (reply.size() < 8) return false;
  const int32_t identifier = reply[2] << 16 | reply[3] << 8 | reply[4];
  if (identifier == 0) return false;  // 0 marks an empty address, never a node
  ClearLostKey(identifier);
  S().discoveredIdentifier = identifier;
  const uint8_t address = FindFreeNodeAddress();
  if (address == 0) return false;  // the network is full; the rest waits for a free address
  SendAssignAddress(kUnaddressedNode, static_cast<uint32_t>(identifier), address);
  const bool assigned = ReceiveReply();
  if (assigned && !ReplyNoneLeft()) {
    ++S().NodeCount;
    S().NodeKey[address] = identifier;
    return true;
  }
  // The node may have taken the address although its answer was lost.
  S().lostKey[address] = identifier;
  return !ReplyNoneLeft();
}

// Steps `step` with what is left of budgetMs as its slice while the engine
// clock says less than budgetMs went by; true once a step said it was done.
template <class Step>
bool StepWithin(uint32_t budgetMs, Step&& step) {
  const EngineClock& clock = GetEngineClock();
  const uint64_t start = clock.NowMs();
  for (uint64_t spent = 0; spent < budgetMs; spent = clock.NowMs() - start) {
    if (!step(static_cast<uint32_t>(budgetMs - spent))) return true;
  }
  return false;
}

}  // namespace

bool StepNodeDiscovery(SystemSetupState::DiscoveryPass& pass, uint32_t sliceMs) {
  if (pass.broadcasts < 0) pass = {0};
  if (pass.broadcasts >= kMaxBroadcastsPerPass) return false;
  if (!pass.out || pass.frame != FramesSent()) {
    SendDiscoveryBroadcast();
    pass.out = true;
    pass.frame = FramesSent();
  }
  const ReplyWait reply = ReceiveReplyWithin(sliceMs);
  if (reply == ReplyWait::Pending) return true;
  pass.out = false;
  ++pass.broadcasts;
  return reply == ReplyWait::Received && AddressDiscoveredNode();
}

void AssignNodeAddresses(LostAddresses lost) {
  if (lost == LostAddresses::ProbedFirst) ProbeLostAddresses();
  for (int broadcasts = 0; broadcasts < kMaxBroadcastsPerPass; ++broadcasts) {
    SendDiscoveryBroadcast();
    if (!ReceiveReply() || !AddressDiscoveredNode()) return;
  }
}

void PollNodeAt(uint8_t address) {
  if (address >= kAddressTableSize || S().NodeKey[address] == 0) return;
  SendPing(address);
  if (ReceiveReply()) return;
  SendPing(address);
  if (ReceiveReply()) return;
  ForgetSilentNode(address);
}

bool NoteNodeReply(uint8_t address, bool answered, int32_t& missed) {
  if (answered) {
    missed = 0;
    return false;
  }
  if (++missed < 2) return false;
  missed = 0;
  ForgetSilentNode(address);
  return true;
}

void ForgetSilentNode(uint8_t address) {
  if (address >= kAddressTableSize || S().NodeKey[address] == 0) return;
  CountDown(S().NodeCount);
  // The node may only have missed the pings and still hold the address.
  S().lostKey[address] = S().NodeKey[address];
  S().NodeKey[address] = 0;
}

void PollNodePresence() {
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) PollNodeAt(static_cast<uint8_t>(a));
}

bool StepNodePresence(SystemSetupState::PresencePoll& poll, uint32_t sliceMs) {
  if (poll.next < kFirstNodeAddress) poll = {kFirstNodeAddress};
  // A node forgotten meanwhile (by another poll, or a closed interface) is not waited for.
  while (poll.next <= kLastNodeAddress && S().NodeKey[poll.next] == 0) poll = {poll.next + 1};
  if (poll.next > kLastNodeAddress) return false;
  const auto address = static_cast<uint8_t>(poll.next);
  if (!poll.pinging || poll.pingFrame != FramesSent()) {
    SendPing(address);
    poll.pinging = true;
    poll.pingFrame = FramesSent();
  }
  const ReplyWait reply = ReceiveReplyWithin(sliceMs);
  if (reply == ReplyWait::Pending) return true;
  poll.pinging = false;
  const bool answered = reply == ReplyWait::Received;
  // A node that missed its first ping is pinged again at the next step.
  if (NoteNodeReply(address, answered, poll.pingsMissed) || answered) poll = {poll.next + 1};
  return true;
}

bool PollNodePresenceWithin(uint32_t budgetMs) {
  SystemSetupState& s = S();
  if (s.tickPoll.next == 0) s.tickPoll.next = kFirstNodeAddress;
  const bool done = StepWithin(budgetMs, [&s](uint32_t slice) {
    return StepNodePresence(s.tickPoll, slice) || StepLostAddressProbe(s.tickProbe, slice);
  });
  if (!done) return PresencePollUnderWay();
  s.tickPoll = {};
  s.tickProbe = {};
  return false;
}

bool PresencePollUnderWay() { return S().tickPoll.next != 0; }

uint32_t PresenceBudgetLeft(uint64_t startMs) {
  const uint64_t spent = GetEngineClock().NowMs() - startMs;
  return spent >= kPresenceStepBudgetMs ? 0 : static_cast<uint32_t>(kPresenceStepBudgetMs - spent);
}

bool SplitIdentifyText(const uint8_t* text, size_t length, IdentifyFields& fields) {
  fields = IdentifyFields{};
  if (length == 0) return false;
  int field = 0;
  size_t kept = 0;
  for (size_t i = 0; i < length && field < 5; ++i) {
    const char c = static_cast<char>(text[i]);
    if (c == ' ' || c == '.') {
      ++field;
      kept = 0;
      continue;
    }
    // Characters past the eighth are skipped up to the separator.
    if (kept < IdentifyFields::kFieldChars) fields.field[field][kept++] = c;
  }
  return true;
}

bool IdentifyNodeModel(uint8_t address, IdentifyFields& fields) {
  if (IsOffline()) return false;
  SendIdentifyRequest(address);
  if (!ReceiveReply()) return false;
  const auto reply = LastReply();
  // The text is everything between the reply code and the CRC.
  if (reply.size() < static_cast<size_t>(kIdentifyTextStart + 1 + 3)) return false;
  return SplitIdentifyText(reply.data() + kIdentifyTextStart, reply.size() - kIdentifyTextStart - 3, fields);
}

void GetNodeInfoTexts(std::string& name, std::string& model, std::string& key, std::string& hardware,
                      std::string& dsp, std::string& controller) {
  const auto fill = [&](const auto& r) {
    name = GetFieldText(r.name);
    model = GetFieldText(r.model);
    key = std::to_string(r.key);
    hardware = GetFieldText(r.versions[1]);
    dsp = GetFieldText(r.versions[3]);
    controller = GetFieldText(r.versions[2]);
  };
  if (const SubwooferRecord* r = SelectedSubwooferRecord()) {
    fill(*r);
  } else if (const LoudspeakerRecord* l = SelectedLoudspeakerRecord()) {
    fill(*l);
  }
}

std::string NodeCaptionText(const std::string& name, const std::string& model, const std::string& key) {
  return name + ", " + model + ", " + key;
}

std::string SelectedNodeText() {
  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  return NodeCaptionText(name, model, key);
}

void AddLoudspeakerTwoWay(uint8_t address) { AddLoudspeaker(address, kKindTwoWay); }
void AddLoudspeakerThreeWay(uint8_t address) { AddLoudspeaker(address, kKindThreeWay); }

void AddSubwoofer(uint8_t address) {
  IdentifyFields fields;
  if (!IdentifyNodeModel(address, fields)) return;
  SendCommand2D(address, S().bypassOn ? 1 : 0);
  ReceiveReply();
  SubwooferRecord r{};
  r.key = S().NodeKey[address];
  TakeIdentity(r, fields, true);
  SetDefaultName(r.name, fields.field[0], r.key);
  r.distanceM = kNewRecordDistanceM;
  r.lfeGainDb = 10;
  r.lfeBandwidthHz = 120;
  r.crossoverHz = 85;
  const int32_t index = AppendSubwooferRecord(r);
  S().NodeSlot[address] = MakeSlot(kKindSubwoofer, index);
  for (int i = 0; i < 4; ++i) {
    Hz frequency;
    int32_t rate = 0;
    float gain = 0, q = 0;
    ReadFilterSetB(address, static_cast<uint8_t>(i + 1), frequency, gain, q, rate);  // values not kept
    SubwooferRecord& added = S().subwoofers[index - 1];
    added.notchFreq[i] = kNewSubwooferNotchHz[i];
    added.notchGain[i] = 0;
    added.notchQ[i] = kNewNotchQ;
  }
}

void ReadLoudspeakerTwoWay(uint8_t address) { ReadLoudspeaker(address, kKindTwoWay); }
void ReadLoudspeakerThreeWay(uint8_t address) { ReadLoudspeaker(address, kKindThreeWay); }

void ReadSubwoofer(uint8_t address) {
  const int32_t key = S().NodeKey[address];
  int index = FindRecordIndex(kKindSubwoofer, key);
  if (index >= 0) {
    IdentifyFields fields;
    if (IdentifyNodeModel(address, fields)) TakeIdentity(S().subwoofers[index], fields, true);
  } else {
    AddSubwoofer(address);
    index = FindRecordIndex(kKindSubwoofer, key);
    if (index < 0) return;
  }
  S().NodeSlot[address] = MakeSlot(kKindSubwoofer, index + 1);
  if (IsOffline()) return;
  ReadDelayLimit(address);
  SendSubwooferLfeMode(address);
  SendSubwooferLfeFilter(address);
  SendSubwooferCrossover(address);
  SendNodeDelay(address, false);
  const SubwooferRecord& r = S().subwoofers[index];
  ReadOrWriteNodeDistance(address, false, r.distanceM);
  SendNodeLevelTrim(address, r.level);
  SendSubwooferFlag16(address);
  WriteSubwooferLevelStep(address, r.rollOff);
  for (int i = 0; i < 4; ++i)
    SendSubwooferFilter(address, static_cast<uint8_t>(i + 1), Hz(r.notchFreq[i]), r.notchGain[i], r.notchQ[i]);
  SendSubwooferInputs(address, GroupBit(S().activeGroup));
}

void SendSubwooferFlag(bool flag) {
  SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r) return;
  r->nodeFlag = flag ? 1 : 0;
  const int32_t selected = S().SelectedNode;
  if (IsOffline() || !IsNodeAddress(selected)) return;
  SendCommand16(static_cast<uint8_t>(selected), r->nodeFlag);
  ReceiveReply();
}

bool ScanNode(uint8_t address) {
  IdentifyFields fields;
  if (!IdentifyNodeModel(address, fields)) return false;
  const char family = fields.Family();
  const bool supported = IsSupportedModel(fields.field[0]);
  if (supported && family == '1') {
    SendControlMode(address, 1);
    ReceiveReply();
    SendCommand15(address, 1);
    ReceiveReply();
    PollNodePresence();
    if (S().bypassOn) {
      SendCommand2D(address, 1);
      ReceiveReply();
    }
    if (S().startupScan) {
      AddSubwoofer(address);
    } else {
      ReadSubwoofer(address);
      SendSubwooferValue18(address);
    }
    if (!IsOffline()) ++S().onlineSubwoofers;
    return true;
  }
  if (supported && (family == '2' || family == '3')) {
    const int32_t kind = family == '2' ? kKindTwoWay : kKindThreeWay;
    SendControlMode(address, 1);
    ReceiveReply();
    if (S().startupScan) {
      AddLoudspeaker(address, kind);
    } else {
      ReadLoudspeaker(address, kind);
    }
    if (kind == kKindThreeWay && IsNewGenerationModel(fields.field[0])) {
      SendCommand3B(address);
      ReceiveReply();
    }
    if (!IsOffline()) ++(kind == kKindTwoWay ? S().onlineTwoWay : S().onlineThreeWay);
    return true;
  }
  SetNodeMode(address, false, false, false);
  S().NodeSlot[address] = kKindWordUnsupported;
  AddUnsupportedModel(fields.field[0]);
  return true;
}

void ScanNetwork() {
  if (IsOffline()) return;
  SendCommand04(kBroadcastAddress);
  S().onlineSubwoofers = S().onlineTwoWay = S().onlineThreeWay = 0;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    const uint8_t address = static_cast<uint8_t>(a);
    // A node that cannot be identified keeps no slot, so the next poll tries it again.
    if (S().NodeKey[a] == 0 || !ScanNode(address)) S().NodeSlot[a] = 0;
    SendCommand04(kBroadcastAddress);
  }
}

namespace {

// The nodes a discovery pass addressed scanned and set up; true when the
// nodes online grew.
bool ScanNewNodes() {
  if (OnlineTotal() < S().NodeCount - 1) {
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (S().NodeKey[a] == 0 || S().NodeSlot[a] != 0) continue;
      const uint8_t address = static_cast<uint8_t>(a);
      SetNodeMode(address, false, false, false);
      if (!ScanNode(address) || S().NodeSlot[a] == 0) continue;
      SetNodeMode(address, false, false, false);
      if (const SubwooferRecord* r = SubwooferRecordAt(address)) SendNodeLevelTrim(address, r->level);
      ReadDelayLimit(address);
    }
  }
  const int32_t total = OnlineTotal();
  if (total <= S().lastOnlineTotal) return false;
  S().lastOnlineTotal = total;
  if (!IsOffline()) SendCommand2D(kBroadcastAddress, S().bypassOn ? 1 : 0);
  return true;
}

}  // namespace

bool PollNewNodes(LostAddresses lost) {
  AssignNodeAddresses(lost);
  return ScanNewNodes();
}

bool PollNewNodesWithin(uint32_t budgetMs) {
  SystemSetupState::DiscoveryPass& pass = S().tickDiscovery;
  if (!StepWithin(budgetMs, [&pass](uint32_t slice) { return StepNodeDiscovery(pass, slice); })) return false;
  pass = {};
  return ScanNewNodes();
}

bool NodeDiscoveryUnderWay() { return S().tickDiscovery.broadcasts >= 0; }

namespace {

// The records' side of the nodes a presence poll dropped.
bool ForgetDroppedNodes(int32_t& forgottenSelected) {
  bool forgot = false;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] != 0 || S().NodeSlot[a] == 0) continue;
    if (S().lastOnlineTotal > 0) --S().lastOnlineTotal;
    switch (SlotKind(S().NodeSlot[a])) {
      case kKindSubwoofer: CountDown(S().onlineSubwoofers); break;
      case kKindTwoWay: CountDown(S().onlineTwoWay); break;
      case kKindThreeWay: CountDown(S().onlineThreeWay); break;
      default: break;
    }
    S().NodeSlot[a] = 0;
    if (a == S().SelectedNode) forgottenSelected = a;
    forgot = true;
  }
  return forgot;
}

}  // namespace

bool ForgetVanishedNodes(int32_t& forgottenSelected) {
  PollNodePresence();
  return ForgetDroppedNodes(forgottenSelected);
}

bool ForgetVanishedNodesWithin(uint32_t budgetMs, int32_t& forgottenSelected) {
  PollNodePresenceWithin(budgetMs);
  return ForgetDroppedNodes(forgottenSelected);
}

bool InterfaceFoundByLastQuery() { return S().interfaceKind != 0 || IsInterfaceOpen(); }

char QueryInterfaceVersion() {
  char& kind = S().interfaceKind;
  if (!IsInterfaceOpen()) {
    OpenNetworkInterface();
    kind = 0;
    return 0;
  }
  PingInterface();
  if (!ReceiveReply() || !IsInterfacePingReply()) {
    OpenNetworkInterface();
    return kind;
  }
  if (kind == 0 || kind == '0') {
    RequestInterfaceIdentity();
    if (ReceiveReply()) {
      const auto reply = LastReply();
      // Byte 11 must lie in the text, before the CRC and end flag.
      if (reply.size() >= 12 + 3) kind = static_cast<char>(reply[11] == ' ' ? reply[10] : reply[11]);
    }
  }
  return kind;
}
