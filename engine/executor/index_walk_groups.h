#pragma once
// TQVXIndexWalkGroups: the groups of a GROUP BY read straight off an index whose leading columns
// are the group columns, in one walk over its leaf pages. Each entry is a row: its fields come
// from the entry's key when the index holds every field the grouping reads, else from the record
// the entry names. Rows of a group are adjacent; a group ends at the first row whose group
// columns differ from the group's, and holds what the walk over sorted rows gives: the key and
// the kept columns of its last row, and its aggregates accumulated row by row in index order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/value_buffer.h"
#include "engine/executor/unsorted_groups.h"
#include "engine/table/index_walk.h"
#include "engine/table/row_field.h"

namespace qvx {

class TQVXTableData;

class TQVXIndexWalkGroups : public TQVXIndexWalkVisitor {
 public:
  // What the grouping reads of each row, by table field number.
  struct Plan {
    std::vector<int32_t> group_fields;
    // The group columns' names, for errors.
    std::vector<std::string> group_names;
    std::vector<int32_t> kept_fields;
    // The aggregates in the order the rows are accumulated, and per aggregate the table field its
    // operand is (kAccumulates: the aggregate evaluates its operand itself, through the view).
    std::vector<TQVXExprNodeAggregated*> aggregates;
    std::vector<int32_t> aggregate_fields;
    // Per link of the grouping operator: the table field the view shows for it (-1: none). Empty
    // when no aggregate reads the view.
    std::vector<int32_t> view_fields;
  };
  static constexpr int32_t kAccumulates = -1;

  // groups receives the groups in index order.
  TQVXIndexWalkGroups(Plan plan, TQVXTableData& table, int32_t session_id,
                      std::vector<std::unique_ptr<TQVXGroupTable::Group>>& groups);

  // The current row's value per link, for the aggregates that read it themselves.
  const std::vector<std::unique_ptr<TQVXVariant>>& View() const { return view_; }

  // False when the index does not give the group order the plan asks for.
  bool Start(const TQVXRecordKeyRef& key_ref) override;
  void Leaf(const TQVXBTree::LeafEntries& entries) override;
  // Ends the last group; the aggregates keep pointing at its states.
  void Finish();

 private:
  // Where a field lies in a row: a key or a record buffer, as the walk reads the rows.
  TQVXRowField& Reader(int32_t table_field_no) { return readers_[static_cast<size_t>(table_field_no)]; }
  // A value as the table's cursor gives it: borrowed from row, or a null without type.
  static void Read(const TQVXRowField& field, const uint8_t* row, TQVXVariant& value);
  void Row(const uint8_t* row);
  // Whether row's group columns hold the bytes kept for the group.
  bool SameKeyBytes(const uint8_t* row) const;
  bool SameKeyValues(const uint8_t* row);
  void KeepKeyBytes(const uint8_t* row);
  void KeepRowBytes(const uint8_t* row);
  void StartGroup(const uint8_t* row);
  void EndGroup();
  void Accumulate(const uint8_t* row);

  Plan plan_;
  TQVXTableData& table_;
  int32_t session_id_;
  std::vector<std::unique_ptr<TQVXGroupTable::Group>>& groups_;
  std::vector<TQVXRowField> readers_;
  bool from_keys_ = false;
  // Read from the keys, the group columns lead the key: their null flags and bytes are its first
  // key_prefix_ bytes, laid out as key_bytes_ keeps them (0: compared column by column).
  size_t key_prefix_ = 0;
  TQVXValueBuffer record_;
  // Per group column and per kept column: a null flag byte and the field's bytes, of the last row.
  std::vector<uint8_t> key_bytes_;
  std::vector<uint8_t> kept_bytes_;
  // Read from the keys, the last row seen in the leaf at hand: its kept columns are copied only
  // when its group or its leaf ends.
  const uint8_t* last_row_ = nullptr;
  std::vector<std::unique_ptr<TQVXVariant>> view_;
  TQVXGroupTable::Group* group_ = nullptr;
  TQVXVariant value_;
  TQVXVariant other_value_;
};

}  // namespace qvx
