// Ciphers and digests run over buffers, streams, files and strings: the results agree with the
// page step of the storage engine (create, choose the digest, key from the password with the
// cipher's own vector, run the chaining mode) and with the digests taken directly.

#include <gtest/gtest.h>
#include <nettle/md4.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/crypto/coding_chain_processing.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/md4_digest.h"
#include "engine/crypto/page_cipher.h"
#include "engine/crypto/rijndael_cipher.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/scramble_bytes.h"
#include "engine/crypto/string_format_registry.h"
#include "engine/crypto/testing/file_test_support.h"
#include "platform/rtl/string_stream.h"

namespace crypto {
namespace {

// Gives size bytes where byte i is i*13 + i/256 modulo 256, so the pattern does not repeat every
// 256 bytes: bytes 0, 1 and 20 are 0, 13 and 4 (260 wraps to 4).
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 256);
  return bytes;
}

// Lets the processing calls work on a string's own bytes in place; the pointer holds only while
// the string lives unresized.
uint8_t* Data(std::string& bytes) {
  return reinterpret_cast<uint8_t*>(bytes.data());
}

// Keys a cipher as the storage engine does for one page of the algorithm code.
std::shared_ptr<TCipher> PageCipher(uint8_t code, std::string_view password) {
  const TPageAlgorithm& algorithm = PageAlgorithm(code);
  std::shared_ptr<TCipher> cipher = algorithm.CipherClass->Create(password, nullptr);
  cipher->SetHashClass(algorithm.DigestClass);
  // Keying comes after SetHashClass, in the page step's order, and uses the vector the cipher
  // already holds.
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

// Runs the storage engine's own page encryption on a copy, since bytes is taken by value, giving
// the reference bytes the processing functions must match.
std::string PageStep(uint8_t code, std::string_view password, std::string bytes) {
  EncryptPage(code, password, Data(bytes), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Rijndael of code 0 in front of Blowfish of code 4.
struct TwoCipherChain {
  // near is the first link and the code-4 cipher its next protection, so a run over near reaches
  // both. TCipher::ProcessBlock passes a non-decrypt block down the chain before encrypting it
  // itself, which is why Expected applies code 4 first.
  TwoCipherChain() : near(PageCipher(0, "alpha")) { near->SetNextProtection(PageCipher(4, "beta")); }
  // The farthest cipher encrypts first.
  static std::string Expected(const std::string& plain) {
    return PageStep(0, "alpha", PageStep(4, "beta", plain));
  }
  std::shared_ptr<TCipher> near;
};

TEST(CipherProcessingTest, BufferAndStreamsGiveThePageStepBytesAndDecryptBack) {
  TwoCipherChain chain;
  // One byte, less than one 4096-byte stream chunk, and more than two chunks (4096 + 4096 + 1808).
  for (const size_t size : {size_t{1}, size_t{4056}, size_t{10000}}) {
    const std::string plain = Pattern(size);
    const std::string expected = TwoCipherChain::Expected(plain);
    const auto n = static_cast<int32_t>(size);

    std::string buffer = plain;
    EXPECT_EQ(ProcessBuffer(*chain.near, Data(buffer), n, caEncrypt), n);
    EXPECT_EQ(buffer, expected) << size;
    ProcessBuffer(*chain.near, Data(buffer), n, caEncrypt);  // each run restarts the chain
    ProcessBuffer(*chain.near, Data(buffer), n, caDecrypt);
    // Two encryptions and one decryption leave the once-encrypted bytes only because the chaining
    // value restarts from the vector at the start and end of every run.
    EXPECT_EQ(buffer, expected) << size;
    ProcessBuffer(*chain.near, Data(buffer), n, caDecrypt);
    EXPECT_EQ(buffer, plain) << size;

    // One stream as source and dest: ProcessStream keeps a position for each side, so each chunk
    // is written over the bytes it was read from.
    rtl::TStringStream same(plain);
    ProcessStream(*chain.near, &same, &same, caEncrypt, -1);
    EXPECT_EQ(same.DataString(), expected) << size;

    rtl::TStringStream source(plain), dest;
    ProcessStream(*chain.near, &source, &dest, caEncrypt, -1);
    EXPECT_EQ(dest.DataString(), expected) << size;
    rtl::TStringStream back;
    // dest is at its end after being written; count -1 rewinds it to position 0 before reading.
    ProcessStream(*chain.near, &dest, &back, caDecrypt, -1);
    EXPECT_EQ(back.DataString(), plain) << size;

    // caDigest encrypts each chunk for the chain but writes nothing back.
    rtl::TStringStream untouched(plain);
    // For a cipher, caDigest is the one action that neither restarts nor scrambles the chaining
    // value, and the default action set includes it.
    ProcessStream(*chain.near, &untouched, &untouched, caDigest, -1);
    EXPECT_EQ(untouched.DataString(), plain);
  }
}

TEST(CipherProcessingTest, StringsGiveTheTextOfThePageStepBytes) {
  TwoCipherChain chain;
  // The length 56 keeps the embedded zero byte and the words after it; built from the literal
  // alone, the string would end at the zero.
  const std::string plain = std::string("Some words to keep from curious eyes, and a zero \0 byte.", 56);
  const std::string expected = TwoCipherChain::Expected(plain);
  const std::string text = ProcessString(*chain.near, plain, caEncrypt, DefaultFormatCode);
  EXPECT_EQ(text, EncodeAsText(expected, DefaultFormatCode));
  EXPECT_EQ(ProcessString(*chain.near, text, caDecrypt, DefaultFormatCode), plain);
  // A round trip under another format code also gives the plain bytes back.
  EXPECT_EQ(ProcessString(*chain.near, ProcessString(*chain.near, plain, caEncrypt, 22616), caDecrypt, 22616),
            plain);
}

class CipherFileTest : public FileProcessingTest {};

TEST_F(CipherFileTest, FilesInPlaceAndToAnotherFileGiveThePageStepBytes) {
  TwoCipherChain chain;
  const std::string plain = Pattern(12345);
  const std::string expected = TwoCipherChain::Expected(plain);
  const std::string file = PathOf("plain.bin");
  WriteFile(file, plain);

  // To another name the destination is created and filled while the source keeps its bytes.
  ProcessFile(*chain.near, file, PathOf("secret.bin"), caEncrypt);
  EXPECT_EQ(ReadFile(PathOf("secret.bin")), expected);
  EXPECT_EQ(ReadFile(file), plain);

  // The same name goes the in-place way, so the file itself ends up holding the encrypted bytes.
  ProcessFile(*chain.near, file, file, caEncrypt);
  EXPECT_EQ(ReadFile(file), expected);
  // An empty destination name also means in place.
  ProcessFile(*chain.near, file, "", caDecrypt);
  EXPECT_EQ(ReadFile(file), plain);
}

TEST_F(CipherFileTest, DigestOfAFileIsTheDigestOfItsBytes) {
  // 70000 bytes span 18 stream chunks (17 × 4096 = 69632, then 368), so the digest must run on
  // across chunks to match nettle's single pass.
  const std::string plain = Pattern(70000);
  const std::string file = PathOf("data.bin");
  WriteFile(file, plain);

  TMD4Digest md4;
  ProcessFile(md4, file, "", caDigest);
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, plain.size(), reinterpret_cast<const uint8_t*>(plain.data()));
  uint8_t expected[MD4_DIGEST_SIZE];
  md4_digest(&ctx, sizeof expected, expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(md4.GetDigest()), 16),
            std::string(reinterpret_cast<char*>(expected), 16));
  EXPECT_EQ(ReadFile(file), plain);

  TRipeMD256Digest by_file, direct;
  // caDigest neither creates nor writes the given destination, as the last check shows.
  ProcessFile(by_file, file, PathOf("unused.bin"), caDigest);
  direct.Reset();
  direct.Update(plain.data(), static_cast<int32_t>(plain.size()));
  direct.Finish();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(by_file.GetDigest()), 32),
            std::string(reinterpret_cast<char*>(direct.GetDigest()), 32));
  EXPECT_FALSE(std::filesystem::exists(PathOf("unused.bin")));
}

TEST(DigestProcessingTest, KeyStreamScrambleAndWipe) {
  const std::string plain = Pattern(100);
  TRipeMD128Digest digest;

  // The key stream is the same both ways, so it undoes itself.
  std::string bytes = plain;
  ProcessBuffer(digest, Data(bytes), 100, caEncrypt);
  EXPECT_NE(bytes, plain);
  ProcessBuffer(digest, Data(bytes), 100, caDecrypt);
  EXPECT_EQ(bytes, plain);

  // Scrambling replaces each 16-byte piece by the digest running over the pieces so far.
  bytes = plain;
  ProcessBuffer(digest, Data(bytes), 100, caScramble);
  TRipeMD128Digest direct;
  direct.Reset();
  direct.Update(plain.data(), 16);
  direct.Finish();
  // Only the first piece is compared, since it is the only one whose running digest covers just 16
  // bytes.
  EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<char*>(direct.GetDigest()), 16));
  std::string again = plain;
  ProcessBuffer(digest, Data(again), 100, caScramble);
  EXPECT_EQ(again, bytes);  // every run starts from a reset digest

  std::string wiped = plain;
  ProcessBuffer(digest, Data(wiped), 100, caWipe);
  EXPECT_NE(wiped, plain);
  EXPECT_NE(wiped, bytes);  // the digest was overwritten with time-seeded bytes first
}

TEST(CipherProcessingTest, UninitialisedCipherRefusesProcessing) {
  TRijndaelCipher cipher;
  std::string bytes = Pattern(32);
  try {
    // BeginProcessing checks initialisation before it touches the chain, so the error comes before
    // any block is processed and the buffer stays as it was.
    ProcessBuffer(cipher, Data(bytes), 32, caEncrypt);
    ADD_FAILURE();
  } catch (const ECipherError& e) {
    EXPECT_EQ(e.ErrorCode(), 3);
    EXPECT_STREQ(e.what(), "TRijndaelCipher is not initialized call Init() or InitKey() before.");
  }
  EXPECT_EQ(bytes, Pattern(32));
  rtl::TStringStream stream(Pattern(32));
  // The check does not depend on the action: even a read-only digest run is refused.
  EXPECT_THROW(ProcessStream(cipher, &stream, &stream, caDigest, -1), ECipherError);
}

TEST(CipherProcessingTest, ActsOnlyOnTheActionsInItsSet) {
  auto cipher = PageCipher(0, "alpha");
  // Only bit 1 (value 2) is set, so decryption is the one action acted on.
  cipher->SetActions(1u << caDecrypt);
  std::string bytes = Pattern(40);
  ProcessBuffer(*cipher, Data(bytes), 40, caEncrypt);
  EXPECT_EQ(bytes, Pattern(40));
  // Code 9 is above 7, so HasAction is false for it whatever the set holds.
  ProcessBuffer(*cipher, Data(bytes), 40, static_cast<TCodingAction>(9));
  EXPECT_EQ(bytes, Pattern(40));
  ProcessBuffer(*cipher, Data(bytes), 40, caDecrypt);
  EXPECT_NE(bytes, Pattern(40));
}

TEST(CipherProcessingTest, WipeStartsFromANoisyChainingValue) {
  auto cipher = PageCipher(0, "alpha");
  std::string encrypted = Pattern(64), wiped = Pattern(64);
  ProcessBuffer(*cipher, Data(encrypted), 64, caEncrypt);
  // Wipe runs the cipher's encryption, but from a chaining value overwritten with noise rather
  // than restarted from the vector.
  ProcessBuffer(*cipher, Data(wiped), 64, caWipe);
  EXPECT_NE(wiped, encrypted);
  // EndProcessing fills the chaining value with noise again rather than restoring the vector.
  EXPECT_NE(std::string(reinterpret_cast<char*>(cipher->Feedback()), 16),
            std::string(reinterpret_cast<char*>(cipher->Vector()), 16));
}

// The noise comes from the process's clock, so a fake clock makes a wipe repeatable.
TEST(CipherProcessingTest, WipeNoiseComesFromTheClock) {
  std::string first = Pattern(64), second = Pattern(64), later = Pattern(64);
  rtl::FakeClock clock(1000, 1'700'000'000'000);
  {
    rtl::ScopedDefaultClock use(clock);
    // Fresh ciphers keyed alike and a clock that has not moved give the same noise, and so the
    // same bytes.
    ProcessBuffer(*PageCipher(0, "alpha"), Data(first), 64, caWipe);
    ProcessBuffer(*PageCipher(0, "alpha"), Data(second), 64, caWipe);
    clock.Advance(1);
    ProcessBuffer(*PageCipher(0, "alpha"), Data(later), 64, caWipe);
  }
  EXPECT_EQ(first, second);
  EXPECT_NE(first, later);
  // After Advance(1) both readings of the fake clock are one above the values it was built with,
  // and the seed is pinned to this combination of them.
  EXPECT_EQ(TimeSeed(clock), static_cast<int32_t>((1'700'000'000'001 % 86'400'000) ^ (1001u * 2654435761u)));
}

TEST(ScrambleBytesTest, SeededNoise) {
  std::string a(32, '\0'), b(32, '\0'), c(32, '\0');
  // The returned seed, like the bytes, depends only on the starting seed.
  const int32_t seed_a = ScrambleBytes(12345, a.data(), 32);
  EXPECT_EQ(ScrambleBytes(12345, b.data(), 32), seed_a);
  EXPECT_EQ(a, b);
  ScrambleBytes(12346, c.data(), 32);
  EXPECT_NE(a, c);
  EXPECT_NE(a, std::string(32, '\0'));
  // With no buffer nothing is written and the seed comes back unchanged.
  EXPECT_EQ(ScrambleBytes(77, nullptr, 32), 77);
}

}  // namespace
}  // namespace crypto
