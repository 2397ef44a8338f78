// The keystream of the write-password encryption: one RC4 key per 1024-byte block of the
// workbook stream, each byte enciphered by its position.

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/xls_stream.h"

namespace workbook {
namespace {

constexpr uint8_t kSalt[16] = {0x31, 0x07, 0xC2, 0x5E, 0x90, 0x11, 0xAB, 0x4D,
                               0x62, 0xF0, 0x0E, 0x73, 0x88, 0x19, 0xD4, 0x25};
constexpr uint8_t kVerifier[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11, 12, 13, 14, 15};

// The first count keystream bytes of one block's key.
std::vector<uint8_t> Keystream(std::u16string_view password, uint32_t block, size_t count) {
  TMD5Context key;
  DeriveDocumentKey(password, kSalt, key);
  TRC4State rc4;
  MakeBlockKey(block, key, rc4);
  std::vector<uint8_t> bytes(count, 0);
  RC4Crypt(bytes.data(), static_cast<int32_t>(count), rc4);
  return bytes;
}

class StreamEncryptionTest : public ::testing::Test {
 protected:
  // A BIFF8 stream of a BOF, FILEPASS and one record of filler up to size bytes.
  void WriteStream(size_t size, bool with_file_pass = true) {
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", xvExcel97);
    std::vector<uint8_t> bytes = {0x09, 0x08, 4, 0, 0x00, 0x06, 0x05, 0x00};
    if (with_file_pass) {
      uint8_t body[54];
      MakeFilePassBody(u"secret", kSalt, kVerifier, body);
      bytes.insert(bytes.end(), {0x2F, 0x00, 54, 0});
      bytes.insert(bytes.end(), body, body + 54);
    }
    const size_t filler = size - bytes.size() - 4;
    bytes.insert(bytes.end(), {0x3C, 0x00, static_cast<uint8_t>(filler), static_cast<uint8_t>(filler >> 8)});
    bytes.resize(size, 0);
    stream_.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream_.Seek(8 + 4, 0);
    stream_.Read(file_pass_, 54);
  }

  rtl::TMemoryStream target_;
  TXLSStream stream_;
  uint8_t file_pass_[54] = {};
};

TEST_F(StreamEncryptionTest, FilePassHoldsTheVerifierAndItsDigestUnderBlockZero) {
  WriteStream(200);
  EXPECT_EQ(rtl::LoadLE16(file_pass_), 1);
  EXPECT_EQ(rtl::LoadLE16(file_pass_ + 2), 1);
  EXPECT_EQ(rtl::LoadLE16(file_pass_ + 4), 1);
  EXPECT_EQ(std::vector<uint8_t>(file_pass_ + 6, file_pass_ + 22), std::vector<uint8_t>(kSalt, kSalt + 16));
  const std::vector<uint8_t> stream = Keystream(u"secret", 0, 32);
  uint8_t verifier[32];
  for (int i = 0; i < 32; ++i) verifier[i] = file_pass_[22 + i] ^ stream[i];
  EXPECT_EQ(std::vector<uint8_t>(verifier, verifier + 16), std::vector<uint8_t>(kVerifier, kVerifier + 16));
  // The second half is the MD5 of the verifier (one block: 16 bytes, 0x80, bit length 128).
  uint8_t block[64] = {};
  std::copy(kVerifier, kVerifier + 16, block);
  block[16] = 0x80;
  block[56] = 128;
  TMD5Context digest;
  TMD5::Init(digest);
  TMD5::Update(digest, block, 64);
  TMD5::StoreDigest(digest);
  EXPECT_EQ(std::vector<uint8_t>(verifier + 16, verifier + 32),
            std::vector<uint8_t>(digest.digest.begin(), digest.digest.end()));
}

// 2048 bytes from a block boundary take the keys of their two blocks and leave the key of the
// block after them loaded.
TEST_F(StreamEncryptionTest, CipherBufferReKeysAtEveryBlockBoundary) {
  WriteStream(4096);
  stream_.DeriveKey(file_pass_, u"secret");
  stream_.SkipCipherBytes(0, 1024);
  stream_.Seek(3072, 0);
  std::vector<uint8_t> buffer(2048, 0);
  stream_.CipherBuffer(buffer.data(), 2048);
  std::vector<uint8_t> expected = Keystream(u"secret", 1, 1024);
  const std::vector<uint8_t> second = Keystream(u"secret", 2, 1024);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(buffer, expected);
  uint8_t next[5] = {};
  stream_.Seek(3077, 0);
  stream_.CipherBuffer(next, 5);
  EXPECT_EQ(std::vector<uint8_t>(next, next + 5), Keystream(u"secret", 3, 5));

  // Skipping within a block moves the keystream on by the bytes skipped.
  stream_.DeriveKey(file_pass_, u"secret");
  stream_.SkipCipherBytes(0, 100);
  stream_.Seek(110, 0);
  uint8_t within[10] = {};
  stream_.CipherBuffer(within, 10);
  const std::vector<uint8_t> block_zero = Keystream(u"secret", 0, 110);
  EXPECT_EQ(std::vector<uint8_t>(within, within + 10),
            std::vector<uint8_t>(block_zero.begin() + 100, block_zero.end()));
}

TEST_F(StreamEncryptionTest, EnciphersBodiesByPositionAndKeepsHeadersPlain) {
  WriteStream(3000);
  stream_.InitEncryption(u"secret");
  std::vector<uint8_t> bytes(3000);
  stream_.Seek(0, 0);
  stream_.Read(bytes.data(), 3000);
  // BOF and FILEPASS as written, the filler's header plain, its body the keystream.
  EXPECT_EQ(rtl::LoadLE16(&bytes[4]), 0x0600);
  EXPECT_EQ(rtl::LoadLE16(&bytes[8]), kIdFilePass);
  EXPECT_EQ(rtl::LoadLE16(&bytes[66]), kIdContinue);
  std::vector<uint8_t> expected = Keystream(u"secret", 0, 1024);
  for (uint32_t block : {1u, 2u}) {
    const auto more = Keystream(u"secret", block, 1024);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 70, bytes.end()),
            std::vector<uint8_t>(expected.begin() + 70, expected.begin() + 3000));
}

TEST_F(StreamEncryptionTest, RefusesAStreamWithoutFilePassAndBadPasswords) {
  WriteStream(200, false);
  try {
    stream_.InitEncryption(u"secret");
    FAIL() << "no error";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Record FILEPASS missing");
  }
  uint8_t body[54];
  EXPECT_THROW(MakeFilePassBody(u"", kSalt, kVerifier, body), rtl::Exception);
  EXPECT_THROW(MakeFilePassBody(u"sixteen chars ok", kSalt, kVerifier, body), rtl::Exception);
}

}  // namespace
}  // namespace workbook
