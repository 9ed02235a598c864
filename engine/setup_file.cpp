/*
 * Loads, checks, writes and resets the System Setup held in the shared engine state. A load
 * decodes the byte image into a local SetupModel: it validates the header, converts and limits
 * every record, and checks the record cables. Only when all of that passes do the vectors move
 * into the shared state. A save stamps a copy of the header, encodes it together with the current
 * records and writes the file atomically; the header, path, recent list and flags change only
 * after that write succeeds. The recent list is cached so that an unchanged list is not rewritten,
 * and the demo and reset routines refill or empty the record arrays and rebuild the node table.
 */
#include "engine/setup_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/atomic_file.h"
#include "engine/byte_order.h"
#include "engine/discovery.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/password.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

namespace {

// Every function in this file reaches the model through this accessor, so loads, saves and resets
// all act on the same state.
SystemSetupState& S() { return EngineState(); }

constexpr uint32_t kByteOrderMarker = 0x04030201;
// Because sizeof counts the terminating NUL, memcmp with this length also requires the NUL, so a
// longer magic that merely starts with the same text fails.
constexpr size_t kMagicBytes = sizeof kSetupMagic;  // with its NUL
// BuildDemoDevices adds each record's index to this key, so three demo subwoofers get 214001,
// 214002 and 214003.
constexpr int32_t kDemoSubwooferKey = 214001;
// Two-way demo keys start here, and three-way keys continue after the last two-way key.
constexpr int32_t kDemoLoudspeakerKey = 214051;

// What a file holds before it may replace the model.
struct SetupModel {
  // Once decoding succeeds, the three counts here equal the sizes of the vectors below.
  SetupHeader header{};
  std::vector<LoudspeakerRecord> twoWay;
  std::vector<LoudspeakerRecord> threeWay;
  std::vector<SubwooferRecord> subwoofers;
};

// Both ends are inclusive.
bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Returns the first failure in this order: magic, counts, size, groups, cables, channel order,
// volume levels. Example: counts 2, 1 and 3 give a total of 6, so the file must be exactly one
// header plus three loudspeaker records plus three subwoofer records.
SetupLoadError CheckHeader(const SetupHeader& h, size_t size) {
  if (std::memcmp(h.magic, kSetupMagic, kMagicBytes) != 0) return SetupLoadError::BadMagic;
  const int32_t counts[] = {h.twoWayCount, h.threeWayCount, h.subwooferCount};
  int64_t total = 0;
  for (int32_t c : counts) {
    if (!InRange(c, 0, kMaxSetupRecords)) return SetupLoadError::BadCounts;
    total += c;
  }
  // Each count may reach 123 on its own, but not in sum: 100 two-way plus 30 subwoofers is 130 and
  // is rejected.
  if (total > kMaxSetupRecords) return SetupLoadError::BadCounts;
  // The counts were bounded above, so this product cannot overflow; a byte too many or too few
  // gives SizeMismatch.
  const size_t expected = kSetupHeaderBytes + kLoudspeakerRecordBytes * static_cast<size_t>(h.twoWayCount + h.threeWayCount) +
                          kSubwooferRecordBytes * static_cast<size_t>(h.subwooferCount);
  if (size != expected) return SetupLoadError::SizeMismatch;
  if (!InRange(h.groupCount, 0, kMaxGroups)) return SetupLoadError::BadGroupCount;
  if (!InRange(h.cableCount, 0, kMaxCables)) return SetupLoadError::BadCableCount;
  for (int32_t channel : h.channelOrder) {
    if (!InRange(channel, 0, kChannelSlots)) return SetupLoadError::BadChannelOrder;
  }
  // Presets must be zero or negative; a single positive level rejects the whole file.
  for (int32_t level : h.volumeLevels) {
    if (level > 0) return SetupLoadError::BadVolumeLevel;
  }
  return SetupLoadError::None;
}

// Fills only the caller's model and never touches the shared state, so any early return leaves the
// engine as it was.
SetupLoadError DecodeSetupImage(std::span<const uint8_t> bytes, SetupModel& model) {
  // The lower bound lets the header conversion read a full header; the upper bound keeps oversized
  // input out before anything else is read.
  if (bytes.size() < kSetupHeaderBytes || bytes.size() > kMaxSetupFileBytes) return SetupLoadError::SizeMismatch;
  ConvertSetupHeaderToHost(bytes.data(), model.header);
  if (const SetupLoadError error = CheckHeader(model.header, bytes.size()); error != SetupLoadError::None)
    return error;
  // The cursor walks two-way, then three-way, then subwoofer records, which is the same order
  // EncodeInto writes them. CheckHeader's exact-size test keeps every read inside bytes.
  const uint8_t* at = bytes.data() + kSetupHeaderBytes;
  const auto loudspeakers = [&](std::vector<LoudspeakerRecord>& records, int32_t count, int32_t kind) {
    records.resize(static_cast<size_t>(count));
    for (LoudspeakerRecord& r : records) {
      ConvertLoudspeakerRecordToHost(at, r);
      at += kLoudspeakerRecordBytes;
      // Limiting happens right after conversion, so the cable check below judges the limited
      // values.
      LimitLoudspeakerRecord(r, kind);
    }
  };
  loudspeakers(model.twoWay, model.header.twoWayCount, kKindTwoWay);
  loudspeakers(model.threeWay, model.header.threeWayCount, kKindThreeWay);
  model.subwoofers.resize(static_cast<size_t>(model.header.subwooferCount));
  for (SubwooferRecord& r : model.subwoofers) {
    ConvertSubwooferRecordToHost(at, r);
    at += kSubwooferRecordBytes;
    LimitSubwooferRecord(r);
  }
  const auto cableOk = [](int32_t cable) { return InRange(cable, 0, kMaxCables); };
  for (const auto* records : {&model.twoWay, &model.threeWay}) {
    for (const LoudspeakerRecord& r : *records) {
      if (!cableOk(r.cableNumber)) return SetupLoadError::BadRecordCable;
    }
  }
  for (const SubwooferRecord& r : model.subwoofers) {
    // Every one of the subwoofer's input cables must lie in 0..kMaxCables.
    if (!std::all_of(std::begin(r.inputCable), std::end(r.inputCable), cableOk)) return SetupLoadError::BadRecordCable;
  }
  // The rule runs only on a model that has passed every check.
  ApplyReferenceLevelRule(model.header);
  return SetupLoadError::None;
}

// The header is a parameter so that SaveSetupFile can encode a stamped copy. The buffer size comes
// from the actual vector sizes, not the header counts, and unused bytes stay zero.
void EncodeInto(const SetupHeader& header, std::vector<uint8_t>& out) {
  const SystemSetupState& s = S();
  out.assign(kSetupHeaderBytes + kLoudspeakerRecordBytes * (s.twoWay.size() + s.threeWay.size()) +
                 kSubwooferRecordBytes * s.subwoofers.size(),
             0);
  uint8_t* at = out.data();
  ConvertSetupHeaderToFile(header, at);
  at += kSetupHeaderBytes;
  for (const auto* records : {&s.twoWay, &s.threeWay}) {
    for (const LoudspeakerRecord& r : *records) {
      ConvertLoudspeakerRecordToFile(r, at);
      at += kLoudspeakerRecordBytes;
    }
  }
  for (const SubwooferRecord& r : s.subwoofers) {
    ConvertSubwooferRecordToFile(r, at);
    at += kSubwooferRecordBytes;
  }
}

// Folders are kept with their trailing separator.
std::string AsFolder(std::string_view path) {
  std::string folder(path);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The recent list as "res.bin" holds it: five 255-byte entries and 5 spare bytes.
std::vector<uint8_t> RecentImage() {
  // The zero fill leaves every entry NUL-terminated and the 5 trailing bytes zero.
  std::vector<uint8_t> image(kRecentFileBytes, 0);
  for (int i = 0; i < 5; ++i) {
    const std::string& entry = S().recentFiles[i];
    // At most 254 bytes are copied, so the last byte of each 255-byte entry stays 0 and a longer
    // path is cut short.
    std::memcpy(image.data() + i * kRecentEntryBytes, entry.data(), std::min(entry.size(), kRecentEntryBytes - 1));
  }
  return image;
}

template <size_t N>
void PutText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

template <size_t N>
void PutName(char (&field)[N], const char* model, int32_t key) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s [%d]", model, key);
}

template <typename Record>
void DemoIdentity(Record& r, int32_t key, const char* model) {
  r.key = key;
  PutText(r.model, model);
  PutName(r.name, model, key);
  // Only versions 1 to 3 are filled; entry 0 keeps the record's zero value.
  for (int v = 1; v <= 3; ++v) PutText(r.versions[v], "0001");
  r.distanceM = 2.0f;
}

LoudspeakerRecord DemoLoudspeaker(int32_t key, bool threeWay) {
  LoudspeakerRecord r{};
  DemoIdentity(r, key, threeWay ? "Mulen" : "Mirel");
  // These are two low-shelf and two high-shelf frequencies, plus six notch frequencies shared by
  // both demo kinds.
  const int32_t lf[] = {200, 1500}, hf[] = {4000, 9000};
  const int32_t notches[] = {3000, 400, 2000, 300, 200, 500};
  for (int i = 0; i < 2; ++i) {
    r.lfShelfFreq[i] = lf[i];
    r.hfShelfFreq[i] = hf[i];
  }
  // A two-way demo uses the first four notches and a three-way demo uses all six; the rest stay
  // zero.
  for (int i = 0; i < (threeWay ? 6 : 4); ++i) {
    r.notchFreq[i] = notches[i];
    r.notchQ[i] = 2.0f;
  }
  return r;
}

SubwooferRecord DemoSubwoofer(int32_t key) {
  SubwooferRecord r{};
  DemoIdentity(r, key, "Tovik");
  r.crossoverHz = 85;
  r.lfeGainDb = 10;
  r.lfeBandwidthHz = 120;
  const int32_t notches[] = {20, 30, 50, 60};
  for (int i = 0; i < 4; ++i) {
    r.notchFreq[i] = notches[i];
    r.notchQ[i] = 2.0f;
  }
  return r;
}

}  // namespace

// --- folders and the current setup ----------------------------------------------------

void SetDataFolder(std::string_view path) { S().dataRoot = std::string(path); }
std::string GetDataFolder() { return S().dataRoot; }
// Unlike the data folder, these two folders get a trailing '/' so that names such as "res.bin" can
// be appended directly.
void SetSystemFolder(std::string_view path) { S().systemFolder = AsFolder(path); }
std::string GetSystemFolder() { return S().systemFolder; }
void SetSetupFilesFolder(std::string_view path) { S().setupFilesFolder = AsFolder(path); }
std::string GetSetupFilesFolder() { return S().setupFilesFolder; }

// Keeps the old path first so that LoadSetupFile can go back to it on failure. An empty path
// clears the current file, and if absolute() fails the text is stored as given.
void SetSetupFilePath(std::string_view path) {
  S().previousSetupFile = S().currentSetupFile;
  if (path.empty()) {
    S().currentSetupFile.clear();
    return;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  S().currentSetupFile = ec ? std::string(path) : absolute.string();
}

// The extension is compared in lower case: "/x/Hall.QEL" gives "Hall" and "/x/Hall.txt" gives "".
std::string GetSetupFileBaseName() {
  const std::filesystem::path path(S().currentSetupFile);
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".qel") return "";
  return path.stem().string();
}

// Reads the file, up to the setup size limit, but checks only the magic; its counts and size are
// not validated.
bool IsSetupFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path, kMaxSetupFileBytes, bytes)) return false;
  return bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), kSetupMagic, kMagicBytes) == 0;
}

// --- loading and saving ------------------------------------------------------------------

const char* DescribeSetupLoadError(SetupLoadError error) {
  switch (error) {
    case SetupLoadError::None: return "no error";
    case SetupLoadError::CannotRead: return "the file cannot be read";
    case SetupLoadError::BadMagic: return "it is not a System Setup file";
    case SetupLoadError::BadCounts: return "it holds an impossible number of loudspeakers and subwoofers";
    case SetupLoadError::SizeMismatch: return "it is damaged: its size does not match its contents";
    case SetupLoadError::BadGroupCount: return "it holds an impossible number of groups";
    case SetupLoadError::BadCableCount: return "it holds an impossible number of cables";
    case SetupLoadError::BadChannelOrder: return "its channel order is damaged";
    case SetupLoadError::BadRecordCable: return "a loudspeaker or subwoofer names a cable that cannot exist";
    case SetupLoadError::BadVolumeLevel: return "its volume presets are damaged";
  }
  // Reached only for a value outside the named cases.
  return "unknown error";
}

// Decodes into a local model first, so a failed decode leaves the shared model and its modified
// flag untouched.
SetupLoadError LoadSetupImage(std::span<const uint8_t> bytes, bool reset) {
  SetupModel model;
  if (const SetupLoadError error = DecodeSetupImage(bytes, model); error != SetupLoadError::None) return error;
  SystemSetupState& s = S();
  s.header = model.header;
  s.twoWay = std::move(model.twoWay);
  s.threeWay = std::move(model.threeWay);
  s.subwoofers = std::move(model.subwoofers);
  // A model fresh from a file has no unsaved changes.
  s.SetupModifiedFlag = 0;
  if (reset) {
    StopPlayingIdTone();
    ResetSessionState();
  }
  return SetupLoadError::None;
}

// The error starts as CannotRead, so a read failure is reported without any decoding.
bool LoadSetupFile(bool reset, SetupLoadError* reason) {
  std::vector<uint8_t> bytes;
  SetupLoadError error = SetupLoadError::CannotRead;
  if (ReadRegularFile(S().currentSetupFile, kMaxSetupFileBytes, bytes)) error = LoadSetupImage(bytes, reset);
  if (reason) *reason = error;
  if (error != SetupLoadError::None) {
    // Goes back to the path saved by the latest SetSetupFilePath, leaving the rejected path
    // unused.
    S().currentSetupFile = S().previousSetupFile;
    return false;
  }
  return true;
}

// Encodes the header exactly as it is; the magic and marker stamps are applied only by
// SaveSetupFile.
std::vector<uint8_t> EncodeSetupImage() {
  std::vector<uint8_t> bytes;
  EncodeInto(S().header, bytes);
  return bytes;
}

bool SaveSetupFile(const std::string& path, std::string* error) {
  // The stamps go into a copy: the model changes only once the file is in place.
  SetupHeader header = S().header;
  std::memcpy(header.magic, kSetupMagic, kMagicBytes);
  header.byteOrderMarker = kByteOrderMarker;
  ApplyReferenceLevelRule(header);
  // The password is hashed in the copy only, so a failed write leaves the live header unhashed.
  if (header.passwordSet && !HashLegacyPassword(header.password)) {
    if (error) *error = "the password could not be protected";
    return false;
  }
  std::vector<uint8_t> bytes;
  EncodeInto(header, bytes);
  // If the write fails, the function returns before any shared state changes.
  if (!WriteFileAtomically(path, bytes, error)) return false;
  S().header = header;
  // This must run before PushRecentFile, which reads currentSetupFile.
  SetSetupFilePath(path);
  PushRecentFile();
  S().SetupModifiedFlag = 0;
  S().setupSaved = 1;
  return true;
}

// Gives consecutive addresses from kFirstNodeAddress: subwoofers first, then two-way, then
// three-way, each slot with a 1-based index. Example: with 2 subwoofers and 1 two-way, the first
// two addresses hold subwoofers 1 and 2 and the next holds two-way 1.
void RebuildNodeTable() {
  SystemSetupState& s = S();
  s.onlineSubwoofers = static_cast<uint8_t>(s.subwoofers.size());
  s.onlineTwoWay = static_cast<uint8_t>(s.twoWay.size());
  s.onlineThreeWay = static_cast<uint8_t>(s.threeWay.size());
  s.lastOnlineTotal = s.onlineSubwoofers + s.onlineTwoWay + s.onlineThreeWay;
  int address = kFirstNodeAddress;
  const auto place = [&](int32_t key, int32_t kind, size_t index) {
    if (address > kLastNodeAddress) return;  // a model holds at most 123 records
    s.NodeKey[address] = key;
    s.NodeSlot[address] = MakeSlot(kind, static_cast<int32_t>(index + 1));
    ++address;
  };
  for (size_t i = 0; i < s.subwoofers.size(); ++i) place(s.subwoofers[i].key, kKindSubwoofer, i);
  for (size_t i = 0; i < s.twoWay.size(); ++i) place(s.twoWay[i].key, kKindTwoWay, i);
  for (size_t i = 0; i < s.threeWay.size(); ++i) place(s.threeWay[i].key, kKindThreeWay, i);
}

// Scans every node address for the key. With everyRecord set, each record of all three kinds must
// be present, and the && chain stops at the first kind that fails.
bool CheckNodeIdsPresent(bool everyRecord, int32_t key) {
  const auto present = [](int32_t k) {
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (S().NodeKey[a] == k) return true;
    }
    return false;
  };
  if (!everyRecord) return present(key);
  const auto all = [&](const auto& records) {
    return std::all_of(records.begin(), records.end(), [&](const auto& r) { return present(r.key); });
  };
  return all(S().twoWay) && all(S().threeWay) && all(S().subwoofers);
}

// --- recent files and the wizard mark ---------------------------------------------------

namespace {
// What the list file was last read or written as: a save that leaves the list
// as it is (the setup already at its top) does not write it again.
struct RecentListOnDisk {
  std::string path;
  // The bytes last read from or written to path; it is compared with a fresh RecentImage before
  // writing.
  std::vector<uint8_t> image;
};
// A function-local static, built on first use and kept for the rest of the process.
RecentListOnDisk& RecentOnDisk() {
  static RecentListOnDisk onDisk;
  return onDisk;
}
}  // namespace

// The reference-level rule is applied to the live header on every call, whether reading or
// writing.
bool LoadOrSaveRecentFiles(bool read) {
  ApplyReferenceLevelRule(S().header);
  const std::string path = S().systemFolder + "res.bin";
  RecentListOnDisk& onDisk = RecentOnDisk();
  if (!read) {
    std::vector<uint8_t> image = RecentImage();
    if (onDisk.path == path && onDisk.image == image) return true;
    // The cache is cleared before writing, so a failed write is never taken later as already on
    // disk.
    onDisk = {};
    if (!WriteFileAtomically(path, image)) return false;
    onDisk = {path, std::move(image)};
    return true;
  }
  std::vector<uint8_t> bytes;
  // A list of any other size is not ours to trust: it counts as absent.
  if (!ReadRegularFile(path, kRecentFileBytes, bytes) || bytes.size() != kRecentFileBytes) return false;
  for (int i = 0; i < 5; ++i) {
    const char* entry = reinterpret_cast<const char*>(bytes.data()) + i * kRecentEntryBytes;
    // strnlen stops at 254 bytes, so an entry without a NUL still ends inside its own 255 bytes.
    S().recentFiles[i] = std::string(entry, strnlen(entry, kRecentEntryBytes - 1));
  }
  // The cache holds the re-encoded image of what was parsed, so a save that leaves the list
  // unchanged writes nothing.
  onDisk = {path, RecentImage()};
  return true;
}

// Moves the current path to the front. If it was found at index 2, entries 1 and 0 shift down one
// place. If it was absent, entries 3 to 0 shift down and the old entry 4 drops off. If it was
// already at 0, nothing shifts.
void PushRecentFile() {
  const std::string path = S().currentSetupFile;
  // An entry holds 254 bytes and its NUL; a longer path would be cut into another file's name.
  if (path.empty() || path.size() >= kRecentEntryBytes) return;
  std::string* entries = S().recentFiles;
  int found = -1;
  for (int i = 4; i >= 0; --i) {
    if (entries[i] == path) {
      found = i;
      break;
    }
  }
  const int shiftFrom = found >= 0 ? found - 1 : 3;
  for (int k = shiftFrom; k >= 0; --k) entries[k + 1] = entries[k];
  entries[0] = path;
  // The write result is ignored; the in-memory list stays updated either way.
  LoadOrSaveRecentFiles(false);
}

std::string GetRecentFile(int n) { return n >= 0 && n <= 4 ? S().recentFiles[n] : std::string(); }

// Later entries move up one place and the last is cleared; the list file is not rewritten here.
void RemoveRecentFile(int n) {
  if (n < 0 || n > 4) return;
  for (int i = n; i < 4; ++i) S().recentFiles[i] = S().recentFiles[i + 1];
  S().recentFiles[4].clear();
}

// The write result is ignored.
void MarkWizardCompleted() {
  const uint8_t mark[1] = {1};
  WriteFileAtomically(S().systemFolder + "w.bin", mark);
}

// At most 16 bytes are read; the mark counts as set when the first byte is nonzero.
bool IsWizardCompleted() {
  std::vector<uint8_t> bytes;
  return ReadRegularFile(S().systemFolder + "w.bin", 16, bytes) && !bytes.empty() && bytes[0] != 0;
}

// No magic or size check is made beyond the header length. The password field is copied up to its
// full size even without a NUL, and is copied even when the flag is 0.
bool ReadSetupHeader(std::string& password, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path, kMaxSetupFileBytes, bytes) || bytes.size() < kSetupHeaderBytes) return false;
  SetupHeader header;
  ConvertSetupHeaderToHost(bytes.data(), header);
  password.assign(header.password, strnlen(header.password, sizeof header.password));
  return header.passwordSet != 0;
}

// --- emptying the model, new setups, demo ----------------------------------------------------

void ClearSetupModel(bool keepNetwork) {
  SystemSetupState& s = S();
  ClearRecordArrays();
  s.onlineSubwoofers = s.onlineTwoWay = s.onlineThreeWay = 0;
  std::fill(std::begin(s.NodeSlot), std::end(s.NodeSlot), 0);
  std::fill(std::begin(s.NodeKey), std::end(s.NodeKey), 0);
  // Offline, or when the network is to be kept, only the local tables are cleared.
  if (IsOffline() || keepNetwork) return;
  SendCommand03(kBroadcastAddress);  // every node forgets its address
  std::fill(std::begin(s.lostKey), std::end(s.lostKey), 0);  // so none is left to look for
  // The node count restarts at 1 before polling for the nodes that will now ask for new addresses.
  s.NodeCount = 1;
  PollNewNodes();
}

// ClearSetupModel(false) also broadcasts the forget-address command unless the engine is offline.
void ResetForNewSetup() {
  SystemSetupState& s = S();
  // Never a zeroed header: its presets and start-up volume would read as full level.
  s.header = NewSetupHeader();
  // The setup that was open keeps its file; this one has none until Save As names it.
  s.currentSetupFile.clear();
  s.previousSetupFile.clear();
  std::fill(std::begin(s.NodeSlot), std::end(s.NodeSlot), 0);
  ClearSetupModel(false);
  std::fill(std::begin(s.NodeKey), std::end(s.NodeKey), 0);
  s.WizardFlowActive = 1;
  s.MainWindowAvailable = 1;
  s.NodeCount = 1;
}

// Reapplies the new-setup levels to the live header and marks the setup as unsaved.
void ResetVolumeDefaults() {
  ApplyNewSetupLevels(S().header);
  S().setupSaved = 0;
}

void ResetVolumeDefaultsForNewSetup() { ResetVolumeDefaults(); }
bool IsSetupSaved() { return S().setupSaved != 0; }
bool IsSetupModified() { return S().SetupModifiedFlag != 0; }

// Note that the parameter order is two-way, three-way, subwoofers. Subwoofers are kept first, then
// two-way, then three-way: asking for 100 two-way, 50 three-way and 10 subwoofers keeps 10, 100
// and 13.
void StartDemo(int32_t twoWay, int32_t threeWay, int32_t subwoofers) {
  // The node table has 123 addresses: what does not fit is left out.
  subwoofers = std::clamp(subwoofers, 0, kMaxSetupRecords);
  twoWay = std::clamp(twoWay, 0, kMaxSetupRecords - subwoofers);
  threeWay = std::clamp(threeWay, 0, kMaxSetupRecords - subwoofers - twoWay);
  SystemSetupState& s = S();
  s.header.subwooferCount = subwoofers;
  s.header.twoWayCount = twoWay;
  s.header.threeWayCount = threeWay;
  BuildDemoDevices();
}

// The counts are copied into locals before ClearRecordArrays, which sets the header counts to 0;
// the Append calls then raise them back to match.
void BuildDemoDevices() {
  SystemSetupState& s = S();
  const int32_t subwoofers = std::clamp(s.header.subwooferCount, 0, kMaxSetupRecords);
  const int32_t twoWay = std::clamp(s.header.twoWayCount, 0, kMaxSetupRecords - subwoofers);
  const int32_t threeWay = std::clamp(s.header.threeWayCount, 0, kMaxSetupRecords - subwoofers - twoWay);
  ClearRecordArrays();
  for (int32_t i = 0; i < subwoofers; ++i) AppendSubwooferRecord(DemoSubwoofer(kDemoSubwooferKey + i));
  for (int32_t i = 0; i < twoWay; ++i) AppendLoudspeakerRecord(kKindWordTwoWay, DemoLoudspeaker(kDemoLoudspeakerKey + i, false));
  // Three-way keys follow the two-way ones, so no key repeats.
  for (int32_t i = 0; i < threeWay; ++i)
    AppendLoudspeakerRecord(kKindWordThreeWay, DemoLoudspeaker(kDemoLoudspeakerKey + twoWay + i, true));
  // The node range is emptied so that addresses beyond the new record total keep no old keys or
  // slots.
  std::fill(std::begin(s.NodeKey) + kFirstNodeAddress, std::begin(s.NodeKey) + kLastNodeAddress + 1, 0);
  std::fill(std::begin(s.NodeSlot) + kFirstNodeAddress, std::begin(s.NodeSlot) + kLastNodeAddress + 1, 0);
  RebuildNodeTable();
}

// Only the slots at node addresses are cleared. OfflineFlag is cleared only when startupScan is
// set, and the distance unit goes back to 0.
void ResetSessionState() {
  StopPlayingIdTone();  // a tone left playing would go on with nobody to end it
  SystemSetupState& s = S();
  s.delayLimitMs = 0;
  s.onlineSubwoofers = s.onlineTwoWay = s.onlineThreeWay = 0;
  s.lastOnlineTotal = 0;
  s.saveMark = 0;
  s.identifiedNode = 0;
  s.dimOffsetSteps = 0;
  s.activeGroup = 0;
  s.header.distanceUnit = 0;
  if (s.startupScan) s.OfflineFlag = 0;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) s.NodeSlot[a] = 0;
}
