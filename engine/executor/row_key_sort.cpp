/*
 * Chooses the sort once from the key's columns: a single 32-bit INTEGER, DATE or TIME column sorts
 * by radix with the options' minimum rows, a single 64-bit column by number compare, anything else
 * by whole keys.
 */
#include "engine/executor/row_key_sort.h"

#include "engine/table/engine_options.h"
#include "engine/values/base_data_type.h"

namespace qvx {

TQVXRowKeySort ChooseRowKeySort(const std::vector<TQVXKeyColumn>& columns, const TQVXEngineOptions& options) {
  if (columns.size() != 1) return TQVXKeyCompareSort();
  switch (static_cast<TQVXBaseDataType>(columns[0].DataType)) {
    case bdtInt32:
    case bdtDate:
    case bdtTime:
      return TQVXRadixRowSort(options.RadixSortMinRows);
    case bdtInt64:
      return TQVXNumberCompareSort(true);
    default:
      return TQVXKeyCompareSort();
  }
}

}  // namespace qvx
