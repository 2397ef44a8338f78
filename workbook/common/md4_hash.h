#pragma once
// TMD4Hash: the MD4 digest (RFC 1320) by which the drawing layer names its pictures, with the
// initialise / absorb / finish protocol of the workbook writer. The digest itself is the one of
// the crypto layer.

#include <array>
#include <cstdint>
#include <memory>

namespace crypto {
class TMD4Digest;
}

namespace workbook {

class TMD4Hash {
 public:
  TMD4Hash();
  ~TMD4Hash();
  TMD4Hash(const TMD4Hash&) = delete;
  TMD4Hash& operator=(const TMD4Hash&) = delete;

  // Starts a new digest.
  void Init();
  // Both raise rtl::Exception "Hash not initialized" unless Init has run since construction or
  // the last Final.
  void Update(const void* data, size_t count);
  // Hands out the digest; the object is then no longer initialised.
  std::array<uint8_t, 16> Final();

  bool Initialized() const { return initialized_; }

 private:
  void CheckInitialized() const;

  std::unique_ptr<crypto::TMD4Digest> digest_;
  bool initialized_ = false;
};

}  // namespace workbook
