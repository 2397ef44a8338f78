/*
 * Loads and saves a table's column list and lays out its records. Each column is placed after the
 * null-flag bytes and the columns before it, separately for the stored and buffer forms. Sums run
 * in int64 and are checked against int32 wherever a result is kept.
 */
#include "engine/schema/field_defs.h"

#include <limits>

#include "engine/core/stream_integers.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// The least bytes a stored field definition takes: a name's length byte, ObjectID, the two type
// bytes, Size, the auto-increment settings and a null default value.
constexpr int64_t kMinStoredFieldDefSize = 1 + 4 + 1 + 1 + 4 + 4 * 8 + 1 + 2;

int32_t CheckedRecordSize(int64_t size) {
  if (size > std::numeric_limits<int32_t>::max())
    throw rtl::EIntOverflow("Record size exceeds the largest record");
  return static_cast<int32_t>(size);
}

}  // namespace

void TQVXFieldDefs::LoadFromStream(rtl::TStream& stream) {
  const int32_t count = ReadItemCount(stream, kMinStoredFieldDefSize, 10159);
  for (int32_t i = 0; i < count; ++i) InternalAddCreated()->LoadFromStream(stream);
}

void TQVXFieldDefs::SaveToStream(rtl::TStream& stream) const {
  StreamWriteInt32(stream, GetCount(), 10158);
  for (int32_t i = 0; i < GetCount(); ++i) GetFieldDef(i)->SaveToStream(stream);
}

void TQVXFieldDefs::Assign(const TQVXMetaObjectDefs& other) {
  TQVXTypedMetaObjectDefs<TQVXFieldDef>::Assign(other);
  for (int32_t i = 0; i < GetCount(); ++i) GetFieldDef(i)->SetTableFieldNo(i);
}

void TQVXFieldDefs::CopyCheckedItems(const TQVXFieldDefs& other) {
  // A self-copy would otherwise clear the very list it reads from.
  if (&other == this) return;
  Clear();
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    const TQVXFieldDef& source = *other.GetFieldDef(i);
    TQVXFieldDef& def = *AddFieldDef();
    def.Assign(source);
    // Assign skips TableFieldNo, so it is set here to keep the other list's numbering.
    def.SetTableFieldNo(source.TableFieldNo());
  }
  SetStreamCount(other.StreamCount());
}

void TQVXFieldDefs::CalcRecordLayout() {
  int64_t stored = GetNullFlagsSize();
  int64_t buffer = stored;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TQVXFieldDef& def = *GetFieldDef(i);
    def.SetStoredOffset(CheckedRecordSize(stored));
    def.SetBufferOffset(CheckedRecordSize(buffer));
    stored += def.StoredSize();
    // For Int32, BLOB, Int32: one null-flag byte, stored offsets 1, 5, 11 and buffer offsets 1, 5,
    // 15, since the BLOB takes 6 stored bytes but 10 buffer bytes.
    buffer += def.BufferSize();
  }
  // The loop checks only where each column starts; these two checks cover the end of the last one.
  CheckedRecordSize(stored);
  CheckedRecordSize(buffer);
}

int32_t TQVXFieldDefs::GetRecordBufferSize() const {
  int64_t size = GetNullFlagsSize();
  for (int32_t i = 0; i < GetCount(); ++i) size += GetFieldDef(i)->BufferSize();
  return CheckedRecordSize(size);
}

int32_t TQVXFieldDefs::GetStoredRecordSize() const {
  int64_t size = GetNullFlagsSize();
  for (int32_t i = 0; i < GetCount(); ++i) size += GetFieldDef(i)->StoredSize();
  return CheckedRecordSize(size);
}

}  // namespace qvx
