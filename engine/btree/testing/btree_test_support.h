#pragma once
// Test helpers of the B+-tree: a key reference over typed key columns (the record index's key
// layout without its truncated columns), key building, and page surgery for damaged trees.

#include <cstring>
#include <string>
#include <vector>

#include "engine/btree/btree_key_ref.h"
#include "engine/btree/btree_page.h"
#include "engine/btree/key_comparator.h"
#include "engine/storage/record_id.h"
#include "engine/values/base_data_type.h"

namespace qvx::testing {

struct ColumnSpec {
  TQVXBaseDataType type;
  int32_t data_size;  // bytes of the value
  bool descending = false;
  bool ignore_case = false;
};

// Keys of typed columns, each a null flag and the value's bytes; leaf values are record ids.
class ColumnKeyRef : public TQVXBTreeKeyRef {
 public:
  explicit ColumnKeyRef(const std::vector<ColumnSpec>& layouts) {
    SetColumnCount(static_cast<int32_t>(layouts.size()));
    int32_t offset = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
      TQVXKeyColumn& column = Columns()[i];
      column.KeyOffset = column.FullKeyOffset = offset;
      column.KeyLength = column.FullKeyLength = layouts[i].data_size + 1;
      column.DataType = layouts[i].type;
      column.Descending = layouts[i].descending;
      column.CaseInsensitive = layouts[i].ignore_case;
      offset += column.KeyLength;
    }
    SetKeySize(offset);
    SetFullKeySize(offset);
    SetValueSize(TQVXRecordID::kStoredSize);
    SetActiveColumnCount(GetColumnCount());
    comparator_ = TQVXKeyComparator(Columns());
  }

  int32_t Compare(const uint8_t* key1, const uint8_t* key2, bool, int32_t, const uint8_t*,
                  const uint8_t*) override {
    return comparator_.Compare(key1, key2, ActiveColumnCount());
  }
  int32_t FullCompare(const uint8_t* key1, const uint8_t* key2) override {
    return comparator_.Compare(key1, key2, ActiveColumnCount());
  }
  // Whether the key tells how a whole-number key orders (as the record index's key does), so
  // that what is built from it may order such keys without calling Compare.
  void SetTellsWholeNumberOrder(bool value) { tells_whole_number_order_ = value; }
  TQVXWholeNumberKey WholeNumberOrder() const override {
    return tells_whole_number_order_ ? comparator_.WholeNumberOrder() : TQVXWholeNumberKey{};
  }
  // The same for keys of a few whole 32-bit number columns.
  void SetTellsInt32ColumnsOrder(bool value) { tells_int32_columns_order_ = value; }
  TQVXInt32ColumnsKey Int32ColumnsOrder() const override {
    return tells_int32_columns_order_ ? comparator_.Int32ColumnsOrder() : TQVXInt32ColumnsKey{};
  }

 private:
  TQVXKeyComparator comparator_;
  bool tells_whole_number_order_ = false;
  bool tells_int32_columns_order_ = false;
};

// Writes key bytes column by column.
class KeyWriter {
 public:
  explicit KeyWriter(const TQVXBTreeKeyRef& key_ref)
      : key_ref_(key_ref), bytes_(static_cast<size_t>(key_ref.KeySize())) {}

  template <class T>
  KeyWriter& Set(int32_t column, T value) {
    uint8_t* at = Column(column);
    at[0] = 0;
    std::memcpy(at + 1, &value, sizeof value);
    return *this;
  }
  KeyWriter& SetText(int32_t column, const std::string& text) {
    uint8_t* at = Column(column);
    const size_t room = static_cast<size_t>(key_ref_.Columns()[static_cast<size_t>(column)].KeyLength - 1);
    at[0] = 0;
    std::memset(at + 1, 0, room);
    std::memcpy(at + 1, text.data(), std::min(room - 1, text.size()));
    return *this;
  }
  KeyWriter& SetNull(int32_t column) {
    uint8_t* at = Column(column);
    std::memset(at, 0, static_cast<size_t>(key_ref_.Columns()[static_cast<size_t>(column)].KeyLength));
    at[0] = 1;
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  uint8_t* Column(int32_t column) {
    return bytes_.data() + key_ref_.Columns()[static_cast<size_t>(column)].KeyOffset;
  }
  const TQVXBTreeKeyRef& key_ref_;
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> StoredRecordID(int32_t page_no, int16_t slot) {
  std::vector<uint8_t> bytes(TQVXRecordID::kStoredSize);
  TQVXRecordID{page_no, slot}.Store(bytes.data());
  return bytes;
}

}  // namespace qvx::testing
