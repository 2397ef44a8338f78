// The local cursor's BLOB streams: opening one over a field of the current record (under the
// read lock of a shared table), and closing them, which stores what was written into the record
// buffer.

#include <memory>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_read_lock_release.h"
#include "engine/local/local_cursor.h"
#include "engine/table/database_data.h"

namespace qvx {
namespace {

bool IsWritable(TQVXBlobOpenMode mode) {
  return mode == bomWrite || mode == bomReadWrite;
}

}  // namespace

TQVXLocalBLOBStream* TQVXLocalCursor::OpenBLOB(bool is_inserting, bool is_editing, int32_t field_no,
                                               TQVXBlobOpenMode mode, bool is_browsing) {
  TableDataLock lock(*this);
  result_code_ = rcOK;
  TQVXTableData& table = *table_data_;
  const bool shared_disk_table =
      table.IsDiskTable() && static_cast<TQVXDiskTableData&>(table).DiskDatabase().MultiUser();
  auto open_stream = [&]() -> TQVXLocalBLOBStream* {
    const int32_t table_field = VisibleToTableField(field_no, 10110);
    for (const auto& stream : blob_streams_) {
      if (IsWritable(mode) && stream->FieldNo() == table_field && IsWritable(stream->Mode())) {
        throw EQVXException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                            {table_field, FieldDefs().GetFieldDef(table_field)->Name()});
      }
    }
    blob_streams_.push_back(table.OpenBlob(*this, is_inserting, table_field, mode));
    return blob_streams_.back().get();
  };
  if (!shared_disk_table) return open_stream();
  auto& disk = static_cast<TQVXDiskTableData&>(table);
  if (!disk.LockTable(SessionID(), ltRead, kBlobReadLockRetries, kBlobReadLockDelay, true)) {
    // A refused lock is told apart from a record that is gone: the caller may try again.
    result_code_ = rcTableLocked;
    return nullptr;
  }
  const TQVXTableReadLockRelease release(disk, SessionID());
  if (!is_inserting && !is_editing && is_browsing && blob_streams_.empty()) {
    // A browsed record may have changed since it was read: its BLOB references are read again.
    const TQVXCursorPosition position = SavePosition();
    TQVXCursorPosition current = position;
    current.BOF = 0;
    current.EOF_ = 0;
    RestorePosition(current);
    const TQVXGetResult result = disk.GetRecord(*this, gmCurrent);
    RestorePosition(position);
    if (result != grOK) {
      result_code_ = rcDeletedByOther;
      return nullptr;
    }
  }
  return open_stream();
}

void TQVXLocalCursor::DropBLOBStreams() noexcept {
  while (!blob_streams_.empty()) {
    std::unique_ptr<TQVXLocalBLOBStream> stream = std::move(blob_streams_.back());
    blob_streams_.pop_back();
    if (TQVXBLOBStreamOwner* owner = stream->Owner()) {
      stream->SetOwner(nullptr);
      owner->BLOBStreamClosed(*stream);
    }
  }
}

void TQVXLocalCursor::CloseStream(size_t index) {
  std::unique_ptr<TQVXLocalBLOBStream> stream = std::move(blob_streams_[index]);
  blob_streams_.erase(blob_streams_.begin() + static_cast<std::ptrdiff_t>(index));
  // The owner hears of it whatever storing does: it must not use the stream after this.
  struct OwnerNotice {
    TQVXLocalBLOBStream& stream;
    ~OwnerNotice() {
      if (TQVXBLOBStreamOwner* owner = stream.Owner()) {
        stream.SetOwner(nullptr);
        owner->BLOBStreamClosed(stream);
      }
    }
  } notice{*stream};
  if (table_data_ == nullptr) return;
  if (IsWritable(stream->Mode())) table_data_->StoreBlobStream(*this, stream->FieldNo(), *stream);
  if (table_data_->IsDiskTable() && !stream->Modified())
    table_data_->FreeBlob(RecordBuffer(), stream->FieldNo());
}

void TQVXLocalCursor::CloseBLOB(int32_t field_no) {
  TableDataLock lock(*this);
  const int32_t table_field = VisibleToTableField(field_no, 10118);
  for (size_t i = 0; i < blob_streams_.size();) {
    if (blob_streams_[i]->FieldNo() == table_field) {
      CloseStream(i);
    } else {
      ++i;
    }
  }
}

void TQVXLocalCursor::FreeBLOBStreams(bool only_writable) {
  for (size_t i = 0; i < blob_streams_.size();) {
    if (!only_writable || IsWritable(blob_streams_[i]->Mode())) {
      CloseStream(i);
    } else {
      ++i;
    }
  }
}

}  // namespace qvx
