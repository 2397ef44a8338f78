/*
 * Wraps the crypto layer's MD4 digest behind an Init / Update / Final protocol and tracks whether
 * Init has run. Update and Final both refuse to run uninitialised. Final finishes the digest,
 * copies out its 16 bytes, resets the digest and clears the flag, so each new digest needs another
 * Init.
 */
#include "workbook/common/md4_hash.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/crypto/md4_digest.h"
#include "platform/rtl/exception.h"

namespace workbook {

TMD4Hash::TMD4Hash() : digest_(std::make_unique<crypto::TMD4Digest>()) {}
TMD4Hash::~TMD4Hash() = default;

void TMD4Hash::Init() {
  digest_->Reset();
  initialized_ = true;
}

void TMD4Hash::CheckInitialized() const {
  if (!initialized_) throw rtl::Exception("Hash not initialized");
}

void TMD4Hash::Update(const void* data, size_t count) {
  CheckInitialized();
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The digest takes 32-bit counts: larger runs go in pieces.
  constexpr size_t kPiece = size_t{1} << 30;
  while (count > 0) {
    // Each piece holds at most 2^30 bytes, which fits the int32_t count the digest takes.
    const size_t piece = std::min(count, kPiece);
    digest_->Update(bytes, static_cast<int32_t>(piece));
    bytes += piece;
    count -= piece;
  }
}

std::array<uint8_t, 16> TMD4Hash::Final() {
  CheckInitialized();
  digest_->Finish();
  std::array<uint8_t, 16> result{};
  std::memcpy(result.data(), digest_->GetDigest(), result.size());
  // The digest is reset and the flag cleared, so an Update straight after Final throws instead of
  // adding to a finished digest.
  digest_->Reset();
  initialized_ = false;
  return result;
}

}  // namespace workbook
