/*
 * Checks and stamps the signature at the start of the header bytes, and keeps the format version
 * as a double's bit pattern stored little-endian.
 */
#include "engine/storage/database_header.h"

#include <bit>

#include "engine/storage/database_file.h"

namespace qvx {

bool TQVXDatabaseHeader::HasSignature() const {
  return std::memcmp(bytes_.data(), kDatabaseSignature, kDatabaseSignatureSize) == 0;
}

void TQVXDatabaseHeader::SetSignature() {
  std::memcpy(bytes_.data(), kDatabaseSignature, kDatabaseSignatureSize);
}

double TQVXDatabaseHeader::Version() const {
  // The eight bytes at offset 18 are copied bit for bit into a double, so 5.12 reads back exactly
  // as stored.
  return std::bit_cast<double>(rtl::LoadLE64(At(18)));
}

void TQVXDatabaseHeader::SetVersion(double value) {
  rtl::StoreLE64(At(18), std::bit_cast<uint64_t>(value));
}

}  // namespace qvx
