// A simulated node's parameters through command 0x10: writes read back by
// class and address, and what parameters never written read as.

#include "sim/sim_parameters.h"

#include <gtest/gtest.h>

#include "engine/filter_coefficients.h"
#include "engine/link.h"
#include "tests/sim/node_fixture.h"

namespace {

using namespace sim_tests;

// Flat filters at 48 kHz, 1000 Hz, 0 dB, Q 1: shelf A, rate, G, B and notch
// K1, rate, G, W, S1, S2; the subwoofer notch at 50 Hz, 0 dB, Q 1 (rate 6000): K1, rate, G, W.
const Bytes kShelf = {0x8F, 0xBF, 0x3E, 0x00, 0xBB, 0x80, 0x3F, 0xFF, 0xFF, 0x3D, 0x82, 0x1D};
const Bytes kNotch = {0x81, 0x18, 0x57, 0x00, 0xBB, 0x80, 0x3F, 0xFF, 0xFF,
                      0x70, 0x40, 0xC2, 0x10, 0xB5, 0x14, 0x3D, 0x82, 0x1D};
const Bytes kSubwooferNotch = {0x80, 0x2C, 0xEA, 0x00, 0x17, 0x70, 0x3F, 0xFF, 0xFF, 0x79, 0x77, 0xAA};

template <size_t N>
Bytes Of(const std::optional<std::array<uint8_t, N>>& data) {
  return {data->begin(), data->end()};
}
Bytes Mm(uint32_t mm) { return {static_cast<uint8_t>(mm >> 16), static_cast<uint8_t>(mm >> 8), static_cast<uint8_t>(mm)}; }

Bytes Padded(Bytes data, size_t size) {
  data.resize(size, 0);
  return data;
}

class SimParameterTest : public SimNodeTest {
 protected:
  // The data of a read's reply.
  Bytes Read(uint8_t address, uint8_t access, uint8_t parameter) {
    SendParameterAccess(address, access, &parameter);
    EXPECT_TRUE(ReceiveReply());
    const Bytes body = ReplyBody();
    return body.size() < 2 ? Bytes{} : Bytes(body.begin() + 2, body.end());
  }

  void Write(uint8_t address, uint8_t cls, uint8_t parameter, const Bytes& data) {
    Bytes bytes{parameter};
    bytes.insert(bytes.end(), data.begin(), data.end());
    SendParameterAccess(address, cls, bytes.data());
    ASSERT_TRUE(ReceiveReply());
    EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x10, address}));
  }
};

TEST_F(SimParameterTest, WritesReadBackByClassAndAddress) {
  const struct {
    uint8_t cls;
    uint8_t parameter;
  } cases[] = {{1, 0x00}, {1, 0xFF}, {2, 0x00}, {2, 0x81}, {3, 0x00}, {3, 0x04},
               {4, 0x01}, {5, 0x00}, {6, 0x81}, {7, 0x00}, {8, 0x00}};
  const auto dataOf = [](uint8_t cls) {
    Bytes data(SimParameterDataBytes(cls));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(cls << 4 | i);
    data[0] = 0x7E;  // escaped on both ways
    data[1] = 0x7D;
    return data;
  };
  for (const auto& c : cases) Write(kThreeWay, c.cls, c.parameter, dataOf(c.cls));
  // Read only after every write, so that no two keys share a value.
  for (const auto& c : cases) {
    const Bytes data = dataOf(c.cls);
    EXPECT_EQ(Read(kThreeWay, 0x80 | c.cls, c.parameter), data) << int(c.cls) << "/" << int(c.parameter);
    EXPECT_EQ(Node(kThreeWay).Parameter(c.cls, c.parameter), data) << int(c.cls) << "/" << int(c.parameter);
  }
  EXPECT_EQ(Node(kTwoWay).Parameter(1, 0x00), std::nullopt) << "other nodes keep theirs";
}

TEST_F(SimParameterTest, NeverWrittenParametersReadAsTheirDefaults) {
  const struct {
    const char* what;
    uint8_t address;
    uint8_t access;
    uint8_t parameter;
    Bytes data;
  } cases[] = {
      {"level, 0 dB as a node leaves the factory", kTwoWay, 0x81, 0x00, {0x7F, 0xFF, 0xFF}},
      {"extra gain step", kThreeWay, 0x81, 0xFF, {0, 0, 0}},
      {"delay", kTwoWay, 0x82, 0x00, {0, 0, 0}},
      {"delay limit, 720 samples", kTwoWay, 0xC2, 0x00, {0x00, 0x02, 0xD0}},
      {"latency, 10000 us", kThreeWay, 0x82, 0x84, {0x00, 0x27, 0x10}},
      {"sleep setting", kThreeWay, 0x82, 0x85, {0, 0, 0}},
      {"crossover 85 Hz", kSubwoofer, 0x83, 0x00, {0, 0, 85}},
      {"LFE low-pass 120 Hz", kSubwoofer, 0x83, 0x04, {0, 0, 120}},
      {"class 4", kTwoWay, 0x84, 0x01, Bytes(9, 0)},
      // Sections no node has: flat at 1000 Hz (50 Hz for a subwoofer).
      {"subwoofer notch", kSubwoofer, 0x85, 0x05, kSubwooferNotch},
      {"shelf", kTwoWay, 0x86, 0x03, kShelf},
      {"loudspeaker notch", kTwoWay, 0x87, 0x06, kNotch},
      // A node leaves its factory with a new record's filters, flat.
      {"subwoofer notch 1, 30 Hz", kSubwoofer, 0x85, 0x01, Of(SubwooferNotchCoefficients(Hz(30), 0, 1))},
      {"LF shelf 1, 300 Hz", kTwoWay, 0x86, 0x01, Of(ShelfCoefficients(Hz(300), 0, 48000))},
      {"HF shelf 2, 6 kHz", kThreeWay, 0x86, 0x82, Of(ShelfCoefficients(Hz(6000), 0, 48000))},
      {"notch 6, 300 Hz", kThreeWay, 0x87, 0x06, Of(NotchCoefficients(Hz(300), 0, 1, 48000, true))},
      {"notch read of a subwoofer", kSubwoofer, 0x87, 0x03, Padded(Of(SubwooferNotchCoefficients(Hz(60), 0, 1)), 18)},
      // 2 m, and a three-way model's processing delay on top: 20 - 10 - 3.56 ms, 2.215 m.
      {"distance of a two-way, mm", kTwoWay, 0x82, 0x80, {0x00, 0x07, 0xD0}},
      {"distance of a three-way, mm", kThreeWay, 0x82, 0x80, Mm(2000 + 2215)},
      {"roll-off step", kSubwoofer, 0x88, 0x00, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.address, c.access, c.parameter), c.data) << c.what;
}

TEST_F(SimParameterTest, DelayLimitAndLatencyAreSetPerNodeAndNoWriteOfTheDelayChangesTheLimit) {
  SimNode& node = Node(kThreeWay);
  node.SetDelayLimitSamples(960);
  node.SetLatencyMicroseconds(20000);
  EXPECT_EQ(Read(kThreeWay, 0xC2, 0x00), (Bytes{0x00, 0x03, 0xC0}));
  EXPECT_EQ(Read(kThreeWay, 0x82, 0x84), (Bytes{0x00, 0x4E, 0x20}));
  EXPECT_EQ(Read(kTwoWay, 0xC2, 0x00), (Bytes{0x00, 0x02, 0xD0})) << "other nodes keep theirs";

  Write(kThreeWay, 0x02, 0x00, {0x00, 0x01, 0xE0});  // 10 ms
  EXPECT_EQ(Read(kThreeWay, 0x82, 0x00), (Bytes{0x00, 0x01, 0xE0}));
  EXPECT_EQ(Read(kThreeWay, 0xC2, 0x00), (Bytes{0x00, 0x03, 0xC0}));
}

TEST_F(SimParameterTest, ASubwooferAnswersNotchReadsFromItsOwnSections) {
  const Bytes section2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Write(kSubwoofer, 5, 2, section2);
  Write(kSubwoofer, 7, 3, Bytes(18, 0x55));  // kept, but not what a read answers
  EXPECT_EQ(Read(kSubwoofer, 0x87, 2), Padded(section2, 18));
  EXPECT_EQ(Read(kSubwoofer, 0x87, 3), Padded(Of(SubwooferNotchCoefficients(Hz(60), 0, 1)), 18)) << "notch 3 as it left the factory";
  EXPECT_EQ(Node(kSubwoofer).Parameter(7, 3), Bytes(18, 0x55));
}

}  // namespace
