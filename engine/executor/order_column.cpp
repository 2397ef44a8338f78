/*
 * Writes an ORDER BY list into an index definition, one index column per order column, in the
 * list's order.
 */
#include "engine/executor/order_column.h"

#include <cstddef>
#include <cstdint>

#include "engine/schema/index_def.h"

namespace qvx {

void SetOrderIndexColumns(TQVXIndexDef& definition, const std::vector<TQVXOrderColumn>& order) {
  definition.SetColumnCount(static_cast<int32_t>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    TQVXIndexColumn& column = *definition.GetColumn(static_cast<int32_t>(i));
    column.SetFieldName(order[i].Column);
    // Flags are written as 255 for true and 0 for false.
    column.SetDescending(order[i].Descending ? 255 : 0);
    column.SetCaseInsensitive(order[i].CaseInsensitive ? 255 : 0);
    column.SetMaxIndexedLength(TQVXIndexColumn::kWholeTextKeyLength);
  }
}

}  // namespace qvx
