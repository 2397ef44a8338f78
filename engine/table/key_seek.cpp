/*
 * Implements the three ways a key's rows are read, and the switching between them.
 * SetKeyFieldCount recomputes the cached index facts only when the index or key length changes,
 * then ChooseMode picks kRuns, kKeyRows or kCursorRange from the cursor's current restrictions.
 * Seek and SeekRange read the first passing row, and NextInKey continues in the same mode; each
 * fills row_ and in_key_. A run read by ReadKeyRun or ReadRangeRun lives in run_ and is walked by
 * run_row_, while one-at-a-time reads go into the lazily allocated row_buffer_.
 */
#include "engine/table/key_seek.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/cursor.h"
#include "engine/table/key_run.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"

namespace qvx {

// Throws before allocating anything when the cursor has no table data, since every read goes
// through it. The key buffer is allocated and initialised at once; the stop key and the row buffer
// wait for first use.
TQVXKeySeek::TQVXKeySeek(TQVXCursor& cursor, TQVXRecordCondition* condition)
    : cursor_(cursor), condition_(condition), run_(std::make_unique<TQVXKeyRun>()) {
  if (cursor_.AttachedTableData() == nullptr) throw EQVXException(10041, "Nil pointer occured");
  key_ = cursor_.AllocKeyBuffer();
  cursor_.InitKeyBuffer(key_);
}

// Release runs first, so a range this seek set on the cursor is cleared. stop_key_ and row_buffer_
// are still nullptr here when they were never used.
TQVXKeySeek::~TQVXKeySeek() {
  Release();
  cursor_.FreeRecordBuffer(key_);
  cursor_.FreeRecordBuffer(stop_key_);
  cursor_.FreeRecordBuffer(row_buffer_);
}

// Reinitialises both keys in place without freeing them, so pointers taken from Key() and
// StopKey() stay valid.
void TQVXKeySeek::ClearKey() {
  cursor_.InitKeyBuffer(key_);
  if (stop_key_ != nullptr) cursor_.InitKeyBuffer(stop_key_);
}

// Allocated on the first call only; SeekRange asks for it only when a stop bound has columns.
uint8_t* TQVXKeySeek::StopKey() {
  if (stop_key_ == nullptr) {
    stop_key_ = cursor_.AllocKeyBuffer();
    cursor_.InitKeyBuffer(stop_key_);
  }
  return stop_key_;
}

// Returns false with nothing read unless the mode is kRuns and the start has at least one column.
// True means a range run was read, and found then tells whether any of its rows passes. For
// example, start_field_count 2 and stop_field_count 0 give a start bound over Key()'s first two
// columns and pass no stop condition.
bool TQVXKeySeek::SeekRange(int32_t start_field_count, int32_t stop_field_count, bool& found) {
  in_key_ = false;
  in_range_ = false;
  found = false;
  if (mode_ != Mode::kRuns || start_field_count < 1) return false;
  // The run read for a range is no key's run.
  run_held_ = false;
  // Fills one bound of the range search over the cursor's key size and current index:
  // sckGreaterOrEqual for the start, sckLessOrEqual for the stop.
  const auto bound = [this](TQVXScanSearchCondition& condition, uint8_t* key, int32_t field_count,
                            uint8_t kind) {
    condition.Kind = kind;
    condition.KeyBuffer = key;
    condition.KeySize = cursor_.KeySize();
    condition.KeyFieldCount = field_count;
    condition.IndexID = cursor_.IndexID();
    condition.IndexCondition = 1;
  };
  TQVXScanSearchCondition start(true);
  bound(start, key_, start_field_count, sckGreaterOrEqual);
  TQVXScanSearchCondition stop(true);
  if (stop_field_count > 0) bound(stop, StopKey(), stop_field_count, sckLessOrEqual);
  TQVXTableData& data = *cursor_.AttachedTableData();
  // A run whose row size differs from the cursor's record size is refused like a failed read, and
  // in_range_ stays false.
  if (!data.ReadRangeRun(cursor_, start, stop_field_count > 0 ? &stop : nullptr, *run_) ||
      run_->RowSize != cursor_.DataSize())
    return false;
  // in_range_ keeps Next going past the first row, even when a plain Seek of this key length would
  // stop after one row.
  in_range_ = true;
  run_row_ = 0;
  in_key_ = PassingRunRow();
  found = in_key_;
  return true;
}

// run_key_ is sized to the key only when keeping, so HeldRunServes compares the whole key. A held
// run is forgotten either way.
void TQVXKeySeek::KeepRuns(bool keep) {
  const TQVXTableData& data = *cursor_.AttachedTableData();
  // Another process may change the rows without the generation moving here.
  keep_runs_ = keep && !data.SharedWithOtherProcesses() && data.RecordManager() != nullptr;
  run_held_ = false;
  if (keep_runs_) run_key_.resize(static_cast<size_t>(cursor_.KeySize()));
}

// Serves only when the key bytes, index, key length and the record manager's generation all match
// those noted by HoldRun. A different generation forces a new read.
bool TQVXKeySeek::HeldRunServes() const {
  // The key differs from the last one mostly, which its bytes tell first.
  if (!run_held_ || std::memcmp(run_key_.data(), key_, run_key_.size()) != 0) return false;
  return run_index_id_ == cursor_.IndexID() && run_key_field_count_ == key_field_count_ &&
         cursor_.AttachedTableData()->RecordManager()->Generation() == run_generation_;
}

// Called only after a successful ReadKeyRun with keep_runs_ set, so run_key_ already has the key's
// size from KeepRuns.
void TQVXKeySeek::HoldRun() {
  std::memcpy(run_key_.data(), key_, run_key_.size());
  run_index_id_ = cursor_.IndexID();
  run_key_field_count_ = key_field_count_;
  run_generation_ = cursor_.AttachedTableData()->RecordManager()->Generation();
  run_held_ = true;
}

void TQVXKeySeek::SetKeyFieldCount(int32_t count) {
  // The range of the last key, if any, would restrict the cursor.
  Release();
  // For example, setting 3 twice on the same index recomputes nothing the second time. ChooseMode
  // still runs, because the cursor's range or filter may have changed.
  if (shape_index_id_ != cursor_.IndexID() || key_field_count_ != count) {
    key_field_count_ = count;
    const TQVXIndexDef* index = cursor_.IndexDefs().FindIndexDef(cursor_.IndexName());
    // With a unique index and all of its columns given, Next stops after the first row of a plain
    // Seek.
    one_row_per_key_ = index != nullptr && index->Unique() != 0 && count == index->GetColumnCount();
    runs_serve_ = RunsServe();
    shape_index_id_ = cursor_.IndexID();
  }
  mode_ = ChooseMode();
}

TQVXKeySeek::Mode TQVXKeySeek::ChooseMode() const {
  const TQVXCursorRestrictions& restrictions = cursor_.Restrictions();
  // Anything the cursor bounds or filters itself sends reads through the cursor, so its
  // restrictions apply. The same holds with no active index or no key columns.
  if (!cursor_.IsIndexActive() || key_field_count_ < 1 || cursor_.HasRange() || cursor_.IsDistinct() ||
      restrictions.FilterExpression != nullptr || restrictions.FilterRecordCallback != nullptr)
    return Mode::kCursorRange;
  return runs_serve_ ? Mode::kRuns : Mode::kKeyRows;
}

bool TQVXKeySeek::RunsServe() const {
  const TQVXIndexDef* index = cursor_.IndexDefs().FindIndexDef(cursor_.IndexName());
  // Refuses when the index has fewer columns than the key or a key column names no field. Only the
  // numeric, date, time and currency types listed below qualify.
  if (index == nullptr || index->GetColumnCount() < key_field_count_) return false;
  const TQVXFieldDefs& defs = cursor_.FieldDefs();
  for (int32_t k = 0; k < key_field_count_; ++k) {
    const int32_t field_no = defs.IndexOfName(index->GetColumn(k)->FieldName());
    if (field_no < 0) return false;
    switch (defs.GetFieldDef(field_no)->BaseType()) {
      case bdtInt8:
      case bdtInt16:
      case bdtInt32:
      case bdtInt64:
      case bdtUInt8:
      case bdtUInt16:
      case bdtUInt32:
      case bdtSingle:
      case bdtDouble:
      case bdtDate:
      case bdtTime:
      case bdtDateTime:
      case bdtCurrency:
        break;
      default:
        return false;
    }
  }
  // A reader follows a BLOB value through the record buffer it was read into, which a run's row
  // is not.
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBlobBaseType(defs.GetFieldDef(i)->BaseType())) return false;
  return true;
}

bool TQVXKeySeek::Seek() {
  // Clearing in_range_ lets Next after a Seek follow the one-row-per-key rule again.
  in_key_ = false;
  in_range_ = false;
  TQVXTableData& data = *cursor_.AttachedTableData();
  switch (mode_) {
    case Mode::kRuns:
      // A held run for the same key is walked again from its start, and the condition is tested
      // afresh on each row.
      if (HeldRunServes()) {
        run_row_ = 0;
        in_key_ = PassingRunRow();
        return in_key_;
      }
      run_held_ = false;
      // A failed read, or a row size other than the cursor's, leaves this and later seeks in
      // kKeyRows until SetKeyFieldCount chooses again.
      if (data.ReadKeyRun(cursor_, key_, key_field_count_, *run_) && run_->RowSize == cursor_.DataSize()) {
        if (keep_runs_) HoldRun();
        run_row_ = 0;
        in_key_ = PassingRunRow();
        return in_key_;
      }
      // The table cannot be read so: its key rows are read one at a time from here on.
      mode_ = Mode::kKeyRows;
      [[fallthrough]];
    case Mode::kKeyRows:
      in_key_ = PassingKeyRow(true);
      return in_key_;
    case Mode::kCursorRange:
      // Start and end are the same key over key_field_count_ columns, so the cursor walks only
      // that key's rows. range_set_ tells Release to clear the range later.
      cursor_.SetRange(key_, key_, key_field_count_, key_field_count_, false, false);
      range_set_ = true;
      cursor_.First();
      in_key_ = CursorStep();
      return in_key_;
  }
  return false;
}

// Continues in the mode that Seek or SeekRange left. In kRuns it first steps past the row last
// lent.
bool TQVXKeySeek::NextInKey() {
  switch (mode_) {
    case Mode::kRuns:
      ++run_row_;
      in_key_ = PassingRunRow();
      break;
    case Mode::kKeyRows:
      in_key_ = PassingKeyRow(false);
      break;
    case Mode::kCursorRange:
      in_key_ = CursorStep();
      break;
  }
  return in_key_;
}

bool TQVXKeySeek::PassingRunRow() {
  // Leaves run_row_ on the passing row, so the caller's next increment resumes just past it.
  for (; run_row_ < run_->Count; ++run_row_) {
    const uint8_t* row = run_->Row(run_row_);
    if (!Passes(row)) continue;
    row_.Record = row;
    row_.RecordID = run_->RecordID(run_row_);
    return true;
  }
  return false;
}

bool TQVXKeySeek::PassingKeyRow(bool first) {
  TQVXTableData& data = *cursor_.AttachedTableData();
  uint8_t* row = RowBuffer();
  // walk_ carries the position between calls: first starts at the key and later calls continue
  // from it. Every row overwrites the same row_buffer_, so a loan holds only until the next read.
  for (bool found = first ? data.ReadFirstKeyRow(cursor_, key_, key_field_count_, walk_, row)
                          : data.ReadNextKeyRow(cursor_, key_, key_field_count_, walk_, row);
       found; found = data.ReadNextKeyRow(cursor_, key_, key_field_count_, walk_, row)) {
    if (!Passes(row)) continue;
    row_.Record = row;
    row_.RecordID = walk_.RecordID;
    return true;
  }
  return false;
}

bool TQVXKeySeek::CursorStep() {
  TQVXTableData& data = *cursor_.AttachedTableData();
  uint8_t* row = RowBuffer();
  for (;;) {
    TQVXGetResult result;
    {
      // The table lock and the buffer loan are held only around GetRecord, so both end before the
      // condition is evaluated.
      TQVXTableLock lock(data);
      TQVXRecordBufferLoan loan(cursor_, row);
      result = data.GetRecord(cursor_, gmNext);
    }
    // EOF or BOF ends the key's rows; any other result but grOK throws 10026.
    if (result == grEOF || result == grBOF) return false;
    if (result != grOK) throw EQVXException(10026, "Cannot retreive record");
    cursor_.CurrentRecordID().Store(row + cursor_.RecordIDOffset());
    // The cursor tested its own condition already.
    if (condition_ != cursor_.Restrictions().ConditionExpression && !Passes(row)) continue;
    row_.Record = row;
    row_.RecordID = cursor_.CurrentRecordID();
    return true;
  }
}

// Allocated on the first one-at-a-time read; reading runs never asks for it.
uint8_t* TQVXKeySeek::RowBuffer() {
  if (row_buffer_ == nullptr) row_buffer_ = cursor_.AllocRecordBuffer();
  return row_buffer_;
}

// Also drops any held run and makes Next answer false. ClearRange runs only when a kCursorRange
// Seek set the range.
void TQVXKeySeek::Release() {
  in_key_ = false;
  run_held_ = false;
  if (!range_set_) return;
  range_set_ = false;
  cursor_.ClearRange();
}

}  // namespace qvx
