#pragma once
// TQVXBlobRef: where a stored BLOB value lives, as a record keeps it (6 bytes: int32 page
// number, uint16 item number). Item 0xFFFF marks a large value whose page is its header page;
// another item number names an item on a small-BLOB page. Page 0 or -1 means no stored value.

#include <cstdint>

#include "engine/core/value_buffer.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

struct TQVXBlobRef {
  static constexpr int32_t kStoredSize = 6;
  static constexpr uint16_t kLargeItemNo = 0xFFFF;
  // Item number that older files used for both forms: read with care.
  static constexpr uint16_t kAmbiguousItemNo = 255;

  int32_t PageNo = -1;
  uint16_t ItemNo = kLargeItemNo;

  bool NamesStoredValue() const { return PageNo != 0 && PageNo != -1; }
  void Store(uint8_t* at) const {
    rtl::StoreLEInt32(at, PageNo);
    rtl::StoreLE16(at + 4, ItemNo);
  }
  static TQVXBlobRef Load(const uint8_t* at) { return {rtl::LoadLEInt32(at), rtl::LoadLE16(at + 4)}; }
  friend bool operator==(const TQVXBlobRef&, const TQVXBlobRef&) = default;
};

// A BLOB value in memory: its stored (possibly compressed) bytes and what the compressed BLOB
// stream needs to read them.
struct TQVXCachedBlob {
  int32_t BlockCount = 0;
  int64_t BlobSize = 0;
  bool Modified = false;
  TQVXValueBuffer Data;
};

// A BLOB value's stored bytes as a write takes them, borrowed from whoever holds them: a cached
// value, or a buffer that a copy reuses from one value to the next.
struct TQVXBlobBytes {
  int32_t BlockCount = 0;
  int64_t BlobSize = 0;
  const uint8_t* Data = nullptr;
  int32_t Size = 0;

  static TQVXBlobBytes Of(const TQVXCachedBlob& blob) {
    return {blob.BlockCount, blob.BlobSize, blob.Data.Data(), blob.Data.Size()};
  }
};

}  // namespace qvx
