#pragma once
// TQVXTableIndexOrder: the order an index the table has already gives, so that a table read
// along it needs no sort of its rows: an index whose columns start with the order's columns in
// their directions and case modes. A base table's ORDER BY is met so (its data set steps along
// the index); where no index serves, the table's order is met by a temporary index
// (TQVXTemporaryIndexSort), or an operator above takes it over and sorts the rows in memory.

#include <vector>

#include "engine/executor/order_column.h"

namespace qvx {

class TQVXLocalCursor;

class TQVXTableIndexOrder {
 public:
  // Whether an index of cursor's table orders its rows as order asks.
  static bool Serves(TQVXLocalCursor& cursor, const std::vector<TQVXOrderColumn>& order);
};

}  // namespace qvx
