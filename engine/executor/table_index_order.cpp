#include "engine/executor/table_index_order.h"

#include <utility>

#include "engine/local/local_cursor.h"

namespace qvx {

bool TQVXTableIndexOrder::Serves(TQVXLocalCursor& cursor, const std::vector<TQVXOrderColumn>& order) {
  // Most tables have no index that starts where the order does: that is told without the lists.
  if (!order.empty() && !cursor.HasIndexLeadingWith(order.front().Column)) return false;
  TQVXIndexOrderLists lists = ToIndexOrderLists(order);
  return cursor.HasIndexOnFields(std::move(lists.Fields), lists.Directions, lists.CaseModes);
}

}  // namespace qvx
