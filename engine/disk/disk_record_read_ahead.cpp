/*
 * Keeps read-ahead on in the record manager for exactly this object's lifetime, beginning it with
 * the window size at construction and ending it at destruction, while the table's own walk reads
 * the records.
 */
#include "engine/disk/disk_record_read_ahead.h"

#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"

namespace qvx {

TQVXDiskRecordReadAhead::TQVXDiskRecordReadAhead(TQVXDiskTableData& table, TQVXDiskRecordManager& records,
                                                 int32_t session_id, int32_t window_bytes)
    : table_(table), records_(records), session_id_(session_id) {
  records_.BeginReadAhead(window_bytes);
}

TQVXDiskRecordReadAhead::~TQVXDiskRecordReadAhead() {
  records_.EndReadAhead();
}

bool TQVXDiskRecordReadAhead::ForEachRecord(uint8_t* row, const std::function<bool()>& visit) {
  // The walk is the table's ReadEachRecord under the stored session id, and its result is returned
  // unchanged.
  return table_.ReadEachRecord(session_id_, row, visit);
}

}  // namespace qvx
