#pragma once
// TQVXAOGroupBy: the groups of GROUP BY and their aggregates, or the single group of an aggregate
// query without GROUP BY. Where an index of the child's base table gives the group order, the
// child delivers its rows in that order, so a group's rows are adjacent; only one group's
// aggregate state is held at a time, and a group ends at the first row whose group columns
// differ from the group's own. Any other child hands its rows over as it makes them, unsorted, and
// each row goes to its group in a table of groups held in memory, which gives the groups in key
// order at the end: the order a sort of the rows would give, with each group's rows taken in the
// order they came. Either way the output row's columns are those of the group's last row, and
// every row is read once. HAVING is the operator's condition, tested on every finished group row.

#include <memory>
#include <string>
#include <vector>

#include "engine/executor/ao.h"
#include "engine/executor/column_route.h"
#include "engine/executor/unsorted_groups.h"
#include "engine/table/row_field.h"

namespace qvx {

class TQVXAOGroupBy : public TQVXAO {
 public:
  // group_by_fields nullptr or empty: the whole input is one group.
  TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                const std::vector<TQVXSelectListItem>& select_list);

  ~TQVXAOGroupBy() override;

  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  const std::string& GroupFieldNames() const { return group_field_names_; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }
  bool ReadsLeftAsStream() const override { return !no_group_by_; }
  // The one group of an aggregate query without GROUP BY, made as it is read.
  bool StreamsWhenReadOnce() const override { return no_group_by_; }

 private:
  // Whether an index of the child's base table orders its rows by the group columns.
  bool ChildIndexGivesGroupOrder();
  // The aggregate nodes of the columns and of HAVING, in the order the rows are accumulated.
  // A kept tree collects them at each run: the walk's stack stays for the next.
  void CollectAggregates();
  void CollectAggregatesOf(TQVXExprNode& root);
  // Reads every row of the child into the table of groups.
  void FillGroupTable();
  // Steps to the next group of the table; at_end_ after the last.
  void NextTableGroup();
  // Points the aggregates at their own states again.
  void ReturnAggregateStates();
  void ResetAggregates();
  void AccumulateRow();
  // Accumulates the rows of the group the child stands on and leaves the child on the first row
  // of the next group (or at its end); the group's last row is kept in last_row_.
  void CollectGroup();
  // The child's column child_field_no of its current row into value, as a copy of its own.
  void ReadOwnedValue(int32_t child_field_no, TQVXVariant& value);
  // The same, the column read along its route.
  void ReadOwnedValue(TQVXColumnRoute& route, TQVXVariant& value);
  // Keeps the variant's value as its own copy once read.
  void OwnValue(TQVXVariant& value);
  // The child's current group columns into key.
  void ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key);
  // The same, along key_routes_.
  void ReadRoutedGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key);
  // Plans the routes of the group columns and operands that FillGroupTable reads on every row.
  void PlanRoutes();
  // Whether the two rows' keys are equal, nulls folded (both null equal). The rows of a group
  // are adjacent and key equality is an equivalence, so each row is compared with the row
  // before it rather than with the group's first.
  bool SameGroup(const std::vector<std::unique_ptr<TQVXVariant>>& previous,
                 const std::vector<std::unique_ptr<TQVXVariant>>& current);
  // Keeps the stored pass-through columns of the child's current row that no group column reads.
  void KeepRow();
  // The group's last row's key values become its kept group columns.
  void KeepLastKey(std::vector<std::unique_ptr<TQVXVariant>>& last_key);
  // Every aggregate column is COUNT(*) and nothing else needs the rows.
  bool CountsRowsOnly() const;
  // Reads the groups off the index that gives the group order, in one walk over its entries,
  // without stepping the child; false when the child's rows cannot be read so.
  bool WalkChildIndex();
  // The one group of the whole input accumulated in one search of the child's base table, which
  // hands each qualifying record over as the child's steps would meet it (the options allowing,
  // no HAVING, every aggregate COUNT(*) or of a column of the table as it is); false, with
  // nothing accumulated, where the child must be stepped.
  bool WalkWholeInput();
  // The engine's options of the child's table allow the walk (and leaving the child unstepped).
  bool SearchWalkAllowed() const;
  // Whether the one row of the whole input is read only through its aggregates: a root read
  // once as it is made, no subquery among its expressions (one could read the child's row).
  bool ChildRowUnread();
  // The table field that link link_no passes through from the child's base table; -1 for none.
  int32_t TableFieldOf(int32_t link_no) const;
  // The link of this operator's row that the aggregate's one operand is, when that operand is
  // nothing but a column of the row; -1 otherwise.
  int32_t OperandLink(TQVXExprNodeAggregated& aggregate) const;

  bool first_step_ = false;
  bool no_group_by_ = true;
  bool at_end_ = false;
  TQVXIntegerArray group_columns_{0, 10, 100};
  std::string group_field_names_;
  // The keys of two adjacent rows: the row the child stands on (row_key_) and the one before it.
  // They trade places row by row, so no key is copied twice.
  std::vector<std::unique_ptr<TQVXVariant>> row_key_;
  std::vector<std::unique_ptr<TQVXVariant>> previous_key_;
  // Per link: the group's last row's value of each stored pass-through column.
  std::vector<std::unique_ptr<TQVXVariant>> last_row_;
  // The kept links that no group column reads, copied row by row.
  std::vector<int32_t> kept_links_;
  // The kept links that a group column reads, and that column's place in the key: they take the
  // last row's key when the group ends.
  struct KeyLink {
    int32_t field_no;
    size_t key_index;
  };
  std::vector<KeyLink> key_links_;
  // The rows arrive unsorted and go to the table of groups.
  bool unsorted_ = false;
  // The groups were read off the index in one walk (walked_groups_), and are handed out in turn.
  bool walked_ = false;
  std::vector<std::unique_ptr<TQVXGroupTable::Group>> walked_groups_;
  std::vector<TQVXExprNodeAggregated*> aggregates_;
  std::vector<TQVXExprNode*> collect_stack_;
  std::unique_ptr<TQVXGroupTable> group_table_;
  // Per aggregate of the table of groups: the child's column that is its operand, read and handed
  // to it directly (-1: it evaluates its operand itself).
  std::vector<int32_t> operand_child_fields_;
  // The row's value of each such operand, and per kept column the aggregate whose operand is the
  // same column of the child (-1: none), so that a column is read once per row.
  std::vector<std::unique_ptr<TQVXVariant>> operand_values_;
  std::vector<int32_t> kept_operands_;
  // While the table of groups fills: the routes of the group columns and of the operands read
  // directly (in operand_child_fields_'s places; unplanned where it holds -1).
  std::vector<TQVXColumnRoute> key_routes_;
  std::vector<TQVXColumnRoute> operand_routes_;
  std::vector<TQVXGroupTable::Group*> ordered_groups_;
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
  size_t next_group_ = 0;
  TQVXVariant read_value_;
};

}  // namespace qvx
