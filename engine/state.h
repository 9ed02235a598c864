#pragma once
// The engine's one static state record. Other subsystems reach it through the
// engine's functions; tests read it directly to check what those functions did.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameter_write_frame.h"
#include "engine/records.h"

// Control Network addresses.
constexpr int kInterfaceAddress = 1;
constexpr int kFirstNodeAddress = 2;
constexpr int kLastNodeAddress = 124;
constexpr int kOfflineLoudspeakerSlot = 0;  // scratch slot for an offline loudspeaker record
constexpr int kOfflineSubwooferSlot = 125;  // scratch slot for an offline subwoofer record
constexpr int kUnaddressedNode = 0xF0;
constexpr int kBroadcastAddress = 0xFF;
constexpr int kAddressTableSize = 128;

// Node kinds: a bit in NodeSlot bits 16..23, or that bit shifted left by 16 as a kind word.
constexpr int32_t kKindSubwoofer = 0x01;
constexpr int32_t kKindTwoWay = 0x02;
constexpr int32_t kKindThreeWay = 0x04;
constexpr int32_t kKindUnsupported = 0x80;
constexpr int32_t kKindWordSubwoofer = kKindSubwoofer << 16;
constexpr int32_t kKindWordTwoWay = kKindTwoWay << 16;
constexpr int32_t kKindWordThreeWay = kKindThreeWay << 16;
constexpr int32_t kKindWordUnsupported = kKindUnsupported << 16;
constexpr int32_t kSlotIndexMask = 0xFFFF;

inline int32_t SlotKind(int32_t slot) { return (slot >> 16) & 0xFF; }
inline int32_t SlotIndex(int32_t slot) { return slot & kSlotIndexMask; }
inline int32_t MakeSlot(int32_t kind, int32_t oneBasedIndex) { return (kind << 16) + oneBasedIndex; }

// Buffers and flags of the one Control Network transaction in flight.
struct LinkState {
  uint8_t frameLength = 0;   // bytes in txFrame, after escaping once sent
  uint8_t bytesWritten = 0;  // frame bytes confirmed written by the last SendFrame
  uint16_t replyLength = 0;  // bytes in rxFrame
  uint8_t txFrame[255] = {};
  uint8_t rxFrame[256] = {};
  uint8_t inputReport[255] = {};
  uint8_t outputReport[257] = {};
  // ControlLinkFlags
  uint8_t crcError = 0;
  uint8_t reading = 0;
  uint8_t replyOk = 0;
  uint8_t noneLeft = 0;
  uint8_t timedOut = 0;
  // What the frame in flight asks, kept before escaping: its address and
  // command, and whether its answer is data (which names neither) rather than
  // an acknowledgement 01 code command address.
  uint8_t requestAddress = 0;
  uint8_t requestCommand = 0;
  uint8_t requestWantsData = 0;
  uint8_t awaitingReply = 0;  // a frame to a node or the interface whose reply was not read yet
  // A reply may still be on its way for an earlier frame: set when a read
  // ended without its answer, cleared by an acknowledgement that names this request.
  uint8_t outOfStep = 0;
  // Report lengths of the open interface (report id included).
  int inputReportLength = 0;
  int outputReportLength = 0;
};

struct WizardPathFlags {
  uint8_t NewCablePath = 0;
  uint8_t EditCablePath = 0;
  uint8_t CableChanged = 0;
  uint8_t AddGroupPath = 0;
  uint8_t EditGroupPath = 0;
  uint8_t CopyGroupPath = 0;
  uint8_t GroupNamed = 0;
  uint8_t ConnectionsPath = 0;
  uint8_t ChannelAssigned = 0;
};

// The connections page's working values for the selected node.
struct ConnectionScratch {
  int32_t inputModes = 0;  // loudspeaker input mode, or subwoofer input-slot modes
  int32_t channelBits = 0;
  int32_t inputCables[4] = {};  // a loudspeaker uses the first as its cable
  char name[30] = {};
  int32_t groupMasks[8] = {};  // a loudspeaker uses the first two as sides A and B
  uint8_t bassManagedA[kChannelSlots] = {};
  uint8_t bassManagedB[kChannelSlots] = {};
  uint8_t nodeFlag = 0;
};

// The volume presets, the start-up volume and the reference level of a new
// setup (nothing calibrated) written into the header.
void ApplyNewSetupLevels(SetupHeader& header);
// A header no file or calibration has filled: zeros and the new setup's levels.
SetupHeader NewSetupHeader();

struct SystemSetupState {
  LinkState link;
  int32_t discoveredIdentifier = 0;
  int32_t NodeKey[kAddressTableSize] = {};
  uint8_t NodeCount = 0;       // devices answering, the interface included
  uint8_t addressCursor = 2;   // where the next free-address search starts
  // The identifier of a node that may still hold an address the engine let go
  // (its assignment answer was lost, it missed two pings, the interface went
  // away); 0 where none. Such addresses are probed and never handed out.
  int32_t lostKey[kAddressTableSize] = {};
  uint8_t probeCursor = 2;  // where the next probe of lost addresses starts
  // A probe of lost addresses whose replies are read in slices: the addresses
  // tried (-1 before the first), the one being probed (0 none), whether its
  // ping or its forget order (0x03) is wanted, whether that is out, and the
  // frame count after it went out.
  struct LostAddressProbe {
    int32_t tries = -1;
    uint8_t address = 0;
    bool forgetting = false;
    bool out = false;
    uint32_t frame = 0;
  };

  int32_t unsupportedModelCount = 0;
  char unsupportedModels[10][20] = {};
  std::string recentFiles[5];

  SetupHeader header = NewSetupHeader();
  // Record arrays in the order the nodes were added; the header's counts
  // always equal their sizes.
  std::vector<LoudspeakerRecord> twoWay;
  std::vector<LoudspeakerRecord> threeWay;
  std::vector<SubwooferRecord> subwoofers;
  EditBuffer editTwoWay = {};
  EditBuffer editThreeWay = {};
  SubwooferEditBuffer editSubwoofer = {};

  float delayLimitMs = 0;
  float SavedLoudspeakerDistance = 0;  // the record's distance at the editor's last load or store
  // The subwoofer editor's values at load or last Apply, for a Cancel.
  struct SubwooferSavedValues {
    float delayMs = 0, level = 0, distanceM = 0, cancelDistanceM = 0, phaseDeg = 0;
    uint8_t cancelInverted = 0;
    int32_t crossoverHz = 0, lfeBandwidthHz = 0;
    int8_t lfeGainDb = 0;
    uint8_t lfeRedirect = 0;
    int32_t rollOff = 0;
  } subwooferSaved;
  int32_t SubwooferChannelSlots[129] = {};  // input slot code (1..8) of each listed channel
  int32_t cableListPosition = 0;
  int32_t ResponseLength = 0;
  uint8_t AcousticSettingsModified = 0;
  uint8_t AcousticSettingsLoading = 0;
  // A presence poll whose replies are read in slices between the window's
  // events: the next address it pings (0 while none is under way), whether
  // its ping is out and the frame count after it went out, and the pings
  // that node has missed in a row.
  struct PresencePoll {
    int32_t next = 0;
    bool pinging = false;
    uint32_t pingFrame = 0;
    int32_t pingsMissed = 0;
  };
  // The polling loop's presence poll, stepped over the window's events, and
  // the probe of lost addresses that ends it.
  PresencePoll tickPoll;
  LostAddressProbe tickProbe;
  // A discovery pass whose broadcasts' replies are read in slices: the
  // broadcasts it has made (-1 while none is under way), whether one is
  // out and the frame count after it went out.
  struct DiscoveryPass {
    int32_t broadcasts = -1;
    bool out = false;
    uint32_t frame = 0;
  };
  // The polling loop's discovery, stepped as its presence poll is.
  DiscoveryPass tickDiscovery;
  // The loudspeaker editor's filter sections still to reach the node after
  // their drag ticks (engine/filter_send_queue.h): a bit per wanted section,
  // the node they go to, the section under way (-1 none) and its presence
  // poll; once the poll is over, the section's frames, each reply read in
  // slices: the next to go (-1 while the poll runs), and whether the last
  // one's reply is still awaited and the frame count after it went out.
  struct FilterSendQueue {
    uint16_t wanted = 0;
    uint8_t address = 0;
    int32_t section = -1;
    PresencePoll poll;
    FilterSectionFrames writes;
    int32_t nextWrite = -1;
    bool writePending = false;
    uint32_t writeFrame = 0;
  } filterSends;
  // The edited subwoofer's last notch write whose reply is read in slices,
  // a slice a drag tick, and the replies the subwoofer has missed in a row.
  struct NotchWrite {
    bool pending = false;
    uint8_t address = 0;
    uint32_t frame = 0;
    int32_t missed = 0;
  } subwooferNotchWrite;
  int32_t pollPosition = 0;
  int32_t scanPosition = 0;
  int32_t NodeSlot[kAddressTableSize] = {};
  int32_t InputEnableState[kAddressTableSize][4] = {};
  uint8_t saveMark = 0;
  uint8_t SetupModifiedFlag = 0;
  uint8_t setupSaved = 0;  // a save really happened since the last new-setup defaults

  // DataFolderPaths
  std::string systemFolder;
  std::string setupFilesFolder;
  std::string dataRoot;
  std::string currentSetupFile;
  std::string previousSetupFile;  // restored when a load of the new path fails

  WizardPathFlags wizardPaths;
  int32_t systemTemplate = 0;     // rapid system template index
  uint8_t rapidSetupFlow = 0;
  int32_t LowestNodeAddress = 0;  // reference node of the acoustic wizard
  int32_t TestSignalNodeAddress = 0;
  int32_t cableCursor = 0;
  // The cable being edited as it was before the edit, for a cancel.
  struct CableEditCopy {
    uint8_t typeA = 0, typeB = 0, bassManagedA = 0, bassManagedB = 0;
    int32_t channelOrder[kChannelSlots] = {};
    // The order just before AppendCable added a cable: a cancelled new cable
    // gives it back as it was, whatever the page copied after the add.
    int32_t orderBeforeNewCable[kChannelSlots] = {};
    // The node records as the edit found them: its routing may change them.
    std::vector<LoudspeakerRecord> twoWay, threeWay;
    std::vector<SubwooferRecord> subwoofers;
  } cableEdit;
  char savedChannelNameA[31] = {};
  char savedChannelNameB[31] = {};
  uint8_t listedMarks[kAddressTableSize] = {};  // loudspeakers already in the list
  uint8_t twoWayPass = 0;                       // the connection rows' two-way phase
  uint8_t bypassOn = 0;
  uint8_t muteAll = 0;        // Mute All: the master gain is 0
  float dimOffsetSteps = 0;   // -40 while Dim is on
  int32_t masterLevel = 0;    // the last level given to the master volume
  float masterGain = 0;       // the linear gain last computed
  float currentLevelDb = 0;
  int32_t activeGroup = 0;
  int32_t currentGroup = 0;
  // The current group's name and every record's masks, for cancelling the groups page.
  struct GroupSnapshot {
    char name[41] = {};
    std::vector<std::array<int32_t, 2>> twoWay, threeWay;
    std::vector<std::array<int32_t, 8>> subwoofers;
  } groupSnapshot;
  int32_t channelOrderCopy[kChannelSlots] = {};  // the order as the order window opened it
  uint8_t channelOrderChanged = 0;
  uint8_t channelMarks[12] = {};  // rapid cabling: positions already assigned
  std::string positionNames[20];  // rapid cabling: the names the preset page handed in
  ConnectionScratch connection;
  int32_t SelectedNode = 0;
  int32_t identifiedNode = 0;
  uint8_t OfflineFlag = 0;
  uint8_t IdToneOn = 0;
  int32_t IdToneTicks = 0;
  int32_t idToneAddress = 0;  // the node the tone plays on, and its kind bit
  int32_t idToneKind = 0;
  uint8_t walkSubwooferPass = 0;  // the wizard walk is in its subwoofer pass
  uint8_t walkEnded = 0;
  uint8_t MainWindowAvailable = 0;
  uint8_t WizardFlowActive = 0;
  char interfaceKind = 0;
  uint8_t onlineSubwoofers = 0;
  uint8_t onlineTwoWay = 0;
  uint8_t onlineThreeWay = 0;
  int32_t lastOnlineTotal = 0;
  uint8_t startupScan = 0;
};

SystemSetupState& EngineState();

// Back to the state at program load (the HID transport and the clock are kept).
void ResetEngineState();
// Run first by ResetEngineState: the link, which sits above the state, sets it
// to close its interface, as it is closed at program load.
void SetEngineResetHook(void (*beforeReset)());
