#pragma once
// TQVXRecordID: names one record of a table in 6 bytes, an int32 then an int16. Disk tables
// hold the record page's number and the slot in it; memory and temporary tables the record
// number and 0. Only the record manager gives the two parts their meaning.

#include <cstdint>

#include "platform/rtl/byte_order.h"

namespace qvx {

struct TQVXRecordID {
  static constexpr int32_t kStoredSize = 6;

  int32_t PageNo = 0;
  int16_t Slot = 0;

  void Store(uint8_t* bytes) const {
    rtl::StoreLEInt32(bytes, PageNo);
    rtl::StoreLEInt16(bytes + 4, Slot);
  }
  static TQVXRecordID Load(const uint8_t* bytes) {
    return {rtl::LoadLEInt32(bytes), rtl::LoadLEInt16(bytes + 4)};
  }

  friend bool operator==(const TQVXRecordID&, const TQVXRecordID&) = default;
};

}  // namespace qvx
