#include "engine/disk/disk_record_append.h"

#include <utility>

#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"

namespace qvx {

TQVXDiskRecordAppend::TQVXDiskRecordAppend(TQVXDiskTableData& table, TQVXDiskRecordManager& records,
                                           TQVXDiskBlobManager* blobs)
    : table_(table), records_(records), blobs_(blobs) {
  records_.BeginAppendOnly();
  if (blobs_ != nullptr) blobs_->BeginAppendOnly();
}

TQVXDiskRecordAppend::~TQVXDiskRecordAppend() {
  if (finished_) return;
  // The counts the run kept stay with the session's transaction: its commit writes them (and
  // reports a failure), its rollback drops them with the records and values.
  if (blobs_ != nullptr) blobs_->LeaveAppendOnly();
  records_.LeaveAppendOnly();
}

void TQVXDiskRecordAppend::SetBlobData(TQVXCursor& cursor, int32_t field_no, uint8_t* buffer,
                                       const TQVXBLOBHeader& header, TQVXValueBuffer&& data) {
  table_.SetBlobData(&cursor, field_no, buffer, header, std::move(data));
}

void TQVXDiskRecordAppend::Finish() {
  if (finished_) return;
  // A failure leaves the counts to the destructor's hand-over.
  if (blobs_ != nullptr) blobs_->EndAppendOnly();
  records_.EndAppendOnly();
  finished_ = true;
}

}  // namespace qvx
