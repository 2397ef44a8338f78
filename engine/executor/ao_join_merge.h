#pragma once
// TQVXAOMergeJoin: the join whose children deliver their rows in the order of the paired columns
// (of one type family each) and are merged: for each driving row (Left, Right for RIGHT) only the
// scanned side's rows of its key group are read, from the group's first row, which the join
// keeps a bookmark of; rows below the driving key are never read again for a later driving row.
// The join asks each child for the key order as it pairs the columns. Where the pairs are of
// different type families after all, every pair of rows is compared, as the nested loop does.
// INNER and FULL joins read the side with fewer rows as Left; a FULL join then gives the right
// rows no left row matched, each beside a null left row.
// The read by key (ao_join_key_probe.h) derives from it and falls back to it where the scanned
// side cannot be read by key after all.

#include <memory>
#include <span>

#include "engine/executor/ao_join.h"

namespace qvx {

class TQVXAOMergeJoin : public TQVXAOJoin {
 public:
  TQVXAOMergeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
                  bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                  std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAOMergeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, const TFoundPairs& found,
                  std::unique_ptr<TQVXExpression>&& on_condition = nullptr);
  ~TQVXAOMergeJoin() override;

 protected:
  // For the strategies that derive from the merge and fall back to it.
  TQVXAOMergeJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                  TQVXJoinKind kind, bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                  std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAOMergeJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                  const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition);

  void InternalFirst() override;
  void InternalNext() override { Advance(); }
  // The merge's pass from both children's first rows (the scanned row already withdrawn).
  void StartMergePass();
  // Moves to the next output row; at_end_ when there is none.
  void Advance();

 private:
  bool has_group_start_ = false;
  data::TBookmark group_start_;
};

}  // namespace qvx
