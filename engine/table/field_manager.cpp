/*
 * Derives record-level work from a table's field definitions: it moves records between their
 * stored form and the record buffer, fills defaults and auto-increment values into a new record,
 * and keeps the per-field counters and their stream form. NoteLayout must run after the
 * definitions or their offsets change, because StoredRecordToBuffer, CopyReadRecord and
 * BufferToStoredRecord use only the runs, tails and fill flag it computes. Generated or raised
 * counter values are recorded in the session as named objects, which is where LastAutoincValue
 * looks first. CursorFieldDefs builds one shared copy under a mutex, and NoteLayout or
 * DefinitionsChanged drops it.
 */
#include "engine/table/field_manager.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/values/qvx_variant.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {

namespace {

// Any base type whose enum value lies between bdtInt8 and bdtInt64 counts as signed, so this
// depends on the order of that enum.
bool IsSignedIntegerType(TQVXBaseDataType type) {
  return type >= bdtInt8 && type <= bdtInt64;
}

// A field's bytes as a 64-bit value: signed types sign-extended, the others zero-extended.
int64_t ReadIntegerField(const uint8_t* at, int32_t size, TQVXBaseDataType type) {
  uint64_t value = 0;
  const int32_t n = size > 8 ? 8 : size;
  // Bytes are little-endian, so the loop starts at the highest byte and each shift moves the bytes
  // read so far upward; only the first 8 bytes of a wider field are read.
  for (int32_t i = n - 1; i >= 0; --i) value = (value << 8) | at[i];
  // Example: a bdtInt16 with bytes 0xFE 0xFF reads 0xFFFE; its top bit is set, so bits 16 and up
  // are filled and the result is -2. An 8-byte value needs no extension.
  if (IsSignedIntegerType(type) && n > 0 && n < 8 && (at[n - 1] & 0x80) != 0) {
    value |= ~uint64_t{0} << (8 * n);
  }
  return static_cast<int64_t>(value);
}

// Little-endian counterpart of ReadIntegerField that keeps the low min(size, 8) bytes and drops
// the rest: 300 (0x12C) written into a 1-byte field stores 0x2C.
void WriteIntegerField(uint8_t* at, int32_t size, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  const int32_t n = size > 8 ? 8 : size;
  for (int32_t i = 0; i < n; ++i, bits >>= 8) at[i] = static_cast<uint8_t>(bits);
}

void WriteVariantIntoField(const TQVXFieldDef& def, const TQVXVariant& value, uint8_t* at) {
  TQVXVariant converted;
  converted.Assign(value, true);
  if (converted.BaseType() != def.BaseType()) converted.ConvertTo(def.BaseType());
  const auto size = static_cast<size_t>(def.BufferSize());
  // The field is cleared first, so the bytes after a shorter text are zero and the text always
  // ends with at least one zero terminator.
  std::memset(at, 0, size);
  if (IsAnsiStringBaseType(def.BaseType())) {
    const std::string text = converted.GetAsString();
    std::memcpy(at, text.data(), rtl::Utf8TruncatedLength(text, size - 1));
  } else if (IsWideStringBaseType(def.BaseType())) {
    const std::u16string text = converted.GetAsWideString();
    // At most size / 2 - 1 UTF-16 units are copied: a 10-byte field holds 4 units, and the last
    // two bytes stay zero from the memset.
    const size_t units = std::min(text.size(), size / 2 - 1);
    std::memcpy(at, text.data(), units * 2);
  } else {
    converted.GetData(at, def.BufferSize());
  }
}

}  // namespace

TQVXBaseFieldManager::TQVXBaseFieldManager(TQVXTableServices* table_data) : table_data_(table_data) {}
TQVXBaseFieldManager::~TQVXBaseFieldManager() = default;

// Each caller passes its own error code, so an out-of-range number raises that code; a valid
// number returns the definition by reference.
const TQVXFieldDef& TQVXBaseFieldManager::CheckedField(int32_t field_no, int32_t native_error) const {
  if (field_no < 0 || field_no >= field_defs_.GetCount()) {
    throw EQVXException(native_error, "Field #%d not found", {field_no});
  }
  return *field_defs_.GetFieldDef(field_no);
}

int64_t TQVXBaseFieldManager::NextAutoincValue(int32_t field_no) {
  const TQVXFieldDef& def = CheckedField(field_no, 30402);
  // counters_ can be shorter than the definitions after ReadAutoincValues, so this separate check
  // raises 30403 instead of indexing past the end.
  if (field_no >= static_cast<int32_t>(counters_.size())) {
    throw EQVXException(30403, "Field #%d not found", {field_no});
  }
  int64_t& counter = counters_[static_cast<size_t>(field_no)];
  const int64_t step = def.AutoincIncrement() != 0 ? def.AutoincIncrement() : 1;
  int64_t next;
  // Overflow is checked before the maximum, because INT64_MAX + 1 would otherwise wrap negative
  // and pass the max test. Example: max 10, step 3, counter 9 gives 12, which becomes
  // AutoincMinValue when cycled.
  const bool overflow = __builtin_add_overflow(counter, step, &next);
  if (overflow || (def.AutoincMaxValue() != 0 && next > def.AutoincMaxValue())) {
    if (!def.AutoincCycled()) {
      throw EQVXException(20160, "Autoinc max value exceeded for field '%s'", {def.Name()});
    }
    next = def.AutoincMinValue();
  }
  counter = next;
  return counter;
}

void TQVXBaseFieldManager::ApplyDefaults(TQVXBaseSession* session, uint8_t* record_buffer) {
  // Both the session and its hooks may be absent, in which case DefaultExpression is handed a null
  // parser.
  const TQVXEngineHooks* hooks = session != nullptr ? session->EngineHooks() : nullptr;
  TQVXDefaultExpressionParser* parser = hooks != nullptr ? hooks->DefaultExpressionParser : nullptr;
  for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    // Fields without a default, and BLOB fields, keep whatever the buffer holds and keep their
    // null flag.
    if (def.DefaultValue().IsNull() || IsBlobBaseType(def.BaseType())) continue;
    uint8_t* at = record_buffer + def.BufferOffset();
    if (TQVXDefaultExpression* expression = def.DefaultExpression(parser)) {
      TQVXVariant value;
      expression->Evaluate(value);
      // An expression that yields null leaves the field and its null flag as they were.
      if (value.IsNull()) continue;
      WriteVariantIntoField(def, value, at);
    } else {
      WriteVariantIntoField(def, def.DefaultValue(), at);
    }
    SetFieldNull(record_buffer, i, false);
  }
}

void TQVXBaseFieldManager::ApplyAutoincs(TQVXBaseSession* session, uint8_t* record_buffer) {
  for (const int32_t i : autoinc_fields_) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    uint8_t* at = record_buffer + def.BufferOffset();
    // A given value raises the counter: given 50 with counter 40, the next generated value is 51
    // for step 1; a value at or below the counter changes nothing.
    if (IsFieldNull(record_buffer, i)) {
      WriteIntegerField(at, def.BufferSize(), NextSequenceValue(session, i));
      SetFieldNull(record_buffer, i, false);
    } else {
      RaiseAutoincCounter(session, i, ReadIntegerField(at, def.BufferSize(), def.BaseType()));
    }
  }
}

void TQVXBaseFieldManager::RaiseAutoincCounter(TQVXBaseSession* session, int32_t field_no, int64_t value) {
  // Fields beyond the counters read from the stream are ignored.
  if (field_no >= static_cast<int32_t>(counters_.size())) return;
  int64_t& counter = counters_[static_cast<size_t>(field_no)];
  if (counter >= value) return;
  counter = value;
  // Only an actual raise is recorded in the session, so a given value at or below the counter does
  // not become the session's last value.
  if (session != nullptr) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(field_no);
    session->AddNamedObject(
        std::make_unique<TQVXSessionNamedObjectSequenceValue>(def.ObjectID(), def.Name(), value));
  }
}

// Recording the value under the field's ObjectID is what lets LastAutoincValue answer for this
// session later.
int64_t TQVXBaseFieldManager::NextSequenceValue(TQVXBaseSession* session, int32_t field_no) {
  const int64_t value = NextAutoincValue(field_no);
  if (session != nullptr) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(field_no);
    session->AddNamedObject(
        std::make_unique<TQVXSessionNamedObjectSequenceValue>(def.ObjectID(), def.Name(), value));
  }
  return value;
}

int64_t TQVXBaseFieldManager::LastAutoincValue(TQVXBaseSession* session, int32_t field_no) {
  const TQVXFieldDef& def = CheckedField(field_no, 30402);
  if (session != nullptr) {
    if (auto* object = dynamic_cast<TQVXSessionNamedObjectSequenceValue*>(
            session->FindNamedObjectByID(def.ObjectID()))) {
      return object->Value();
    }
    // A null session or a single-user session falls through to the shared counter.
    if (session->MultiUser()) {
      throw EQVXException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                          {def.Name()});
    }
  }
  // Non-auto-increment fields and fields past the counters yield 0.
  if (!IsAutoincFieldType(def.FieldType()) || field_no >= static_cast<int32_t>(counters_.size())) return 0;
  return counters_[static_cast<size_t>(field_no)];
}

std::shared_ptr<const TQVXFieldDefs> TQVXBaseFieldManager::CursorFieldDefs() const {
  std::lock_guard<std::mutex> lock(cursor_field_defs_mutex_);
  // The lock is held across the build, so concurrent first callers make only one copy; if Assign
  // or CalcRecordLayout throws, the pointer stays null.
  if (cursor_field_defs_ == nullptr) {
    auto copy = std::make_shared<TQVXFieldDefs>();
    copy->Assign(field_defs_);
    copy->CalcRecordLayout();
    cursor_field_defs_ = std::move(copy);
  }
  return cursor_field_defs_;
}

void TQVXBaseFieldManager::DefinitionsChanged() {
  std::lock_guard<std::mutex> lock(cursor_field_defs_mutex_);
  cursor_field_defs_.reset();
}

void TQVXBaseFieldManager::NoteLayout() {
  // The shared cursor copy is dropped first, so cursors opened afterwards see the new layout.
  DefinitionsChanged();
  blob_fields_.clear();
  blob_base_fields_.clear();
  autoinc_fields_.clear();
  for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    if (IsBlobFieldType(def.FieldType())) blob_fields_.push_back(i);
    if (IsBlobBaseType(def.BaseType())) blob_base_fields_.push_back(i);
    if (IsAutoincFieldType(def.FieldType())) autoinc_fields_.push_back(i);
  }
  // The record layout puts each field's stored form right behind the one before: then the runs
  // fill the whole stored record and a write has nothing to clear.
  alike_runs_.clear();
  buffer_tails_.clear();
  // The expected stored size is the null-flag bytes plus every field's StoredSize, added up by the
  // field callback below.
  int64_t record_size = field_defs_.GetNullFlagsSize();
  int32_t filled = 0;
  bool in_order = true;
  ForEachAlikeRun(
      [&](const TQVXFieldDef& def) {
        record_size += def.StoredSize();
        // Only fields whose buffer form is longer than their stored form get a tail for reads to
        // clear.
        if (def.BufferSize() > def.StoredSize())
          buffer_tails_.push_back(
              {def.BufferOffset() + def.StoredSize(), def.BufferSize() - def.StoredSize()});
      },
      [&](int32_t stored, int32_t buffer, int32_t size) {
        // in_order stays true only while each run starts where the previous one ended. Example: 2
        // flag bytes and fields of 4 and 8 lying alike form one run (0, 0, 14). A BLOB whose
        // buffer form is longer starts a new run in the buffer, but that run is still contiguous
        // in the stored record.
        in_order = in_order && stored == filled;
        filled = stored + size;
        alike_runs_.push_back({stored, buffer, size});
      });
  runs_fill_stored_record_ = in_order && filled == record_size;
}

void TQVXBaseFieldManager::ResetAutoincValues() {
  // The counters are sized to the field count: 0 for ordinary fields, AutoincInitialValue for
  // auto-increment ones.
  counters_.assign(static_cast<size_t>(field_defs_.GetCount()), 0);
  for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    if (IsAutoincFieldType(def.FieldType())) counters_[static_cast<size_t>(i)] = def.AutoincInitialValue();
  }
}

void TQVXBaseFieldManager::ReadAutoincValues(const uint8_t* buffer, int32_t size, int32_t& offset) {
  // At least 4 bytes must remain for the count.
  if (offset < 0 || size - offset < 4) throw EQVXException(10131, "Invalid auto-increment values");
  const int32_t count = rtl::LoadLEInt32(buffer + offset);
  // The product is taken in 64 bits so a large count cannot overflow. With size 40 and offset 0,
  // 36 bytes remain after the count, which allows 4 values, so a count of 5 raises.
  if (count < 0 || static_cast<int64_t>(count) * 8 > static_cast<int64_t>(size) - offset - 4) {
    throw EQVXException(10131, "Invalid auto-increment values");
  }
  // offset moves only after both checks, so a rejected stream leaves it unchanged.
  offset += 4;
  // The counters are replaced wholesale, and their number may differ from the field count.
  counters_.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i, offset += 8) {
    counters_[static_cast<size_t>(i)] = rtl::LoadLEInt64(buffer + offset);
  }
}

// Nothing is bounds-checked here: the caller must provide AutoincValuesStreamSize bytes from
// offset onward.
void TQVXBaseFieldManager::WriteAutoincValues(uint8_t* buffer, int32_t& offset) const {
  rtl::StoreLEInt32(buffer + offset, static_cast<int32_t>(counters_.size()));
  offset += 4;
  for (int64_t value : counters_) {
    rtl::StoreLEInt64(buffer + offset, value);
    offset += 8;
  }
}

void TQVXBaseFieldManager::StoredRecordToBuffer(const uint8_t* stored_record, uint8_t* record_buffer) const {
  // Every record read comes through here: neighbouring fields that lie alike in both forms (all
  // up to the first BLOB, whose reference is shorter when stored) go over in one copy. The fields
  // lie one after the other in the buffer, so the only bytes no copy fills are those past a
  // field's stored form, which are cleared. Both lists were taken with the layout, so a read does
  // not walk the field definitions.
  for (const BufferTail& tail : buffer_tails_)
    std::memset(record_buffer + tail.offset, 0, static_cast<size_t>(tail.size));
  for (const AlikeRun& run : alike_runs_)
    std::memcpy(record_buffer + run.buffer, stored_record + run.stored, static_cast<size_t>(run.size));
}

// Each run is read at its buffer offset rather than its stored offset, so one record buffer is
// copied into another through the same runs and tails.
void TQVXBaseFieldManager::CopyReadRecord(const uint8_t* read_buffer, uint8_t* record_buffer) const {
  for (const BufferTail& tail : buffer_tails_)
    std::memset(record_buffer + tail.offset, 0, static_cast<size_t>(tail.size));
  for (const AlikeRun& run : alike_runs_)
    std::memcpy(record_buffer + run.buffer, read_buffer + run.buffer, static_cast<size_t>(run.size));
}

void TQVXBaseFieldManager::BufferToStoredRecord(const uint8_t* record_buffer, uint8_t* stored_record) const {
  // Only a BLOB field is stored otherwise than it stands in the buffer, so a table without one is
  // stored in a single copy instead of one per field. Runs that leave gaps in the stored record
  // (a layout of another order) are copied over a cleared record, so that no byte between its
  // fields keeps what the slot held before.
  if (!runs_fill_stored_record_)
    std::memset(stored_record, 0, static_cast<size_t>(field_defs_.GetStoredRecordSize()));
  for (const AlikeRun& run : alike_runs_)
    std::memcpy(stored_record + run.stored, record_buffer + run.buffer, static_cast<size_t>(run.size));
}

bool TQVXBaseFieldManager::RecordsEqual(const uint8_t* buffer1, const uint8_t* buffer2) const {
  // The null flags are compared as raw bytes before any field.
  if (std::memcmp(buffer1, buffer2, static_cast<size_t>(field_defs_.GetNullFlagsSize())) != 0) return false;
  for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    // Only StoredSize bytes at each field's buffer offset are compared, so a field's buffer tail
    // does not count.
    if (std::memcmp(buffer1 + def.BufferOffset(), buffer2 + def.BufferOffset(),
                    static_cast<size_t>(def.StoredSize())) != 0) {
      return false;
    }
  }
  return true;
}

bool TQVXBaseFieldManager::HasBlobFields() const {
  // Every call checks the block size of each BLOB base field, so even a plain query can raise
  // 10421. The list comes from NoteLayout.
  for (const int32_t i : blob_base_fields_) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    if (def.BlobBlockSize() <= 0) {
      throw EQVXException(10421, "BLOB block size should be > 0 for field %s", {def.Name()});
    }
  }
  return !blob_base_fields_.empty();
}

void TQVXBaseFieldManager::ClearStringPadding(uint8_t* record_buffer) const {
  for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
    uint8_t* at = record_buffer + def.BufferOffset();
    const int32_t size = def.BufferSize();
    if (IsAnsiStringBaseType(def.BaseType())) {
      const void* end = std::memchr(at, 0, static_cast<size_t>(size));
      // With no zero inside the field, the whole field counts as used and nothing is cleared.
      const int32_t used = end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - at) : size;
      std::memset(at + used, 0, static_cast<size_t>(size - used));
    } else if (IsWideStringBaseType(def.BaseType())) {
      int32_t used = 0;
      while (used + 1 < size && (at[used] != 0 || at[used + 1] != 0)) used += 2;
      // When no terminator is found and the size is even, used equals size and there is nothing to
      // clear.
      if (used < size) std::memset(at + used, 0, static_cast<size_t>(size - used));
    }
  }
}

}  // namespace qvx
