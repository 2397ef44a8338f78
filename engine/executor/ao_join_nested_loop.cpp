/*
 * Runs a nested-loop join: for each driving row, every row of the scanned side is tried from the
 * first, and a pair becomes an output row when its join columns compare equal (if there are any)
 * and the ON condition holds. InternalFirst clears the previous pass and calls StartPass, which
 * may read either side whole into a TQVXJoinSideRows; Advance then produces each row. scanning_,
 * scanned_pos_ and match_count_ keep the place inside the current driving row between calls, so
 * each InternalNext resumes with the next scanned row. A FULL join records which scanned rows
 * matched so it can return the unmatched ones afterwards. Under TOP, OrderLeftForRowLimit may swap
 * the sides and set both tables' orders before the first pass.
 */
#include "engine/executor/ao_join_nested_loop.h"

#include <utility>

#include "engine/components/table_component.h"
#include "engine/local/local_cursor.h"

namespace qvx {

TQVXAONestedLoopJoin::TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                           TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                           const TQVXFields& fields2,
                                           std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOJoin(TWays::kPairwise, std::move(left), std::move(right), kind, natural, fields1, fields2,
                 std::move(on_condition)) {}

TQVXAONestedLoopJoin::TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                           const TFoundPairs& found,
                                           std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOJoin(TWays::kPairwise, std::move(left), std::move(right), found, std::move(on_condition)) {}

TQVXAONestedLoopJoin::~TQVXAONestedLoopJoin() = default;

void TQVXAONestedLoopJoin::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  BeginOpen(outer_cursor);
  // Each pass stands the sides on their first rows itself (StartPass), or reads them whole from
  // their records: the search for a table's first row as it opens would serve no one.
  for (TQVXAO* child : {Left(), Right()})
    if (child != nullptr && child->IsBaseTable() &&
        child->ResultTable()->EngineOptions().JoinTablesOpenUnpositioned)
      StepToFirstByParent(*child);
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
}

void TQVXAONestedLoopJoin::InternalFirst() {
  WithdrawScannedRow();
  // The rows lent by the previous pass are withdrawn before StartPass reads the sides again, so a
  // repeated First never shows stale kept rows.
  ReleaseSideRows();
  NoteStrategy(TQVXPlanStrategy::kJoinNestedLoop);
  StartPass();
  Advance();
}

void TQVXAONestedLoopJoin::InternalNext() {
  Advance();
}

void TQVXAONestedLoopJoin::FreeChildren() {
  // The rows lent from the sides' reads go before the operators that show them.
  ReleaseSideRows();
  TQVXAO::FreeChildren();
}

bool TQVXAONestedLoopJoin::OrderLeftForRowLimit() {
  // Only CROSS and INNER joins qualify, since only they give the same rows whichever side drives;
  // both sides must be base tables and the engine option must allow it.
  if ((kind_ != jkCross && kind_ != jkInner) || !Left() || !Right() || !Left()->IsBaseTable() ||
      !Right()->IsBaseTable() || !Left()->ResultTable()->EngineOptions().NestedLoopOrderedForTop)
    return false;
  TSideOrder first;
  TSideOrder second;
  if (!ExactOrderOfSides(first, second)) return false;
  // The side whose run leads drives; INNER and CROSS joins give the same rows either way round,
  // and the links name their child, so the output columns keep their places.
  if (first.Side != Left()) {
    // The join columns are swapped together with the owners, so that CompareKeys keeps pairing
    // each key column with its own side.
    std::swap(LeftOwner(), RightOwner());
    std::swap(left_join_columns_, right_join_columns_);
  }
  for (const TSideOrder* run : {&first, &second}) {
    TQVXTable& table = *run->Side->ResultTable();
    ApplyOrderToTable(table, run->Columns);
    // After its order is applied, the table is set on its first row in that order.
    table.First();
  }
  MutablePlanNote().SidesInOrder = true;
  return true;
}

bool TQVXAONestedLoopJoin::ExactOrderOfSides(TSideOrder& first, TSideOrder& second) const {
  for (const TQVXOrderColumn& column : Order()) {
    const int32_t field_no = OrderLink(column.Column);
    // A negative link means the ORDER BY column is not one of this operator's columns, so no exact
    // side order exists.
    if (field_no < 0) return false;
    const TQVXFieldLink& link = Link(field_no);
    if (link.IsExpression || link.SourceDataSet != nullptr || link.Child == nullptr) return false;
    TQVXAO& side = *link.Child;
    const TQVXFieldLink& side_link = side.Link(link.SourceFieldNo);
    // The child's column must read its own table's field directly, not an expression.
    if (side_link.IsExpression || side_link.SourceDataSet != side.ResultTable()) return false;
    if (first.Side == nullptr) first.Side = &side;
    // For example, ORDER BY a.x, a.y, b.z gives a first run of x and y and a second run of z; with
    // ORDER BY a.x, b.z, a.y, a.y falls in the first run after the second has begun, so the result
    // is false.
    TSideOrder& run = &side == first.Side ? first : second;
    // The first side's run ends where the other's begins.
    if (&run == &first && second.Side != nullptr) return false;
    run.Side = &side;
    run.Columns.push_back({side_link.Name, column.Descending, column.CaseInsensitive});
    run.FieldNos.push_back(side_link.SourceFieldNo);
  }
  // Both runs are required: an ORDER BY over one table alone does not qualify.
  return second.Side != nullptr && RunCoversPrimaryKey(*first.Side, first) &&
         RunCoversPrimaryKey(*second.Side, second);
}

bool TQVXAONestedLoopJoin::RunCoversPrimaryKey(TQVXAO& side, const TSideOrder& run) {
  TQVXTable* table = side.ResultTable();
  if (!side.IsBaseTable() || side.Distinct() || table == nullptr || table->Cursor() == nullptr) return false;
  // Set in another order already, the table is read in that one.
  const TQVXLocalCursor& cursor = *table->Cursor();
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty() || cursor.HasRange() ||
      table->IsDistinct())
    return false;
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  const TQVXIndexDefs& indexes = cursor.IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef& index = *indexes.GetIndexDef(i);
    // The first primary index that has columns decides the result; a table without one gives
    // false.
    if (index.Primary() == 0 || index.GetColumnCount() == 0) continue;
    for (int32_t c = 0; c < index.GetColumnCount(); ++c) {
      const int32_t field_no = fields.IndexOfName(index.GetColumn(c)->FieldName());
      bool named = false;
      // Each key field must be named in the run and compared with case, so that no two rows can
      // tie in the ORDER BY.
      for (size_t r = 0; r < run.FieldNos.size() && !named; ++r)
        named = run.FieldNos[r] == field_no && !run.Columns[r].CaseInsensitive;
      if (!named) return false;
    }
    return true;
  }
  return false;
}

void TQVXAONestedLoopJoin::ReleaseSideRows() noexcept {
  // The flags are cleared before the early return, so nothing reads the kept rows even when a side
  // is missing.
  driving_held_ = false;
  scanned_held_ = false;
  if (!Left() || !Right()) return;
  driving_rows_.Release(Driving());
  scanned_rows_.Release(Scanned());
}

void TQVXAONestedLoopJoin::StartPass() {
  TQVXPlanNote& note = MutablePlanNote();
  TQVXAO& driving = Driving();
  TQVXAO& scanned = Scanned();
  // A side is held only when it is a base table and Read reports success within that side's
  // engine-option limit.
  driving_held_ = driving.IsBaseTable() &&
                  driving_rows_.Read(driving, driving.ResultTable()->EngineOptions().JoinDrivingRowScanRows);
  scanned_held_ = scanned.IsBaseTable() &&
                  scanned_rows_.Read(scanned, scanned.ResultTable()->EngineOptions().NestedLoopRowScanRows);
  note.DrivingRowsReadWhole = driving_held_;
  note.ScannedRowsReadWhole = scanned_held_;
  // The sides stepped stand on their first rows, Left's first, as the pairwise walk starts them.
  for (TQVXAO* side : {Left(), Right()}) {
    // Held sides are not stepped; their rows are lent by Show instead.
    if ((side == &driving && driving_held_) || (side == &scanned && scanned_held_)) continue;
    side->First();
  }
  ResetPairwiseWalk();
  driving_pos_ = 0;
  scanned_pos_ = 0;
  // Showing kept row 0 at once lets the first Advance start on the first driving row.
  if (driving_held_) driving_rows_.Show(driving, 0);
  // Flags exist only for a FULL join whose scanned side is held, one false per kept row; for
  // example, 5 kept rows give 5 flags.
  matched_scanned_.assign(kind_ == jkFull && scanned_held_ ? static_cast<size_t>(scanned_rows_.Count()) : 0,
                          false);
}

bool TQVXAONestedLoopJoin::StepDriving(TQVXAO& driving) {
  if (!driving_held_) return StepDrivingSide(driving);
  if (advance_driving_) {
    advance_driving_ = false;
    // Moving to the next kept driving row ends the current scan, so Advance restarts the scanned
    // side at row 0; with 3 kept rows, reaching position 3 returns false.
    driving_rows_.Show(driving, ++driving_pos_);
    scanning_ = false;
  }
  return driving_pos_ < driving_rows_.Count();
}

bool TQVXAONestedLoopJoin::DrivingRow(TQVXAO& driving) {
  return PairwiseDrivingRowBy([&] { return StepDriving(driving); },
                              [&](bool from_first) { return NextUnmatchedScannedRow(from_first); });
}

bool TQVXAONestedLoopJoin::NextUnmatchedScannedRow(bool from_first) {
  if (!scanned_held_) return NextUnmatchedRightRow(from_first);
  // A FULL join scans Right.
  const auto count = static_cast<int32_t>(matched_scanned_.size());
  scanned_pos_ = from_first ? 0 : scanned_pos_ + 1;
  while (scanned_pos_ < count && matched_scanned_[static_cast<size_t>(scanned_pos_)]) ++scanned_pos_;
  scanned_rows_.Show(*Right(), scanned_pos_);
  if (scanned_pos_ >= count) return false;
  SetNullRows(true, false);
  return true;
}

void TQVXAONestedLoopJoin::Advance() {
  // Clears the null sides left over from an unmatched row returned earlier.
  SetNullRows(false, false);
  const bool right_drives = RightDrives();
  TQVXAO& driving = Driving();
  TQVXAO& scanned = Scanned();
  // The outer joins keep a driving row that no scanned row matched.
  const bool keep_unmatched_driving = kind_ == jkLeft || kind_ == jkRight || kind_ == jkFull;
  // Without join columns (CROSS), every pair passes the key test and only the ON condition
  // filters.
  const bool keyed = !left_join_columns_.empty();
  for (;;) {
    if (!DrivingRow(driving)) return;
    bool found = false;
    if (scanned_held_) {
      // The kept rows are stepped from the first for each driving row, as the data set would be.
      if (!scanning_) {
        scanning_ = true;
        match_count_ = 0;
        scanned_pos_ = 0;
      } else {
        ++scanned_pos_;
      }
      scanned_rows_.Show(scanned, scanned_pos_);
      found = scanned_pos_ < scanned_rows_.Count();
    } else {
      if (!scanning_) {
        scanning_ = true;
        match_count_ = 0;
        scanned.First();
      } else {
        scanned.Next();
      }
      found = !scanned.Eof();
    }
    if (found) {
      if ((!keyed || CompareKeys() == crEqual) && OnConditionHolds()) {
        ++match_count_;
        if (kind_ == jkFull) {
          if (scanned_held_) {
            // The scanned row is recorded as matched, by place when the rows are held and by
            // bookmark otherwise, so the FULL join's unmatched pass skips it.
            matched_scanned_[static_cast<size_t>(scanned_pos_)] = true;
          } else {
            matched_right_rows_.insert(scanned.ResultTable()->GetBookmark());
          }
        }
        // Returns with both sides on the joined pair; the next call continues with the following
        // scanned row.
        return;
      }
      continue;
    }
    // The scanned side is used up for this driving row; EndDrivingRow either returns an output row
    // or lets the loop go on to the next driving row.
    if (EndDrivingRow(keep_unmatched_driving, right_drives)) return;
  }
}

}  // namespace qvx
