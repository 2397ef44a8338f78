/*
 * Orders a table by making a temporary index over the order's columns and setting its name on the
 * table.
 */
#include "engine/executor/temporary_index_sort.h"

#include <string>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"

namespace qvx {

void TQVXTemporaryIndexSort::Apply(TQVXTable& table, const std::vector<TQVXOrderColumn>& order) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (cursor == nullptr) throw EQVXException(10041, "Nil pointer occured");
  bool created = false;
  std::string index_name;
  TQVXIndexOrderLists lists = ToIndexOrderLists(order);
  cursor->CreateTemporaryIndex(std::move(lists.Fields), lists.Directions, lists.CaseModes, created,
                               index_name);
  // The name the cursor gives back is set on the table, so that the table's data set steps along
  // that index.
  table.SetIndexName(index_name);
}

}  // namespace qvx
