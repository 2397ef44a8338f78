#pragma once
// One item of a select list, of a GROUP BY list or of a list of join columns, and the list that
// holds such items.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expressions/expression.h"

namespace qvx {

struct TQVXSelectListItem {
  // The table name or alias that qualifies the column; may be empty.
  std::string TableName;
  // "*" or "table.*".
  bool AllFields = false;
  // The column name; empty for an expression without a name.
  std::string FieldName;
  // Computed by Expression rather than read from a column.
  bool IsExpression = false;
  // A plain column that stands earlier in the same select list, computed again under a new name.
  bool DuplicateColumn = false;
  // Owned by the item until an operator takes it over.
  std::unique_ptr<TQVXExpression> Expression;
  // The name given with AS; may be empty.
  std::string Alias;
  // The alias was made for a repeated column, not given with AS: the column is shown under its
  // own name unless an earlier column has that name.
  bool AliasGenerated = false;
};

class TQVXFields {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(TQVXSelectListItem item) { items_.push_back(std::move(item)); }
  TQVXSelectListItem& Item(int32_t index) { return items_[static_cast<size_t>(index)]; }
  const TQVXSelectListItem& Item(int32_t index) const { return items_[static_cast<size_t>(index)]; }

 private:
  std::vector<TQVXSelectListItem> items_;
};

}  // namespace qvx
