#pragma once
// TQVXFieldSpot: where a field lies in a data set's row buffers, kept by a reader that lends the
// field row after row. The data set finds it and says when it no longer holds.

#include <cstdint>

#include "engine/values/base_data_type.h"

namespace qvx {

// Where a field lies in a data set's row buffers, found once for a reader that lends it row after
// row (TQVXDataSet::LendFieldAt); it holds while the data set's cursor and the fields it shows
// stand (TQVXDataSet::LayoutChanges).
struct TQVXFieldSpot {
  // The data set's count of layout changes when the spot was found; 0: never found.
  uint64_t Layout = 0;
  // The field's number among the table's fields; -1: its value is not read from the row's buffer
  // (a BLOB, a field the cursor does not show).
  int32_t TableFieldNo = -1;
  int32_t Offset = 0;
  int32_t Size = 0;
  TQVXBaseDataType BaseType = bdtNone;
};

}  // namespace qvx
