#pragma once
// TQVXAOGroupBy: the groups of GROUP BY and their aggregates, or the single group of an aggregate
// query without GROUP BY. The child delivers its rows sorted by the group columns, so a group's
// rows are adjacent; only one group's aggregate state is held at a time. HAVING is the
// operator's condition, tested on every finished group row.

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

  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  const std::string& GroupFieldNames() const { return group_field_names_; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }

 private:
  void ResetAggregates();
  void AccumulateRow();
  // Accumulates the rows of the group the child stands on and leaves the child on its last row.
  void CollectGroup();
  // Whether the child's current row belongs to the group whose key was kept.
  bool SameGroup();
  // Every aggregate column is COUNT(*) and nothing else needs the rows.
  bool CountsRowsOnly() const;

  bool first_step_ = false;
  bool no_group_by_ = true;
  bool at_end_ = false;
  TQVXIntegerArray group_columns_{0, 10, 100};
  std::string group_field_names_;
  // The group columns' values of the group being collected.
  std::vector<std::unique_ptr<TQVXVariant>> group_key_;
  TQVXVariant probe_;
};

}  // namespace qvx
