#pragma once
// TDigest: the base of the message digests. A digest class is described by a TDigestClass,
// which a cipher keeps to make its digest object for keys from passwords.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "engine/crypto/coding_chain.h"

namespace crypto {

class TDigest;

// The 32-byte input block behind the known-answer data of the base classes.
std::span<const uint8_t> SharedTestBlock();

// What the system knows of a digest class without an object: its name, size, known-answer
// block and how to make one.
struct TDigestClass {
  std::string_view ClassName;
  int32_t DigestSize;
  std::span<const uint8_t> (*GetTestData)();
  std::unique_ptr<TDigest> (*Create)();
};

// The digest classes own their state; a base object cannot be made on its own.
class TDigest : public TCodingChain {
 public:
  std::string_view ClassName() const override { return "TDigest"; }
  virtual const TDigestClass& GetClass() const = 0;

  // The chain steps (see coding_chain_processing.h).
  void BeginProcessing(TCodingAction action) override;
  void EndProcessing(TCodingAction action) override;
  void ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) override;

  // The known-answer block of the class: the digest of SharedTestBlock (the base, which has no
  // digest of its own, answers with SharedTestBlock itself).
  virtual std::span<const uint8_t> GetTestData() const { return SharedTestBlock(); }
  virtual void Reset() = 0;
  // A count below 1 adds nothing.
  virtual void Update(const void* data, int32_t count) = 0;
  virtual void Finish() = 0;
  // The digest bytes after Finish. They are writable: a cipher overwrites them once it has
  // taken its key from them.
  virtual uint8_t* GetDigest() = 0;
  virtual int32_t GetDigestSize() const { return 0; }

 protected:
  explicit TDigest(std::shared_ptr<TCodingChain> protection = nullptr)
      : TCodingChain(std::move(protection)) {}
};

// The Create entry of a digest class's TDigestClass.
template <class D>
std::unique_ptr<TDigest> CreateDigest() {
  return std::make_unique<D>();
}

}  // namespace crypto
