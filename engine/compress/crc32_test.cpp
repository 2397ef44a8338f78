#include "engine/compress/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvx {
namespace {

// Bit-by-bit register update with the reflected polynomial, no inversions: an independent
// statement of the checksum that the engine stores.
uint32_t BitwiseCrc(uint32_t crc, const std::vector<uint8_t>& data) {
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(CRC32Test, PublishedValues) {
  EXPECT_EQ(CRC32(0, "abc", 3), 0xCA6598D0u);
  const std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(CRC32(0, zeros.data(), static_cast<int64_t>(zeros.size())), 0u);
}

TEST(CRC32Test, NothingToCheckReturnsTheStartValue) {
  EXPECT_EQ(CRC32(0x12345678u, nullptr, 10), 0x12345678u);
  EXPECT_EQ(CRC32(0x12345678u, "abc", 0), 0x12345678u);
  EXPECT_EQ(CRC32(0x12345678u, "abc", -1), 0x12345678u);
}

TEST(CRC32Test, MatchesTheBitwiseDefinitionAndContinues) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(100003);
  for (auto& byte : data) byte = static_cast<uint8_t>(random());
  const auto count = static_cast<int64_t>(data.size());
  EXPECT_EQ(CRC32(0, data.data(), count), BitwiseCrc(0, data));
  EXPECT_EQ(CRC32(0xDEADBEEFu, data.data(), count), BitwiseCrc(0xDEADBEEFu, data));
  // A checksum computed in two pieces equals the one over the whole.
  const uint32_t head = CRC32(0, data.data(), 4001);
  EXPECT_EQ(CRC32(head, data.data() + 4001, count - 4001), CRC32(0, data.data(), count));
}

}  // namespace
}  // namespace qvx
