/*
 * Finds the PowerMate among the input event nodes by the vendor and product ids in sysfs, opens
 * the first match, and serves every call through one mutex-guarded process-wide state.
 * OpenPowerMate closes any open node and reopens, counting up a generation; ReadPowerMateEvent
 * checks each generation's node once for the knob's button and dial before reading from it. Caps
 * are filled only by ReadPowerMateCaps, so it must follow an open for GetPowerMateCaps to report
 * anything; a close clears them.
 */
#include "platform/knob.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A machine has far fewer input nodes; the scan stops here whatever the directory holds.
constexpr int kMaxDirectoryEntries = 4096;
constexpr size_t kMaxEventNodes = 1024;

struct KnobState {
  std::mutex mutex;
  std::string sysRoot = "/sys";
  std::string devRoot = "/dev";
  int fd = -1;
  uint64_t generation = 0;  // one more at each open
  // The generation that offersKnobEvents was last worked out for; when it differs from generation,
  // the next read checks the node again.
  uint64_t checkedGeneration = 0;
  bool offersKnobEvents = false;
  std::string nodePath;
  PowerMateCaps caps;
};

KnobState& State() {
  static KnobState state;
  return state;
}

// "event12" -> 12; anything else is not an event node.
std::optional<unsigned> EventNumber(std::string_view name) {
  constexpr std::string_view prefix = "event";
  // At most six digits after the prefix, so "event" alone and "event1234567" are both rejected
  // before parsing.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 6) return std::nullopt;
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  unsigned number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  // A trailing non-digit, as in "event3a", leaves end short of last and rejects the name.
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

std::vector<unsigned> EventNodes(const std::string& sysRoot) {
  std::vector<unsigned> numbers;
  DIR* dir = ::opendir((sysRoot + "/class/input").c_str());
  if (dir == nullptr) return numbers;
  // Either bound ends the scan: 4096 entries read or 1024 event numbers kept.
  for (int seen = 0; seen < kMaxDirectoryEntries && numbers.size() < kMaxEventNodes; ++seen) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (const auto number = EventNumber(entry->d_name)) numbers.push_back(*number);
  }
  ::closedir(dir);
  // readdir gives no order; sorting makes the lowest-numbered matching node the one OpenPowerMate
  // opens.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Reads a sysfs id file holding hex text such as "077d\n". A longer text
// than the buffer is no id: its first bytes alone could match another's.
std::optional<uint16_t> ReadHexId(const std::string& path) {
  constexpr size_t kMostIdBytes = 16;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One byte beyond the limit, so a read that fills all 17 bytes shows the text is too long to be
  // an id.
  std::array<char, kMostIdBytes + 1> text{};
  ssize_t got;
  do {
    got = ::read(fd, text.data(), text.size());
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0 || static_cast<size_t>(got) > kMostIdBytes) return std::nullopt;

  // Trailing newlines and spaces are dropped, so "077d\n" parses as 0x077D, while an empty or
  // all-blank text fails on first == last.
  const char* first = text.data();
  const char* last = text.data() + got;
  while (last > first && (last[-1] == '\n' || last[-1] == ' ')) --last;
  uint16_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, 16);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

bool IsPowerMate(const std::string& sysRoot, unsigned event) {
  const std::string ids = sysRoot + "/class/input/event" + std::to_string(event) + "/device/id/";
  // An unreadable or malformed id is nullopt, which never equals the constants, so such a node is
  // skipped.
  return ReadHexId(ids + "vendor") == kPowerMateVendor &&
         ReadHexId(ids + "product") == kPowerMateProduct;
}

void CloseLocked(KnobState& state) {
  // generation is left alone, so the next successful open still counts up and readers see a
  // change.
  if (state.fd >= 0) ::close(state.fd);
  state.fd = -1;
  state.nodePath.clear();
  state.caps = {};
}

// Bit n of an evdev bitmask sits in byte n/8 at position n%8; BTN_0 is 0x100, so it is bit 0 of
// byte 32.
bool TestBit(const unsigned char* bits, unsigned bit) { return (bits[bit / 8] >> (bit % 8)) & 1U; }

// Another device that happened to carry the ids would feed us nonsense: only
// a node with the knob's button and dial is read.
bool OffersKnobEvents(int fd) {
  // Sized to hold bits 0 through KEY_MAX and REL_MAX; EVIOCGBIT fills at most the length it is
  // given.
  std::array<unsigned char, KEY_MAX / 8 + 1> keys{};
  std::array<unsigned char, REL_MAX / 8 + 1> relative{};
  if (::ioctl(fd, EVIOCGBIT(EV_KEY, keys.size()), keys.data()) < 0) return false;
  if (::ioctl(fd, EVIOCGBIT(EV_REL, relative.size()), relative.data()) < 0) return false;
  return TestBit(keys.data(), BTN_0) && TestBit(relative.data(), REL_DIAL);
}

}  // namespace

KnobRead ReadPowerMateEvent(KnobEvent& event, uint64_t& generation) {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  // Handed out even when no knob is open, so a caller can notice a close and reopen.
  generation = state.generation;
  if (state.fd < 0) return KnobRead::NoKnob;
  // The capability ioctls run once per open node, not once per event.
  if (state.checkedGeneration != state.generation) {
    state.checkedGeneration = state.generation;
    state.offersKnobEvents = OffersKnobEvents(state.fd);
  }
  if (!state.offersKnobEvents) return KnobRead::NoKnob;
  input_event raw{};
  ssize_t got;
  do {
    got = ::read(state.fd, &raw, sizeof raw);
  } while (got < 0 && errno == EINTR);
  // With O_NONBLOCK an empty queue makes read fail with EAGAIN; that, any other error, or a short
  // read gives None.
  if (got != static_cast<ssize_t>(sizeof raw)) return KnobRead::None;
  event.type = raw.type;
  event.code = raw.code;
  event.value = raw.value;
  return KnobRead::Event;
}

bool ReadPowerMateButton(bool& pressed) {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.fd < 0) return false;
  std::array<unsigned char, KEY_MAX / 8 + 1> keys{};
  // EVIOCGKEY reports the keys held now, apart from events still queued and unread.
  if (::ioctl(state.fd, EVIOCGKEY(keys.size()), keys.data()) < 0) return false;
  pressed = TestBit(keys.data(), BTN_0);
  return true;
}

bool OpenPowerMate() {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLocked(state);
  // The whole sysfs scan and every id read happen with the lock held, so reads wait until the
  // search ends.
  for (const unsigned event : EventNodes(state.sysRoot)) {
    if (!IsPowerMate(state.sysRoot, event)) continue;
    const std::string node = state.devRoot + "/input/event" + std::to_string(event);
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A matching node that cannot be opened, for example for lack of permission, is passed over
    // for the next match.
    if (fd < 0) continue;
    state.fd = fd;
    // Counted only on a successful open, so ReadPowerMateEvent rechecks the new node and readers
    // reset their frames.
    ++state.generation;
    state.nodePath = node;
    return true;
  }
  return false;
}

void ReadPowerMateCaps() {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  // Cleared first, so no caps of an earlier node survive when none is open.
  state.caps = {};
  if (state.fd < 0) return;
  state.caps.devicePath = state.nodePath;
  std::array<char, 256> name{};
  // One byte is held back from the ioctl so the zeroed array stays terminated; strnlen bounds the
  // copy anyway.
  if (::ioctl(state.fd, EVIOCGNAME(name.size() - 1), name.data()) > 0) {
    state.caps.name.assign(name.data(), ::strnlen(name.data(), name.size()));
  }
  // The fixed length of the reports the knob reader builds, not a value asked of the device.
  state.caps.inputReportLength = kPowerMateReportLength;
}

void ClosePowerMate() {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLocked(state);
}

int GetPowerMateHandle() {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  return state.fd;
}

PowerMateCaps GetPowerMateCaps() {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  return state.caps;
}

void SetKnobSearchRoots(std::string sysRoot, std::string devRoot) {
  KnobState& state = State();
  std::lock_guard lock(state.mutex);
  // The new roots take effect at the next OpenPowerMate; a node already open stays open.
  state.sysRoot = std::move(sysRoot);
  state.devRoot = std::move(devRoot);
}
