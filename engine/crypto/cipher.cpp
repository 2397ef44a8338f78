/*
 * TCipher owns a cipher's work block, starting vector, feedback and schedule, sized from
 * TCipherSizes. It runs the chaining modes over a subclass's EncryptBlock and DecryptBlock. Keying
 * goes through Init (BeginInit, schedule setup, SetInitVector) or InitKey (hash the password, Init
 * with the digest, then encrypt the digest away). EncryptData and DecryptData raise until
 * kStateInitialized is set. The feedback buffer carries the chain from one call to the next, so
 * consecutive calls continue one chain.
 */
#include "engine/crypto/cipher.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "engine/crypto/byte_helpers.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/ripemd_digests.h"

namespace crypto {

namespace {
// The widest block of the cipher classes is 24 bytes (the wide triple DES).
constexpr int32_t kMaxBlockSize = 32;
}  // namespace

TCipher::TCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection)
    : TCodingChain(std::move(protection)),
      hash_class_(&TRipeMD256Digest::Class()),
      key_size_(sizes.KeySize),
      block_size_(sizes.BlockSize),
      schedule_size_(sizes.ScheduleSize) {
  // The schedule size must be a multiple of 4 because it is stored as uint32 words. The block size
  // is capped by kMaxBlockSize because DecryptChainBlocks decrypts with a stack array of that
  // size.
  if (block_size_ < 1 || block_size_ > kMaxBlockSize || key_size_ < 0 || schedule_size_ < 0 ||
      schedule_size_ % 4 != 0) {
    throw ECipherError("Invalid cipher sizes.", 0);
  }
  work_block_ = std::make_unique<uint8_t[]>(static_cast<size_t>(block_size_));
  vector_ = std::make_unique<uint8_t[]>(static_cast<size_t>(block_size_));
  feedback_ = std::make_unique<uint8_t[]>(static_cast<size_t>(block_size_));
  schedule_ = std::make_unique<uint32_t[]>(static_cast<size_t>(schedule_size_ / 4));
  // After this Wipe, the vector and feedback are all 0xFF and the work block and schedule are
  // zero, with both state flags cleared.
  Wipe();
}

TCipher::~TCipher() {
  Wipe();
}

void TCipher::InitialKey(std::string_view password) {
  // An empty password leaves the cipher uninitialized rather than keyed from the hash of nothing.
  if (!password.empty()) InitKey(password, nullptr);
}

std::span<uint8_t> TCipher::Schedule() {
  return {reinterpret_cast<uint8_t*>(schedule_.get()), static_cast<size_t>(schedule_size_)};
}

void TCipher::SetHashClass(const TDigestClass* hash_class) {
  // Passing the same class keeps the existing hash object. Any other value drops it so that
  // GetHash creates one lazily, and null restores the RIPEMD-256 default.
  if (hash_class == hash_class_) return;
  hash_object_.reset();
  hash_class_ = hash_class != nullptr ? hash_class : &TRipeMD256Digest::Class();
}

TDigest& TCipher::GetHash() {
  if (!hash_object_) hash_object_ = hash_class_->Create();
  return *hash_object_;
}

bool TCipher::GetStateFlag(int index) const {
  // Indexes outside 0..31 always read false, and setting them does nothing.
  return index >= 0 && index < 32 && ((state_flags_ >> index) & 1u) != 0;
}

void TCipher::SetStateFlag(int index, bool value) {
  if (index < 0 || index >= 32) return;
  if (value) {
    state_flags_ |= 1u << index;
  } else {
    state_flags_ &= ~(1u << index);
  }
}

void TCipher::Wipe() noexcept {
  SetStateFlag(kStateKeyFromPassword, false);
  SetStateFlag(kStateInitialized, false);
  const size_t block = static_cast<size_t>(block_size_);
  const size_t schedule = static_cast<size_t>(schedule_size_);
  // Two passes of alternating patterns come before the final values. SecureFill writes through a
  // volatile pointer, so the stores are not dropped.
  for (uint8_t pattern : {uint8_t{0xAA}, uint8_t{0x55}}) {
    SecureFill(vector_.get(), pattern, block);
    SecureFill(feedback_.get(), pattern, block);
    SecureFill(work_block_.get(), pattern, block);
    SecureFill(schedule_.get(), pattern, schedule);
  }
  SecureFill(vector_.get(), 0xFF, block);
  SecureFill(feedback_.get(), 0xFF, block);
  SecureZero(work_block_.get(), block);
  SecureZero(schedule_.get(), schedule);
}

int32_t TCipher::BeginInit(int32_t size) {
  SetStateFlag(kStateInitialized, false);
  Wipe();
  // For example, a size of 60 on a 56-byte key size gives 56, and a negative size gives 0.
  return std::clamp(size, 0, key_size_);
}

void TCipher::SetInitVector(const uint8_t* iv) {
  // memmove allows iv to overlap vector_. A null iv instead encrypts the current vector (all 0xFF
  // after BeginInit) under the new key.
  if (iv != nullptr) {
    std::memmove(vector_.get(), iv, static_cast<size_t>(block_size_));
  } else {
    EncryptBlock(vector_.get());
  }
  // The feedback starts equal to the vector; RestartChain compares the two to see whether the
  // chain has moved.
  std::memcpy(feedback_.get(), vector_.get(), static_cast<size_t>(block_size_));
  SetStateFlag(kStateInitialized, true);
}

void TCipher::RestartChain() {
  // When the chain has moved, the old feedback is kept in the work block and the feedback is reset
  // to the starting vector.
  if (CompareMemory(vector_.get(), feedback_.get(), block_size_) != 0) {
    std::memcpy(work_block_.get(), feedback_.get(), static_cast<size_t>(block_size_));
    std::memcpy(feedback_.get(), vector_.get(), static_cast<size_t>(block_size_));
  }
}

void TCipher::InitKey(std::string_view password, const uint8_t* iv) {
  TDigest& hash = GetHash();
  // Reset comes first because the hash object is kept between calls and may hold earlier input.
  hash.Reset();
  // Update counts in int32; a password never comes near that, but feed it in pieces anyway.
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t done = 0; done < password.size(); done += kPiece) {
    size_t piece = std::min(kPiece, password.size() - done);
    hash.Update(password.data() + done, static_cast<int32_t>(piece));
  }
  hash.Finish();
  const int32_t digest_size = hash.GetDigestSize();
  // The key is the shorter of the digest and the key size. For example, RIPEMD-256's 32-byte
  // digest gives Blowfish a 32-byte key.
  Init(hash.GetDigest(), std::min(digest_size, key_size_), iv);
  // Leaves no plain digest behind: the digest bytes become their own encryption. That moves
  // the chaining value on, which RestartChain takes back.
  EncryptData(hash.GetDigest(), hash.GetDigest(), digest_size);
  RestartChain();
  SetStateFlag(kStateKeyFromPassword, true);
}

void TCipher::RaiseNotInitialized() const {
  throw ECipherError(std::string(ClassName()) + " is not initialized call Init() or InitKey() before.",
                     kCipherErrorNotInitialized);
}

void TCipher::EncryptData(const uint8_t* source, uint8_t* dest, int32_t size) {
  if (!GetStateFlag(kStateInitialized)) RaiseNotInitialized();
  // The initialization check comes before the size test, so an unkeyed cipher raises even for
  // empty data.
  if (size <= 0) return;
  if (mode_ == cmBlockChain) {
    EncryptBlockChain(source, dest, size);
  } else {
    EncryptByMode(source, dest, size, false);
  }
}

void TCipher::DecryptData(const uint8_t* source, uint8_t* dest, int32_t size) {
  if (!GetStateFlag(kStateInitialized)) RaiseNotInitialized();
  if (size <= 0) return;
  if (mode_ == cmBlockChain) {
    // The chain decrypts in place, so the source is copied into dest first; memmove allows the two
    // to overlap.
    if (source != dest) std::memmove(dest, source, static_cast<size_t>(size));
    DecryptBlockChain(dest, size);
  } else {
    EncryptByMode(source, dest, size, true);
  }
}

// For example, 20 bytes with 8-byte blocks gives 2 chained blocks (16 bytes) and a 4-byte tail
// handled by ChainTail.
void TCipher::EncryptBlockChain(const uint8_t* source, uint8_t* dest, int32_t size) {
  const int32_t blocks = size / block_size_;
  const int32_t whole = blocks * block_size_;
  EncryptChainBlocks(source, dest, blocks);
  if (whole < size) ChainTail(source + whole, dest + whole, size - whole);
}

void TCipher::DecryptBlockChain(uint8_t* dest, int32_t size) {
  const int32_t blocks = size / block_size_;
  const int32_t whole = blocks * block_size_;
  DecryptChainBlocks(dest, blocks);
  if (whole < size) ChainTail(dest + whole, dest + whole, size - whole);
}

void TCipher::EncryptChainBlocks(const uint8_t* source, uint8_t* dest, int32_t blocks) {
  const int32_t b = block_size_;
  uint8_t* f = feedback_.get();
  // Per block, c = E(p xor f), then f = c xor f. This differs from CBC below, where f becomes c
  // itself.
  for (int32_t i = 0; i < blocks * b; i += b) {
    XorBytes(source + i, f, b, dest + i);
    EncryptBlock(dest + i);
    XorBytes(dest + i, f, b, f);  // the new chaining value: ciphertext xor the old one
  }
}

void TCipher::DecryptChainBlocks(uint8_t* data, int32_t blocks) {
  const int32_t b = block_size_;
  uint8_t* f = feedback_.get();
  uint8_t next[kMaxBlockSize];
  // next takes the next chaining value (ciphertext xor f) before the in-place decryption
  // overwrites the ciphertext. The plaintext is then D(c) xor f.
  for (int32_t i = 0; i < blocks * b; i += b) {
    XorBytes(data + i, f, b, next);
    DecryptBlock(data + i);
    XorBytes(data + i, f, b, data + i);
    std::memcpy(f, next, static_cast<size_t>(b));
  }
  // Clears the stack copy of the chaining value.
  SecureZero(next, sizeof next);
}

// The tail is xored with E(f), so the same call both encrypts and decrypts it. The feedback
// becomes E(f) xor f, so a later call continues the chain.
void TCipher::ChainTail(const uint8_t* source, uint8_t* dest, int32_t size) {
  uint8_t* w = work_block_.get();
  uint8_t* f = feedback_.get();
  std::memcpy(w, f, static_cast<size_t>(block_size_));
  EncryptBlock(w);
  XorBytes(source, w, size, dest);
  XorBytes(w, f, block_size_, f);
}

void TCipher::EncryptByMode(const uint8_t* source, uint8_t* dest, int32_t size, bool decrypt) {
  const int32_t b = block_size_;
  const size_t bytes = static_cast<size_t>(b);
  uint8_t* f = feedback_.get();
  uint8_t* w = work_block_.get();
  switch (mode_) {
    // CBC proper: encryption sets f to the ciphertext. Decryption saves the ciphertext in the work
    // block before decrypting in place, and it becomes the next f.
    case cmCBC: {
      if (source != dest) std::memmove(dest, source, static_cast<size_t>(size));
      int32_t i = 0;
      for (; size - i >= b; i += b) {
        if (decrypt) {
          std::memcpy(w, dest + i, bytes);
          DecryptBlock(dest + i);
          XorBytes(dest + i, f, b, dest + i);
          std::memcpy(f, w, bytes);
        } else {
          XorBytes(dest + i, f, b, dest + i);
          EncryptBlock(dest + i);
          std::memcpy(f, dest + i, bytes);
        }
      }
      if (i < size) ChainTail(dest + i, dest + i, size - i);
      return;
    }
    // These modes move one byte at a time, so any length works without a tail rule.
    case cmCFB8:
    case cmOFB8:
    case cmCFB8MAC:
      ByteFeedback(source, dest, size, mode_, decrypt);
      return;
    case cmECB: {
      if (source != dest) std::memmove(dest, source, static_cast<size_t>(size));
      int32_t i = 0;
      for (; size - i >= b; i += b) {
        if (decrypt) {
          DecryptBlock(dest + i);
        } else {
          EncryptBlock(dest + i);
        }
      }
      // A tail is never left in clear: it takes the block chaining's tail rule.
      if (i < size) ChainTail(dest + i, dest + i, size - i);
      return;
    }
    // dest is never written; the result stays in the feedback. Bytes of w past n keep f's value,
    // which equals zero xor f, and that gives the zero padding.
    case cmMACBlockChain:
    case cmCBCMAC: {
      // Message authentication: only the chaining value moves; a tail enters it zero-padded.
      for (int32_t i = 0; i < size; i += b) {
        const int32_t n = std::min(b, size - i);
        std::memcpy(w, f, bytes);
        XorBytes(source + i, f, n, w);
        EncryptBlock(w);
        if (mode_ == cmMACBlockChain) {
          XorBytes(w, f, b, f);
        } else {
          std::memcpy(f, w, bytes);
        }
      }
      return;
    }
    // Falls through to the block chaining after the switch.
    case cmBlockChain:
      break;
  }
  // Modes outside the enumeration run the block chaining.
  if (decrypt) {
    if (source != dest) std::memmove(dest, source, static_cast<size_t>(size));
    DecryptBlockChain(dest, size);
  } else {
    EncryptBlockChain(source, dest, size);
  }
}

void TCipher::ByteFeedback(const uint8_t* source, uint8_t* dest, int32_t size, TCipherMode mode,
                           bool decrypt) {
  const size_t b = static_cast<size_t>(block_size_);
  uint8_t* f = feedback_.get();
  uint8_t* w = work_block_.get();
  // One block encryption per byte: for example, 100 bytes with an 8-byte block cost 100
  // encryptions.
  for (int32_t i = 0; i < size; ++i) {
    // in is read before dest[i] is written, so source and dest may be the same buffer.
    const uint8_t in = source[i];
    std::memcpy(w, f, b);
    EncryptBlock(w);
    const uint8_t out = static_cast<uint8_t>(in ^ w[0]);
    // The register shifts left by one byte, and the last byte is then filled in. CFB8 feeds back
    // the ciphertext byte (the input when decrypting, the output when encrypting). OFB8 feeds back
    // the keystream byte, whatever the data.
    std::memmove(f, f + 1, b - 1);
    if (mode == cmCFB8) {
      f[b - 1] = decrypt ? in : out;
      dest[i] = out;
    } else if (mode == cmOFB8) {
      f[b - 1] = w[0];
      dest[i] = out;
    } else {
      f[b - 1] = out;  // authentication only: nothing is written
    }
  }
}

}  // namespace crypto
