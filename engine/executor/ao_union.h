#pragma once
// TQVXAOUnion: UNION [ALL], INTERSECT and EXCEPT of two operators. Both children are opened when
// the operator is made, their columns are paired (by position, by name with CORRESPONDING, or
// by a list), and UNION without ALL, INTERSECT and EXCEPT merge the two sides in the order of the
// paired columns. Without ALL a row comes once: the result table's unique index drops the
// repeats within one side, or, with drops_repeats_in_merge where the pairs allow it, the merge
// passes over a row equal to the one it gave last (the sides come in order, so repeats meet).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/ao.h"

namespace qvx {

enum TQVXSetOperationKind : uint8_t { skUnion = 0, skIntersect = 1, skExcept = 2 };

class TQVXAOUnion : public TQVXAO {
 public:
  // by_list nullptr: columns pair by position (or by name with corresponding).
  TQVXAOUnion(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TQVXSetOperationKind kind,
              TQVXAO* outer_operator, TQVXColumnSource* outer_cursor, bool corresponding,
              bool remove_duplicates, const TQVXFields* by_list, bool drops_repeats_in_merge = false);

  // Without ALL the rows are counted only once their repeats are gone: the range stays above.
  void SetRowRange(int64_t first_row, int64_t count) override;

  // The children each hold a part of the rows: no condition may sink into one of them alone.
  TQVXAO* Left() const override { return nullptr; }
  TQVXAO* Right() const override { return nullptr; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }

 private:
  struct TChildColumn {
    std::string Name;
    int32_t FieldNo = 0;
    TQVXFieldType FieldType = qftNone;
    int32_t Size = 0;
  };
  static std::vector<TChildColumn> ColumnsOf(TQVXAO& child);
  // Pairs the children's columns into the links; the code of the error when none pair, else 0.
  int32_t PairColumns(bool corresponding, const TQVXFields* by_list, bool ordered);
  // A base table that can take the merge's order before it opens.
  static bool OpensInOrder(TQVXAO& child);
  // The name under which child shows its column field_no.
  static std::string ShownFieldName(TQVXAO& child, int32_t field_no);
  void AddPair(const TChildColumn& left, const TChildColumn& right, bool ordered);
  // Points the links at the left or the right child's rows.
  void ReadFrom(bool left);
  // The two current rows compared pair by pair, nulls below every value.
  TQVXCompareResult CompareRows();
  // UNION without ALL: the two ordered sides merged, the smaller row first and a row of both
  // sides once; the result table's unique index drops the repeats within one side.
  void NextOfMerge();
  // The next row of the merge, as the kind of operation gives it (repeats within a side too).
  void StepToNextRow();
  // Moves past the rows equal to the last one given, then keeps the row it stands on.
  void PassRepeats();
  bool SameAsLastRow();
  TQVXAO& LeftChild() const { return *TQVXAO::Left(); }
  TQVXAO& RightChild() const { return *TQVXAO::Right(); }

  TQVXSetOperationKind kind_;
  bool remove_duplicates_ = false;
  bool at_end_ = false;
  bool first_step_ = false;
  // Both children stand on their first rows as their opening left them, until the first read.
  bool children_at_first_ = false;
  bool from_left_ = true;
  std::vector<int32_t> left_columns_;
  std::vector<int32_t> right_columns_;
  TQVXVariant left_value_;
  TQVXVariant right_value_;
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
