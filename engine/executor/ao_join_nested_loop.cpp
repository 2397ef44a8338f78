#include "engine/executor/ao_join_nested_loop.h"

#include <utility>

#include "engine/components/table_component.h"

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

void TQVXAONestedLoopJoin::InternalFirst() {
  WithdrawScannedRow();
  NoteStrategy(TQVXPlanStrategy::kJoinNestedLoop);
  StartPairwisePass();
  Advance();
}

void TQVXAONestedLoopJoin::InternalNext() {
  Advance();
}

void TQVXAONestedLoopJoin::Advance() {
  SetNullRows(false, false);
  const bool right_drives = RightDrives();
  TQVXAO& driving = Driving();
  TQVXAO& scanned = Scanned();
  const bool keep_unmatched_driving = kind_ == jkLeft || kind_ == jkRight || kind_ == jkFull;
  const bool keyed = !left_join_columns_.empty();
  for (;;) {
    if (!PairwiseDrivingRow(driving)) return;
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      scanned.First();
    } else {
      scanned.Next();
    }
    if (!scanned.Eof()) {
      if ((!keyed || CompareKeys() == crEqual) && OnConditionHolds()) {
        ++match_count_;
        if (kind_ == jkFull) matched_right_rows_.insert(scanned.ResultTable()->GetBookmark());
        return;
      }
      continue;
    }
    if (EndDrivingRow(keep_unmatched_driving, right_drives)) return;
  }
}

}  // namespace qvx
