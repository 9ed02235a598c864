#pragma once
// Node discovery and scan: unaddressed nodes are found and given a free
// address 2..124, known addresses are polled for presence, nodes are
// identified (model, family, versions), their records created or refreshed,
// and each node is brought to the state its record describes.

#include <cstdint>
#include <string>

// The five fields of an identify reply: model, family, hardware version,
// microcontroller version, DSP version. Each is kept whole up to 8 characters.
struct IdentifyFields {
  static constexpr int kFieldChars = 8;
  char field[5][kFieldChars + 1] = {};
  char Family() const { return field[1][0]; }
};

uint8_t FindFreeNodeAddress();
void AssignNodeAddresses();
void PollNodePresence();
// One node of that poll: pinged twice at most, forgotten when it answers
// neither (nothing for an address without a node).
void PollNodeAt(uint8_t address);
// What that poll does with a node that answered neither ping.
void ForgetSilentNode(uint8_t address);
// Counts in `missed` the replies a node has missed in a row and forgets it,
// as the poll does, at the second; true when it was forgotten now.
bool NoteNodeReply(uint8_t address, bool answered, int32_t& missed);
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
bool PollNewNodes();
bool ForgetVanishedNodes(int32_t& forgottenSelected);
// Opens and pings the interface: opens it when it is closed (answering 0:
// the opening's own ping decides whether it stays open), else pings it
// (reopening it when the ping fails) and asks its kind once. A ping a call.
char QueryInterfaceVersion();
// Whether the last QueryInterfaceVersion found the interface, without a
// ping: its kind is known, or the link is open, which only an answered ping
// leaves it (the opening's included). A second look within the same tick.
bool InterfaceFoundByLastQuery();
