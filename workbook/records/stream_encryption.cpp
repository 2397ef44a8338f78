// The write-password encryption of the workbook stream: RC4 with MD5 key derivation, re-keyed
// for every 1024-byte block, as the published binary workbook format defines it for FILEPASS.

#include <cstring>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/xls_stream.h"

namespace workbook {

namespace {

constexpr int64_t kCipherBlockSize = 1024;

// MD5 of one block laid out by the caller: message bytes, 0x80, zeros, the bit length at 56.
void DigestOneBlock(const uint8_t* message, size_t count, TMD5Context& context) {
  uint8_t block[64] = {};
  std::memcpy(block, message, count);
  block[count] = 0x80;
  rtl::StoreLE16(block + 56, static_cast<uint16_t>(count * 8));
  TMD5::Init(context);
  TMD5::Update(context, block, 64);
  TMD5::StoreDigest(context);
}

void CheckPassword(std::u16string_view password) {
  if (password.empty() || password.size() > kMaxWritePasswordLength) {
    throw rtl::Exception("The write password must have 1 to 15 characters");
  }
}

}  // namespace

void DeriveDocumentKey(std::u16string_view password, const uint8_t salt[16], TMD5Context& document_key) {
  CheckPassword(password);
  uint8_t characters[2 * kMaxWritePasswordLength];
  for (size_t i = 0; i < password.size(); ++i) rtl::StoreLE16(characters + 2 * i, password[i]);
  TMD5Context password_digest;
  DigestOneBlock(characters, 2 * password.size(), password_digest);

  // 16 times the first five bytes of the password digest and the salt: 336 bytes, five full
  // blocks and a sixth that holds the last 16 with the padding and the bit length 2688.
  TMD5::Init(document_key);
  uint8_t piece[21];
  std::memcpy(piece, password_digest.digest.data(), 5);
  std::memcpy(piece + 5, salt, 16);
  for (int i = 0; i < 16; ++i) TMD5::Update(document_key, piece, sizeof piece);
  uint8_t tail[48] = {0x80};
  rtl::StoreLE16(tail + 40, 2688);
  TMD5::Update(document_key, tail, sizeof tail);
  TMD5::StoreDigest(document_key);
}

void MakeBlockKey(uint32_t block, const TMD5Context& document_key, TRC4State& rc4) {
  uint8_t message[9];
  std::memcpy(message, document_key.digest.data(), 5);
  rtl::StoreLE32(message + 5, block);
  TMD5Context block_key;
  DigestOneBlock(message, sizeof message, block_key);
  RC4Init(block_key.digest.data(), 16, rc4);
}

void MakeFilePassBody(std::u16string_view password, const uint8_t salt[16], const uint8_t verifier[16],
                      uint8_t body[54]) {
  TMD5Context document_key;
  DeriveDocumentKey(password, salt, document_key);
  TMD5Context verifier_digest;
  DigestOneBlock(verifier, 16, verifier_digest);
  rtl::StoreLE16(body, 1);      // RC4
  rtl::StoreLE16(body + 2, 1);  // version 1.1
  rtl::StoreLE16(body + 4, 1);
  std::memcpy(body + 6, salt, 16);
  std::memcpy(body + 22, verifier, 16);
  std::memcpy(body + 38, verifier_digest.digest.data(), 16);
  TRC4State rc4;
  MakeBlockKey(0, document_key, rc4);
  RC4Crypt(body + 22, 32, rc4);
}

void TXLSStream::DeriveKey(const uint8_t* file_pass_body, std::u16string_view password) {
  DeriveDocumentKey(password, file_pass_body + 6, document_key_);
  loaded_block_ = 0;
  MakeBlockKey(0, document_key_, rc4_);
}

void TXLSStream::CipherAt(int64_t position, uint8_t* buffer, int32_t count) {
  // Crossing a block boundary loads the next block's key; a buffer that ends on a boundary
  // leaves the next block's key loaded.
  while ((position + count) / kCipherBlockSize != loaded_block_) {
    const auto part = static_cast<int32_t>(kCipherBlockSize - position % kCipherBlockSize);
    RC4Crypt(buffer, part, rc4_);
    ++loaded_block_;
    MakeBlockKey(loaded_block_, document_key_, rc4_);
    position += part;
    buffer += part;
    count -= part;
  }
  RC4Crypt(buffer, count, rc4_);
}

void TXLSStream::CipherBuffer(uint8_t* buffer, int32_t count) {
  CipherAt(GetPosition() - count, buffer, count);
}

void TXLSStream::SkipCipherBytes(int64_t position, int32_t count) {
  const int64_t end = position + count;
  uint8_t skipped[kCipherBlockSize];
  if (end / kCipherBlockSize != loaded_block_) {
    loaded_block_ = static_cast<uint32_t>(end / kCipherBlockSize);
    MakeBlockKey(loaded_block_, document_key_, rc4_);
    RC4Crypt(skipped, static_cast<int32_t>(end % kCipherBlockSize), rc4_);
  } else {
    RC4Crypt(skipped, count, rc4_);
  }
}

void TXLSStream::StartEncryption(const uint8_t* file_pass_body, std::u16string_view password,
                                 int64_t cipher_from) {
  DeriveKey(file_pass_body, password);
  cipher_from_ = cipher_from;
  encrypting_ = true;
}

void TXLSStream::EncipherRecords(uint8_t* records, size_t count, int64_t position) {
  // The keystream of the whole range first, in one run (it runs by stream position from the
  // first byte, re-keyed at every block boundary); then the bytes to encipher take it.
  keystream_.assign(count, 0);
  CipherAt(position, keystream_.data(), static_cast<int32_t>(count));
  const uint8_t* key = keystream_.data();
  auto encipher = [&](size_t from, size_t length) {
    for (size_t n = from; n < from + length; ++n) records[n] ^= key[n];
  };
  size_t at = 0;
  while (count - at >= 4) {
    const uint16_t id = rtl::LoadLE16(records + at);
    const uint16_t length = rtl::LoadLE16(records + at + 2);
    if (count - at - 4 < length) throw rtl::EReadError("Stream read error");
    // What lies before the cipher start, headers, BOF bodies and the sheet offsets of
    // BOUNDSHEET stay plain.
    if (position + static_cast<int64_t>(at + 4 + length) > cipher_from_ && id != kIdBof) {
      const size_t skip = id == kIdBoundsheet && length >= 4 ? 4 : 0;
      encipher(at + 4 + skip, length - skip);
    }
    at += 4 + length;
  }
  if (at != count) throw rtl::EReadError("Stream read error");
}

void TXLSStream::InitEncryption(std::u16string_view password) {
  // The whole stream is taken into memory, enciphered record by record and written back.
  const int64_t size = Seek(0, 2);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  Seek(0, 0);
  if (Read(bytes.data(), static_cast<int32_t>(size)) != size) throw rtl::EReadError("Stream read error");
  size_t file_pass_at = 0;
  if (bytes.size() >= 4) file_pass_at = 4 + rtl::LoadLE16(&bytes[2]);
  if (bytes.size() < file_pass_at + 4 || rtl::LoadLE16(&bytes[file_pass_at]) != kIdFilePass ||
      rtl::LoadLE16(&bytes[file_pass_at + 2]) < 54 || bytes.size() < file_pass_at + 4 + 54) {
    throw rtl::Exception("Record FILEPASS missing");
  }
  const size_t cipher_from = file_pass_at + 4 + rtl::LoadLE16(&bytes[file_pass_at + 2]);
  if (cipher_from > bytes.size()) throw rtl::EReadError("Stream read error");
  StartEncryption(&bytes[file_pass_at + 4], password, static_cast<int64_t>(cipher_from));
  EncipherRecords(bytes.data(), bytes.size(), 0);
  encrypting_ = false;
  Seek(0, 0);
  WriteRaw(bytes.data(), static_cast<int32_t>(size));
}

}  // namespace workbook
