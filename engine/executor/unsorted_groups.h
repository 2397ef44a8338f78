#pragma once
// TQVXGroupTable: the groups of a GROUP BY whose rows arrive in no order of their keys. A group
// holds its key (the group columns of the last row it took), the other columns kept from that
// row, and one accumulated state per aggregate. Groups are found by key, compared as the walk
// over sorted rows compares adjacent keys, and come out in ascending key order, nulls first: the
// order of the index that the sorted walk reads. Where the keys are fixed-width numbers the groups
// are found by their keys hashed in place (TQVXNumberGroupKeys) until a key that is not comes.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/expr_node_aggregated.h"
#include "engine/executor/number_group_keys.h"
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
    // The group's place among the table's groups.
    int32_t number = 0;
  };

  // column_names name the key's columns in errors. With numbers_hashed, keys of fixed-width
  // numbers are hashed (the engine options' GroupKeysHashed).
  TQVXGroupTable(std::vector<std::string> column_names, size_t kept_count, size_t aggregate_count,
                 bool numbers_hashed = false);

  // Forgets the groups; their memory stays for the next fill's groups (the table is kept
  // between runs of a prepared statement's tree).
  void Clear();
  // Whether the table serves groups of these columns, kept columns and aggregates.
  bool Fits(const std::vector<std::string>& column_names, size_t kept_count, size_t aggregate_count) const {
    return column_names == column_names_ && kept_count == kept_count_ && aggregate_count == aggregate_count_;
  }
  // The group of key, or a new one. Either way the group's key takes key's values (which are
  // equal to its own) and key is left with values to overwrite.
  Group& Take(TQVXGroupKey& key);
  // The groups in key order, into ordered.
  void Ordered(std::vector<Group*>& ordered) const;
  bool NumbersHashed() const { return numbers_hashed_; }
  // Whether every key of the last fill was found by its numbers hashed.
  bool FoundByNumbers() const { return by_numbers_; }

 private:
  // Compares key vectors; nulls first, as the sorted walk orders them.
  struct KeyOrder {
    const TQVXGroupTable* table;
    bool operator()(const TQVXGroupKey& a, const TQVXGroupKey& b) const { return table->Less(a, b); }
  };

  bool Less(const TQVXGroupKey& a, const TQVXGroupKey& b) const;
  bool Same(const TQVXGroupKey& a, const TQVXGroupKey& b) const;
  // A new group of key, as Take makes it; listed, not indexed.
  Group& AddGroup(TQVXGroupKey& key);
  // The groups found by numbers so far go to the index by comparison, which finds every group
  // from now on.
  void IndexByComparison();

  std::vector<std::string> column_names_;
  size_t kept_count_;
  size_t aggregate_count_;
  // The groups of the fill, group_count_ of them, followed by groups of earlier fills kept for
  // reuse.
  std::vector<std::unique_ptr<Group>> groups_;
  size_t group_count_ = 0;
  // The groups by a copy of the key each was made with, which nothing changes: a group's own key
  // changes hands with every row it takes and when it is shown, and must not move the group
  // within the order it is found by.
  std::map<TQVXGroupKey, Group*, KeyOrder> index_;
  // The group of the previous row: rows of one group often come together.
  Group* last_ = nullptr;
  bool numbers_hashed_;
  // While true the groups are found by number_keys_ alone and index_ is empty.
  bool by_numbers_ = false;
  TQVXNumberGroupKeys number_keys_;
};

}  // namespace qvx
