/*
 * Implements the MD5 block compression and the buffering that feeds it 64-byte blocks. Update
 * keeps a 64-bit bit count in two words and recovers from it how many bytes are waiting in the
 * block buffer. It then fills the buffer and runs Compress each time the buffer is full. Init must
 * run first to set the standard starting state. StoreDigest only writes the four state words out
 * little-endian, so callers must append their own padding and length before calling it.
 */
#include "workbook/common/md5_digest.h"

#include <cstring>

#include "platform/rtl/byte_order.h"

namespace workbook {
namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts for each round, chosen by step % 4.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

void Compress(uint32_t state[4], const uint8_t* block) {
  uint32_t words[16];
  // The 64 bytes are read as 16 little-endian words.
  for (int i = 0; i < 16; ++i) words[i] = rtl::LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    // Steps 0-15, 16-31, 32-47 and 48-63 form the four rounds, each with its own mixing function
    // and word order.
    const int round = step / 16;
    uint32_t mixed;
    int word;
    switch (round) {
      case 0:
        mixed = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mixed = (d & b) | (~d & c);
        // For example, step 17 uses word (85 + 1) % 16 = 6.
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mixed = b ^ c ^ d;
        // For example, step 32 uses word (96 + 5) % 16 = 5.
        word = (3 * step + 5) % 16;
        break;
      default:
        mixed = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    // The new b is the old b plus the rotated sum; the other three registers each move along one
    // place.
    const uint32_t next = b + RotateLeft(a + mixed + kSines[step] + words[word], kShifts[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the incoming state rather than written over it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void TMD5::Init(TMD5Context& context) {
  // Clears the bit count, the block and the digest before setting the standard starting words.
  context = TMD5Context{};
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void TMD5::Update(TMD5Context& context, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Bytes already buffered are the bit count / 8, mod 64: after 70 bytes the count is 560 bits,
  // 560 >> 3 = 70, and 70 & 63 = 6.
  size_t filled = (context.bit_count[0] >> 3) & 63;
  // The two words are joined into 64 bits so that a carry out of the low word reaches the high
  // word.
  const uint64_t bits = (static_cast<uint64_t>(context.bit_count[1]) << 32 | context.bit_count[0]) +
                        (static_cast<uint64_t>(count) << 3);
  context.bit_count[0] = static_cast<uint32_t>(bits);
  context.bit_count[1] = static_cast<uint32_t>(bits >> 32);
  while (count > 0) {
    // Takes the smaller of the room left in the buffer and the rest of the input.
    const size_t take = count < 64 - filled ? count : 64 - filled;
    std::memcpy(context.block.data() + filled, bytes, take);
    filled += take;
    bytes += take;
    count -= take;
    if (filled == 64) {
      // A full buffer is compressed at once, so the buffer never holds more than 63 bytes between
      // calls.
      Compress(context.state, context.block.data());
      filled = 0;
    }
  }
}

void TMD5::StoreDigest(TMD5Context& context) {
  // Each state word is written little-endian, state[0] first; the buffered bytes and the bit count
  // play no part.
  for (int i = 0; i < 4; ++i) rtl::StoreLE32(context.digest.data() + 4 * i, context.state[i]);
}

}  // namespace workbook
