/*
 * Joins the parts of an in-memory table: records go to a memory record manager, index pages to a
 * memory page manager, and each BLOB field's value to blobs_, with the record buffer holding only
 * its handle. Writing a BLOB frees the field's old value before storing the new one. A null field
 * holds no handle, so freeing skips it. Deletes and updates run under the table lock, keep the
 * index keys and a built filter bitmap in step with the stored record, and end with
 * CommitOutsideTransaction.
 */
#include "engine/memory/memory_table_data.h"

#include <cstring>
#include <limits>

#include "engine/core/qvx_exception.h"
#include "engine/core/temporary_stream.h"
#include "engine/core/value_buffer.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_fields.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

TQVXMemoryTableData::TQVXMemoryTableData(TQVXDatabaseServices& database_data)
    : TQVXUnloggedTableData(database_data, std::make_unique<TQVXMemoryPageManager>()) {
  SetDisableTempFiles(true);
}

TQVXMemoryTableData::~TQVXMemoryTableData() = default;

TQVXMemoryPageManager& TQVXMemoryTableData::MemoryPageManager() {
  return static_cast<TQVXMemoryPageManager&>(OwnPageManager());
}

TQVXMemoryRecordManager* TQVXMemoryTableData::MemoryRecordManager() const {
  return static_cast<TQVXMemoryRecordManager*>(RecordManager());
}

void TQVXMemoryTableData::CreateRecordManager() {
  SetRecordManager(nullptr);
  SetRecordManager(std::make_unique<TQVXMemoryRecordManager>(GetRecordBufferSize(), kGrowthStep));
}

void TQVXMemoryTableData::SetConstraintDefs(const TQVXConstraintDefs& defs) {
  // Every def is checked before the base class sees any. A type other than primary key, unique,
  // not null or check raises 30040.
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const uint8_t type = defs.GetConstraintDef(i)->ConstraintType();
    if (type != ctPrimaryKey && type != ctUnique && type != ctNotNull && type != ctCheck) {
      throw EQVXException(30040, "Not implemented yet");
    }
  }
  TQVXTableData::SetConstraintDefs(defs);
}

void TQVXMemoryTableData::CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                                      const TQVXIndexDefs& index_defs,
                                      const TQVXConstraintDefs& constraint_defs) {
  if (field_defs.GetCount() == 0)
    throw EQVXException(10025, "Error creating table - no fields were specified");
  SetTableName(cursor.TableName());
  BuildTable(cursor, field_defs, index_defs, constraint_defs);
}

void TQVXMemoryTableData::EmptyTable(TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  // Without a cursor the work runs as session -2.
  const int32_t session_id = cursor ? cursor->SessionID() : -2;
  if (RecordManager() != nullptr) {
    // BLOB values live outside the record block. Each stored record is therefore fetched from BOF
    // forward and its handles freed before the records are dropped. The loop ends on the first
    // result other than frOK, which past the last slot is frEmptyTable.
    if (FieldManager()->HasBlobFields() && RecordManager()->RecordCount() > 0) {
      TQVXValueBuffer record = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
      TQVXFetchRequest request;
      request.Mode = gmNext;
      request.BOF = 1;
      request.Buffer = record.Data();
      for (RecordManager()->FetchRecord(session_id, request); request.Result == frOK;
           RecordManager()->FetchRecord(session_id, request)) {
        FreeRecordBlobs(record.Data());
      }
    }
    RecordManager()->EmptyTable(session_id);
  }
  // Clearing the value table also drops any value that no record reached.
  blobs_.Clear();
  TQVXTableData::EmptyTable(cursor);
  OwnPageManager().ApplySessionPages(-2);
  CommitOutsideTransaction(cursor);
}

void TQVXMemoryTableData::UpdateFilterBit(TQVXCursor& cursor, const TQVXRecordID& record_id, bool passes) {
  if (!cursor.FilterBitmap() || !cursor.FilterBitmap()->Built()) return;
  if (passes) {
    cursor.FilterBitmap()->IncludeRecord(record_id);
  } else {
    cursor.FilterBitmap()->ExcludeRecord(record_id);
  }
}

void TQVXMemoryTableData::StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) {
  // An unmodified stream leaves the field's handle as it is.
  if (!stream.Modified()) return;
  uint8_t* buffer = cursor.RecordBuffer();
  // The old value goes first. An empty stream then leaves the field null instead of storing a
  // zero-length value.
  FreeBlob(buffer, field_no);
  if (stream.GetSize() == 0) {
    SetFieldNull(buffer, field_no, true);
    return;
  }
  const TQVXBLOBDescriptor& descriptor = stream.Data().Descriptor();
  rtl::TStream& stored = stream.Underlying();
  const int64_t stored_size = stored.Size();
  // The 12-byte header plus the stored bytes must fit an int32 buffer size, so larger streams are
  // refused.
  if (stored_size > std::numeric_limits<int32_t>::max() - TQVXMemoryBlobValues::kValueHeaderSize) {
    throw EQVXException(
        10117, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
        {0LL, static_cast<long long>(stored_size), 0, 0});
  }
  // The value holds the block count at offset 0 and the BLOB size at 4, then the stream's stored
  // bytes from 12, read from the stream's start.
  TQVXValueBuffer value(TQVXMemoryBlobValues::kValueHeaderSize + static_cast<int32_t>(stored_size));
  rtl::StoreLEInt32(value.Data(), static_cast<int32_t>(descriptor.BlockCount));
  rtl::StoreLEInt64(value.Data() + 4, descriptor.BLOBSize);
  stored.SetPosition(0);
  const int32_t read =
      stored.Read(value.Data() + TQVXMemoryBlobValues::kValueHeaderSize, static_cast<int32_t>(stored_size));
  // A short read raises 10117 instead of storing a truncated value.
  if (read != stored_size) {
    throw EQVXException(
        10117, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
        {0LL, static_cast<long long>(stored_size), static_cast<int32_t>(stored_size), read});
  }
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  // The handle is written at the field's offset in the record buffer, and only then is the null
  // flag cleared.
  blobs_.Store(std::move(value), buffer + def.BufferOffset());
  SetFieldNull(buffer, field_no, false);
}

void TQVXMemoryTableData::FreeBlob(uint8_t* buffer, int32_t field_no) {
  if (!FieldManager()->HasBlobFields() || IsFieldNull(buffer, field_no)) return;
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  // A non-null field whose handle names no live value raises 10118. Marking the field null
  // afterwards makes a second free on the same buffer do nothing.
  if (!blobs_.Free(buffer + def.BufferOffset())) throw EQVXException(10118, "Nil pointer occured");
  SetFieldNull(buffer, field_no, true);
}

std::unique_ptr<TQVXLocalBLOBStream> TQVXMemoryTableData::OpenBlob(TQVXCursor& cursor, bool, int32_t field_no,
                                                                   TQVXBlobOpenMode mode) {
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  if (def.BlobBlockSize() == 0) throw EQVXException(10420, "Stream block size = 0 is not allowed");
  auto underlying = std::make_unique<TQVXTemporaryStream>(true);
  TQVXBLOBDescriptor descriptor;
  // bomWrite, a cursor with no record buffer, or a null field start an empty stream with a default
  // descriptor. Otherwise the stored bytes are copied into a temporary stream and the descriptor
  // is read from the value's header.
  const bool is_new =
      mode == bomWrite || cursor.RecordBuffer() == nullptr || IsFieldNull(cursor.RecordBuffer(), field_no);
  if (!is_new) {
    const TQVXValueBuffer* value = blobs_.Find(cursor.RecordBuffer() + def.BufferOffset());
    if (value == nullptr) throw EQVXException(10112, "Nil pointer occured");
    underlying->WriteBuffer(value->Data() + TQVXMemoryBlobValues::kValueHeaderSize,
                            value->Size() - TQVXMemoryBlobValues::kValueHeaderSize);
    descriptor.BlockCount = rtl::LoadLEInt32(value->Data());
    descriptor.BLOBSize = rtl::LoadLEInt64(value->Data() + 4);
  }
  return TQVXLocalBLOBStream::OpenField(def, field_no, mode, cursor, std::move(underlying), descriptor,
                                        is_new);
}

void TQVXMemoryTableData::GetBlobData(TQVXCursor*, int32_t field_no, const uint8_t* buffer,
                                      TQVXBLOBHeader& header, TQVXValueBuffer& data) {
  // Both outputs are reset first, so a null field yields an empty header and empty data.
  header = TQVXBLOBHeader{};
  data = TQVXValueBuffer();
  if (IsFieldNull(buffer, field_no)) return;
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  const TQVXValueBuffer* value = blobs_.Find(buffer + def.BufferOffset());
  if (value == nullptr) throw EQVXException(10511, "Nil pointer occured");
  header.BlockCount = rtl::LoadLEInt32(value->Data());
  header.BLOBSize = rtl::LoadLEInt64(value->Data() + 4);
  // StoredSize is the value's size minus the 12-byte header; data receives a copy of those bytes.
  header.StoredSize = value->Size() - TQVXMemoryBlobValues::kValueHeaderSize;
  data = TQVXValueBuffer(static_cast<int32_t>(header.StoredSize));
  std::memcpy(data.Data(), value->Data() + TQVXMemoryBlobValues::kValueHeaderSize,
              static_cast<size_t>(header.StoredSize));
}

void TQVXMemoryTableData::SetBlobData(TQVXCursor*, int32_t field_no, uint8_t* buffer,
                                      const TQVXBLOBHeader& header, const uint8_t* data) {
  FreeBlob(buffer, field_no);
  // A zero or negative stored size leaves the field null.
  if (header.StoredSize <= 0) {
    SetFieldNull(buffer, field_no, true);
    return;
  }
  if (header.StoredSize > std::numeric_limits<int32_t>::max() - TQVXMemoryBlobValues::kValueHeaderSize) {
    throw EQVXException(10511, "Nil pointer occured");
  }
  TQVXValueBuffer value(TQVXMemoryBlobValues::kValueHeaderSize + static_cast<int32_t>(header.StoredSize));
  rtl::StoreLEInt32(value.Data(), header.BlockCount);
  rtl::StoreLEInt64(value.Data() + 4, header.BLOBSize);
  std::memcpy(value.Data() + TQVXMemoryBlobValues::kValueHeaderSize, data,
              static_cast<size_t>(header.StoredSize));
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  blobs_.Store(std::move(value), buffer + def.BufferOffset());
  SetFieldNull(buffer, field_no, false);
}

bool TQVXMemoryTableData::InsertRecord(TQVXCursor& cursor) {
  return InsertCursorRecord(cursor, 10010, 10018);
}

bool TQVXMemoryTableData::DeleteRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10013, "Nil pointer occured");
  TQVXTableLock lock(*this);
  const int32_t session_id = cursor.SessionID();
  const TQVXRecordID record_id = cursor.CurrentRecordID();
  TQVXValueBuffer record;
  // A record that cannot be fetched is reported as not deleted.
  if (!FetchStoredRecord(session_id, record_id, record)) return false;
  // BLOB values are freed through the fetched copy, before the keys and the record are removed.
  FreeRecordBlobs(record.Data());

  // The record to stand on afterwards.
  TQVXRecordID neighbour;
  // The neighbour is looked up while the record and its index keys are still in place.
  const bool have_neighbour = FindDeletionNeighbour(cursor, record, neighbour);

  IndexManager()->DeleteRecordKeys(session_id, record.Data(), record_id);
  TQVXRecordID deleted = record_id;
  if (!RecordManager()->DeleteRecord(session_id, deleted)) return false;
  // A built filter bitmap drops the id, so a filtered cursor no longer counts the record.
  if (cursor.FilterBitmap() && cursor.FilterBitmap()->Built())
    cursor.FilterBitmap()->ExcludeRecord(record_id);
  StandAfterDeletion(cursor, have_neighbour, neighbour);
  CommitOutsideTransaction(&cursor);
  return true;
}

bool TQVXMemoryTableData::UpdateRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10014, "Nil pointer occured");
  if (cursor.RecordBuffer() == nullptr) throw EQVXException(10017, "Nil pointer occured");
  TQVXTableLock lock(*this);
  const int32_t session_id = cursor.SessionID();
  const TQVXRecordID record_id = cursor.CurrentRecordID();
  // The keys to move are those of the stored record, whatever the cursor remembers of it.
  TQVXValueBuffer stored;
  if (!FetchStoredRecord(session_id, record_id, stored)) return false;
  // The keys move from the stored record to the new buffer before the record is written. If the
  // record manager refuses, the keys are moved back the other way and false is returned.
  IndexManager()->UpdateRecordKeys(session_id, stored.Data(), cursor.RecordBuffer(), record_id, 1);
  if (!RecordManager()->UpdateRecord(session_id, cursor.RecordBuffer(), record_id)) {
    IndexManager()->UpdateRecordKeys(session_id, cursor.RecordBuffer(), stored.Data(), record_id, 0);
    return false;
  }
  IndexManager()->UpdateRecordKeys(session_id, stored.Data(), cursor.RecordBuffer(), record_id, 0);
  // On a restricted cursor, the filter bit follows whether the changed record still passes.
  if (cursor.IsRestricted()) UpdateFilterBit(cursor, record_id, RecordPassesCursor(cursor));
  CommitOutsideTransaction(&cursor);
  return true;
}

void TQVXMemoryTableData::SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) {
  if (RecordManager() == nullptr) throw EQVXException(10074, "Nil pointer occured");
  // rec_no is 1-based and SlotOfOrdinal takes 0-based ordinals. A number outside 1..count gives -1
  // and leaves the position unchanged.
  const int32_t slot = MemoryRecordManager()->SlotOfOrdinal(rec_no - 1);
  if (slot >= 0) PositionOf(cursor).CurrentRecordID = TQVXRecordID{slot, 0};
}

int64_t TQVXMemoryTableData::GetRecNoPhysical(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10033, "Nil pointer occured");
  // OrdinalOfSlot already counts from 1, so its result is returned unchanged.
  return MemoryRecordManager()->OrdinalOfSlot(cursor.CurrentRecordID().PageNo);
}

int64_t TQVXMemoryTableData::GetPhysicalRecordCount(TQVXCursor*) {
  if (RecordManager() == nullptr) throw EQVXException(10009, "Nil pointer occured");
  return RecordManager()->RecordCount();
}

}  // namespace qvx
