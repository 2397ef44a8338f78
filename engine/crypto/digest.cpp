/*
 * Holds one compile-time 32-byte block, each byte equal to its index, and hands out read-only
 * views of that single static copy.
 */
#include "engine/crypto/digest.h"

#include <array>

namespace crypto {

namespace {
// Bytes 0x00..0x1F.
constexpr std::array<uint8_t, 32> kSharedTestBlock = [] {
  std::array<uint8_t, 32> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  return block;
}();
}  // namespace

std::span<const uint8_t> SharedTestBlock() {
  return kSharedTestBlock;
}

}  // namespace crypto
