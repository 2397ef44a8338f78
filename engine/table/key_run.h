#pragma once
// TQVXKeyRun: the records of one key of an index, read in index order in one go, for a reader
// that looks up key after key (a join's side read by key) without stepping a cursor. Each key's
// entries are taken from the index leaf and their records read straight into the run's rows, a
// record buffer each, laid out as a cursor's record buffer. The run keeps where the last key
// ended, so that keys sought in ascending order find theirs in the same leaf or the next one
// without descending from the root.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/btree/key_path.h"
#include "engine/core/value_buffer.h"
#include "engine/storage/record_id.h"

namespace qvx {

struct TQVXKeyRun {
  // The size of one row (the table's record buffer) and the rows of the last key read.
  int32_t RowSize = 0;
  int32_t Count = 0;
  const uint8_t* Row(int32_t i) const {
    return Rows.data() + static_cast<size_t>(i) * static_cast<size_t>(RowSize);
  }
  const TQVXRecordID& RecordID(int32_t i) const { return RecordIDs[static_cast<size_t>(i)]; }

  // The next entry's record, read later into its row.
  void AddRecordID(const TQVXRecordID& record_id) {
    if (RecordIDs.size() <= static_cast<size_t>(Count)) RecordIDs.resize(static_cast<size_t>(Count) + 1);
    RecordIDs[static_cast<size_t>(Count)] = record_id;
    ++Count;
  }
  // Room for Count rows, kept from earlier keys where there is some.
  uint8_t* RowRoom() {
    const size_t end = static_cast<size_t>(Count) * static_cast<size_t>(RowSize);
    if (Rows.size() < end) Rows.resize(end);
    return Rows.data();
  }

  std::vector<uint8_t> Rows;
  std::vector<TQVXRecordID> RecordIDs;
  // The index key sought, and the path the reader walks; kept so that a lookup allocates nothing.
  TQVXValueBuffer Key;
  TQVXKeyPath Path;
  // Where the last key's entries ended, valid while the index holds the same entries: the index
  // and the table's position stamp it was taken under.
  TQVXKeyPath Near;
  int32_t NearIndexID = -1;
  int32_t NearStamp = 0;
  // Near stands on the first entry after the last key's entries: the next key, when it is the
  // next in the index, begins there.
  bool AfterKey = false;
};

}  // namespace qvx
