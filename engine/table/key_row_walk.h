#pragma once
// TQVXKeyRowWalk: where a reader that walks the records of one key of an index, one by one and
// without a cursor of its own (TQVXTableData::ReadFirstKeyRow, ReadNextKeyRow), stands: the
// record it read last and that record's place in the index, so that the next step starts there
// instead of seeking the record's key again.

#include <cstdint>

#include "engine/btree/index_position_cache.h"
#include "engine/storage/record_id.h"

namespace qvx {

struct TQVXKeyRowWalk {
  TQVXRecordID RecordID;
  TQVXIndexPositionCache Position;
  // The records read for the key so far: a walk that reads more than the table can hold goes
  // round in circles, which only a damaged index makes it do.
  int64_t Steps = 0;
};

}  // namespace qvx
