#pragma once
// TQVXIndexPositionCache: where a cursor last stood in an index, so that the next navigation
// from the same record starts there instead of searching the record's key again. It holds
// while the index (IndexID) and the record manager's change stamp are the same.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/btree/key_path.h"
#include "engine/storage/record_id.h"

namespace qvx {

// The values (record ids) of the leaf a cursor last read a value from, copied when that leaf
// was read: the steps inside the leaf (a scan in index order) take their value from here instead
// of fetching the page again for each. It holds while the table is unchanged since, which its
// generation tells (the change stamp may come back to an earlier value).
struct TQVXLeafValues {
  static constexpr size_t kValueSize = TQVXRecordID::kStoredSize;
  int32_t IndexID = -1;
  // The table's generation when the copy was taken (the record manager's Generation).
  int64_t Generation = -1;
  int32_t PageNo = -1;
  // The leaf whose value was read last, while no copy is kept.
  int32_t FirstReadPageNo = -1;
  int32_t Count = 0;
  std::vector<uint8_t> Values;

  // The value of entry entry_no of leaf page_no into value (kValueSize bytes); false when the
  // copy is of another leaf, index or state of the table, or has no such entry.
  bool Take(int32_t index_id, int64_t generation, int32_t page_no, int32_t entry_no, uint8_t* value) const {
    if (index_id != IndexID || generation != Generation || page_no != PageNo || entry_no < 0 ||
        entry_no >= Count)
      return false;
    std::memcpy(value, Values.data() + static_cast<size_t>(entry_no) * kValueSize, kValueSize);
    return true;
  }
};

struct TQVXIndexPositionCache {
  TQVXKeyPath KeyPath;
  int32_t IndexID = -1;
  TQVXRecordID RecordID;
  int32_t ChangeStamp = -1;
  TQVXLeafValues Leaf;
};

}  // namespace qvx
