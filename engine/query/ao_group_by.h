#pragma once
// TQVXAOGroupBy: the groups of GROUP BY and their aggregates, or the single group of an aggregate
// query without GROUP BY. The child delivers its rows sorted by the group columns, so a group's
// rows are adjacent; only one group's aggregate state is held at a time. A group ends at the first
// row whose group columns differ from the group's own, so every row is read once and the child
// may hand its rows over as it makes them; the output row's columns are those of the group's last
// row, kept as it passes. HAVING is the operator's condition, tested on every finished group row.

#include <memory>
#include <string>
#include <vector>

#include "engine/query/ao.h"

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

 private:
  void ResetAggregates();
  void AccumulateRow();
  // Accumulates the rows of the group the child stands on and leaves the child on the first row
  // of the next group (or at its end); the group's last row is kept in last_row_.
  void CollectGroup();
  // The child's current group columns into key.
  void ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key);
  // Whether the two keys are equal, nulls folded (both null equal).
  bool SameGroup();
  // Keeps the stored pass-through columns of the child's current row.
  void KeepRow();
  // Every aggregate column is COUNT(*) and nothing else needs the rows.
  bool CountsRowsOnly() const;

  bool first_step_ = false;
  bool no_group_by_ = true;
  bool at_end_ = false;
  TQVXIntegerArray group_columns_{0, 10, 100};
  std::string group_field_names_;
  // The group's key (its first row's group columns) and the current row's.
  std::vector<std::unique_ptr<TQVXVariant>> group_key_;
  std::vector<std::unique_ptr<TQVXVariant>> row_key_;
  // Per link: the group's last row's value of each stored pass-through column.
  std::vector<std::unique_ptr<TQVXVariant>> last_row_;
  // The links kept in last_row_.
  std::vector<int32_t> kept_links_;
  TQVXVariant read_value_;
};

}  // namespace qvx
