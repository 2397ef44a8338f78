#pragma once
// TQVXAOWholeInputGroup: the one group of an aggregate query without GROUP BY, made as it is read
// and shown as one row, also over no rows at all. Which way the rows are met is only confirmed
// when it runs: one search of the child's base table that hands each qualifying record to the
// aggregates (the engine options allowing, no HAVING, every aggregate COUNT(*) or of a column of
// the table as it is), a count of the child's rows where every aggregate is COUNT(*), or else
// every row of the child stepped through. Where a reader of the row may read the child's
// columns, the child stands on its first row once the group is made.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/executor/ao_group_by.h"
#include "engine/table/row_field.h"

namespace qvx {

class TQVXAOWholeInputGroup : public TQVXAOGroupBy {
 public:
  TQVXAOWholeInputGroup(std::unique_ptr<TQVXAO> child, const std::vector<TQVXSelectListItem>& select_list);
  ~TQVXAOWholeInputGroup() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  // The one group is made as it is read.
  bool StreamsWhenReadOnce() const override { return true; }

 private:
  // The one group accumulated in one search of the child's base table, which hands each
  // qualifying record over as the child's steps would meet it; false, with nothing accumulated,
  // where the child must be stepped.
  bool WalkWholeInput();
  // The engine's options of the child's table allow the walk (and leaving the child unstepped).
  bool SearchWalkAllowed() const;
  // Whether the one row is read only through its aggregates: a root read once as it is made, no
  // subquery among its expressions (one could read the child's row).
  bool ChildRowUnread();

  bool first_step_ = false;
  // WalkWholeInput's readers of the aggregates' columns in a record (unused for COUNT(*)).
  std::vector<TQVXRowField> walk_operands_;
  // WalkWholeInput's MIN or MAX over an integer column, kept as a number through the walk
  // (Used): whether a value was met, the extreme value met first and its bytes.
  struct TWalkExtreme {
    bool Used = false;
    bool Max = false;
    bool Found = false;
    int64_t Best = 0;
    alignas(8) uint8_t Bytes[8] = {};
  };
  std::vector<TWalkExtreme> walk_extremes_;
  // Whether the operator's expressions hold a subquery: -1 not asked yet.
  int8_t holds_subquery_ = -1;
};

}  // namespace qvx
