#pragma once
// The stored layout at the start of a database file: the 76-byte main header, the 280-byte
// password block and the 20-byte lock area, each kept as its bytes and read and written field
// by field in little-endian.

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace qvx {

inline constexpr int64_t kPasswordBlockSize = 280;
inline constexpr int64_t kLockAreaSize = 20;
inline constexpr int32_t kPasswordCheckSize = 256;
inline constexpr double kDatabaseFormatVersion = 5.12;
// Files of an older format need repair.
inline constexpr double kOldestCleanFormatVersion = 2.99;
inline constexpr uint8_t kStateConsistent = 2;
inline constexpr uint8_t kStateCommitting = 1;

class TQVXDatabaseHeader {
 public:
  static constexpr int32_t kSize = 76;
  // Where the state byte (kStateConsistent, kStateCommitting) lies in the header.
  static constexpr int32_t kStateOffset = 42;

  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  bool HasSignature() const;
  void SetSignature();
  uint16_t HeaderSize() const { return rtl::LoadLE16(At(16)); }
  void SetHeaderSize(uint16_t value) { rtl::StoreLE16(At(16), value); }
  double Version() const;
  void SetVersion(double value);
  uint16_t PageSize() const { return rtl::LoadLE16(At(26)); }
  void SetPageSize(uint16_t value) { rtl::StoreLE16(At(26), value); }
  uint16_t PagesPerExtent() const { return rtl::LoadLE16(At(28)); }
  void SetPagesPerExtent(uint16_t value) { rtl::StoreLE16(At(28), value); }
  int32_t PageCount() const { return rtl::LoadLEInt32(At(30)); }
  void SetPageCount(int32_t value) { rtl::StoreLEInt32(At(30), value); }
  int32_t LastUsedPage() const { return rtl::LoadLEInt32(At(34)); }
  void SetLastUsedPage(int32_t value) { rtl::StoreLEInt32(At(34), value); }
  int32_t CommitCounter() const { return rtl::LoadLEInt32(At(38)); }
  void SetCommitCounter(int32_t value) { rtl::StoreLEInt32(At(38), value); }
  uint8_t State() const { return bytes_[kStateOffset]; }
  void SetState(uint8_t value) { bytes_[kStateOffset] = value; }
  bool Encrypted() const { return bytes_[43] != 0; }
  void SetEncrypted(bool value) { bytes_[43] = value ? 0xFF : 0; }

 private:
  uint8_t* At(size_t offset) { return bytes_.data() + offset; }
  const uint8_t* At(size_t offset) const { return bytes_.data() + offset; }

  std::array<uint8_t, kSize> bytes_{};
};

// The password block: its size, the algorithm code, the encrypted check bytes and their CRC.
class TQVXPasswordBlock {
 public:
  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  uint16_t BlockSize() const { return rtl::LoadLE16(bytes_.data()); }
  void SetBlockSize(uint16_t value) { rtl::StoreLE16(bytes_.data(), value); }
  uint8_t Algorithm() const { return bytes_[2]; }
  void SetAlgorithm(uint8_t value) { bytes_[2] = value; }
  uint8_t* CheckBytes() { return bytes_.data() + 4; }
  uint32_t CheckCrc() const { return rtl::LoadLE32(bytes_.data() + 260); }
  void SetCheckCrc(uint32_t value) { rtl::StoreLE32(bytes_.data() + 260, value); }

 private:
  std::array<uint8_t, kPasswordBlockSize> bytes_{};
};

}  // namespace qvx
