#include "engine/crypto/md4_digest.h"

#include <cstring>
#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// Words 0..3: the initial values of RFC 1320. Words 4..9 are never read by MD4 or RIPEMD-128.
constexpr uint32_t kMd4InitialState[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                           0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};

// The MD4 digest of SharedTestBlock.
constexpr uint8_t kMd4TestData[16] = {
    0x7b, 0xd6, 0x27, 0xa6, 0xb8, 0x2f, 0xf3, 0xd7, 0x97, 0xff, 0xf1, 0x30, 0xd8, 0x95, 0x63, 0x91,
};

// RFC 1320: word order and shift amounts of the 48 steps.
constexpr uint8_t kMd4Word[48] = {0, 1, 2, 3,  4, 5,  6, 7,  8, 9, 10, 11, 12, 13, 14, 15,
                                  0, 4, 8, 12, 1, 5,  9, 13, 2, 6, 10, 14, 3,  7,  11, 15,
                                  0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5,  13, 3,  11, 7,  15};
constexpr uint8_t kMd4Shift[12] = {3, 7, 11, 19, 3, 5, 9, 13, 3, 9, 11, 15};
constexpr uint32_t kMd4Constant[3] = {0x00000000, 0x5A827999, 0x6ED9EBA1};

template <int kRound>
inline uint32_t Md4Function(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (kRound == 0)
    return (x & y) | (~x & z);
  else if constexpr (kRound == 1)
    return (x & y) | (x & z) | (y & z);
  else
    return x ^ y ^ z;
}

// Step I updates the variable that RFC 1320 calls "a" at that step; the four variables turn
// by one place per step, which the index arithmetic expresses without moving values.
template <size_t I>
inline void Md4Step(uint32_t* v, const uint32_t* x) {
  constexpr size_t t = (4 - I % 4) % 4;
  constexpr int round = static_cast<int>(I / 16);
  v[t] = Rol32(v[t] + Md4Function<round>(v[(t + 1) % 4], v[(t + 2) % 4], v[(t + 3) % 4]) + x[kMd4Word[I]] +
                   kMd4Constant[round],
               kMd4Shift[round * 4 + I % 4]);
}

template <size_t... I>
inline void Md4Steps(uint32_t* v, const uint32_t* x, std::index_sequence<I...>) {
  (Md4Step<I>(v, x), ...);
}

std::span<const uint8_t> Md4TestData() {
  return kMd4TestData;
}

}  // namespace

const TDigestClass& TMD4Digest::Class() {
  static const TDigestClass kClass{"TMD4Digest", 16, &Md4TestData, &CreateDigest<TMD4Digest>};
  return kClass;
}

TMD4Digest::TMD4Digest(std::shared_ptr<TCodingChain> protection) : TDigest(std::move(protection)) {
  ResetState(kMd4InitialState);
}

TMD4Digest::~TMD4Digest() {
  SecureZero(state_, sizeof state_);
  SecureZero(buffer_, sizeof buffer_);
}

std::span<const uint8_t> TMD4Digest::GetTestData() const {
  return kMd4TestData;
}

void TMD4Digest::Reset() {
  ResetState(kMd4InitialState);
}

void TMD4Digest::ResetState(const uint32_t (&initial)[kStateWords]) {
  SecureZero(buffer_, sizeof buffer_);
  for (int i = 0; i < kStateWords; ++i) SetStateWord(i, initial[i]);
  count_ = 0;
}

uint32_t TMD4Digest::StateWord(int index) const {
  return LoadLE32(state_ + 4 * index);
}

void TMD4Digest::SetStateWord(int index, uint32_t value) {
  StoreLE32(state_ + 4 * index, value);
}

void TMD4Digest::Update(const void* data, int32_t count) {
  if (count < 1 || data == nullptr) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t rest = static_cast<size_t>(count);
  size_t used = count_ % 64;
  count_ += static_cast<uint32_t>(count);  // the count runs modulo 2^32
  if (used > 0) {
    size_t free = 64 - used;
    if (rest < free) {
      std::memcpy(buffer_ + used, bytes, rest);
      return;
    }
    std::memcpy(buffer_ + used, bytes, free);
    TransformBlock(buffer_);
    bytes += free;
    rest -= free;
  }
  // Whole blocks straight from the caller's data.
  for (; rest >= 64; rest -= 64, bytes += 64) TransformBlock(bytes);
  if (rest > 0) std::memcpy(buffer_, bytes, rest);
}

void TMD4Digest::Finish() {
  size_t used = count_ % 64;
  buffer_[used++] = 0x80;
  if (used > 56) {
    std::memset(buffer_ + used, 0, 64 - used);
    TransformBlock(buffer_);
    used = 0;
  }
  std::memset(buffer_ + used, 0, 64 - used);
  // The bit count keeps only its low 32 bits: keys derived from earlier files depend on it
  // only for inputs of 512 MiB and more, which passwords never reach.
  StoreLE32(buffer_ + 56, count_ * 8u);
  StoreLE32(buffer_ + 60, 0);
  TransformBlock(buffer_);
  SecureZero(buffer_, sizeof buffer_);
}

void TMD4Digest::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = StateWord(i);
  Md4Steps(v, x, std::make_index_sequence<48>());
  for (int i = 0; i < 4; ++i) SetStateWord(i, StateWord(i) + v[i]);
  SecureZero(x, sizeof x);
}

}  // namespace crypto
