// Feeds arbitrary input reports to the real reply reader. The first byte
// picks the input report length (3..65); the rest is cut into reports of that
// length, served one per read. Whatever arrives, the reader must stay inside
// its buffers and give a bounded, self-consistent result.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/clock.h"
#include "engine/link.h"
#include "engine/state.h"

namespace {

class FuzzTransport final : public HidTransport {
 public:
  void Serve(const uint8_t* data, size_t size, int length) {
    data_ = data;
    size_ = size;
    at_ = 0;
    length_ = length;
  }
  bool Open(std::span<const HidDeviceId>) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int InputReportLength() const override { return length_; }
  int OutputReportLength() const override { return 65; }
  bool WriteReport(const uint8_t*, size_t, uint32_t) override { return true; }
  int ReadReport(uint8_t* buffer, size_t capacity, uint32_t) override {
    if (at_ >= size_) return 0;
    const size_t n = std::min({static_cast<size_t>(length_), capacity, size_ - at_});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }
  void Flush() override {}

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
  int length_ = 65;
  bool open_ = false;
};

FuzzTransport transport;
VirtualClock clock;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SetEngineClock(&clock);
  SetLinkTransport(&transport);
  transport.Serve(data + 1, size - 1, 3 + data[0] % 63);
  OpenInterfaceHid();
  SendCommand2D(5, 1);
  const bool ok = ReceiveReply();
  const auto reply = LastReply();
  if (reply.size() > 255) __builtin_trap();
  if (ok && (reply.size() < 5 || reply[0] != 0x01)) __builtin_trap();
  return 0;
}
