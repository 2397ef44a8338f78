#pragma once
// TMD5: the MD5 compression of RFC 1321 over a caller's context, as the write-password key
// derivation uses it. Update absorbs bytes and compresses every full 64-byte block; StoreDigest
// copies the state words into the digest and adds no final block: the key derivation lays out
// its own last block (0x80, zeros, the bit length), which is why no padding step exists here.

#include <array>
#include <cstddef>
#include <cstdint>

namespace workbook {

struct TMD5Context {
  uint32_t bit_count[2] = {0, 0};  // low word first
  uint32_t state[4] = {0, 0, 0, 0};
  std::array<uint8_t, 64> block{};
  std::array<uint8_t, 16> digest{};
};

class TMD5 {
 public:
  static void Init(TMD5Context& context);
  static void Update(TMD5Context& context, const void* data, size_t count);
  static void StoreDigest(TMD5Context& context);
};

}  // namespace workbook
