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

 private:
  // Both sides on their first rows, each read whole where it may be, and the walk from its start.
  void StartPass();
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
