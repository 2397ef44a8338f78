#pragma once
// TQVXKeySeek: the rows of one key of a table's index, sought key after key by a reader that
// looks up a key per row of something else (a join's side read by key), or the rows of a range
// of the index (a base table read by the range its WHERE bounds). Held by that reader;
// made over an open cursor, whose table data, session and current index it reads through.
//
// The owner writes each key into Key() (a key buffer of the cursor's layout, whose first
// KeyFieldCount index columns count) and calls Seek; the key's rows then come one at a time as
// row loans, each one passing the row condition the seek was given. The seek tests that
// condition itself: it never takes it from the cursor or gives it back.
//
// How a key's rows are read is decided with the key's length. Where nothing but the row
// condition restricts the cursor, they are read from the index and the record pages in one go (a
// key run); where a run cannot serve (a table with BLOB fields, which a run does not read, a key
// column whose values a run would not compare whole, a run refused) the key's records are read
// one at a time from the index instead (the table's key rows). Neither moves the cursor. A
// cursor that a range, a filter or distinct stepping restricts walks the key's rows itself,
// limited to the key by a range that the seek sets and lets go again; its restrictions (the row
// condition among them) filter the rows as any read of the cursor does, and the cursor stands
// on the row lent.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/record_id.h"
#include "engine/table/key_row_walk.h"
#include "engine/table/record_condition.h"
#include "engine/table/row_loan.h"

namespace qvx {

class TQVXCursor;
struct TQVXKeyRun;

class TQVXKeySeek {
 public:
  // condition: tested on each row (nullptr: every row passes); not owned, it outlives the seek.
  // The cursor must be open, and stay so while the seek lives.
  TQVXKeySeek(TQVXCursor& cursor, TQVXRecordCondition* condition);
  ~TQVXKeySeek();
  TQVXKeySeek(const TQVXKeySeek&) = delete;
  TQVXKeySeek& operator=(const TQVXKeySeek&) = delete;

  // The row condition for the seeks that follow (a reader that keeps the seek for another
  // statement's condition); not owned, as the one it was made with.
  void SetCondition(TQVXRecordCondition* condition) { condition_ = condition; }
  int32_t KeyFieldCount() const { return key_field_count_; }

  // The sought key; ClearKey makes it an empty record without defaults.
  uint8_t* Key() { return key_; }
  void ClearKey();
  // How many columns of the cursor's index the key has; also decides how the key's rows are
  // read (at least 1, at most the index's columns).
  void SetKeyFieldCount(int32_t count);

  // Whether the key's rows are read as runs.
  bool ReadsRuns() const { return mode_ == Mode::kRuns; }

  // Kept, the run read for a key serves the next Seek of the very same key bytes again, instead
  // of reading it anew, while the cursor's index and key length and the table's records (their
  // generation, which every change, rollback and reload moves on) stand as they were, and no
  // other process shares the table: the rows of a key do not change then, and the row condition
  // is tested on them again. A reader whose keys come in runs of one value (a join driven by
  // rows grouped by that key) keeps runs for one pass over its keys; the run goes with the next
  // KeepRuns, SetKeyFieldCount and Release. Not kept unless asked.
  void KeepRuns(bool keep);

  // The key's first row that passes the condition; false when there is none.
  bool Seek();
  // A range of the index in place of one key: its first row that passes the condition, in
  // found (false when there is none); Next gives the rest. The range runs, in the index's order,
  // from the first entry at or after the first start_field_count columns of Key() to the last
  // entry at or before the first stop_field_count columns of StopKey() (0: Key() bounds both ends,
  // as a table search's walk takes a start alone). The bounds may hold more rows than the caller
  // wants: the condition decides. Read as runs only: false (nothing read) where the key's rows
  // would not be read so.
  bool SeekRange(int32_t start_field_count, int32_t stop_field_count, bool& found);
  // The key that ends a range (SeekRange), of Key()'s layout; ClearKey clears it too.
  uint8_t* StopKey();
  // The key's next row that passes the condition; false after its last.
  bool Next() {
    // A key of every column of a unique index has no second row.
    if (!in_key_ || (one_row_per_key_ && !in_range_)) {
      in_key_ = false;
      return false;
    }
    return NextInKey();
  }
  // The row found by the last Seek or Next that answered true.
  const TQVXRowLoan& Row() const { return row_; }
  // The rows the last Seek or SeekRange found lie in the run read for them, where each stays
  // until the next Seek, SeekRange or KeepRuns, or the seek goes: a reader may hold their loans
  // that long instead of copying the rows. False where the rows are read one at a time into one
  // buffer.
  bool RowsStayUntilNextSeek() const { return mode_ == Mode::kRuns; }

  // Lets go of the range the cursor walked the last key's rows through: the cursor sees all its
  // rows again.
  void Release();

 private:
  enum class Mode : uint8_t { kRuns, kKeyRows, kCursorRange };

  // Next past the key's first row.
  bool NextInKey();
  // The way the key's rows are read, from the cursor's restrictions and the key's columns.
  Mode ChooseMode() const;
  // Every column of the key is of a type whose values the index holds whole, and the table
  // keeps no BLOB values: the key's rows may be read as runs.
  bool RunsServe() const;
  // The run's rows from run_row_ on: the first that passes; false after the run's end.
  bool PassingRunRow();
  // The key's rows read one by one from the index (first: from its first one) into
  // row_buffer_: the first that passes; false after the key's last.
  bool PassingKeyRow(bool first);
  // Steps the cursor (gmNext) into row_buffer_; false at the range's end.
  bool CursorStep();
  uint8_t* RowBuffer();
  bool Passes(const uint8_t* row) const { return condition_ == nullptr || condition_->Evaluate(row); }
  // Whether the run held is the one a read of key_ would give now.
  bool HeldRunServes() const;
  // Notes run_ as read for key_ as the table stands.
  void HoldRun();

  TQVXCursor& cursor_;
  TQVXRecordCondition* condition_;
  uint8_t* key_ = nullptr;
  uint8_t* stop_key_ = nullptr;
  // The last seek read a range (SeekRange), which may hold many rows of a unique index.
  bool in_range_ = false;
  // The record buffer a row read one at a time goes into.
  uint8_t* row_buffer_ = nullptr;
  int32_t key_field_count_ = 0;
  // A key of every column of a unique index has one row at most.
  bool one_row_per_key_ = false;
  // What the definitions tell of a key of key_field_count_ columns of the index shape_index_id_
  // (-2: nothing yet): one_row_per_key_ and RunsServe. A reader that sets the same length again
  // at each pass (a join's probe) does not look them up anew; the cursor's restrictions are
  // looked at every time.
  int32_t shape_index_id_ = -2;
  bool runs_serve_ = false;
  Mode mode_ = Mode::kCursorRange;
  std::unique_ptr<TQVXKeyRun> run_;
  int32_t run_row_ = 0;
  // KeepRuns: the key bytes, index, key length and records' generation run_ was read for, while
  // run_held_.
  bool keep_runs_ = false;
  bool run_held_ = false;
  std::vector<uint8_t> run_key_;
  int32_t run_index_id_ = -1;
  int32_t run_key_field_count_ = 0;
  int64_t run_generation_ = 0;
  TQVXKeyRowWalk walk_;
  bool range_set_ = false;
  // The last Seek found a row, and Next may look for the one after it.
  bool in_key_ = false;
  TQVXRowLoan row_;
};

}  // namespace qvx
