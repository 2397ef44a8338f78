/*
 * Merges two children read in key order: InternalFirst withdraws the scanned row, StartMergePass
 * starts both sides afresh, and Advance walks the scanned side for each driving row until its keys
 * pass the driving key. A bookmark of the key group's first match, or of the last row below the
 * key, lets the next driving row start there rather than at First. Without key columns, or without
 * merge_, each driving row reads the scanned side from First, as a nested loop.
 */
#include "engine/executor/ao_join_merge.h"

#include <utility>

#include "engine/components/table_component.h"

namespace qvx {

// The public constructors fix the ways to kMerge; the protected ones take the ways from a derived
// join, as the read by key passes kByKey.
TQVXAOMergeJoin::TQVXAOMergeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                 TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                 const TQVXFields& fields2, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOMergeJoin(TWays::kMerge, std::move(left), std::move(right), kind, natural, fields1, fields2,
                      std::move(on_condition)) {}

TQVXAOMergeJoin::TQVXAOMergeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                 const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOMergeJoin(TWays::kMerge, std::move(left), std::move(right), found, std::move(on_condition)) {}

TQVXAOMergeJoin::TQVXAOMergeJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                 TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                 const TQVXFields& fields2, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOJoin(ways, std::move(left), std::move(right), kind, natural, fields1, fields2,
                 std::move(on_condition)) {}

TQVXAOMergeJoin::TQVXAOMergeJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                 const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOJoin(ways, std::move(left), std::move(right), found, std::move(on_condition)) {}

TQVXAOMergeJoin::~TQVXAOMergeJoin() = default;

void TQVXAOMergeJoin::InternalFirst() {
  WithdrawScannedRow();
  StartMergePass();
}

void TQVXAOMergeJoin::StartMergePass() {
  NoteStrategy(merge_ && !left_join_columns_.empty() ? TQVXPlanStrategy::kJoinMerge
                                                     : TQVXPlanStrategy::kJoinNestedLoop);
  StartPairwisePass();
  // Cleared so the pass's first driving row reads the scanned side from First.
  has_group_start_ = false;
  Advance();
}

void TQVXAOMergeJoin::Advance() {
  SetNullRows(false, false);
  const bool right_drives = RightDrives();
  TQVXAO& driving = Driving();
  TQVXAO& scanned = Scanned();
  TQVXTable& scanned_table = *scanned.ResultTable();
  // INNER drops a driving row without a match; the other kinds hand it to EndDrivingRow to keep.
  const bool keep_unmatched_driving = kind_ == jkLeft || kind_ == jkRight || kind_ == jkFull;
  const bool keyed = !left_join_columns_.empty();
  for (;;) {
    if (!PairwiseDrivingRow(driving)) return;
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      if (merge_ && keyed && has_group_start_) {
        scanned_table.GotoBookmark(group_start_);
      } else {
        scanned.First();
      }
    } else {
      scanned.Next();
    }
    bool scan_over = scanned.Eof();
    if (!scan_over) {
      // Without key columns every pair counts as equal, so only the ON condition decides.
      const TQVXCompareResult result = keyed ? CompareKeys() : crEqual;
      if (merge_ && keyed) {
        // With Left driving, crLess means the scanned key is already past the driving key; a null
        // driving key (crFirstNull, crBothNull) ends the scan at once, so it never matches.
        const bool passed = right_drives
                                ? (result == crGreater || result == crSecondNull || result == crBothNull)
                                : (result == crLess || result == crFirstNull || result == crBothNull);
        const bool below = right_drives ? (result == crLess || result == crFirstNull)
                                        : (result == crGreater || result == crSecondNull);
        if (passed) {
          scan_over = true;
        } else if (below) {
          // Rows below the driving key are never read again for a later driving row.
          group_start_ = scanned_table.GetBookmark();
          has_group_start_ = true;
          continue;
        }
      }
      if (!scan_over) {
        if (result == crEqual && OnConditionHolds()) {
          // Example: with driving keys 1,1,2 and scanned 1,1,2,3, the first driving 1 bookmarks
          // the first scanned 1 and matches both 1s. The second driving 1 goes back to that
          // bookmark. The driving 2 steps over both 1s, bookmarking each as below, then matches
          // the 2 and bookmarks it.
          if (merge_ && keyed && match_count_ == 0) {
            group_start_ = scanned_table.GetBookmark();
            has_group_start_ = true;
          }
          ++match_count_;
          // Kept for FULL so that the right rows no left row matched can be told apart.
          if (kind_ == jkFull) matched_right_rows_.insert(scanned_table.GetBookmark());
          return;
        }
        continue;
      }
    }
    // The scan for this driving row is over; Advance returns only when EndDrivingRow says so, and
    // otherwise the loop goes on.
    if (EndDrivingRow(keep_unmatched_driving, right_drives)) return;
  }
}

}  // namespace qvx
