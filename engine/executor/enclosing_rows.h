#pragma once
// The rows that enclose a subquery's query, out to the outermost query's, as a column reference
// meets them: a table that the subquery reads under an alias yields its real name to a row of
// that name at any depth, not only to the nearest enclosing row.

#include <string_view>

#include "engine/expressions/column_source.h"

namespace qvx {

// Whether row, or a row that encloses it (EnclosingSource), has the column.
inline bool SomeRowOutHas(TQVXColumnSource* row, std::string_view table_name, std::string_view field_name) {
  TQVXColumnInfo info;
  for (; row != nullptr; row = row->EnclosingSource())
    if (row->FindColumn(table_name, field_name, false, info)) return true;
  return false;
}

}  // namespace qvx
