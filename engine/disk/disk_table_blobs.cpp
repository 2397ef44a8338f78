// BLOB values of a disk table as cursors see them: streams over a field's value, the raw stored
// bytes for copies between tables, and the values cached for record buffers.

#include <cstring>
#include <utility>

#include "engine/compress/compressed_blob_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/temporary_stream.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_fields.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// A null buffer, or a table whose field manager is gone, has no cached BLOB values to drop, so
// nothing is freed.
void TQVXDiskTableData::FreeRecordBuffer(uint8_t* buffer) {
  if (buffer == nullptr || FieldManager() == nullptr) return;
  FreeRecordBlobs(buffer);
}

void TQVXDiskTableData::StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) {
  // ReportingDamage turns an engine error met in a file marked for repair into the needs-repair
  // error; the table lock and RequireOpen come first so the BLOB manager exists while the stream
  // is stored into the cursor's buffer.
  return ReportingDamage(cursor.SessionID(), [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20365);
    blob_manager_->StoreBlobStream(cursor.RecordBuffer(), field_no, stream);
  });
}

void TQVXDiskTableData::FreeBlob(uint8_t* buffer, int32_t field_no) {
  TQVXTableLock lock(*this);
  // A closed table has no BLOB manager and so no cached values to drop.
  if (!blob_manager_) return;
  // Passes true where ReleaseRecordBlobs passes false, matching the header's rule that FreeBlob
  // drops a changed value too.
  blob_manager_->FreeBlobData(buffer, field_no, true);
}

void TQVXDiskTableData::ReleaseRecordBlobs(uint8_t* record_buffer) {
  TQVXTableLock lock(*this);
  // Nothing to release when the table is closed, the buffer is null or the table has no BLOB
  // fields.
  if (!blob_manager_ || record_buffer == nullptr || !FieldManager()->HasBlobFields()) return;
  for (const int32_t i : FieldManager()->BlobFieldNos()) blob_manager_->FreeBlobData(record_buffer, i, false);
}

std::unique_ptr<TQVXLocalBLOBStream> TQVXDiskTableData::OpenBlob(TQVXCursor& cursor, bool, int32_t field_no,
                                                                 TQVXBlobOpenMode mode) {
  return ReportingDamage(cursor.SessionID(), [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20365);
    const TQVXFieldDefs& fields = FieldManager()->FieldDefs();
    // Only the range of field_no is checked here, and an out-of-range number gives 20348.
    if (field_no < 0 || field_no >= fields.GetCount()) {
      throw EQVXException(20348, "Field #%d is not a BLOB field", {field_no});
    }
    const TQVXFieldDef& def = *fields.GetFieldDef(field_no);
    if (def.BlobBlockSize() == 0) throw EQVXException(20149, "Stream block size = 0 is not allowed");
    auto underlying = std::make_unique<TQVXTemporaryStream>(DisableTempFiles(), &database_->FileSystem());
    TQVXBLOBDescriptor descriptor;
    // A write, a cursor without a record buffer or a null field opens an empty stream with a
    // default descriptor, and nothing is read from the file.
    const bool is_new =
        mode == bomWrite || cursor.RecordBuffer() == nullptr || IsFieldNull(cursor.RecordBuffer(), field_no);
    if (!is_new) {
      // A value read from a file that a commit cut short may be half written, as a row may.
      if (MultiUserTable()) RaiseWhenMarkedForRepair(cursor.SessionID());
      // If the read throws or gives a negative size, the value just cached for the buffer's field
      // is dropped; Dismiss keeps it once the read succeeded.
      rtl::ScopeGuard free_data([&] { blob_manager_->FreeBlobData(cursor.RecordBuffer(), field_no, false); });
      blob_manager_->ReadBlobToStream(cursor.SessionID(), cursor.RecordBuffer(), field_no, descriptor,
                                      *underlying);
      if (descriptor.BLOBSize < 0) throw EQVXException(20248, "Invalid blob field size");
      free_data.Dismiss();
    }
    return TQVXLocalBLOBStream::OpenField(def, field_no, mode, cursor, std::move(underlying), descriptor,
                                          is_new);
  });
}

void TQVXDiskTableData::GetBlobData(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer,
                                    TQVXBLOBHeader& header, TQVXValueBuffer& data) {
  return ReportingDamage(cursor != nullptr ? cursor->SessionID() : -2, [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20365);
    // Reset first, so a null field returns an empty header and no bytes.
    header = TQVXBLOBHeader{};
    data = TQVXValueBuffer();
    if (IsFieldNull(buffer, field_no)) return;
    // Without a cursor the read runs as the system session (-2), as in ReportingDamage above.
    const int32_t session_id = cursor != nullptr ? cursor->SessionID() : -2;
    if (MultiUserTable()) RaiseWhenMarkedForRepair(session_id);
    // A value cached for the buffer (perhaps changed and not yet posted) is the one to copy;
    // otherwise the stored value is read without attaching a cache entry to the caller's buffer.
    TQVXBlobRef ref;
    TQVXCachedBlob stored;
    const TQVXCachedBlob* blob = blob_manager_->GetBlobRef(buffer, field_no, ref);
    if (blob == nullptr) {
      if (!ref.NamesStoredValue()) throw EQVXException(20291, "Cannot read BLOB field value");
      blob_manager_->ReadBlob(session_id, stored, ref);
      blob = &stored;
    }
    // The header carries the block count, the BLOB size and the byte count actually held.
    header = TQVXBLOBHeader{blob->BlockCount, blob->BlobSize, blob->Data.Size()};
    // Bytes read for this call alone are moved out. Cached bytes are copied, so the cache keeps
    // its own, and an empty cached value leaves data empty.
    if (blob == &stored) {
      data = std::move(stored.Data);  // read for this call alone: handed over, not copied
    } else if (blob->Data.Size() > 0) {
      data = TQVXValueBuffer(blob->Data.Size());
      std::memcpy(data.Data(), blob->Data.Data(), static_cast<size_t>(blob->Data.Size()));
    }
  });
}

void TQVXDiskTableData::SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer,
                                    const TQVXBLOBHeader& header, const uint8_t* data) {
  TQVXTableLock lock(*this);
  RequireOpen(20365);
  // As in GetBlobData, a missing cursor means the system session.
  blob_manager_->SetBlobData(cursor != nullptr ? cursor->SessionID() : -2, buffer, field_no, header, data);
}

void TQVXDiskTableData::SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer,
                                    const TQVXBLOBHeader& header, TQVXValueBuffer&& data) {
  TQVXTableLock lock(*this);
  RequireOpen(20365);
  // The buffer is moved on so the BLOB manager can take it over rather than copy it.
  blob_manager_->SetBlobData(cursor != nullptr ? cursor->SessionID() : -2, buffer, field_no, header,
                             std::move(data));
}

}  // namespace qvx
