#pragma once
// TQVXAOUnion: UNION [ALL], INTERSECT and EXCEPT of two operators. Both children are opened when
// the operator is made, their columns are paired (by position, by name with CORRESPONDING, or
// by a list), and UNION without ALL, INTERSECT and EXCEPT merge the two sides in the order of the
// paired columns. Without ALL a row comes once: the result table's unique index drops the
// repeats within one side, or, with drops_repeats_in_merge where the pairs allow it, the merge
// passes over a row equal to the one it gave last (the sides come in order, so repeats meet).
// With keeps_stored_order, a side that is itself such a merge, whose rows it stored in the order
// it made them (ascending by its pairs, see RowsStoredInMergeOrder), is read as it stored them
// where this merge's order is a leading part of that order, instead of through a temporary index
// made over its result table for this merge. With streams_sides, a side that is itself a set
// operation needing no table of its own hands its rows up as its merge makes them (CanStream),
// none stored, where it has no order of its own and this one pairs by position and, merging,
// needs an order that leads the side's; a side that turns out not to give that order stores its
// rows after all. With sorts_side_rows, a side that is a base table of at most side_record_limit
// records is read in one search of its table and sorted in memory for the merge (TQVXSetSideRows)
// instead of being stepped along an index of its pairs (under UNION ALL, read so in its table's
// order instead of being stepped); the operation gives that side's rows as values it keeps.
// With merges_all_in_order, a UNION ALL that a merge above reads in order, its sides base tables
// or set operations whose columns pair in one type that compares as stored, merges its ordered
// sides as well, keeping every row (of equal rows the left side's first), so that it can stream in
// that order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/ao.h"
#include "engine/executor/set_side_rows.h"

namespace qvx {

enum TQVXSetOperationKind : uint8_t { skUnion = 0, skIntersect = 1, skExcept = 2 };

class TQVXAOUnion : public TQVXAO {
 public:
  // by_list nullptr: columns pair by position (or by name with corresponding).
  TQVXAOUnion(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TQVXSetOperationKind kind,
              TQVXAO* outer_operator, TQVXColumnSource* outer_cursor, bool corresponding,
              bool remove_duplicates, const TQVXFields* by_list, bool drops_repeats_in_merge = false,
              bool keeps_stored_order = false, bool streams_sides = false, bool sorts_side_rows = false,
              int64_t side_record_limit = 0, bool merges_all_in_order = false);

  // Whether the rows stored in the result table lie in the order the merge made them, ascending
  // by the pairs in turn as the merge compares them, and as a temporary index over the stored
  // columns (ties in row order) would give them: an ordered merge (not UNION ALL) whose pairs
  // compare as stored and whose repeats no unique index drops (which the table would be read
  // by), stored without an order or DISTINCT of its own. Known once it opened.
  bool RowsStoredInMergeOrder() const { return rows_stored_in_merge_order_; }

  // Without ALL the rows are counted only once their repeats are gone: the range stays above.
  void SetRowRange(int64_t first_row, int64_t count) override;

  // The children each hold a part of the rows: no condition may sink into one of them alone.
  TQVXAO* Left() const override { return nullptr; }
  TQVXAO* Right() const override { return nullptr; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }
  void ChildrenOpened() override;
  // Read as a stream by the set operation above: where no value changes type on the way up and,
  // for a merge above, the rows come in the order of the pairs.
  bool CanStream() override;

 private:
  struct TChildColumn {
    std::string Name;
    int32_t FieldNo = 0;
    TQVXFieldType FieldType = qftNone;
    int32_t Size = 0;
    // The child's link that shows the column.
    int32_t LinkNo = 0;
  };
  static std::vector<TChildColumn> ColumnsOf(TQVXAO& child);
  // Pairs the children's columns into the links; the code of the error when none pair, else 0.
  int32_t PairColumns(bool corresponding, const TQVXFields* by_list, bool ordered);
  // A base table that can take the merge's order before it opens.
  static bool OpensInOrder(TQVXAO& child);
  // The columns of a side known before it opens: a base table that OpensInOrder, or a set
  // operation showing only its pairs, each in one type; none for any other side.
  static std::vector<TChildColumn> ColumnsBeforeOpen(TQVXAO& child);
  // Whether the columns of two sides known before they open pair by position, each pair in one
  // type that compares as the stored values would, so that a merge keeps every column.
  static bool PairsCompareAsStored(TQVXAO& left, TQVXAO& right);
  // Makes the sorted rows of a side that sorts its rows, or where its pairs cannot be read from
  // its records, orders its table by an index of them as for any other side.
  void SortRowsOrOrder(bool left, const std::vector<std::string>& names);
  // The side's rows read and sorted in memory; nullptr where the side's data set is stepped.
  TQVXSetSideRows* SortedRows(bool left) const { return (left ? left_rows_ : right_rows_).get(); }
  bool SideEof(bool left) {
    if (const TQVXSetSideRows* rows = SortedRows(left)) return rows->Eof();
    return (left ? LeftChild() : RightChild()).Eof();
  }
  // The values of the sorted row the merge gives, where it gives one of a sorted side.
  void ShowSortedRow();
  // A side whose search refused to read its rows at once is stepped along an index after all.
  void StepInIndexOrder(bool left);
  // Whether child, opened, stored its rows in an order that this merge's order over columns (its
  // result table's fields, pair by pair) leads: a set operation whose stored rows lie in its
  // merge order, columns naming its first pairs' stored fields in turn, read without an index.
  static bool StoredInOrderOf(TQVXAO& child, const std::vector<int32_t>& columns);
  // Whether child, streamed, gives its rows in an order that this merge's order over columns
  // (child's links, pair by pair) leads: its own first pairs in turn.
  static bool StreamsInOrderOf(TQVXAO& child, const std::vector<int32_t>& columns);
  // Pairs the columns again after a streamed side stored its rows after all (its columns are
  // then its table's fields).
  int32_t PairColumnsAgain(bool corresponding, const TQVXFields* by_list, bool ordered);
  // The name under which child shows its column field_no.
  static std::string ShownFieldName(TQVXAO& child, int32_t field_no);
  void AddPair(const TChildColumn& left, const TChildColumn& right, bool ordered);
  // Points the links at the left or the right child's rows.
  void ReadFrom(bool left);
  // The value of pair's column in the current row of the left or the right side, read from the
  // side's result table once while the side stands on that row.
  const TQVXVariant& PairValue(bool left, size_t pair);
  // Moves the left or the right side to its first or its next row (and forgets what was read of
  // the row it stood on).
  void Step(bool left, bool first);
  // The two current rows compared pair by pair, nulls below every value.
  TQVXCompareResult CompareRows();
  // The side that gave the last row of a merge moves on; true when both sides have a row to
  // compare, else the row of the side left (if any) is the merge's and at_end_ is set.
  bool StepMergeBothSides();
  // UNION without ALL: the two ordered sides merged, the smaller row first and a row of both
  // sides once; the result table's unique index drops the repeats within one side.
  void NextOfMerge();
  // UNION ALL merged in order: the smaller row of the two sides next, the left one of two equal.
  void NextOfMergeAll();
  // The next row of the merge, as the kind of operation gives it (repeats within a side too).
  void StepToNextRow();
  // Moves past the rows equal to the last one given, then keeps the row it stands on.
  void PassRepeats();
  bool SameAsLastRow();
  TQVXAO& LeftChild() const { return *TQVXAO::Left(); }
  TQVXAO& RightChild() const { return *TQVXAO::Right(); }

  TQVXSetOperationKind kind_;
  bool remove_duplicates_ = false;
  // The merge reads its sides in the order of the pairs (not UNION ALL, unless merges_all_).
  bool ordered_ = false;
  // UNION ALL merging its ordered sides, every row kept.
  bool merges_all_ = false;
  bool rows_stored_in_merge_order_ = false;
  // Asked to stream by a merge above, which needs the rows in the order of the pairs.
  bool streams_in_merge_order_ = false;
  bool at_end_ = false;
  bool first_step_ = false;
  // Both children stand on their first rows as their opening left them, until the first read.
  bool children_at_first_ = false;
  bool from_left_ = true;
  std::vector<int32_t> left_columns_;
  std::vector<int32_t> right_columns_;
  // The children's links that show the pairs.
  std::vector<int32_t> left_links_;
  std::vector<int32_t> right_links_;
  std::unique_ptr<TQVXSetSideRows> left_rows_;
  std::unique_ptr<TQVXSetSideRows> right_rows_;
  // While the merge gives a row of a sorted side: its values by link (the pairs first), which the
  // links read in place of the side's table (SetKeptRow).
  std::vector<std::unique_ptr<TQVXVariant>> sorted_row_;
  // The values of a side's current row read so far, by pair (Read[pair] != 0).
  struct TSideRow {
    std::vector<std::unique_ptr<TQVXVariant>> Values;
    std::vector<uint8_t> Read;
  };
  TSideRow left_row_;
  TSideRow right_row_;
  // The merge drops the repeats; the last row it gave, one value per pair.
  bool drops_repeats_in_merge_ = false;
  bool has_last_row_ = false;
  std::vector<std::unique_ptr<TQVXVariant>> last_row_;
  // Every pair compares in the merge as the unique index would compare the stored values: one
  // type on both sides (no value converted on the way in), and texts short enough for the
  // index to key them whole.
  bool pairs_compare_as_stored_ = true;
};

}  // namespace qvx
