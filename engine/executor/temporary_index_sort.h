#pragma once
// TQVXTemporaryIndexSort: a stored table's rows read in an order through a temporary index made
// over the order's columns (texts keyed whole as far as an index can), which the table's data set
// then steps along. The index's key comparison is the order every sort of this engine gives
// (collation, case mode, nulls, descending columns), its ties in the order the rows were stored.
// The way for rows a sort in memory does not take: a key an index would cut, a BLOB column, a row
// larger than a block, a table that is not the operator's own, and at run time rows past what a
// sort in memory may hold; and the way a row limit reads the first rows of a child in order.

#include <vector>

#include "engine/executor/order_column.h"

namespace qvx {

class TQVXTable;

class TQVXTemporaryIndexSort {
 public:
  // Orders table, open, by a temporary index over order's columns (made now, or the one the
  // table has over the same columns).
  static void Apply(TQVXTable& table, const std::vector<TQVXOrderColumn>& order);
};

}  // namespace qvx
