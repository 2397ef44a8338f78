#pragma once
// TQVXGroupTable: the groups of a GROUP BY whose rows arrive in no order of their keys. A group
// holds its key (the group columns of the last row it took), the other columns kept from that
// row, and one accumulated state per aggregate. Groups are found by key, compared as the walk
// over sorted rows compares adjacent keys, and come out in ascending key order, nulls first: the
// order of the index that the sorted walk reads.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/expr_node_aggregated.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

using TQVXGroupKey = std::vector<std::unique_ptr<TQVXVariant>>;

// Whether two values of a group column are one group; raises 10340 naming column_name when the
// values cannot be compared.
bool SameGroupValue(const TQVXVariant& a, const TQVXVariant& b, const std::string& column_name);

class TQVXGroupTable {
 public:
  struct Group {
    TQVXGroupKey key;
    // The kept columns that no group column gives, as the group's last row had them.
    TQVXGroupKey kept;
    std::unique_ptr<TQVXExprNodeAggregated::State[]> states;
  };

  // column_names name the key's columns in errors.
  TQVXGroupTable(std::vector<std::string> column_names, size_t kept_count, size_t aggregate_count);

  void Clear();
  // The group of key, or a new one. Either way the group's key takes key's values (which are
  // equal to its own) and key is left with values to overwrite.
  Group& Take(TQVXGroupKey& key);
  // The groups in key order.
  std::vector<Group*> Ordered() const;

 private:
  // Compares key vectors; nulls first, as the sorted walk orders them.
  struct KeyOrder {
    const TQVXGroupTable* table;
    bool operator()(const TQVXGroupKey& a, const TQVXGroupKey& b) const { return table->Less(a, b); }
  };

  bool Less(const TQVXGroupKey& a, const TQVXGroupKey& b) const;
  bool Same(const TQVXGroupKey& a, const TQVXGroupKey& b) const;

  std::vector<std::string> column_names_;
  size_t kept_count_;
  size_t aggregate_count_;
  std::vector<std::unique_ptr<Group>> groups_;
  // The groups by a copy of the key each was made with, which nothing changes: a group's own key
  // changes hands with every row it takes and when it is shown, and must not move the group
  // within the order it is found by.
  std::map<TQVXGroupKey, Group*, KeyOrder> index_;
  // The group of the previous row: rows of one group often come together.
  Group* last_ = nullptr;
};

}  // namespace qvx
