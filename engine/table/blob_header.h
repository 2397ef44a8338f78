#pragma once
// TQVXBLOBHeader: a stored BLOB value's raw header, used to copy BLOB values between tables of
// any kind without recompressing them: the block count, the uncompressed size and the size of
// the stored bytes that follow it. Stored as 20 bytes, little-endian, in that order.

#include <cstdint>

#include "platform/rtl/byte_order.h"

namespace qvx {

struct TQVXBLOBHeader {
  static constexpr int32_t kStoredSize = 20;

  int32_t BlockCount = 0;
  int64_t BLOBSize = 0;
  int64_t StoredSize = 0;

  void Store(uint8_t* at) const {
    rtl::StoreLEInt32(at, BlockCount);
    rtl::StoreLEInt64(at + 4, BLOBSize);
    rtl::StoreLEInt64(at + 12, StoredSize);
  }
  static TQVXBLOBHeader Load(const uint8_t* at) {
    return TQVXBLOBHeader{rtl::LoadLEInt32(at), rtl::LoadLEInt64(at + 4), rtl::LoadLEInt64(at + 12)};
  }
};

}  // namespace qvx
