/*
 * Describes the keys of a single-column index: each key is four little-endian bytes read as a
 * signed 32-bit integer, and each leaf value is two bytes. Two keys are ordered by those integers
 * alone.
 */
#include "engine/btree/page_key_ref.h"

#include "engine/values/base_data_type.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

TQVXPageKeyRef::TQVXPageKeyRef() {
  SetColumnCount(1);
  TQVXKeyColumn& column = Columns()[0];
  column.KeyLength = 4;
  column.FullKeyLength = 4;
  column.DataType = bdtInt32;
  SetKeySize(4);
  SetFullKeySize(4);
  SetValueSize(2);
  SetActiveColumnCount(1);
}

int32_t TQVXPageKeyRef::Compare(const uint8_t* key1, const uint8_t* key2, bool, int32_t, const uint8_t*,
                                const uint8_t*) {
  const int32_t a = rtl::LoadLEInt32(key1);
  const int32_t b = rtl::LoadLEInt32(key2);
  // Gives -1, 0 or 1 without subtracting, so a pair such as INT32_MIN and 1 cannot overflow the
  // result.
  return (a > b) - (a < b);
}

int32_t TQVXPageKeyRef::FullCompare(const uint8_t* full_key1, const uint8_t* full_key2) {
  return Compare(full_key1, full_key2, false, -1, nullptr, nullptr);
}

}  // namespace qvx
