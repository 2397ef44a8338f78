#pragma once
// TQVXAONestedLoopJoin: the join that compares every pair of rows: for each driving row (Left,
// Right for RIGHT) every row of the other side is read from its first, and a pair joins where its
// paired columns compare equal (as TQVXVariant.Compare compares a number with a text) and the ON
// condition holds. It serves the joins without pairs (CROSS) and those whose pairs are of
// different type families, which no key order can serve. INNER and FULL joins read the side with
// fewer rows as Left; a FULL join then gives the right rows no left row matched, each beside a
// null left row.

#include <memory>
#include <span>

#include "engine/executor/ao_join.h"

namespace qvx {

class TQVXAONestedLoopJoin final : public TQVXAOJoin {
 public:
  TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
                       bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                       std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAONestedLoopJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                       const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition = nullptr);
  ~TQVXAONestedLoopJoin() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;

 private:
  // Moves to the next output row; at_end_ when there is none.
  void Advance();
};

}  // namespace qvx
