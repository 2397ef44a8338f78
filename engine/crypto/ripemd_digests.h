#pragma once
// RIPEMD-128 and RIPEMD-256 (Dobbertin, Bosselaers, Preneel). They share MD4's buffering and
// final block and differ only in their compression and, for RIPEMD-256, the initial state.

#include "engine/crypto/md4_digest.h"

namespace crypto {

class TRipeMD128Digest : public TMD4Digest {
 public:
  explicit TRipeMD128Digest(std::shared_ptr<TCodingChain> protection = nullptr);

  static const TDigestClass& Class();
  std::string_view ClassName() const override { return "TRipeMD128Digest"; }
  const TDigestClass& GetClass() const override { return Class(); }
  std::span<const uint8_t> GetTestData() const override;
  void TransformBlock(const uint8_t* block) override;
};

class TRipeMD256Digest : public TMD4Digest {
 public:
  explicit TRipeMD256Digest(std::shared_ptr<TCodingChain> protection = nullptr);

  static const TDigestClass& Class();
  std::string_view ClassName() const override { return "TRipeMD256Digest"; }
  const TDigestClass& GetClass() const override { return Class(); }
  std::span<const uint8_t> GetTestData() const override;
  void Reset() override;
  int32_t GetDigestSize() const override { return 32; }
  void TransformBlock(const uint8_t* block) override;
};

}  // namespace crypto
