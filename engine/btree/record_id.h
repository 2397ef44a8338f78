#pragma once
// TQVXRecordID: names one record of a table. Disk tables hold the page number of the record page
// and the slot in it; memory and temporary tables the record number and 0. It is stored in six
// bytes, the int32 first, as the value of a record index's leaf entries.

#include <cstdint>

#include "platform/rtl/byte_order.h"

namespace qvx {

struct TQVXRecordID {
  int32_t PageNo = 0;
  int16_t SlotNo = 0;

  static constexpr int32_t kStoredSize = 6;

  void Store(uint8_t* at) const {
    rtl::StoreLEInt32(at, PageNo);
    rtl::StoreLEInt16(at + 4, SlotNo);
  }
  static TQVXRecordID Load(const uint8_t* at) {
    return TQVXRecordID{rtl::LoadLEInt32(at), rtl::LoadLEInt16(at + 4)};
  }
  friend bool operator==(const TQVXRecordID&, const TQVXRecordID&) = default;
};

}  // namespace qvx
