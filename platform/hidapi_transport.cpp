#include "platform/hidapi_transport.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "platform/report_descriptor.h"
#include "engine/shared_library.h"

namespace {

// Reports still queued after this many reads are left for the next read.
constexpr int kMaxFlushReads = 1024;

// The functions of hidapi's that the transport calls; the library is opened
// when the interface is first looked for, so a simulated network never loads it.
struct HidapiTable {
  decltype(&hid_init) init;
  decltype(&hid_enumerate) enumerate;
  decltype(&hid_free_enumeration) free_enumeration;
  decltype(&hid_open_path) open_path;
  decltype(&hid_close) close;
  decltype(&hid_write) write;
  decltype(&hid_read_timeout) read_timeout;
};

void BindHidapi(SharedLibrary& library, HidapiTable& hid) {
  library.Bind(hid.init, "hid_init");
  library.Bind(hid.enumerate, "hid_enumerate");
  library.Bind(hid.free_enumeration, "hid_free_enumeration");
  library.Bind(hid.open_path, "hid_open_path");
  library.Bind(hid.close, "hid_close");
  library.Bind(hid.write, "hid_write");
  library.Bind(hid.read_timeout, "hid_read_timeout");
}

const HidapiTable* Hidapi() {
  static LazyLibrary<HidapiTable> library("libhidapi-hidraw.so.0", BindHidapi,
                                          [](const HidapiTable& hid) { return hid.init() == 0; });
  return library.GetOrSay("the Network Interface cannot be opened");
}

bool Listed(std::span<const HidDeviceId> ids, unsigned short vendor, unsigned short product) {
  return std::any_of(ids.begin(), ids.end(), [&](const HidDeviceId& id) {
    return id.vendor == vendor && id.product == product;
  });
}

int TimeoutArg(uint32_t timeoutMs) {
  return static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
}

}  // namespace

HidapiTransport::HidapiTransport(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

HidapiTransport::~HidapiTransport() { Close(); }

bool HidapiTransport::Open(std::span<const HidDeviceId> ids) {
  Close();
  const HidapiTable* hid = ids.empty() ? nullptr : Hidapi();
  if (!hid) return false;

  hid_device_info* devices = hid->enumerate(0, 0);
  const hid_device_info* match = devices;
  while (match != nullptr && !Listed(ids, match->vendor_id, match->product_id)) match = match->next;
  if (match != nullptr && match->path != nullptr) {
    device_ = hid->open_path(match->path);
    if (device_ != nullptr) {
      const ReportLengths lengths = ReadHidrawReportLengths(match->path, sysRoot_);
      inputLength_ = lengths.input;
      outputLength_ = lengths.output;
    }
  }
  hid->free_enumeration(devices);
  return device_ != nullptr;
}

void HidapiTransport::Close() {
  if (device_ != nullptr) Hidapi()->close(device_);
  device_ = nullptr;
  inputLength_ = 0;
  outputLength_ = 0;
}

bool HidapiTransport::IsOpen() const { return device_ != nullptr; }

int HidapiTransport::InputReportLength() const { return inputLength_; }

int HidapiTransport::OutputReportLength() const { return outputLength_; }

bool HidapiTransport::WriteReport(const uint8_t* report, size_t length, uint32_t /*timeoutMs*/) {
  if (device_ == nullptr || report == nullptr || length == 0 || length > INT_MAX) return false;
  return Hidapi()->write(device_, report, length) == static_cast<int>(length);
}

int HidapiTransport::ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
  if (device_ == nullptr || buffer == nullptr || capacity < 2) return 0;
  // hidapi hands over the report without its id byte; the engine expects it at byte 0.
  const size_t room = std::min<size_t>(capacity - 1, INT_MAX - 1);
  const int got = Hidapi()->read_timeout(device_, buffer + 1, room, TimeoutArg(timeoutMs));
  if (got <= 0) return 0;
  buffer[0] = 0;
  return got + 1;
}

void HidapiTransport::Flush() {
  if (device_ == nullptr) return;
  // hidraw drops the rest of a report read into a short buffer, so any size empties the queue.
  std::array<uint8_t, 256> scratch{};
  for (int i = 0; i < kMaxFlushReads; ++i) {
    if (Hidapi()->read_timeout(device_, scratch.data(), scratch.size(), 0) <= 0) break;
  }
}
