#pragma once
// The order in which the tables of a FROM list of commas are joined. Joined in the order written,
// a table that no equality links to the tables before it makes a cross product, even where a
// later table would have linked it: a chain of equalities listed out of its order multiplies its
// rows at every such step. The plan keeps the written order unless it makes more cross products
// than the tables' links need; then it starts from the cheapest table and adds, one by one, a
// table linked to those already joined (a cross product only where none is). The statement
// shows its columns in the written order whatever the join order.
//
// Equal columns make classes: a = b and b = c give a = c where the three compare by one rule
// (so that equality is transitive among them), and a table links to every column of a class
// that one of its columns belongs to, not only to the column its own equality names.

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

// A column that an equality names: the table it belongs to (a position in the written order),
// and whether an index of that table leads with it.
struct TQVXJoinColumn {
  size_t Table = 0;
  bool Indexed = false;
};

// An equality between two columns (positions in a list of TQVXJoinColumn). Transitive when both
// sides compare by the same rule (two integers, two floats of one size, two texts of one type),
// so that it joins the two columns' classes; any other equality links only its own two columns.
struct TQVXColumnEquality {
  size_t First = 0;
  size_t Second = 0;
  bool Transitive = false;
};

// The class of each of column_count columns: one number for all the columns that transitive
// equalities chain together, the column's own position for a column in no such chain.
std::vector<size_t> EqualityClasses(size_t column_count, const std::vector<TQVXColumnEquality>& equalities);

// The links between tables that the equalities make: each equality's own, and those implied,
// one between any two columns of different tables in one class.
struct TQVXEqualityLinks {
  std::vector<TQVXJoinOrderLink> Own;
  std::vector<TQVXJoinOrderLink> Implied;
};
TQVXEqualityLinks EqualityLinks(const std::vector<TQVXJoinColumn>& columns,
                                const std::vector<TQVXColumnEquality>& equalities);

// The positions of the tables in join order; the written order (0, 1, ...) when it already
// makes no more cross products than the own links need. Implied links choose the order once
// it changes, but never by themselves keep a written order that the own links cross: a
// written order that reaches each table only by implied links still starts where a cheap
// table is, not where it was written. A table with an own link to those joined is joined by
// it (so read by key only where that link's column is indexed); an implied link counts only
// for a table without one.
std::vector<size_t> PlanJoinOrder(const std::vector<TQVXJoinOrderTable>& tables,
                                  const std::vector<TQVXJoinOrderLink>& links,
                                  const std::vector<TQVXJoinOrderLink>& implied = {});

}  // namespace qvx
