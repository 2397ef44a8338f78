/*
 * Tests the little-endian loads and stores. The static_asserts check the compile-time path, which
 * puts the bytes together one by one. The tests check the run-time path at an odd offset,
 * including the signed forms, and that writes touch only their own bytes.
 */
#include "platform/rtl/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace rtl {
namespace {

// Offsets 1 to 8 hold the test value; byte 0 is a guard that no load or store should touch.
constexpr std::array<uint8_t, 9> kBytes{0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};

// The compile-time path puts the bytes together one by one; it must read what the run-time one reads.
static_assert(LoadLE16(kBytes.data() + 1) == 0x0201);
static_assert(LoadLE32(kBytes.data() + 1) == 0x04030201u);
static_assert(LoadLE64(kBytes.data() + 1) == 0x8807060504030201ull);
// Byte 0x88 lands in the top byte, so the sign bit is set.
static_assert(LoadLEInt64(kBytes.data() + 1) < 0);
static_assert([] {
  std::array<uint8_t, 8> out{};
  StoreLE64(out.data(), 0x8807060504030201ull);
  return out[0] == 0x01 && out[7] == 0x88;
}());

TEST(ByteOrderTest, ReadsAndWritesLeastSignificantByteFirstAtAnyAddress) {
  // Offset 1 is misaligned for every width.
  std::array<uint8_t, 9> bytes = kBytes;
  EXPECT_EQ(LoadLE16(bytes.data() + 1), 0x0201u);
  EXPECT_EQ(LoadLE32(bytes.data() + 1), 0x04030201u);
  EXPECT_EQ(LoadLE64(bytes.data() + 1), 0x8807060504030201ull);

  StoreLE16(bytes.data() + 1, 0xBEEF);
  // The stores at offsets 1 and 3 sit side by side; bytes 0, 7 and 8 keep their values.
  StoreLE32(bytes.data() + 3, 0xCAFEF00Du);
  EXPECT_EQ(bytes, (std::array<uint8_t, 9>{0xAA, 0xEF, 0xBE, 0x0D, 0xF0, 0xFE, 0xCA, 0x07, 0x88}));
  StoreLE64(bytes.data() + 1, 0x0102030405060708ull);
  EXPECT_EQ(bytes, (std::array<uint8_t, 9>{0xAA, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

TEST(ByteOrderTest, SignedValuesRoundTripInTwosComplement) {
  std::array<uint8_t, 9> bytes{};
  // -2 is stored as 0xFFFE, low byte 0xFE first.
  StoreLEInt16(bytes.data() + 1, -2);
  EXPECT_EQ(LoadLE16(bytes.data() + 1), 0xFFFEu);
  EXPECT_EQ(LoadLEInt16(bytes.data() + 1), -2);
  StoreLEInt32(bytes.data() + 1, INT32_MIN);
  EXPECT_EQ(LoadLE32(bytes.data() + 1), 0x80000000u);
  EXPECT_EQ(LoadLEInt32(bytes.data() + 1), INT32_MIN);
  StoreLEInt64(bytes.data() + 1, -1);
  EXPECT_EQ(LoadLE64(bytes.data() + 1), UINT64_MAX);
  EXPECT_EQ(LoadLEInt64(bytes.data() + 1), -1);
  EXPECT_EQ(bytes[0], 0);  // nothing written in front of the value
}

}  // namespace
}  // namespace rtl
