/*
 * Implements the Twofish block cipher for TTwofishCipher. Init expands the key into the cipher's
 * schedule: 40 round sub-keys built through H, then four 256-word tables that hold the
 * key-dependent function g already multiplied through the MDS matrix. EncryptBlock and
 * DecryptBlock only read that schedule, through G, which turns each g evaluation into four table
 * lookups. Init must therefore run before either block call. The q permutations are built at
 * compile time from their nibble tables by BuildQ.
 */
#include "engine/crypto/twofish_cipher.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// The 4-bit permutations t0..t3 of q0 and of q1.
constexpr uint8_t kTwofishQ0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr uint8_t kTwofishQ1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};

// Rotates a 4-bit value right by one: 0x1 becomes 0x8 and 0x6 becomes 0x3.
constexpr uint8_t Ror4(uint8_t x) {
  return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF);
}

// The byte permutations q0 and q1 built from their nibble permutations.
constexpr std::array<uint8_t, 256> BuildQ(const uint8_t (&t)[4][16]) {
  // Splits each byte x into its high nibble a and low nibble b. Two mixing rounds pass through the
  // four nibble tables, and the result puts b4 in the high nibble and a4 in the low one.
  std::array<uint8_t, 256> q{};
  for (int x = 0; x < 256; ++x) {
    uint8_t a = static_cast<uint8_t>(x >> 4), b = static_cast<uint8_t>(x & 0xF);
    uint8_t a1 = a ^ b, b1 = static_cast<uint8_t>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
    uint8_t a2 = t[0][a1], b2 = t[1][b1];
    uint8_t a3 = a2 ^ b2, b3 = static_cast<uint8_t>((a2 ^ Ror4(b2) ^ (8 * a2)) & 0xF);
    uint8_t a4 = t[2][a3], b4 = t[3][b3];
    q[static_cast<size_t>(x)] = static_cast<uint8_t>(16 * b4 + a4);
  }
  return q;
}

// Index 0 is q0 and index 1 is q1, which is how the stage arrays below select a permutation.
constexpr std::array<std::array<uint8_t, 256>, 2> kTwofishQ = {BuildQ(kTwofishQ0Nibbles),
                                                               BuildQ(kTwofishQ1Nibbles)};

// The MDS matrix over GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1, and the RS matrix over
// GF(2^8) modulo x^8 + x^6 + x^3 + x^2 + 1.
constexpr uint8_t kTwofishMDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kTwofishRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                      {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                      {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                      {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Shift-and-add multiplication in GF(2^8). When x grows into bit 8, xoring in the polynomial,
// whose 0x100 bit is set, clears that bit and reduces x back below 256.
constexpr uint8_t Multiply(uint8_t a, uint8_t b, uint16_t polynomial) {
  uint16_t x = a;
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= static_cast<uint8_t>(x);
    x <<= 1;
    if (x & 0x100) x ^= polynomial;
    b >>= 1;
  }
  return product;
}

constexpr uint16_t kMDSPolynomial = 0x169;
constexpr uint16_t kRSPolynomial = 0x14D;
// Multiplying a small i by kRho copies it into all four bytes: 3 * kRho = 0x03030303.
constexpr uint32_t kRho = 0x01010101;

// Which of q0 and q1 each stage of h applies at each byte position. The stages run from the
// one keyed with L[3] (four key words only) inwards to the last, unkeyed one.
constexpr uint8_t kStageWithL3[4] = {1, 0, 0, 1};
// Each array is indexed by byte position, and the entry picks q0 (0) or q1 (1) for that position
// at that stage.
constexpr uint8_t kStageWithL2[4] = {1, 1, 0, 0};
constexpr uint8_t kStageWithL1[4] = {0, 1, 0, 1};
constexpr uint8_t kStageWithL0[4] = {0, 0, 1, 1};
constexpr uint8_t kLastStage[4] = {1, 0, 1, 0};

// The keyed q-chain of h for byte position `position`, with k key words l[0..k-1].
uint8_t KeyedQ(int position, uint8_t y, const uint32_t* l, int k) {
  // Key word `word` supplies its byte at the same position as the byte being transformed.
  auto key_byte = [&](int word) { return static_cast<uint8_t>(l[word] >> (8 * position)); };
  // A two-word key runs only the L1, L0 and last stages, three lookups. Three words add the L2
  // stage and four words add the L3 stage as well.
  if (k == 4) y = kTwofishQ[kStageWithL3[position]][y] ^ key_byte(3);
  if (k >= 3) y = kTwofishQ[kStageWithL2[position]][y] ^ key_byte(2);
  y = kTwofishQ[kStageWithL1[position]][y] ^ key_byte(1);
  y = kTwofishQ[kStageWithL0[position]][y] ^ key_byte(0);
  return kTwofishQ[kLastStage[position]][y];
}

// MDS column `column` times v, as a little-endian word.
uint32_t MDSColumn(int column, uint8_t v) {
  // Row r of the column lands in byte r, so the word is little-endian.
  uint32_t word = 0;
  for (int row = 0; row < 4; ++row) {
    word |= uint32_t{Multiply(kTwofishMDS[row][column], v, kMDSPolynomial)} << (8 * row);
  }
  return word;
}

uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint32_t z = 0;
  for (int position = 0; position < 4; ++position) {
    // Addition in GF(2^8) is xor, so xoring the four scaled columns gives the MDS matrix times the
    // vector of q outputs.
    z ^= MDSColumn(position, KeyedQ(position, static_cast<uint8_t>(x >> (8 * position)), l, k));
  }
  return z;
}

// Known-answer block (see TCipher::GetTestData).
constexpr uint8_t kTwofishTestData[32] = {
    0x05, 0x83, 0xff, 0xf0, 0x41, 0x81, 0xe0, 0x1f, 0x3e, 0xed, 0x48, 0x00, 0xfc, 0x35, 0x84, 0xfb,
    0x64, 0x03, 0xca, 0x4f, 0x3a, 0x95, 0xac, 0x4b, 0xdb, 0xac, 0x73, 0x4a, 0xda, 0x15, 0x91, 0x87,
};

}  // namespace

TTwofishCipher::TTwofishCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TTwofishCipher>(kSizes, std::move(protection)) {
  InitialKey(password);
}

std::span<const uint8_t> TTwofishCipher::TestData() {
  return kTwofishTestData;
}

uint32_t TTwofishCipher::OddSubKey(uint32_t a, uint32_t b) const {
  return std::rotl(a + (b >> 1), 9);
}

void TTwofishCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  // BeginInit may change the size. The padded length rounds up to 16, 24 or 32 bytes: size 20
  // gives length 24 and k = 3 key words per sequence.
  size = BeginInit(size);
  const int32_t length = size <= 16 ? 16 : size <= 24 ? 24 : 32;
  const int k = length / 8;
  uint8_t padded[32] = {};
  // The size check keeps memcpy from touching the key pointer when there are no key bytes.
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));

  uint32_t even[4] = {}, odd[4] = {}, s[4] = {};
  for (int i = 0; i < k; ++i) {
    // Bytes 8i..8i+3 feed the even sequence and bytes 8i+4..8i+7 feed the odd one.
    even[i] = LoadLE32(padded + 8 * i);
    odd[i] = LoadLE32(padded + 8 * i + 4);
    // S_i from key bytes 8i..8i+7 through RS, stored in reverse order: S_(k-1) first.
    uint32_t word = 0;
    for (int row = 0; row < 4; ++row) {
      uint8_t sum = 0;
      for (int column = 0; column < 8; ++column) {
        sum ^= Multiply(kTwofishRS[row][column], padded[8 * i + column], kRSPolynomial);
      }
      word |= uint32_t{sum} << (8 * row);
    }
    // With k = 3, the group from bytes 0..7 goes to s[2] and the group from bytes 16..23 goes to
    // s[0].
    s[k - 1 - i] = word;
  }
  // The padded key copy is wiped once it has been split into words.
  SecureZero(padded, sizeof padded);

  uint32_t* schedule = ScheduleWords();
  for (uint32_t i = 0; i < 20; ++i) {
    // Example for i = 3: A = h(0x06060606, even words) and B = ROL(h(0x07070707, odd words), 8).
    const uint32_t a = H(2 * i * kRho, even, k);
    const uint32_t b = std::rotl(H((2 * i + 1) * kRho, odd, k), 8);
    // Each pass fills two schedule words, so 20 passes give sub-keys 0..39.
    schedule[2 * i] = a + b;
    // Virtual, so a subclass can change only the odd sub-key rule.
    schedule[2 * i + 1] = OddSubKey(a, b);
  }
  uint32_t* tables = schedule + kTables;
  for (int x = 0; x < 256; ++x) {
    for (int position = 0; position < 4; ++position) {
      // Table p, entry x, holds MDS column p times the keyed q-chain of x at position p, so G
      // needs no field arithmetic.
      tables[256 * position + x] = MDSColumn(position, KeyedQ(position, static_cast<uint8_t>(x), s, k));
    }
  }
  // The even and odd words and S are wiped, because only the schedule is kept.
  SecureZero(even, sizeof even);
  SecureZero(odd, sizeof odd);
  SecureZero(s, sizeof s);
  SetInitVector(iv);
}

uint32_t TTwofishCipher::G(uint32_t x) const {
  const uint32_t* t = ScheduleWords() + kTables;
  // Each byte of x indexes its own 256-word table. The top byte needs no mask, since x >> 24 is
  // already at most 255.
  return t[x & 0xFF] ^ t[256 + ((x >> 8) & 0xFF)] ^ t[512 + ((x >> 16) & 0xFF)] ^ t[768 + (x >> 24)];
}

void TTwofishCipher::EncryptBlock(uint8_t* block) {
  const uint32_t* key = ScheduleWords();
  // Input whitening uses sub-keys 0..3, output whitening uses 4..7 and the rounds start at 8.
  uint32_t a = LoadLE32(block) ^ key[0];
  uint32_t b = LoadLE32(block + 4) ^ key[1];
  uint32_t c = LoadLE32(block + 8) ^ key[2];
  uint32_t d = LoadLE32(block + 12) ^ key[3];
  // Two rounds per pass, so that the halves need no exchange.
  for (int round = 0; round < 16; round += 2) {
    uint32_t t0 = G(a), t1 = G(std::rotl(b, 8));
    c = std::rotr(c ^ (t0 + t1 + key[2 * round + 8]), 1);
    // Round r uses sub-keys 2r + 8 and 2r + 9, and the second half of the pass uses those of round
    // r + 1.
    d = std::rotl(d, 1) ^ (t0 + 2 * t1 + key[2 * round + 9]);
    t0 = G(c);
    t1 = G(std::rotl(d, 8));
    a = std::rotr(a ^ (t0 + t1 + key[2 * round + 10]), 1);
    b = std::rotl(b, 1) ^ (t0 + 2 * t1 + key[2 * round + 11]);
  }
  // Writing c, d, a, b undoes the half exchange of the last round.
  StoreLE32(block, c ^ key[4]);
  StoreLE32(block + 4, d ^ key[5]);
  StoreLE32(block + 8, a ^ key[6]);
  StoreLE32(block + 12, b ^ key[7]);
}

void TTwofishCipher::DecryptBlock(uint8_t* block) {
  const uint32_t* key = ScheduleWords();
  // Reads the words back in the order EncryptBlock wrote them and removes the output whitening
  // first.
  uint32_t c = LoadLE32(block) ^ key[4];
  uint32_t d = LoadLE32(block + 4) ^ key[5];
  uint32_t a = LoadLE32(block + 8) ^ key[6];
  uint32_t b = LoadLE32(block + 12) ^ key[7];
  // Runs rounds 15, 13, ..., 1 and undoes two rounds per pass. Round 15 uses sub-keys 38 and 39,
  // then round 14 uses 36 and 37.
  for (int round = 15; round > 0; round -= 2) {
    uint32_t t0 = G(c), t1 = G(std::rotl(d, 8));
    // Each line inverts its encryption step: a right rotation after the xor is undone by a left
    // rotation before it, and the other way round.
    a = std::rotl(a, 1) ^ (t0 + t1 + key[2 * round + 8]);
    b = std::rotr(b ^ (t0 + 2 * t1 + key[2 * round + 9]), 1);
    t0 = G(a);
    t1 = G(std::rotl(b, 8));
    c = std::rotl(c, 1) ^ (t0 + t1 + key[2 * round + 6]);
    d = std::rotr(d ^ (t0 + 2 * t1 + key[2 * round + 7]), 1);
  }
  StoreLE32(block, a ^ key[0]);
  StoreLE32(block + 4, b ^ key[1]);
  StoreLE32(block + 8, c ^ key[2]);
  StoreLE32(block + 12, d ^ key[3]);
}

}  // namespace crypto
