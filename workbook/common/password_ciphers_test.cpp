// MD5 and RC4 of the write-password encryption, against RFC 1321, RFC 6229, Python's hashlib
// and nettle.

#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "workbook/common/md5_digest.h"
#include "workbook/common/rc4_cipher.h"

namespace workbook {
namespace {

// Uses lower-case digits, the form in which the expected digests are written.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The whole message, then the padding that TMD5 leaves to its callers.
std::string Md5Of(const std::string& message) {
  TMD5Context context;
  TMD5::Init(context);
  TMD5::Update(context, message.data(), message.size());
  // MD5 stores the message length in bits.
  const uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
  std::vector<uint8_t> padding{0x80};
  while ((message.size() + padding.size()) % 64 != 56) padding.push_back(0);
  // The 64-bit length follows, little-endian, so the padded message ends on a 64-byte boundary.
  for (int i = 0; i < 8; ++i) padding.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  // The padding goes in a second Update, so it joins the tail of the message still waiting in the
  // buffer.
  TMD5::Update(context, padding.data(), padding.size());
  TMD5::StoreDigest(context);
  return Hex(context.digest.data(), 16);
}

TEST(PasswordCiphersTest, Md5GivesTheDigestsOfRfc1321) {
  const struct {
    const char* message;
    const char* digest;
  } kSuite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The suite covers the empty message and the multi-block 80-digit string.
  for (const auto& entry : kSuite) EXPECT_EQ(Md5Of(entry.message), entry.digest) << entry.message;
}

// One block laid out by hand, as the key derivation lays out its own: three message bytes, 0x80,
// zeros and the bit length 24 at offset 56.
TEST(PasswordCiphersTest, Md5OfOneHandLaidBlockIsTheStandardDigest) {
  // The remaining bytes are zero-initialised, which gives the run of zeros between 0x80 and the
  // length.
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  // 24 bits fits in the lowest byte of the little-endian length.
  block[56] = 24;
  TMD5Context context;
  TMD5::Init(context);
  TMD5::Update(context, block, 64);
  TMD5::StoreDigest(context);
  EXPECT_EQ(Hex(context.digest.data(), 16), "900150983cd24fb0d6963f7d28e17f72");
}

// Lengths around the block edges, fed in uneven pieces, against Python's hashlib.
TEST(PasswordCiphersTest, Md5AgreesWithHashlibAcrossBlockEdges) {
  std::mt19937 random(1321);
  // Reads whitespace-separated hex lines and prints one MD5 per line, with '-' standing for an
  // empty message.
  std::string script =
      "import hashlib, sys\nfor line in sys.stdin.read().split():\n"
      "    print(hashlib.md5(bytes.fromhex(line) if line != '-' else b'').hexdigest())\n";
  std::vector<std::string> messages;
  // 55 is the longest length whose padding fits in one block; 56 and 57 spill into a second block,
  // and 63 to 65 and 119 to 128 straddle block ends.
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string message(length, '\0');
    for (char& c : message) c = static_cast<char>(random());
    messages.push_back(message);
  }
  const std::string input_path = testing::TempDir() + "md5_messages.txt";
  FILE* input = fopen(input_path.c_str(), "w");
  ASSERT_NE(input, nullptr);
  for (const auto& message : messages) {
    fprintf(input, "%s\n", Hex(reinterpret_cast<const uint8_t*>(message.data()), message.size()).c_str());
  }
  fclose(input);
  // The shell runs the script and redirects the temporary file into its standard input.
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" < " + input_path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // Holds 32 hex digits, a newline and the terminator.
  char line[64];
  for (const auto& message : messages) {
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    // Uneven pieces: the block buffer must carry bytes across calls.
    TMD5Context context;
    TMD5::Init(context);
    size_t at = 0;
    // Piece sizes run 1, 8, 15, 22 and so on, so piece ends fall at varying offsets within blocks.
    for (size_t piece = 1; at < message.size(); piece += 7) {
      const size_t take = std::min(piece, message.size() - at);
      TMD5::Update(context, message.data() + at, take);
      at += take;
    }
    std::vector<uint8_t> padding{0x80};
    while ((message.size() + padding.size()) % 64 != 56) padding.push_back(0);
    for (int i = 0; i < 8; ++i) padding.push_back(static_cast<uint8_t>((message.size() * 8) >> (8 * i)));
    TMD5::Update(context, padding.data(), padding.size());
    TMD5::StoreDigest(context);
    // Only the first 32 characters of the line are compared, which leaves out the newline.
    EXPECT_EQ(Hex(context.digest.data(), 16), std::string(line, 32)) << message.size();
  }
  // Zero means the interpreter exited normally with status 0.
  EXPECT_EQ(pclose(pipe), 0);
}

// RFC 6229, key 0x0102030405: keystream bytes at offsets 0, 16, 240 and 4096.
TEST(PasswordCiphersTest, Rc4KeystreamMatchesRfc6229) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  TRC4State state;
  RC4Init(key, 5, state);
  // The plaintext is all zeros, so the XOR leaves the raw keystream.
  std::vector<uint8_t> stream(4112, 0);
  RC4Crypt(stream.data(), static_cast<int32_t>(stream.size()), state);
  // Offsets 240 and 4096 check the keystream long after its first bytes.
  EXPECT_EQ(Hex(&stream[0], 16), "b2396305f03dc027ccc3524a0a1118a8");
  EXPECT_EQ(Hex(&stream[16], 16), "6982944f18fc82d589c403a47a0d0919");
  EXPECT_EQ(Hex(&stream[240], 16), "28cb1132c96ce286421dcaadb8b69eae");
  EXPECT_EQ(Hex(&stream[4096], 16), "ff25b58995996707e51fbdf08b34d875");
}

TEST(PasswordCiphersTest, Rc4RunsOnAcrossCallsAndAgreesWithNettle) {
  const uint8_t key[16] = {0x4b, 0x6f, 0x72, 0x76, 0x65, 0x78, 0x20, 0x63,
                           0x79, 0x6c, 0x69, 0x6e, 0x64, 0x65, 0x72, 0x21};
  std::vector<uint8_t> text(1500);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 7);

  TRC4State whole;
  RC4Init(key, 16, whole);
  std::vector<uint8_t> ours = text;
  // Two calls, split at 16 bytes, must give the same output as nettle's single pass.
  RC4Crypt(ours.data(), 16, whole);
  RC4Crypt(ours.data() + 16, static_cast<int32_t>(text.size() - 16), whole);

  arcfour_ctx reference;
  arcfour_set_key(&reference, 16, key);
  std::vector<uint8_t> theirs(text.size());
  // arcfour_crypt writes into theirs from text and leaves text as it was.
  arcfour_crypt(&reference, text.size(), theirs.data(), text.data());
  EXPECT_EQ(ours, theirs);

  // 5 + 11 bytes equal 16 in one call; 0 bytes (or fewer) leave the state as it was.
  TRC4State split;
  TRC4State single;
  RC4Init(key, 16, split);
  RC4Init(key, 16, single);
  uint8_t pieces[16] = {};
  uint8_t once[16] = {};
  RC4Crypt(pieces, 5, split);
  RC4Crypt(pieces, 0, split);
  // Neither 0 nor -4 bytes changes i, j or s, so i still counts only the five bytes already
  // processed.
  RC4Crypt(pieces, -4, split);
  EXPECT_EQ(split.i, 5);
  RC4Crypt(pieces + 5, 11, split);
  RC4Crypt(once, 16, single);
  EXPECT_EQ(Hex(pieces, 16), Hex(once, 16));
  // The permutation and j must agree too, not just the output bytes.
  EXPECT_EQ(split.s, single.s);
  EXPECT_EQ(split.j, single.j);
}

}  // namespace
}  // namespace workbook
