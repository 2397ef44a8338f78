/*
 * Implements TRijndaelCipher, a table-driven Rijndael with 16-byte blocks and 10, 12 or 14 rounds.
 * The S-boxes and round tables are computed at compile time from GF(2^8) multiplication. Init
 * expands the key into encryption words and, 60 words later, the equivalent-inverse-cipher words.
 * When the processor has AES instructions, it also hands them to PrepareAesRoundKeys. The block
 * and chained-block methods take the instruction path when aes_instructions_ is set, and otherwise
 * use the tables or the base class's chaining.
 */
#include "engine/crypto/rijndael_cipher.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t Fips197Multiply(uint8_t a, uint8_t b) {
  // Shift-and-add: each set bit of b adds the current a, and a doubles every step, reduced by 0x1B
  // when its top bit drops out. For example, 0x80 times 2 gives 0x1B.
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
    b >>= 1;
  }
  return product;
}

// The S-box of FIPS-197 section 5.1.1: the multiplicative inverse followed by the affine map.
// The inverses come from the powers of the generator 3.
constexpr std::array<uint8_t, 256> kFips197SBox = [] {
  // Because 3 generates all 255 nonzero bytes, power[i] = 3^i and log inverts it for every nonzero
  // byte. log[0] stays unused.
  std::array<uint8_t, 256> power{}, log{};
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[static_cast<size_t>(i)] = p;
    log[p] = static_cast<uint8_t>(i);
    p = Fips197Multiply(p, 3);
  }
  std::array<uint8_t, 256> box{};
  for (int x = 0; x < 256; ++x) {
    // The inverse of x is 3^(255 - log x). The % 255 sends x = 1 (log 0) to index 0, so 1 is its
    // own inverse; x = 0 is given 0.
    const uint8_t inverse =
        x == 0 ? 0 : power[static_cast<size_t>((255 - log[static_cast<size_t>(x)]) % 255)];
    uint8_t b = inverse, s = inverse;
    // The byte xored with its four one-bit left rotations is the affine map's matrix part, and
    // 0x63 is its constant. For x = 0 this gives 0x63.
    for (int i = 0; i < 4; ++i) {
      b = static_cast<uint8_t>((b << 1) | (b >> 7));
      s ^= b;
    }
    box[static_cast<size_t>(x)] = static_cast<uint8_t>(s ^ 0x63);
  }
  return box;
}();

constexpr std::array<uint8_t, 256> kFips197InverseSBox = [] {
  std::array<uint8_t, 256> box{};
  // Placing each input at its S-box output inverts the box, because the S-box is a permutation.
  for (int x = 0; x < 256; ++x) box[kFips197SBox[static_cast<size_t>(x)]] = static_cast<uint8_t>(x);
  return box;
}();

constexpr uint32_t Column(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

using Table = std::array<uint32_t, 256>;

// Encryption tables: SubBytes and MixColumns of one byte, for each of the four rows it enters.
constexpr std::array<Table, 4> kEncryptTables = [] {
  // For the byte in row 0 the MixColumns contribution is (2s, s, s, 3s). The byte from row r uses
  // the same word rotated right by 8r bits, so t[1][x] is (3s, 2s, s, s), and one round costs four
  // lookups per column.
  std::array<Table, 4> t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t s = kFips197SBox[static_cast<size_t>(x)];
    uint32_t word = Column(Fips197Multiply(s, 2), s, s, Fips197Multiply(s, 3));
    for (int r = 0; r < 4; ++r) t[static_cast<size_t>(r)][static_cast<size_t>(x)] = std::rotr(word, 8 * r);
  }
  return t;
}();

// Decryption tables: InvSubBytes and InvMixColumns.
constexpr std::array<Table, 4> kDecryptTables = [] {
  std::array<Table, 4> t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t s = kFips197InverseSBox[static_cast<size_t>(x)];
    uint32_t word =
        Column(Fips197Multiply(s, 14), Fips197Multiply(s, 9), Fips197Multiply(s, 13), Fips197Multiply(s, 11));
    for (int r = 0; r < 4; ++r) t[static_cast<size_t>(r)][static_cast<size_t>(x)] = std::rotr(word, 8 * r);
  }
  return t;
}();

// InvMixColumns of one byte, for the round keys of the equivalent inverse cipher.
constexpr Table kInverseMixTable = [] {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t b = static_cast<uint8_t>(x);
    t[static_cast<size_t>(x)] =
        Column(Fips197Multiply(b, 14), Fips197Multiply(b, 9), Fips197Multiply(b, 13), Fips197Multiply(b, 11));
  }
  return t;
}();

// Computes InvMixColumns of a whole column by xoring each byte's word rotated to that byte's row,
// with no S-box involved.
uint32_t InverseMixColumn(uint32_t w) {
  return kInverseMixTable[w >> 24] ^ std::rotr(kInverseMixTable[(w >> 16) & 0xFF], 8) ^
         std::rotr(kInverseMixTable[(w >> 8) & 0xFF], 16) ^ std::rotr(kInverseMixTable[w & 0xFF], 24);
}

// Indexed by i / Nk, so index 0 is never read. The largest index is 10, reached at word 40 with
// 16-byte keys; 32-byte keys stop at 7.
constexpr uint32_t kRoundConstant[11] = {0x00000000, 0x01000000, 0x02000000, 0x04000000,
                                         0x08000000, 0x10000000, 0x20000000, 0x40000000,
                                         0x80000000, 0x1B000000, 0x36000000};

// The decryption round keys start after the 60 words of the encryption half.
constexpr int32_t kDecryptionHalf = 60;

// Known-answer block (see TCipher::GetTestData).
constexpr uint8_t kRijndaelTestData[32] = {
    0x1a, 0x41, 0xec, 0xfb, 0x8b, 0x05, 0x56, 0xd4, 0xe9, 0xad, 0xba, 0x92, 0x64, 0x9d, 0x8e, 0x2a,
    0xa4, 0x29, 0x05, 0xef, 0xe1, 0xf4, 0x1c, 0x53, 0x34, 0x5a, 0xfd, 0xff, 0x5a, 0x47, 0x5d, 0x95,
};

}  // namespace

TRijndaelCipher::TRijndaelCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TRijndaelCipher>(kSizes, std::move(protection)) {
  InitialKey(password);
}

// The base destructor wipes only what the base owns.
TRijndaelCipher::~TRijndaelCipher() {
  SecureZero(&aes_keys_, sizeof aes_keys_);
}

void TRijndaelCipher::Wipe() noexcept {
  SecureZero(&aes_keys_, sizeof aes_keys_);
  TCipher::Wipe();
}

std::span<const uint8_t> TRijndaelCipher::TestData() {
  return kRijndaelTestData;
}

uint32_t TRijndaelCipher::SubWord(uint32_t word) {
  return Column(kFips197SBox[word >> 24], kFips197SBox[(word >> 16) & 0xFF], kFips197SBox[(word >> 8) & 0xFF],
                kFips197SBox[word & 0xFF]);
}

// Fills words first+4 to first+7 of an eight-word group from the words eight back and a single
// SubWord of w[first+3]. Every 32-byte key's schedule depends on these exact terms.
void TRijndaelCipher::ExpandWideGroupTail(uint32_t* w, int32_t first) const {
  const uint32_t sub = SubWord(w[first + 3]);
  w[first + 4] = w[first - 4] ^ w[first + 3] ^ sub;
  w[first + 5] = w[first - 3] ^ sub;
  w[first + 6] = w[first - 2] ^ w[first + 4];
  w[first + 7] = w[first - 1] ^ w[first + 5];
}

// The size BeginInit returns picks the rounds: up to 16 bytes gives 10, up to 24 gives 12,
// otherwise 14. For example, a 20-byte key gives 12 rounds, Nk = 6, and 52 schedule words, with
// four zero bytes padding the last key word.
void TRijndaelCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  size = BeginInit(size);
  rounds_ = size <= 16 ? 10 : size <= 24 ? 12 : 14;
  const int32_t key_words = rounds_ - 6;  // Nk: 4, 6 or 8
  const int32_t total = 4 * (rounds_ + 1);

  uint8_t padded[32] = {};
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));
  std::array<uint32_t, kWideKeyWords> w{};
  for (int32_t i = 0; i < key_words; ++i) w[static_cast<size_t>(i)] = LoadBE32(padded + 4 * i);
  SecureZero(padded, sizeof padded);

  if (key_words < 8) {
    for (int32_t i = key_words; i < total; ++i) {
      uint32_t temp = w[static_cast<size_t>(i - 1)];
      if (i % key_words == 0) temp = SubWord(std::rotl(temp, 8)) ^ kRoundConstant[i / key_words];
      w[static_cast<size_t>(i)] = w[static_cast<size_t>(i - key_words)] ^ temp;
    }
  } else {
    // Groups of eight words; the last group stops after its fourth word, at w[59].
    for (int32_t first = 8; first < total; first += 8) {
      // Each group's first word takes the rotated, substituted last word of the previous group
      // plus round constant first / 8; the next three words chain by xor.
      w[first] = w[first - 8] ^ SubWord(std::rotl(w[first - 1], 8)) ^ kRoundConstant[first / 8];
      w[first + 1] = w[first - 7] ^ w[first];
      w[first + 2] = w[first - 6] ^ w[first + 1];
      w[first + 3] = w[first - 5] ^ w[first + 2];
      // With total = 60, groups start at 8 through 56. 48 + 8 = 56 still fits, but 56 + 8 = 64
      // does not, so the group at 56 gets no tail.
      if (first + 8 <= total) ExpandWideGroupTail(w.data(), first);
    }
  }

  // The encryption half starts at word 0 and the decryption half at kDecryptionHalf. Since 60 = 4
  // x 15 covers 14 rounds, both halves fit for every key length.
  uint32_t* schedule = ScheduleWords();
  for (int32_t i = 0; i < total; ++i) schedule[i] = w[static_cast<size_t>(i)];
  // The equivalent inverse cipher: inner round keys pass through InvMixColumns.
  uint32_t* decryption = schedule + kDecryptionHalf;
  for (int32_t i = 0; i < total; ++i) {
    // The decryption half keeps encryption order, and only the inner keys change. For 10 rounds,
    // words 0-3 and 40-43 are copied and words 4-39 pass through InverseMixColumn.
    const bool outer = i < 4 || i >= 4 * rounds_;
    decryption[i] = outer ? w[static_cast<size_t>(i)] : InverseMixColumn(w[static_cast<size_t>(i)]);
  }
  SecureZero(w.data(), sizeof w);
  // The keys are built whenever the processor supports the instructions, whatever
  // aes_instructions_ holds, so switching to the instructions after Init finds them ready.
  if (ProcessorHasAesInstructions()) PrepareAesRoundKeys(schedule, rounds_, aes_keys_);
  SetInitVector(iv);
}

void TRijndaelCipher::EncryptChainBlocks(const uint8_t* source, uint8_t* dest, int32_t blocks) {
  if (aes_instructions_) {
    AesEncryptChainBlocks(aes_keys_, rounds_, source, dest, blocks, Feedback());
  } else {
    TCipher::EncryptChainBlocks(source, dest, blocks);
  }
}

void TRijndaelCipher::DecryptChainBlocks(uint8_t* data, int32_t blocks) {
  if (aes_instructions_) {
    AesDecryptChainBlocks(aes_keys_, rounds_, data, blocks, Feedback());
  } else {
    TCipher::DecryptChainBlocks(data, blocks);
  }
}

// The state is four big-endian column words. Each inner round takes row r's byte from column c + r
// (ShiftRows) through table r, and the last round uses the bare S-box because it has no
// MixColumns.
void TRijndaelCipher::EncryptBlock(uint8_t* block) {
  if (aes_instructions_) {
    AesEncryptBlock(aes_keys_, rounds_, block);
    return;
  }
  const uint32_t* rk = ScheduleWords();
  const Table& t0 = kEncryptTables[0];
  const Table& t1 = kEncryptTables[1];
  const Table& t2 = kEncryptTables[2];
  const Table& t3 = kEncryptTables[3];
  uint32_t s0 = LoadBE32(block) ^ rk[0];
  uint32_t s1 = LoadBE32(block + 4) ^ rk[1];
  uint32_t s2 = LoadBE32(block + 8) ^ rk[2];
  uint32_t s3 = LoadBE32(block + 12) ^ rk[3];
  for (int32_t round = 1; round < rounds_; ++round) {
    rk += 4;
    const uint32_t u0 = t0[s0 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^ t3[s3 & 0xFF] ^ rk[0];
    const uint32_t u1 = t0[s1 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^ t3[s0 & 0xFF] ^ rk[1];
    const uint32_t u2 = t0[s2 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^ t3[s1 & 0xFF] ^ rk[2];
    const uint32_t u3 = t0[s3 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^ t3[s2 & 0xFF] ^ rk[3];
    s0 = u0;
    s1 = u1;
    s2 = u2;
    s3 = u3;
  }
  rk += 4;
  const auto& s = kFips197SBox;
  StoreBE32(block, Column(s[s0 >> 24], s[(s1 >> 16) & 0xFF], s[(s2 >> 8) & 0xFF], s[s3 & 0xFF]) ^ rk[0]);
  StoreBE32(block + 4, Column(s[s1 >> 24], s[(s2 >> 16) & 0xFF], s[(s3 >> 8) & 0xFF], s[s0 & 0xFF]) ^ rk[1]);
  StoreBE32(block + 8, Column(s[s2 >> 24], s[(s3 >> 16) & 0xFF], s[(s0 >> 8) & 0xFF], s[s1 & 0xFF]) ^ rk[2]);
  StoreBE32(block + 12, Column(s[s3 >> 24], s[(s0 >> 16) & 0xFF], s[(s1 >> 8) & 0xFF], s[s2 & 0xFF]) ^ rk[3]);
}

void TRijndaelCipher::DecryptBlock(uint8_t* block) {
  if (aes_instructions_) {
    AesDecryptBlock(aes_keys_, rounds_, block);
    return;
  }
  // Starts at the last round key of the decryption half and steps back four words per round,
  // ending at the unmixed words 0-3. The inner keys already carry InvMixColumns, so the rounds
  // keep the table form.
  const uint32_t* rk = ScheduleWords() + kDecryptionHalf + 4 * rounds_;
  const Table& t0 = kDecryptTables[0];
  const Table& t1 = kDecryptTables[1];
  const Table& t2 = kDecryptTables[2];
  const Table& t3 = kDecryptTables[3];
  uint32_t s0 = LoadBE32(block) ^ rk[0];
  uint32_t s1 = LoadBE32(block + 4) ^ rk[1];
  uint32_t s2 = LoadBE32(block + 8) ^ rk[2];
  uint32_t s3 = LoadBE32(block + 12) ^ rk[3];
  for (int32_t round = 1; round < rounds_; ++round) {
    rk -= 4;
    // InvShiftRows shifts row r right, so u0 takes row 1 from s3, row 2 from s2 and row 3 from s1,
    // which is the mirror of encryption.
    const uint32_t u0 = t0[s0 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^ t3[s1 & 0xFF] ^ rk[0];
    const uint32_t u1 = t0[s1 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^ t3[s2 & 0xFF] ^ rk[1];
    const uint32_t u2 = t0[s2 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^ t3[s3 & 0xFF] ^ rk[2];
    const uint32_t u3 = t0[s3 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^ t3[s0 & 0xFF] ^ rk[3];
    s0 = u0;
    s1 = u1;
    s2 = u2;
    s3 = u3;
  }
  rk -= 4;
  const auto& s = kFips197InverseSBox;
  StoreBE32(block, Column(s[s0 >> 24], s[(s3 >> 16) & 0xFF], s[(s2 >> 8) & 0xFF], s[s1 & 0xFF]) ^ rk[0]);
  StoreBE32(block + 4, Column(s[s1 >> 24], s[(s0 >> 16) & 0xFF], s[(s3 >> 8) & 0xFF], s[s2 & 0xFF]) ^ rk[1]);
  StoreBE32(block + 8, Column(s[s2 >> 24], s[(s1 >> 16) & 0xFF], s[(s0 >> 8) & 0xFF], s[s3 & 0xFF]) ^ rk[2]);
  StoreBE32(block + 12, Column(s[s3 >> 24], s[(s2 >> 16) & 0xFF], s[(s1 >> 8) & 0xFF], s[s0 & 0xFF]) ^ rk[3]);
}

}  // namespace crypto
