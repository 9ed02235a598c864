/*
 * Builds DSP parameter transactions on the link layer. A write copies the parameter number and its
 * class-sized data into one frame, and a read sends the parameter with the read bit set and
 * returns a pointer into the last reply. Each call sends nothing and fails while offline. The
 * 24-bit helpers pack and unpack through the byte-order routines.
 */
#include "engine/parameter_access.h"

#include <cstring>

#include "engine/byte_order.h"
#include "engine/link.h"
#include "engine/setup_model.h"

namespace {

// Data bytes a parameter class carries.
int ClassDataBytes(uint8_t access) {
  // Only the low nibble picks the size, so the read and variant bits (0x80, 0x40) leave it
  // unchanged; unlisted classes carry 3 bytes.
  switch (access & 0x0F) {
    case 4: return 9;
    case 5: case 6: return 12;
    case 7: return 18;
    default: return 3;
  }
}

}  // namespace

bool WriteParameter(uint8_t address, uint8_t access, uint8_t parameter, const uint8_t* data) {
  return SendParameterWrite(address, access, parameter, data) && ReceiveReply();
}

bool WriteParameterFrames(uint8_t address, const FilterSectionFrames& frames) {
  bool all = frames.count > 0;
  for (int32_t i = 0; i < frames.count; ++i) {
    const ParameterWriteFrame& f = frames.frame[static_cast<size_t>(i)];
    // The write comes before `&& all`, so every frame is still sent after one fails.
    all = WriteParameter(address, f.access, f.parameter, f.data.data()) && all;
  }
  return all;
}

bool SendParameterWrite(uint8_t address, uint8_t access, uint8_t parameter, const uint8_t* data) {
  if (IsOffline()) return false;
  uint8_t bytes[1 + 18];
  bytes[0] = parameter;
  std::memcpy(bytes + 1, data, ClassDataBytes(access));
  SendParameterAccess(address, access, bytes);
  return true;
}

const uint8_t* ReadParameter(uint8_t address, uint8_t access, uint8_t parameter, int count) {
  if (IsOffline()) return nullptr;
  const uint8_t bytes[1] = {parameter};
  SendParameterAccess(address, static_cast<uint8_t>(access | kAccessRead), bytes);
  if (!ReceiveReply()) return nullptr;
  const auto reply = LastReply();
  // Data start at byte 2; CRC and end flag follow them.
  if (reply.size() < static_cast<size_t>(2 + count + 3)) return nullptr;
  return reply.data() + 2;
}

bool WriteParameter24(uint8_t address, uint8_t access, uint8_t parameter, uint32_t value) {
  uint8_t data[3];
  Put24(data, value);
  return WriteParameter(address, access, parameter, data);
}

std::optional<uint32_t> ReadParameter24(uint8_t address, uint8_t access, uint8_t parameter) {
  const uint8_t* data = ReadParameter(address, access, parameter, 3);
  if (!data) return std::nullopt;
  return Get24(data);
}
