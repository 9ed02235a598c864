#pragma once
// Node discovery and scan: unaddressed nodes are found and given a free
// address 2..124, known addresses are polled for presence, nodes are
// identified (model, family, versions), their records created or refreshed,
// and each node is brought to the state its record describes.

#include <cstdint>
#include <string>

#include "engine/state.h"

// The five fields of an identify reply: model, family, hardware version,
// microcontroller version, DSP version. Each is kept whole up to 8 characters.
struct IdentifyFields {
  static constexpr int kFieldChars = 8;
  char field[5][kFieldChars + 1] = {};
  char Family() const { return field[1][0]; }
};

uint8_t FindFreeNodeAddress();
// Addresses the engine let go of whose node may still hold them: probed
// before discovery, each silent one waited for in full, or left to the end
// of the polling loop's stepped presence poll, which reads those waits in
// slices.
enum class LostAddresses { ProbedFirst, LeftToSteppedPoll };
void AssignNodeAddresses(LostAddresses lost = LostAddresses::ProbedFirst);
// One step of a discovery pass: its broadcast sent (again when another frame
// took the link), or a slice of the reply read; a node that answers is given
// an address then and there, its exchange waited for in full. False once
// the pass is over (silence, nothing left, a full network).
bool StepNodeDiscovery(SystemSetupState::DiscoveryPass& pass, uint32_t sliceMs);
void PollNodePresence();
// One node of that poll: pinged twice at most, forgotten when it answers
// neither (nothing for an address without a node).
void PollNodeAt(uint8_t address);
// What that poll does with a node that answered neither ping.
void ForgetSilentNode(uint8_t address);
// Counts in `missed` the replies a node has missed in a row and forgets it,
// as the poll does, at the second; true when it was forgotten now.
bool NoteNodeReply(uint8_t address, bool answered, int32_t& missed);
// One step of a presence poll that never waits longer than sliceMs for a
// reply: pings poll.next (past addresses without a node; again when another
// frame took the link since) and reads a slice of the reply, the rest of its
// wait, full length, left to later steps. Past the node once it answered or
// missed its second ping in a row and was forgotten. False, and nothing
// sent, once the poll is past the last address.
bool StepNodePresence(SystemSetupState::PresencePoll& poll, uint32_t sliceMs);
// The polling loop's presence poll, stepped while the engine clock says less
// than budgetMs went by (its last step may run over by one exchange):
// starts a poll when none is under way and goes on with it where the last
// call stopped; after the known nodes it probes the lost addresses. True
// while the poll is still under way.
bool PollNodePresenceWithin(uint32_t budgetMs);
// The link time the polling loop gives that poll in one go, so that the
// window paints between the goes: well under a display frame.
constexpr uint32_t kPresenceStepBudgetMs = 12;
// What is left of that since startMs on the engine clock (0 once spent).
uint32_t PresenceBudgetLeft(uint64_t startMs);
bool PresencePollUnderWay();
bool IdentifyNodeModel(uint8_t address, IdentifyFields& fields);
// Splits an identify text at blanks and dots (exposed for tests).
bool SplitIdentifyText(const uint8_t* text, size_t length, IdentifyFields& fields);
void GetNodeInfoTexts(std::string& name, std::string& model, std::string& key, std::string& hardware,
                      std::string& dsp, std::string& controller);
// "name, model, key": how the windows name a node.
std::string NodeCaptionText(const std::string& name, const std::string& model, const std::string& key);
// The same of the selected node.
std::string SelectedNodeText();
void AddLoudspeakerTwoWay(uint8_t address);
void AddLoudspeakerThreeWay(uint8_t address);
void AddSubwoofer(uint8_t address);
void ReadLoudspeakerTwoWay(uint8_t address);
void ReadLoudspeakerThreeWay(uint8_t address);
void ReadSubwoofer(uint8_t address);
void SendSubwooferFlag(bool flag);
bool ScanNode(uint8_t address);
void ScanNetwork();
bool PollNewNodes(LostAddresses lost = LostAddresses::ProbedFirst);
// The polling loop's PollNewNodes(LostAddresses::LeftToSteppedPoll), its
// discovery stepped as PollNodePresenceWithin steps that poll: starts a pass
// when none is under way (none with no budget) and goes on with it where the
// last call stopped; once the pass is over the nodes it addressed are
// scanned, whatever that takes. True when the nodes online grew.
bool PollNewNodesWithin(uint32_t budgetMs);
bool NodeDiscoveryUnderWay();
bool ForgetVanishedNodes(int32_t& forgottenSelected);
// The same with a budget of the stepped presence poll in place of a whole one.
bool ForgetVanishedNodesWithin(uint32_t budgetMs, int32_t& forgottenSelected);
// Opens and pings the interface: opens it when it is closed (answering 0:
// the opening's own ping decides whether it stays open), else pings it
// (reopening it when the ping fails) and asks its kind once. A ping a call.
char QueryInterfaceVersion();
// Whether the last QueryInterfaceVersion found the interface, without a
// ping: its kind is known, or the link is open, which only an answered ping
// leaves it (the opening's included). A second look within the same tick.
bool InterfaceFoundByLastQuery();
