#include "engine/compress/fixed_code_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qvx {
namespace {

constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 258;
constexpr int32_t kEndOfBlock = 256;

// Lengths 3..258 by length code 257..285: the base of each code and its extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances 1..32768 by distance code 0..29.
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr uint32_t Reversed(uint32_t code, int32_t length) {
  uint32_t reversed = 0;
  for (int32_t i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
  return reversed;
}

// A fixed code of the literal/length alphabet, its bits reversed: the stream holds a code's first
// bit lowest, and the writer fills bytes from their lowest bit.
struct TFixedCode {
  uint16_t bits = 0;
  uint8_t length = 0;
};

constexpr std::array<TFixedCode, 288> MakeLiteralCodes() {
  std::array<TFixedCode, 288> codes{};
  for (uint32_t symbol = 0; symbol < 288; ++symbol) {
    uint32_t code = 0;
    int32_t length = 0;
    if (symbol < 144) {
      code = 0x30 + symbol;
      length = 8;
    } else if (symbol < 256) {
      code = 0x190 + (symbol - 144);
      length = 9;
    } else if (symbol < 280) {
      code = symbol - 256;
      length = 7;
    } else {
      code = 0xC0 + (symbol - 280);
      length = 8;
    }
    codes[symbol] = {static_cast<uint16_t>(Reversed(code, length)), static_cast<uint8_t>(length)};
  }
  return codes;
}
constexpr std::array<TFixedCode, 288> kLiteralCodes = MakeLiteralCodes();

// The length code's index (0..28) of each length 3..258.
constexpr std::array<uint8_t, 256> MakeLengthCodes() {
  std::array<uint8_t, 256> codes{};
  for (int32_t length = kMinMatch; length <= kMaxMatch; ++length) {
    uint8_t code = 0;
    while (size_t{code} + 1 < kLengthBase.size() && kLengthBase[code + 1] <= length) ++code;
    codes[static_cast<size_t>(length - kMinMatch)] = code;
  }
  return codes;
}
constexpr std::array<uint8_t, 256> kLengthCodes = MakeLengthCodes();

// The distance code of distance d: entry d - 1 for d <= 256, entry 256 + ((d - 1) >> 7) above.
constexpr uint8_t DistanceCodeOf(uint32_t distance) {
  uint8_t code = 0;
  while (size_t{code} + 1 < kDistanceBase.size() && kDistanceBase[code + 1] <= distance) ++code;
  return code;
}
constexpr std::array<uint8_t, 512> MakeDistanceCodes() {
  std::array<uint8_t, 512> codes{};
  for (uint32_t i = 0; i < 256; ++i) codes[i] = DistanceCodeOf(i + 1);
  for (uint32_t i = 2; i < 256; ++i) codes[256 + i] = DistanceCodeOf((i << 7) + 1);
  return codes;
}
constexpr std::array<uint8_t, 512> kDistanceCodes = MakeDistanceCodes();

// Writes bits from the lowest up into bytes, as deflate packs them.
class TBitWriter {
 public:
  explicit TBitWriter(uint8_t* out) : out_(out) {}
  // value holds at most 16 bits.
  void Put(uint32_t value, int32_t count) {
    pending_ |= static_cast<uint64_t>(value) << pending_count_;
    pending_count_ += count;
    if (pending_count_ >= 32) {
      for (int32_t i = 0; i < 4; ++i) *out_++ = static_cast<uint8_t>(pending_ >> (8 * i));
      pending_ >>= 32;
      pending_count_ -= 32;
    }
  }
  // The last byte's unused high bits stay zero. Where the next byte goes.
  uint8_t* Finish() {
    for (; pending_count_ > 0; pending_count_ -= 8) {
      *out_++ = static_cast<uint8_t>(pending_);
      pending_ >>= 8;
    }
    pending_count_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t pending_ = 0;
  int32_t pending_count_ = 0;
};

void PutLiteral(TBitWriter& writer, uint32_t symbol) {
  const TFixedCode code = kLiteralCodes[symbol];
  writer.Put(code.bits, code.length);
}

void PutMatch(TBitWriter& writer, int32_t length, uint32_t distance) {
  const uint8_t length_code = kLengthCodes[static_cast<size_t>(length - kMinMatch)];
  PutLiteral(writer, 257u + length_code);
  if (kLengthExtra[length_code] != 0)
    writer.Put(static_cast<uint32_t>(length) - kLengthBase[length_code], kLengthExtra[length_code]);
  const uint8_t distance_code =
      distance <= 256 ? kDistanceCodes[distance - 1] : kDistanceCodes[256 + ((distance - 1) >> 7)];
  writer.Put(Reversed(distance_code, 5), 5);
  if (kDistanceExtra[distance_code] != 0)
    writer.Put(distance - kDistanceBase[distance_code], kDistanceExtra[distance_code]);
}

uint32_t ThreeBytes(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// Hash table sizes: one entry per one to two input bytes, from 256 to 4096 entries, so that a small
// input clears a small table.
constexpr int32_t kMinHashBits = 8;
constexpr int32_t kMaxHashBits = 12;

}  // namespace

void FixedCodeDeflate(const uint8_t* input, int32_t n, std::vector<uint8_t>& output) {
  // At most 9 bits a byte (a literal's longest code; a match of 3 takes at most 26 bits), the
  // block's 3 header and 7 end bits, the 2-byte header, the 4-byte check and the writer's slack.
  output.resize(static_cast<size_t>(n) + static_cast<size_t>(n) / 8 + 32);
  uint8_t* out = output.data();
  // CMF: deflate with a 32 KB window; FLG: the fastest level, no dictionary, CMF * 256 + FLG a
  // multiple of 31.
  *out++ = 0x78;
  *out++ = 0x01;
  TBitWriter writer(out);
  writer.Put(1, 1);  // the final block
  writer.Put(1, 2);  // with the fixed codes

  const int32_t hash_bits = std::clamp(static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(n))) - 1,
                                       kMinHashBits, kMaxHashBits);
  // Position + 1 of the last place each hash was seen; 0 for none.
  std::array<uint16_t, size_t{1} << kMaxHashBits> last_seen;
  std::fill_n(last_seen.begin(), size_t{1} << hash_bits, uint16_t{0});
  const auto slot_of = [hash_bits](const uint8_t* p) {
    return (ThreeBytes(p) * 2654435761u) >> (32 - hash_bits);
  };

  int32_t at = 0;
  while (at + kMinMatch <= n) {
    const uint32_t slot = slot_of(input + at);
    const int32_t candidate = int32_t{last_seen[slot]} - 1;
    last_seen[slot] = static_cast<uint16_t>(at + 1);
    if (candidate < 0 || std::memcmp(input + candidate, input + at, kMinMatch) != 0) {
      PutLiteral(writer, input[at]);
      ++at;
      continue;
    }
    const int32_t longest = std::min(kMaxMatch, n - at);
    int32_t length = kMinMatch;
    while (length < longest && input[candidate + length] == input[at + length]) ++length;
    PutMatch(writer, length, static_cast<uint32_t>(at - candidate));
    // As zlib's fastest level: the places inside a short match are seen too, a long one is
    // passed over.
    if (length <= 4) {
      for (int32_t i = at + 1; i < at + length && i + kMinMatch <= n; ++i)
        last_seen[slot_of(input + i)] = static_cast<uint16_t>(i + 1);
    }
    at += length;
  }
  for (; at < n; ++at) PutLiteral(writer, input[at]);
  PutLiteral(writer, kEndOfBlock);
  out = writer.Finish();

  const uLong check = adler32(adler32(0, Z_NULL, 0), input, static_cast<uInt>(n));
  for (int32_t shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<uint8_t>(check >> shift);
  output.resize(static_cast<size_t>(out - output.data()));
}

}  // namespace qvx
