#pragma once
// TQVXOrderColumn: one column of an operator's ORDER BY. The operators keep an order as a list of
// these; the table layer takes it as parallel lists of names, directions and case modes, made at
// the one place where an order becomes an index.

#include <string>
#include <vector>

namespace qvx {

class TQVXIndexDef;

struct TQVXOrderColumn {
  std::string Column;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// An order in the form the table layer's index calls take: one direction ("ASC", "DESC") and one
// case mode ("CASE", "NO_CASE") per field.
struct TQVXIndexOrderLists {
  std::vector<std::string> Fields;
  std::vector<std::string> Directions;
  std::vector<std::string> CaseModes;
};

inline TQVXIndexOrderLists ToIndexOrderLists(const std::vector<TQVXOrderColumn>& order) {
  TQVXIndexOrderLists lists;
  for (const TQVXOrderColumn& column : order) {
    lists.Fields.push_back(column.Column);
    lists.Directions.emplace_back(column.Descending ? "DESC" : "ASC");
    lists.CaseModes.emplace_back(column.CaseInsensitive ? "NO_CASE" : "CASE");
  }
  return lists;
}

// Each name ascending, letter case significant: the order a key or a merge reads by.
inline std::vector<TQVXOrderColumn> AscendingOrder(const std::vector<std::string>& names) {
  std::vector<TQVXOrderColumn> order;
  order.reserve(names.size());
  for (const std::string& name : names) order.push_back({name, false, false});
  return order;
}

// The columns a temporary index over order gets, set in definition: each field by name with its
// direction and case mode, and the whole of a text in the key.
void SetOrderIndexColumns(TQVXIndexDef& definition, const std::vector<TQVXOrderColumn>& order);

}  // namespace qvx
