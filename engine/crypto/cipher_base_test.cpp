/*
 * Exercises the TCipher base through concrete cipher classes, together with the coding-chain
 * links, the cipher class registry and the byte helpers. Each cipher test builds a fresh object,
 * keys it with Init or InitKey, and compares its buffers or output with values rebuilt in the test
 * from EncryptBlock and DecryptBlock or from the chaining written out by the test support helpers.
 * Known-answer blocks tie every cipher and digest to its class record, and the MD4 answer is also
 * checked against nettle. The registry tests work on copies returned by CipherClassRegistry,
 * including copies taken while other threads register.
 */
#include <gtest/gtest.h>
#include <nettle/md4.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/crypto/blowfish_cipher.h"
#include "engine/crypto/byte_helpers.h"
#include "engine/crypto/cipher.h"
#include "engine/crypto/cipher_registry.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/des_cipher.h"
#include "engine/crypto/md4_digest.h"
#include "engine/crypto/rijndael_cipher.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/square_cipher.h"
#include "engine/crypto/testing/chaining_test_support.h"
#include "engine/crypto/testing/cipher_test_support.h"
#include "engine/crypto/twofish_cipher.h"

namespace crypto {
namespace {

// Copies size bytes out of a raw cipher buffer so it can be compared with EXPECT_EQ; the copy
// keeps its value when the cipher later rewrites that buffer.
Bytes Buffer(uint8_t* data, int32_t size) {
  return Bytes(data, data + size);
}

// An unkeyed Rijndael object must be in exactly the state Wipe leaves: 0xFF vector and feedback,
// zero work block and 480-byte schedule, no flags. It must also refuse both directions with code 3
// before touching the data.
TEST(CipherTest, NewCipherIsWipedAndRefusesToRun) {
  TRijndaelCipher cipher;
  EXPECT_EQ(Buffer(cipher.Vector(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Buffer(cipher.Feedback(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Buffer(cipher.WorkBlock(), 16), Bytes(16, 0));
  EXPECT_EQ(Bytes(cipher.Schedule().begin(), cipher.Schedule().end()), Bytes(480, 0));
  EXPECT_EQ(cipher.StateFlags(), 0u);
  EXPECT_EQ(cipher.Mode(), cmBlockChain);
  EXPECT_EQ(&cipher.HashClass(), &TRipeMD256Digest::Class());

  Bytes data(20, 1);
  // Both directions must raise the same error, and the message carries the class name.
  for (bool decrypt : {false, true}) {
    try {
      decrypt ? cipher.DecryptData(data.data(), data.data(), 20)
              : cipher.EncryptData(data.data(), data.data(), 20);
      ADD_FAILURE() << "no error";
    } catch (const ECipherError& e) {
      EXPECT_EQ(e.ErrorCode(), 3);
      EXPECT_STREQ(e.what(), "TRijndaelCipher is not initialized call Init() or InitKey() before.");
    }
  }
  // The refused calls must not have written to the buffer.
  EXPECT_EQ(data, Bytes(20, 1));
}

TEST(CipherTest, InitSetsTheVectorFromTheIvOrFromTheKey) {
  const Bytes key = RandomBytes(16, 1);
  TRijndaelCipher cipher;

  // With no IV the vector is the encryption of sixteen 0xFF bytes under the new key, so the
  // expected value is rebuilt by running EncryptBlock of the same keyed cipher on such a block.
  cipher.Init(key.data(), 16, nullptr);  // no IV: the encryption of the all-0xFF vector
  Bytes expected(16, 0xFF);
  cipher.EncryptBlock(expected.data());
  EXPECT_EQ(Buffer(cipher.Vector(), 16), expected);
  EXPECT_EQ(Buffer(cipher.Feedback(), 16), expected);
  // Init with a raw key sets only the initialised bit; the password bit stays clear.
  EXPECT_TRUE(cipher.GetStateFlag(kStateInitialized));
  EXPECT_FALSE(cipher.GetStateFlag(kStateKeyFromPassword));

  // Init wipes before it sets the vector, so passing Vector() as the IV copies the freshly wiped
  // 0xFF bytes rather than the encrypted vector.
  cipher.Init(key.data(), 16, cipher.Vector());  // its own vector, wiped to 0xFF first
  EXPECT_EQ(Buffer(cipher.Vector(), 16), Bytes(16, 0xFF));

  const Bytes iv = RandomBytes(16, 2);
  cipher.Init(key.data(), 16, iv.data());
  EXPECT_EQ(Buffer(cipher.Vector(), 16), iv);
  EXPECT_EQ(Buffer(cipher.Feedback(), 16), iv);

  // Wipe clears both state bits and restores the unkeyed buffers.
  cipher.Wipe();
  EXPECT_EQ(cipher.StateFlags(), 0u);
  EXPECT_EQ(Buffer(cipher.Vector(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Bytes(cipher.Schedule().begin(), cipher.Schedule().end()), Bytes(480, 0));
}

// InitKey must equal Init with the first min(digest size, KeySize) digest bytes. For Rijndael
// (KeySize 32) that is 16 bytes for RIPEMD-128 and MD4 and 32 for RIPEMD-256. Comparing Rounds
// shows that the key length reaches the schedule.
TEST(CipherTest, InitKeyTakesTheKeyFromTheDigestOfThePassword) {
  struct Case {
    const TDigestClass* digest;
    int32_t key_bytes;
  };
  for (const Case& c : {Case{&TRipeMD128Digest::Class(), 16}, Case{&TRipeMD256Digest::Class(), 32},
                        Case{&TMD4Digest::Class(), 16}}) {
    // The empty password is keyed too: InitKey has no empty-password exception, unlike the
    // constructor.
    for (std::string_view password : {std::string_view(""), std::string_view("p\xC3\xA4ss word")}) {
      SCOPED_TRACE(std::string(c.digest->ClassName) + " '" + std::string(password) + "'");
      TRijndaelCipher from_password;
      from_password.SetHashClass(c.digest);
      from_password.InitKey(password, nullptr);
      EXPECT_TRUE(from_password.GetStateFlag(kStateKeyFromPassword));
      EXPECT_TRUE(from_password.GetStateFlag(kStateInitialized));
      // A null IV leaves Feedback equal to Vector right after keying.
      EXPECT_EQ(Buffer(from_password.Feedback(), 16), Buffer(from_password.Vector(), 16));

      const Bytes digest = DigestOf(*c.digest, password);
      TRijndaelCipher from_key;
      from_key.Init(digest.data(), c.key_bytes, nullptr);
      EXPECT_EQ(from_password.Rounds(), from_key.Rounds());
      EXPECT_EQ(Bytes(from_password.Schedule().begin(), from_password.Schedule().end()),
                Bytes(from_key.Schedule().begin(), from_key.Schedule().end()));
      EXPECT_EQ(Buffer(from_password.Vector(), 16), Buffer(from_key.Vector(), 16));
      // No plain digest is left in the digest object.
      TDigest& hash = from_password.GetHash();
      EXPECT_NE(Buffer(hash.GetDigest(), hash.GetDigestSize()), digest);
    }
  }
}

// The password constructor keys through InitKey with the default digest, so it must match an
// object keyed afterwards. StateFlags 3 is bit 0 (key from password) plus bit 1 (initialised).
TEST(CipherTest, ConstructorWithPasswordKeysWithTheDefaultDigest) {
  TBlowfishCipher constructed("secret");
  TBlowfishCipher keyed;
  keyed.InitKey("secret", nullptr);
  EXPECT_EQ(constructed.StateFlags(), 3u);
  EXPECT_EQ(Buffer(constructed.Vector(), 8), Buffer(keyed.Vector(), 8));
  EXPECT_EQ(Bytes(constructed.Schedule().begin(), constructed.Schedule().end()),
            Bytes(keyed.Schedule().begin(), keyed.Schedule().end()));
}

// Key lengths are bounded silently: 40 bytes act as the first 32 (Rijndael's KeySize), and -5 acts
// as 0. The negative case still counts as initialised.
TEST(CipherTest, KeyLengthIsBoundedWithoutError) {
  const Bytes key = RandomBytes(40, 3);
  TRijndaelCipher long_key, cut_key, negative, empty;
  long_key.Init(key.data(), 40, nullptr);
  cut_key.Init(key.data(), 32, nullptr);
  EXPECT_EQ(Bytes(long_key.Schedule().begin(), long_key.Schedule().end()),
            Bytes(cut_key.Schedule().begin(), cut_key.Schedule().end()));
  negative.Init(key.data(), -5, nullptr);
  empty.Init(key.data(), 0, nullptr);
  EXPECT_EQ(Bytes(negative.Schedule().begin(), negative.Schedule().end()),
            Bytes(empty.Schedule().begin(), empty.Schedule().end()));
  EXPECT_TRUE(negative.GetStateFlag(kStateInitialized));
}

// GetHash builds the object from the class on first use; the default RIPEMD-256 gives 32 bytes.
// Setting the current class keeps that object, another class replaces it, and null falls back to
// RIPEMD-256.
TEST(CipherTest, HashClassAndItsObject) {
  TSquareCipher cipher;
  TDigest* first = &cipher.GetHash();
  EXPECT_EQ(first->GetDigestSize(), 32);
  cipher.SetHashClass(&TRipeMD256Digest::Class());  // the current class: the object stays
  EXPECT_EQ(&cipher.GetHash(), first);
  cipher.SetHashClass(&TRipeMD128Digest::Class());
  EXPECT_EQ(cipher.GetHash().GetClass().ClassName, "TRipeMD128Digest");
  cipher.SetHashClass(nullptr);
  EXPECT_EQ(&cipher.HashClass(), &TRipeMD256Digest::Class());
}

// Mode 0 against the chaining written out in the test, over lengths around the block size and
// with separate or shared source and destination.
TEST(CipherTest, BlockChainingMatchesItsDefinition) {
  // Different cipher classes, so that the block size b below varies; each one cuts the 32-byte key
  // to its own KeySize.
  std::vector<std::unique_ptr<TCipher>> ciphers;
  ciphers.push_back(std::make_unique<TRijndaelCipher>());
  ciphers.push_back(std::make_unique<TSingleDESCipher>());
  ciphers.push_back(std::make_unique<TTripleDESWideCipher>());
  for (auto& cipher : ciphers) {
    const int32_t b = cipher->BlockSize();
    const Bytes key = RandomBytes(32, 4);
    cipher->Init(key.data(), 32, nullptr);
    const Bytes vector = Buffer(cipher->Vector(), b);
    auto encrypt = [&](uint8_t* block) { cipher->EncryptBlock(block); };
    auto decrypt = [&](uint8_t* block) { cipher->DecryptBlock(block); };
    // Sizes cover no data, a lone partial block that only takes the tail path, exact and one-over
    // blocks, and a mix. For Rijndael, 4056 bytes are 253 blocks and an 8-byte tail.
    for (int32_t size : {0, 1, b - 1, b, b + 1, 2 * b, 3 * b + 5, 4056}) {
      SCOPED_TRACE(std::string(cipher->ClassName()) + " " + std::to_string(size));
      const Bytes plain = RandomBytes(static_cast<size_t>(size), 5);
      // The reference chains from the vector saved after Init, so every run below must first
      // restart the chain.
      const Bytes expected = ChainEncrypt(encrypt, vector, plain);

      // The extra 0xEE byte catches a write past size bytes.
      Bytes out(plain.size() + 1, 0xEE);  // one byte past the end stays untouched
      cipher->RestartChain();
      cipher->EncryptData(plain.data(), out.data(), size);
      EXPECT_EQ(Bytes(out.begin(), out.end() - 1), expected);
      EXPECT_EQ(out.back(), 0xEE);

      Bytes in_place = plain;
      cipher->RestartChain();
      cipher->EncryptData(in_place.data(), in_place.data(), size);
      EXPECT_EQ(in_place, expected);

      // The reference decryption is checked first, so a later mismatch points at DecryptData and
      // not at the helper.
      EXPECT_EQ(ChainDecrypt(encrypt, decrypt, vector, expected), plain);
      cipher->RestartChain();
      cipher->DecryptData(in_place.data(), in_place.data(), size);
      EXPECT_EQ(in_place, plain);
    }
  }
}

TEST(CipherTest, FeedbackAfterATail) {
  // 4056 bytes under Rijndael: 253 whole blocks and an 8-byte tail. Afterwards Feedback is the
  // encrypted chaining value xor the chaining value before the tail.
  TRijndaelCipher cipher;
  const Bytes key = RandomBytes(16, 6);
  // Passing its own vector leaves Vector at 0xFF, which the RestartChain check at the end relies
  // on.
  cipher.Init(key.data(), 16, cipher.Vector());
  Bytes data = RandomBytes(4056, 7);
  // 4048 is 253 Rijndael blocks, so this call leaves the chaining value of whole blocks only in
  // Feedback.
  cipher.EncryptData(data.data(), data.data(), 4048);
  const Bytes before_tail = Buffer(cipher.Feedback(), 16);
  // The 8-byte call takes the tail path: WorkBlock keeps E(Feedback), and Feedback becomes that
  // xor its old value.
  cipher.EncryptData(data.data() + 4048, data.data() + 4048, 8);
  Bytes encrypted = before_tail;
  cipher.EncryptBlock(encrypted.data());
  EXPECT_EQ(Buffer(cipher.WorkBlock(), 16), encrypted);
  Bytes expected(16);
  XorBytes(encrypted.data(), before_tail.data(), 16, expected.data());
  EXPECT_EQ(Buffer(cipher.Feedback(), 16), expected);

  // RestartChain takes Feedback back to Vector.
  cipher.RestartChain();
  EXPECT_EQ(Buffer(cipher.Feedback(), 16), Bytes(16, 0xFF));
}

// For each mode, size 0 writes nothing. Modes from cmMACBlockChain up only authenticate, leaving
// the data as it was but moving Feedback off Vector. The others must change the data and decrypt
// it back after a restart. Sizes 5 and 21 leave partial blocks.
TEST(CipherTest, OtherModesRoundTripAndAuthenticationModesWriteNothing) {
  const Bytes key = RandomBytes(8, 8);
  for (TCipherMode mode : {cmCBC, cmCFB8, cmOFB8, cmECB, cmMACBlockChain, cmCBCMAC, cmCFB8MAC}) {
    for (int32_t size : {0, 5, 8, 21}) {
      SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(size));
      // A fresh object per case, so neither the mode nor the chain carries over.
      TSingleDESCipher cipher;
      cipher.SetMode(mode);
      cipher.Init(key.data(), 8, nullptr);
      const Bytes plain = RandomBytes(static_cast<size_t>(size), 9);
      Bytes data = plain;
      cipher.EncryptData(data.data(), data.data(), size);
      const bool authentication = mode >= cmMACBlockChain;
      if (authentication || size == 0) {
        EXPECT_EQ(data, plain);
        if (size > 0) {
          EXPECT_NE(Buffer(cipher.Feedback(), 8), Buffer(cipher.Vector(), 8));
        }
        continue;
      }
      EXPECT_NE(data, plain);
      cipher.RestartChain();
      cipher.DecryptData(data.data(), data.data(), size);
      EXPECT_EQ(data, plain);
    }
  }
  // CBC's first block is E(P xor IV), ECB's is E(P).
  TSingleDESCipher cbc, ecb;
  cbc.SetMode(cmCBC);
  ecb.SetMode(cmECB);
  cbc.Init(key.data(), 8, nullptr);
  ecb.Init(key.data(), 8, nullptr);
  Bytes block = RandomBytes(8, 10), expected(8);
  Bytes ecb_block = block;
  ecb.EncryptData(ecb_block.data(), ecb_block.data(), 8);
  // cbc.Vector() is the encrypted 0xFF vector set by the null-IV Init.
  XorBytes(block.data(), cbc.Vector(), 8, expected.data());
  ecb.EncryptBlock(expected.data());
  cbc.EncryptData(block.data(), block.data(), 8);
  EXPECT_EQ(block, expected);
  // Relies on RandomBytes returning the same bytes for the same seed, so direct starts equal to
  // the ECB input.
  Bytes direct = RandomBytes(8, 10);
  ecb.EncryptBlock(direct.data());
  EXPECT_EQ(ecb_block, direct);
}

// Every cipher is keyed with SharedTestBlock (32 bytes, cut to its KeySize) and encrypts it in
// mode 0. The result must be its known-answer block, and its class record must agree with the
// object on data, name, block size and the class it creates.
TEST(CipherTest, KnownAnswerBlocks) {
  std::vector<std::unique_ptr<TCipher>> ciphers;
  ciphers.push_back(std::make_unique<TRijndaelCipher>());
  ciphers.push_back(std::make_unique<TSingleDESCipher>());
  ciphers.push_back(std::make_unique<TTripleDESCipher>());
  ciphers.push_back(std::make_unique<TTripleDESWideCipher>());
  ciphers.push_back(std::make_unique<TBlowfishCipher>());
  ciphers.push_back(std::make_unique<TTwofishCipher>());
  ciphers.push_back(std::make_unique<TSquareCipher>());
  const auto input = SharedTestBlock();
  for (auto& cipher : ciphers) {
    SCOPED_TRACE(cipher->ClassName());
    cipher->Init(input.data(), 32, nullptr);
    Bytes out(32);
    cipher->EncryptData(input.data(), out.data(), 32);
    const auto expected = cipher->GetTestData();
    EXPECT_EQ(out, Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(cipher->GetClass().GetTestData().data(), expected.data());
    EXPECT_EQ(cipher->GetClass().ClassName, cipher->ClassName());
    // A derived cipher has its own class record, and the record makes objects of that class.
    EXPECT_EQ(&cipher->GetClass().Create("", nullptr)->GetClass(), &cipher->GetClass());
    EXPECT_EQ(cipher->GetClass().Sizes.BlockSize, cipher->BlockSize());
  }

  std::vector<std::unique_ptr<TDigest>> digests;
  digests.push_back(std::make_unique<TMD4Digest>());
  digests.push_back(std::make_unique<TRipeMD128Digest>());
  digests.push_back(std::make_unique<TRipeMD256Digest>());
  for (auto& digest : digests) {
    SCOPED_TRACE(digest->ClassName());
    // Reset, Update, Finish is the order a digest needs before GetDigest is read.
    digest->Reset();
    digest->Update(input.data(), 32);
    digest->Finish();
    const auto expected = digest->GetTestData();
    EXPECT_EQ(Buffer(digest->GetDigest(), digest->GetDigestSize()), Bytes(expected.begin(), expected.end()));
  }
  // The MD4 answer is checked independently by hashing the same 32 bytes with nettle.
  md4_ctx md4;
  md4_init(&md4);
  md4_update(&md4, input.size(), input.data());
  Bytes from_nettle(16);
  md4_digest(&md4, 16, from_nettle.data());
  EXPECT_EQ(from_nettle,
            Bytes(TMD4Digest::Class().GetTestData().begin(), TMD4Digest::Class().GetTestData().end()));
}

// A link that would close a circle, including a self-link, raises ECodingChain and leaves the
// earlier link in place. Setting the current link again does nothing.
TEST(CodingChainTest, LinksRefuseCircles) {
  auto first = std::make_shared<TRijndaelCipher>();
  auto second = std::make_shared<TSquareCipher>();
  auto third = std::make_shared<TMD4Digest>();
  first->SetNextProtection(second);
  second->SetNextProtection(third);
  first->SetNextProtection(second);  // the current link: nothing happens
  EXPECT_EQ(first->NextProtection(), second);

  try {
    third->SetNextProtection(first);
    ADD_FAILURE() << "no error";
  } catch (const ECodingChain& e) {
    EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_EQ(third->NextProtection(), nullptr);
  EXPECT_THROW(first->SetNextProtection(first), ECodingChain);
  EXPECT_EQ(first->NextProtection(), second);

  // The link holds the object: it lives on after its other owner lets go.
  std::weak_ptr<TSquareCipher> watch = second;
  second.reset();
  EXPECT_FALSE(watch.expired());
  first->SetNextProtection(nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(CodingChainTest, ActionsAndChainSteps) {
  // A chain element that records the steps handed to it.
  struct Recorder : TCodingChain {
    std::vector<std::string> steps;
    void BeginProcessing(TCodingAction a) override { steps.push_back("begin " + std::to_string(a)); }
    void EndProcessing(TCodingAction a) override { steps.push_back("end " + std::to_string(a)); }
    void ProcessBlock(uint8_t*, int32_t size, TCodingAction a) override {
      steps.push_back("block " + std::to_string(size) + " " + std::to_string(a));
    }
  };
  auto recorder = std::make_shared<Recorder>();
  TCodingChain head(recorder);
  // 0x1F sets bits 0 to 4. HasAction is false for 5 and for an out-of-range 200.
  EXPECT_EQ(head.Actions(), 0x1F);
  EXPECT_TRUE(head.HasAction(caWipe));
  EXPECT_FALSE(head.HasAction(5));
  EXPECT_FALSE(head.HasAction(200));
  uint8_t data[3] = {};
  head.BeginProcessing(caDigest);
  head.ProcessBlock(data, 3, caDigest);
  head.EndProcessing(caDigest);
  // The head hands each step to the next object with the same action and size; the recorded 3 is
  // caDigest.
  EXPECT_EQ(recorder->steps, (std::vector<std::string>{"begin 3", "block 3 3", "end 3"}));
  TCodingChain alone;
  // With no next object the call must simply return.
  alone.ProcessBlock(data, 3, caEncrypt);  // no next object: nothing to do
}

// The registry starts with Rijndael and an empty description, giving "Rijndael=". A null class is
// refused. A blank name is derived from the class name, and names are trimmed. Adding a class
// again replaces its entry, and copies taken earlier stay as they were.
TEST(CipherRegistryTest, StartsWithRijndaelAndDerivesNames) {
  const auto registry = CipherClassRegistry();
  ASSERT_FALSE(registry.empty());
  EXPECT_EQ(registry.front().Text(), "Rijndael=");
  EXPECT_EQ(registry.front().CipherClass, &TRijndaelCipher::Class());

  EXPECT_FALSE(AddCipherClass(nullptr, "None", ""));
  const size_t count = registry.size();
  EXPECT_TRUE(AddCipherClass(&TSquareCipher::Class(), "  ", "Square cipher"));
  ASSERT_EQ(CipherClassRegistry().size(), count + 1);
  EXPECT_EQ(CipherClassRegistry().back().Text(), "Square=Square cipher");
  EXPECT_TRUE(AddCipherClass(&TSquareCipher::Class(), " Sq ", "again"));  // the class's entry is replaced
  ASSERT_EQ(CipherClassRegistry().size(), count + 1);
  EXPECT_EQ(CipherClassRegistry().back().Text(), "Sq=again");
  EXPECT_EQ(registry.size(), count);  // a copy taken before stays as it was

  // The name drops the leading T and a trailing "Cipher", or keeps what follows the underscore.
  EXPECT_EQ(CipherNameFromClassName("TRijndaelCipher"), "Rijndael");
  EXPECT_EQ(CipherNameFromClassName("TQvxSample_Blowfish"), "Blowfish");
  EXPECT_EQ(CipherNameFromClassName("TTripleDESWideCipher"), "TripleDESWide");
}

// Registration and lookup from several threads at once: readers hold copies, so a registration
// that grows the list never moves an entry under a reader.
TEST(CipherRegistryTest, RegistersAndReadsFromSeveralThreads) {
  const TCipherClass* classes[] = {&TSquareCipher::Class(), &TRijndaelCipher::Class()};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (t % 2 == 0) {
          // Even threads alternate Square under a given name and Rijndael under a blank one. Since
          // re-adding replaces the entry, Square must appear once at the end.
          AddCipherClass(classes[i % 2], i % 2 ? "" : "Square", "shared");
        } else {
          for (const TCipherRegistryEntry& entry : CipherClassRegistry())
            EXPECT_NE(entry.CipherClass, nullptr);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto registry = CipherClassRegistry();
  EXPECT_EQ(
      std::count_if(registry.begin(), registry.end(),
                    [](const TCipherRegistryEntry& e) { return e.CipherClass == &TSquareCipher::Class(); }),
      1);
}

// XorBytes may write into one of its inputs. CompareMemory returns the difference of the first
// unequal bytes taken as unsigned: 1 - 7 = -6, 0xF0 - 0x10 = 0xE0. It returns 0 for a zero length.
TEST(ByteOperationsTest, XorAndCompare) {
  const Bytes a = {1, 2, 3, 4, 5, 6, 7}, b = {7, 7, 7, 7, 7, 7, 7};
  Bytes dest = a;
  XorBytes(dest.data(), b.data(), 7, dest.data());  // dest may be one of the inputs
  EXPECT_EQ(dest, (Bytes{6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(CompareMemory(a.data(), a.data(), 7), 0);
  EXPECT_EQ(CompareMemory(a.data(), b.data(), 7), 1 - 7);
  const Bytes high = {0xF0}, low = {0x10};
  EXPECT_EQ(CompareMemory(high.data(), low.data(), 1), 0xE0);  // as unsigned bytes
  EXPECT_EQ(CompareMemory(a.data(), b.data(), 0), 0);
}

}  // namespace
}  // namespace crypto
