/*
 * Builds result rows for a table in a record buffer that the writer takes from the table's cursor
 * and frees in its destructor. Calls run in order: Begin clears the buffer, SetField or CopyField
 * fill it, and Post writes it as a new row. CopyField and Post point the cursor at that buffer
 * only for the length of the call. ReadTableField gives an empty value when its table is closed or
 * has no rows.
 */
#include "engine/query/result_table_rows.h"

#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

// The data set's buffer of the row it stands on (the record part is the cursor's layout).
struct TActiveRowAccess : TQVXTable {
  static data::TRecordBuffer Of(TQVXTable& table) { return (table.*(&TActiveRowAccess::GetActiveRecBuf))(); }
};

TQVXLocalCursor& OpenCursorOf(TQVXTable& table) {
  TQVXLocalCursor* cursor = table.Cursor();
  // Every writer method gets the cursor here, so a table without one makes each of them throw
  // 10041.
  if (cursor == nullptr) throw EQVXException(10041, "Nil pointer occured");
  return *cursor;
}

// Points the cursor at buffer for one call and back afterwards.
class TBufferSwap {
 public:
  // The destructor puts the saved buffer back even when the call throws.
  TBufferSwap(TQVXLocalCursor& cursor, uint8_t* buffer) : cursor_(cursor), saved_(cursor.RecordBuffer) {
    cursor.RecordBuffer = buffer;
  }
  ~TBufferSwap() { cursor_.RecordBuffer = saved_; }
  TBufferSwap(const TBufferSwap&) = delete;
  TBufferSwap& operator=(const TBufferSwap&) = delete;

 private:
  TQVXLocalCursor& cursor_;
  uint8_t* saved_;
};

}  // namespace

void ReadTableField(TQVXTable& table, TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (!table.Active() || table.IsEmpty()) {
    value.Clear();
    return;
  }
  table.GetFieldValue(value, field_no, by_table_field_no);
}

TQVXResultRowWriter::TQVXResultRowWriter(TQVXTable& table) : table_(table) {
  buffer_ = OpenCursorOf(table).AllocRecordBuffer();
}

TQVXResultRowWriter::~TQVXResultRowWriter() {
  // Checks Cursor() directly, so a missing cursor skips the free instead of throwing.
  if (table_.Cursor() != nullptr) table_.Cursor()->FreeRecordBuffer(buffer_);
}

void TQVXResultRowWriter::Begin() {
  OpenCursorOf(table_).InitRecord(buffer_, false);
}

void TQVXResultRowWriter::SetField(int32_t field_no, const TQVXVariant& value) {
  OpenCursorOf(table_).SetFieldValue(value, field_no, false, buffer_);
}

void TQVXResultRowWriter::CopyField(TQVXTable& source, int32_t source_field_no, int32_t field_no,
                                    bool by_table_field_no) {
  TQVXLocalCursor& target = OpenCursorOf(table_);
  // The swap comes before the empty-source branch, so both branches write into buffer_.
  TBufferSwap target_swap(target, buffer_);
  if (!source.Active() || source.IsEmpty()) {
    TQVXVariant null_value;
    target.SetFieldValue(null_value, field_no, false, buffer_);
    return;
  }
  TQVXLocalCursor& from = OpenCursorOf(source);
  // This is declared after target_swap, so it is undone first; the source cursor reads the row its
  // table stands on.
  TBufferSwap source_swap(from, TActiveRowAccess::Of(source));
  from.CopyFieldValue(source_field_no, by_table_field_no, field_no, target);
}

bool TQVXResultRowWriter::Post(bool check_unique) {
  TQVXLocalCursor& cursor = OpenCursorOf(table_);
  TBufferSwap swap(cursor, buffer_);
  // A failed constraint check returns false without posting, and row_count_ stays unchanged.
  if (check_unique && !cursor.CheckConstraints(true)) return false;
  cursor.PostRecord(true);
  CheckEngineResult(cursor.ResultCode(), cursor.ErrorText());
  // The count rises only after CheckEngineResult has returned.
  ++row_count_;
  return true;
}

}  // namespace qvx
