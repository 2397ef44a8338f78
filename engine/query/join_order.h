#pragma once
// The order in which the tables of a FROM list of commas are joined. Joined in the order written,
// a table that no equality links to the tables before it makes a cross product, even where a
// later table would have linked it: a chain of equalities listed out of its order multiplies its
// rows at every such step. The plan keeps the written order unless it makes more cross products
// than the tables' links need; then it starts from the cheapest table and adds, one by one, a
// table linked to those already joined (a cross product only where none is). The statement
// shows its columns in the written order whatever the join order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx {

// One table of the list, in the written order.
struct TQVXJoinOrderTable {
  int64_t Records = 0;
  // An equality with a constant on an indexed column of the table bounds its rows.
  bool BoundByConstant = false;
};

// An equality between a column of table First and a column of table Second (positions in the
// written order); Indexed* tells whether an index of that table leads with its column, so that
// it may be read by key when it joins second.
struct TQVXJoinOrderLink {
  size_t First = 0;
  size_t Second = 0;
  bool IndexedFirst = false;
  bool IndexedSecond = false;
};

// The positions of the tables in join order; the written order (0, 1, ...) when it already
// makes no more cross products than needed.
std::vector<size_t> PlanJoinOrder(const std::vector<TQVXJoinOrderTable>& tables,
                                  const std::vector<TQVXJoinOrderLink>& links);

}  // namespace qvx
