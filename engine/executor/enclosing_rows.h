#pragma once
// The rows that enclose a subquery's query, out to the outermost query's, as a column reference
// meets them: a table that the subquery reads under an alias yields its real name to a row of
// that name at any depth, not only to the nearest enclosing row, and to a query whose FROM list
// has an item of that name while the row in reach shows only part of that query.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/column_source.h"
#include "engine/schema/definition_names.h"

namespace qvx {

// Whether row, or a row that encloses it (EnclosingSource), has the column, or belongs to a
// query with a FROM item that goes by table_name itself.
inline bool SomeRowOutTakes(TQVXColumnSource* row, std::string_view table_name, std::string_view field_name) {
  TQVXColumnInfo info;
  for (; row != nullptr; row = row->EnclosingSource())
    if (row->FindColumn(table_name, field_name, false, info) || row->QueryItemGoesBy(table_name)) return true;
  return false;
}

// Whether the names a query's FROM items go by (nullptr: none known) hold qualifier.
inline bool ItemNamesHold(const std::shared_ptr<const std::vector<std::string>>& names,
                          std::string_view qualifier) {
  if (names == nullptr) return false;
  for (const std::string& name : *names)
    if (SameIdentifier(name, qualifier)) return true;
  return false;
}

}  // namespace qvx
