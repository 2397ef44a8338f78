/*
 * Checks the MD4, RIPEMD-128 and RIPEMD-256 digests against published vectors. It also checks them
 * against nettle's MD4 for random messages near the final-block boundaries, and checks that whole
 * and piecewise input give the same digest. DigestHex is the shared path: Reset, one Update,
 * Finish, then hex of GetDigestSize bytes, so each call starts fresh on a reused object. Further
 * tests check the digest sizes and class records, and that Finish leaves the state to be continued
 * rather than reset.
 */
#include <gtest/gtest.h>
#include <nettle/md4.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/crypto/md4_digest.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

std::string DigestHex(TDigest& digest, const std::string& message) {
  digest.Reset();
  // The size is cast to int32_t; the longest message here is 1000000 bytes, well inside that
  // range.
  digest.Update(message.data(), static_cast<int32_t>(message.size()));
  digest.Finish();
  return ToHex(digest.GetDigest(), digest.GetDigestSize());
}

// Eight copies of the ten digits make the 80-character message used by the vector lists.
const std::string kNumbers = [] {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "1234567890";
  return s;
}();
const std::string kAlphaNumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A null hex string makes the PublishedVectors test skip that digest for the message.
struct DigestVector {
  std::string message;
  const char* md4;        // RFC 1320, appendix A.5 (nullptr where the RFC gives none)
  const char* ripemd128;  // the reference vectors of the RIPEMD publication
  const char* ripemd256;
};

// Built on the first call and kept for the run, so the million-byte message is made only once.
const std::vector<DigestVector>& PublishedVectors() {
  static const std::vector<DigestVector> kVectors = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "cdf26213a150dc3ecb610f18f6b38b46",
       "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24", "86be7afa339d0fc7cfc785e72f578d33",
       "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d", "c14a12199c66e4ba84636b0f69144c77",
       "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "d9130a8164549fe818874806e1c7014b", "9e327b3d6e523062afc1132d7df9d1b8",
       "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "fd2aa607f71dc8f510714922b371834e",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
       "a1aa0689d0fafa2ddc22e88b49133a06",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {kAlphaNumeric, "043f8582f241db351ce627e153e7f0e4", "d1e959eb179c911faea4624c60c5c702",
       "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {kNumbers, "e33b4ddc9c38f2199c3e7b164fcc0536", "3f45ef194732c2dbb2c4a2c769795fa3",
       "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {std::string(1000000, 'a'), nullptr, "4a7f5723f954eba1216c9d8f6320431f",
       "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  return kVectors;
}

TEST(DigestTest, PublishedVectors) {
  TMD4Digest md4;
  TRipeMD128Digest ripemd128;
  TRipeMD256Digest ripemd256;
  for (const DigestVector& v : PublishedVectors()) {
    // Failures are labelled with at most 20 characters of the message, which keeps the million-'a'
    // message out of the log.
    SCOPED_TRACE(v.message.substr(0, 20));
    if (v.md4 != nullptr) {
      EXPECT_EQ(DigestHex(md4, v.message), v.md4);
    }
    EXPECT_EQ(DigestHex(ripemd128, v.message), v.ripemd128);
    EXPECT_EQ(DigestHex(ripemd256, v.message), v.ripemd256);
  }
}

TEST(DigestTest, SizesAndClasses) {
  EXPECT_EQ(TMD4Digest().GetDigestSize(), 16);
  EXPECT_EQ(TRipeMD128Digest().GetDigestSize(), 16);
  EXPECT_EQ(TRipeMD256Digest().GetDigestSize(), 32);
  EXPECT_EQ(TRipeMD256Digest::Class().DigestSize, 32);
  // Create goes through the class record and CreateDigest, so the new object's ClassName shows
  // that the record makes the right type.
  EXPECT_EQ(TRipeMD128Digest::Class().Create()->ClassName(), "TRipeMD128Digest");
}

// Lengths around the final block (0x80 at byte 55 fits, at byte 56 it takes a second block),
// fed at once and in pieces; MD4 against nettle.
TEST(DigestTest, FinalBlockBoundariesAndPieces) {
  // Seed 1 is fixed, so the random messages, and any failure, repeat from run to run.
  std::mt19937 random(1);
  std::vector<std::unique_ptr<TDigest>> digests;
  digests.push_back(std::make_unique<TMD4Digest>());
  digests.push_back(std::make_unique<TRipeMD128Digest>());
  digests.push_back(std::make_unique<TRipeMD256Digest>());
  // With 64-byte blocks, 119 leaves 55 bytes in the last block, so 0x80 lands at byte 55 and the
  // length field still fits; 120 puts it at byte 56 and needs one more block.
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 400u}) {
    std::string message(length, '\0');
    for (char& c : message) c = static_cast<char>(random());
    md4_ctx md4;
    md4_init(&md4);
    md4_update(&md4, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
    uint8_t expected[16];
    md4_digest(&md4, 16, expected);
    // Only digests[0], the MD4 object, has a nettle counterpart.
    EXPECT_EQ(DigestHex(*digests[0], message), ToHex(expected, 16)) << length;

    for (auto& digest : digests) {
      const std::string whole = DigestHex(*digest, message);
      digest->Reset();
      size_t done = 0;
      // The pieces add up to 300. For shorter messages std::min trims them to what is left, which
      // gives zero-length Updates once done reaches the end. For 400, the Update after the loop
      // supplies the remaining 100 bytes.
      for (size_t piece : {1u, 63u, 100u, 7u, 129u, 0u}) {
        const size_t n = std::min(piece, message.size() - done);
        digest->Update(message.data() + done, static_cast<int32_t>(n));
        done += n;
      }
      digest->Update(message.data() + done, static_cast<int32_t>(message.size() - done));
      digest->Update(message.data(), -1);  // nothing
      digest->Finish();
      EXPECT_EQ(ToHex(digest->GetDigest(), digest->GetDigestSize()), whole)
          << digest->ClassName() << " " << length;
      // The static_cast reads the byte count through TMD4Digest for all three objects; it must
      // equal the message length, so neither the zero-length nor the negative Updates counted.
      EXPECT_EQ(static_cast<TMD4Digest&>(*digest).Count(), length);
    }
  }
}

TEST(DigestTest, ResetStartsAgainAndFinishDoesNotReset) {
  TRipeMD256Digest digest;
  const std::string abc = DigestHex(digest, "abc");
  EXPECT_EQ(DigestHex(digest, "abc"), abc);  // DigestHex resets first
  digest.Update("x", 1);                     // goes on from the finished state
  digest.Finish();
  EXPECT_NE(ToHex(digest.GetDigest(), 32), abc);
  // Three bytes of "abc" plus one "x": Finish cleared the count no more than the state.
  EXPECT_EQ(digest.Count(), 4u);
}

}  // namespace
}  // namespace crypto
