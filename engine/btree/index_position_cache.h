#pragma once
// TQVXIndexPositionCache: where a cursor last stood in an index, so that the next navigation
// from the same record starts there instead of searching the record's key again. It holds
// while the index (IndexID) and the record manager's change stamp are the same.

#include <cstdint>

#include "engine/btree/key_path.h"
#include "engine/storage/record_id.h"

namespace qvx {

struct TQVXIndexPositionCache {
  TQVXKeyPath KeyPath;
  int32_t IndexID = -1;
  TQVXRecordID RecordID;
  int32_t ChangeStamp = -1;
};

}  // namespace qvx
