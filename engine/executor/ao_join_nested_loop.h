#pragma once
// TQVXAONestedLoopJoin: the join that compares every pair of rows: for each driving row (Left,
// Right for RIGHT) every row of the other side is read from its first, and a pair joins where its
// paired columns compare equal (as TQVXVariant.Compare compares a number with a text) and the ON
// condition holds. It serves the joins without pairs (CROSS) and those whose pairs are of
// different type families, which no key order can serve. INNER and FULL joins read the side with
// fewer rows as Left; a FULL join then gives the right rows no left row matched, each beside a
// null left row.
// A scanned side that is a base table in its own order, of at most the engine options'
// NestedLoopRowScanRows records, is read whole from its records once at the start of each pass
// (join_side_rows.h, its WHERE tested on the record bytes) and its kept rows are stepped for each
// driving row, each lent to the table's operator, instead of stepping the table's data set from
// its first row again for every driving row; the plan notes it ("scanned table read whole"). A
// driving base table of at most JoinDrivingRowScanRows records is read whole alike ("driving
// table read whole"). Either way the rows come in the order the stepped tables give them.
// Under TOP, a CROSS or INNER join whose ORDER BY is a run of one base table's columns, then a
// run of the other's, each covering its table's primary key, drives by the first table in the
// order of its run and steps the other in the order of its own (both stepped along those orders,
// not read whole): its rows come in the ORDER BY's order, which no two rows share, so the fill
// stops after the rows TOP keeps ("sides in order"; the engine options' NestedLoopOrderedForTop).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/executor/ao_join.h"
#include "engine/executor/join_side_rows.h"

namespace qvx {

class TQVXAONestedLoopJoin final : public TQVXAOJoin {
 public:
  TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
                       bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                       std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                       const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition = nullptr);
  ~TQVXAONestedLoopJoin() override;

  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  void FreeChildren() override;
  bool OrderLeftForRowLimit() override;

 private:
  // Both sides on their first rows, each read whole where it may be, and the walk from its start.
  void StartPass();
  // The ORDER BY as two runs of table columns, one per side (ExactOrderOfSides).
  struct TSideOrder {
    TQVXAO* Side = nullptr;
    std::vector<TQVXOrderColumn> Columns;
    std::vector<int32_t> FieldNos;
  };
  // Splits the ORDER BY into the first side's run and the other's (OrderLeftForRowLimit); false
  // where it is not so made, or a run does not cover its table's primary key.
  bool ExactOrderOfSides(TSideOrder& first, TSideOrder& second) const;
  // Whether side is a base table in its own order whose primary key's fields the run names, each
  // compared with case.
  static bool RunCoversPrimaryKey(TQVXAO& side, const TSideOrder& run);
  // Lets the rows read whole go, withdrawing the rows lent from them.
  void ReleaseSideRows() noexcept;
  // Moves to the next output row; at_end_ when there is none.
  void Advance();
  // PairwiseDrivingRow, over the driving rows read whole where they are, and over the scanned
  // rows read whole for FULL's right rows that no left row matched.
  bool DrivingRow(TQVXAO& driving);
  // StepDrivingSide over the driving rows read whole where they are.
  bool StepDriving(TQVXAO& driving);
  // NextUnmatchedRightRow over the scanned rows read whole where they are.
  bool NextUnmatchedScannedRow(bool from_first);

  // The sides' rows of this pass, where read whole (StartPass).
  TQVXJoinSideRows driving_rows_;
  TQVXJoinSideRows scanned_rows_;
  bool driving_held_ = false;
  bool scanned_held_ = false;
  int32_t driving_pos_ = 0;
  int32_t scanned_pos_ = 0;
  // FULL joins over scanned rows read whole: the rows some driving row matched, by place.
  std::vector<bool> matched_scanned_;
};

}  // namespace qvx
