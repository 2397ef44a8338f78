#pragma once
// TMD4Digest: MD4 (RFC 1320). It also holds what the RIPEMD digests share with it: the input
// buffering, the final block with its length field, and the chaining state.

#include <cstdint>
#include <span>

#include "engine/crypto/digest.h"

namespace crypto {

class TMD4Digest : public TDigest {
 public:
  explicit TMD4Digest(std::shared_ptr<TCodingChain> protection = nullptr);
  ~TMD4Digest() override;

  static const TDigestClass& Class();
  std::string_view ClassName() const override { return "TMD4Digest"; }
  const TDigestClass& GetClass() const override { return Class(); }

  std::span<const uint8_t> GetTestData() const override;
  void Reset() override;
  void Update(const void* data, int32_t count) override;
  // Completes the digest without resetting it: a later Update goes on from the finished state.
  void Finish() override;
  uint8_t* GetDigest() override { return state_; }
  int32_t GetDigestSize() const override { return 16; }

  // Compresses one 64-byte block (sixteen little-endian words) into the state.
  virtual void TransformBlock(const uint8_t* block);

  // Bytes added since Reset, modulo 2^32.
  uint32_t Count() const { return count_; }

 protected:
  static constexpr int kStateWords = 10;
  // Loads the chaining state, zeroes the buffer and the count.
  void ResetState(const uint32_t (&initial)[kStateWords]);
  uint32_t StateWord(int index) const;
  void SetStateWord(int index, uint32_t value);

 private:
  uint32_t count_ = 0;
  uint8_t buffer_[64] = {};
  // Ten words kept as little-endian bytes: the digest is the first GetDigestSize bytes.
  uint8_t state_[kStateWords * 4] = {};
};

}  // namespace crypto
