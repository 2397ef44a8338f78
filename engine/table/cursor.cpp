/*
 * Implements a cursor's buffer layout, its field reads and writes, and the setters of its
 * restrictions and projection. Field numbers a client gives are visible numbers, turned into table
 * field numbers through the visible list; the bytes are then read or written through the table's
 * field definitions. Field definitions are shared with the table's other cursors until
 * MutableFieldDefs copies them, and both list pointers are re-aimed after every change of source.
 * Each restriction setter ends in ResetFilterBitmap, which clears the bitmap's answers and drops
 * the kept search plan. SetDataSize must run before buffers are allocated or initialised, since
 * every size comes from it.
 */
#include "engine/table/cursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {

// No session and an empty target; SessionID then reports the system session.
TQVXCursor::TQVXCursor() = default;
TQVXCursor::TQVXCursor(TQVXBaseSession* session, TQVXCursorTarget target)
    : target_(std::move(target)), session_(session) {}
TQVXCursor::~TQVXCursor() = default;

// Copy on write: the shared list is copied into the cursor's own, then let go.
TQVXFieldDefs& TQVXCursor::MutableFieldDefs() {
  if (shared_field_defs_ != nullptr) {
    own_field_defs_.CopyCheckedItems(*shared_field_defs_);
    shared_field_defs_.reset();
    // Without re-aiming, field_defs_ and visible_defs_ would still point into the shared list just
    // released.
    PointAtFieldsInUse();
  }
  return own_field_defs_;
}

// The own list is emptied so that only the shared one is in use; with nullptr the cursor reads the
// empty own list.
void TQVXCursor::ShareFieldDefs(std::shared_ptr<const TQVXFieldDefs> defs) {
  own_field_defs_.Clear();
  shared_field_defs_ = std::move(defs);
  PointAtFieldsInUse();
}

void TQVXCursor::SetFilterBitmap(std::unique_ptr<TQVXRecordBitmap> bitmap) {
  filter_bitmap_ = std::move(bitmap);
}

int32_t TQVXCursor::SessionID() const {
  return Session() ? Session()->SessionID() : -2;
}

bool TQVXCursor::InTransaction() const {
  return Session() != nullptr && Session()->InTransaction();
}

// The bitmap object stays and only its bits are cleared; the kept scan is dropped, so the next
// step plans its search anew.
void TQVXCursor::ResetFilterBitmap() {
  if (FilterBitmap()) FilterBitmap()->Clear();
  kept_scan_.reset();
}

// Only the flags move; CurrentRecordID keeps its value.
void TQVXCursor::First() {
  position_.BOF = 1;
  position_.EOF_ = 0;
}

void TQVXCursor::Last() {
  position_.BOF = 0;
  position_.EOF_ = 1;
}

// The restriction holds a raw pointer, so it is re-aimed at the newly owned filter at once; the
// previous filter is destroyed by the move.
void TQVXCursor::SetFilterExpression(std::unique_ptr<TQVXRecordCondition> filter) {
  owned_filter_ = std::move(filter);
  restrictions_.FilterExpression = owned_filter_.get();
  ResetFilterBitmap();
}

void TQVXCursor::SetFilterRecordCallback(TQVXRecordCondition* callback) {
  restrictions_.FilterRecordCallback = callback;
  ResetFilterBitmap();
}

void TQVXCursor::SetDistinctFieldCount(int32_t count) {
  restrictions_.DistinctFieldCount = count;
  ResetFilterBitmap();
}

// apply_defaults is ignored here; the record id and bookmark-flag bytes past DataSize are not
// touched.
void TQVXCursor::InitRecord(uint8_t* buffer, bool /*apply_defaults*/) {
  // The null flags precede field 0; every field starts out null over zeroed bytes.
  std::memset(buffer, 0xFF, static_cast<size_t>(layout_.FirstFieldOffset));
  std::memset(buffer + layout_.FirstFieldOffset, 0,
              static_cast<size_t>(layout_.DataSize - layout_.FirstFieldOffset));
}

void TQVXCursor::FreeRecordBuffer(uint8_t*& buffer) {
  if (buffer != nullptr) EngineMemoryManager().FreeAndNillMem(buffer);
}

uint8_t* TQVXCursor::AllocRecordBuffer() const {
  return static_cast<uint8_t*>(EngineMemoryManager().AllocMem(layout_.RecordBufferSize));
}

uint8_t* TQVXCursor::AllocKeyBuffer() const {
  return static_cast<uint8_t*>(EngineMemoryManager().GetMem(layout_.KeySize));
}

// The whole key is zeroed first, so the modified byte, the exclusive byte and the field count (0:
// every column) start at zero; InitRecord then marks the record part's fields null.
void TQVXCursor::InitKeyBuffer(uint8_t* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(layout_.KeySize));
  InitRecord(buffer, false);
}

// The condition is bound to this cursor's fields when it is set, so it is set once those fields
// are in place.
void TQVXCursor::SetCondition(TQVXRecordCondition* condition) {
  restrictions_.ConditionExpression = condition;
  if (condition != nullptr) condition->Bind(*this);
  ResetFilterBitmap();
}

// With DataSize 100 and a 7-byte trailer, the record id sits at offset 100, the record part and
// buffer take 107 bytes, calculated fields start at 107 and a key takes 106 bytes.
void TQVXCursor::SetDataSize(int32_t data_size, int32_t first_field_offset) {
  layout_.DataSize = data_size;
  layout_.FirstFieldOffset = first_field_offset;
  layout_.RecordIDOffset = data_size;
  layout_.RecordPartSize = data_size + kRecordTrailerSize;
  layout_.RecordBufferSize = layout_.RecordPartSize;
  layout_.CalcFieldsOffset = layout_.RecordPartSize;
  layout_.KeySize = data_size + 6;
}

}  // namespace qvx

namespace qvx {

namespace {

// Checks against the visible fields, which a projection may make fewer than the table's; the
// caller chooses the error number.
const TQVXFieldDef& VisibleField(const TQVXCursor& cursor, int32_t field_no, int32_t native_error) {
  if (field_no < 0 || field_no >= cursor.VisibleFieldDefs().GetCount()) {
    throw EQVXException(native_error, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, cursor.VisibleFieldDefs().GetCount()});
  }
  return *cursor.VisibleFieldDefs().GetFieldDef(field_no);
}

// Writes a value that already has the field's base type straight from its own bytes, as the
// conversion below would write it: rows copied between tables of one type need no typed copy.
// False for the types the conversion must handle.
bool WriteSameTypeValue(const TQVXVariant& value, const TQVXFieldDef& def, uint8_t* target) {
  // Only a value of exactly the field's base type is written here: text of any length, and
  // fixed-size data that fits the field's buffer. Anything else returns False for the converting
  // path.
  const TQVXBaseDataType type = def.BaseType();
  if (value.BaseType() != type) return false;
  const bool text = IsAnsiStringBaseType(type);
  if (!text && !(IsFixedSizeBaseType(type) && value.DataSize() <= def.BufferSize())) return false;
  uint8_t* at = target + def.BufferOffset();
  // The buffer is zeroed first, so the bytes past the value are equal for equal values and text
  // keeps a zero terminator.
  std::memset(at, 0, static_cast<size_t>(def.BufferSize()));
  if (text) {
    const std::string_view chars = AnsiTextOf(value.Data(), value.DataSize());
    // Text is cut to at most BufferSize - 1 bytes at the length Utf8TruncatedLength gives: a
    // 5-byte field holds at most 4 text bytes.
    std::memcpy(at, chars.data(), rtl::Utf8TruncatedLength(chars, static_cast<size_t>(def.BufferSize() - 1)));
  } else {
    std::memcpy(at, value.Data(), static_cast<size_t>(value.DataSize()));
  }
  return true;
}

// The table field number of a field given by visible or table number.
int32_t TableFieldNo(const TQVXCursor& cursor, int32_t field_no, bool by_table_field_no, int32_t table_error,
                     int32_t visible_error) {
  if (by_table_field_no) {
    if (field_no < 0 || field_no >= cursor.FieldDefs().GetCount()) {
      throw EQVXException(table_error, "Invalid field number - FieldNo = %d, FieldCount = %d",
                          {field_no, cursor.FieldDefs().GetCount()});
    }
    return field_no;
  }
  return VisibleField(cursor, field_no, visible_error).TableFieldNo();
}

}  // namespace

// An unknown name sets index id -1 and the cursor walks in physical order.
void TQVXCursor::SetIndexByName(const std::string& name) {
  target_.IndexName = name;
  const TQVXIndexDef* def = IndexDefs().FindIndexDef(name);
  SetIndexID(def ? def->ObjectID() : -1);
  // The bits of a filter bitmap in index order are positions in the index they were built for.
  ResetFilterBitmap();
}

// The visible number is mapped to its table field, whose bytes GetRecordFieldData reads using the
// table's definitions.
bool TQVXCursor::GetFieldData(int32_t field_no, void* dest, const uint8_t* record_buffer) const {
  return GetRecordFieldData(VisibleField(*this, field_no, 10005).TableFieldNo(), FieldDefs(), dest,
                            record_buffer);
}

void TQVXCursor::SetFieldData(int32_t field_no, const void* source, uint8_t* record_buffer) const {
  SetRecordFieldData(VisibleField(*this, field_no, 10006).TableFieldNo(), FieldDefs(), source, record_buffer);
}

// With no record buffer, or the field's null flag set, the value is cleared and reads as null.
void TQVXCursor::GetFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no) const {
  const int32_t table_field = TableFieldNo(*this, field_no, by_table_field_no, 20191, 10317);
  const TQVXFieldDef& def = *FieldDefs().GetFieldDef(table_field);
  if (RecordBuffer() == nullptr || IsFieldNull(RecordBuffer(), table_field)) {
    value.Clear();
    return;
  }
  value.SetData(RecordBuffer() + def.BufferOffset(), def.BufferSize(), def.BaseType(), true);
}

// A null value sets only the null flag; the field's old bytes stay in the buffer.
void TQVXCursor::SetFieldValue(const TQVXVariant& value, int32_t field_no, bool by_table_field_no,
                               uint8_t* buffer) const {
  const int32_t table_field = TableFieldNo(*this, field_no, by_table_field_no, 20192, 20193);
  uint8_t* target = buffer ? buffer : RecordBuffer();
  if (value.IsNull()) {
    SetFieldNull(target, table_field, true);
    return;
  }
  const TQVXFieldDef& def = *FieldDefs().GetFieldDef(table_field);
  if (WriteSameTypeValue(value, def, target)) {
    SetFieldNull(target, table_field, false);
    return;
  }
  // A value of the field's own type is stored as it is; only one of another type is copied to be
  // converted.
  const TQVXVariant* stored = &value;
  TQVXVariant converted;
  // With the base type already the field's, the value is used as it stands and no copy is made.
  if (value.BaseType() != def.BaseType()) {
    converted.Assign(value, true);
    converted.ConvertTo(def.BaseType());
    stored = &converted;
  }
  uint8_t* at = target + def.BufferOffset();
  std::memset(at, 0, static_cast<size_t>(def.BufferSize()));
  // Narrow text is cut to BufferSize - 1 bytes, leaving the zeroed last byte as terminator.
  if (IsAnsiStringBaseType(def.BaseType())) {
    const std::string text = stored->GetAsString();
    std::memcpy(at, text.data(), rtl::Utf8TruncatedLength(text, static_cast<size_t>(def.BufferSize() - 1)));
  } else if (IsWideStringBaseType(def.BaseType())) {
    const std::u16string text = stored->GetAsWideString();
    // Wide text keeps at most BufferSize / 2 - 1 characters: a 10-byte field takes 4 characters in
    // 8 bytes and its last 2 bytes stay zero.
    std::memcpy(at, text.data(),
                std::min<size_t>(text.size(), static_cast<size_t>(def.BufferSize() / 2 - 1)) * 2);
  } else {
    stored->GetData(at, def.BufferSize());
  }
  // The null flag is cleared only once the bytes are written.
  SetFieldNull(target, table_field, false);
}

// Finds how many bytes each string field uses and zeroes the rest; a null field counts 0 used and
// is zeroed wholly. A narrow 8-byte field holding "abc", a zero and leftovers has bytes 3 to 7
// zeroed.
void TQVXCursor::ClearStringPadding(uint8_t* buffer) const {
  for (int32_t i = 0; i < FieldDefs().GetCount(); ++i) {
    const TQVXFieldDef& def = *FieldDefs().GetFieldDef(i);
    if (!IsStringBaseType(def.BaseType())) continue;
    uint8_t* at = buffer + def.BufferOffset();
    const auto size = static_cast<size_t>(def.BufferSize());
    size_t used = 0;
    if (!IsFieldNull(buffer, i)) {
      // Wide text is scanned in 2-byte units up to the first pair of zero bytes.
      if (IsWideStringBaseType(def.BaseType())) {
        while (used + 1 < size && (at[used] != 0 || at[used + 1] != 0)) used += 2;
      } else {
        while (used < size && at[used] != 0) ++used;
      }
    }
    std::memset(at + used, 0, size - used);
  }
}

// The key pointers are kept, not copied: the caller keeps the key buffers alive while the range is
// set.
void TQVXCursor::SetRange(const uint8_t* start_key, const uint8_t* end_key, int32_t start_field_count,
                          int32_t end_field_count, bool start_exclusive, bool end_exclusive) {
  restrictions_.RangeStartKey = start_key;
  restrictions_.RangeEndKey = end_key;
  restrictions_.RangeStartFieldCount = start_field_count;
  restrictions_.RangeEndFieldCount = end_field_count;
  restrictions_.RangeStartExclusive = start_exclusive ? 1 : 0;
  restrictions_.RangeEndExclusive = end_exclusive ? 1 : 0;
  ResetFilterBitmap();
}

// Both ends open, with no key fields and no exclusive ends.
void TQVXCursor::ClearRange() {
  SetRange(nullptr, nullptr, 0, 0, false, false);
}

// Builds a new visible list each time; each copy keeps the number of the table field it came from.
// An empty alias keeps the table field's name.
void TQVXCursor::SetProjection(const std::vector<std::string>& field_names,
                               const std::vector<std::string>& alias_names) {
  if (field_names.size() != alias_names.size()) {
    throw EQVXException(10321, "Error - different lists length. L1 = %d, L2 = %d",
                        {static_cast<int>(field_names.size()), static_cast<int>(alias_names.size())});
  }
  if (field_names.empty()) throw EQVXException(10322, "No fields were specified while setting projection");
  auto visible = std::make_shared<TQVXFieldDefs>();
  for (size_t i = 0; i < field_names.size(); ++i) {
    const int32_t table_field = FieldDefs().IndexOfName(field_names[i]);
    if (table_field < 0) throw EQVXException(10323, "Cannot find field %s", {field_names[i]});
    TQVXFieldDef* copy = visible->AddFieldDef();
    copy->Assign(*FieldDefs().GetFieldDef(table_field));
    copy->SetTableFieldNo(table_field);
    const std::string& alias = alias_names[i];
    if (alias.empty()) continue;
    copy->SetName("");  // the copy's own name is not taken by itself
    std::string name = alias;
    const int32_t tries = FieldDefs().GetCount() + 1;
    // Aliases are made unique in order: with two fields both aliased X, the second tries X, which
    // is taken, then X_1.
    for (int32_t n = 1; n <= tries && visible->FindFieldDef(name) != nullptr; ++n) {
      name = alias + "_" + std::to_string(n);
    }
    copy->SetName(name);
  }
  // The previous list is only let go, so a cursor sharing it keeps reading it unchanged.
  projection_defs_ = std::move(visible);
  SetProjectionSet(true);
}

// Takes the list pointer and the projection flag; SetProjectionSet re-aims visible_defs_ at the
// shared list.
void TQVXCursor::ShareProjectionOf(const TQVXCursor& other) {
  projection_defs_ = other.projection_defs_;
  SetProjectionSet(other.ProjectionSet());
}

}  // namespace qvx
