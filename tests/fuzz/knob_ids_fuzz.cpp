// Feeds arbitrary sysfs id texts to the knob search through a fake sysfs
// tree; the first byte says where the vendor text ends and the product text
// begins. The knob opens exactly when both texts are hexadecimal numbers
// (trailing blanks and line ends allowed, 16 bytes at most) naming the
// PowerMate's ids.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/knob.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

std::filesystem::path Ids() { return FuzzFolder().Path() / "sys/class/input/event0/device/id"; }

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The id a sysfs file of at most 16 bytes names.
std::optional<uint64_t> HexNumber(std::string_view text) {
  if (text.size() > 16) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const size_t digit = std::string_view("0123456789abcdef").find(static_cast<char>(c | 0x20));
    if (c < '0' || digit == std::string_view::npos) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(Ids());
  std::filesystem::create_directories(FuzzFolder().Path() / "dev/input");
  WriteText(FuzzFolder().Path() / "dev/input/event0", "");
  SetKnobSearchRoots((FuzzFolder().Path() / "sys").string(), (FuzzFolder().Path() / "dev").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view texts(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = std::min<size_t>(data[0], texts.size());
  const std::string_view vendor = texts.substr(0, split);
  const std::string_view product = texts.substr(split);
  WriteText(Ids() / "vendor", vendor);
  WriteText(Ids() / "product", product);
  const bool expected = HexNumber(vendor) == kPowerMateVendor && HexNumber(product) == kPowerMateProduct;
  const bool opened = OpenPowerMate();
  ClosePowerMate();
  if (opened != expected) __builtin_trap();
  return 0;
}
