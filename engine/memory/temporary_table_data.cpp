/*
 * Builds a TEMP table on the unlogged table: records go to a TQVXTemporaryRecordManager, index
 * pages to a TQVXTemporaryPageManager, and BLOB values to one append-only stream per table.
 * CreateTable reads the cursor's DisableTempFiles option and installs a page manager built from it
 * and page_limit_. CreateRecordManager passes the same flag and record_limit_, so SetMemoryLimits
 * has to come before both. Each BLOB value is appended as a header plus its stored bytes, and the
 * record's field slot keeps the entry position as a little-endian int64; ReadBlobHeader follows
 * that position back and checks the entry lies within the stream. Record numbers and ids use the
 * record manager's insertion-number encoding.
 */
#include "engine/memory/temporary_table_data.h"

#include <algorithm>
#include <limits>

#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/temporary_stream.h"
#include "engine/memory/temporary_record_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_fields.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

// Starts with a page manager that has temporary files enabled; CreateTable replaces it with one
// that follows the cursor's option and the page limit.
TQVXTemporaryTableData::TQVXTemporaryTableData(TQVXDatabaseServices& database_data)
    : TQVXUnloggedTableData(database_data, std::make_unique<TQVXTemporaryPageManager>(false)) {}

TQVXTemporaryTableData::~TQVXTemporaryTableData() = default;

TQVXTemporaryPageManager& TQVXTemporaryTableData::TemporaryPageManager() {
  // The cast relies on the constructor and CreateTable both installing a TQVXTemporaryPageManager.
  return static_cast<TQVXTemporaryPageManager&>(OwnPageManager());
}

TQVXTemporaryRecordManager* TQVXTemporaryTableData::TemporaryRecordManager() const {
  // Null while no record manager exists; otherwise the one CreateRecordManager made.
  return static_cast<TQVXTemporaryRecordManager*>(RecordManager());
}

void TQVXTemporaryTableData::CreateRecordManager() {
  // The old manager is dropped first, so its block and file are not held alongside the new one's.
  SetRecordManager(nullptr);
  // A record_limit_ of −1 lets the manager derive its limit from available memory.
  SetRecordManager(std::make_unique<TQVXTemporaryRecordManager>(
      GetRecordBufferSize(), DisableTempFiles(), kGrowthStep, kRecordsPerBlock, record_limit_));
}

void TQVXTemporaryTableData::CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                                         const TQVXIndexDefs& index_defs,
                                         const TQVXConstraintDefs& constraint_defs) {
  // Checked before any state changes, so a rejected definition leaves the table as it was.
  if (field_defs.GetCount() == 0)
    throw EQVXException(10132, "Error creating table - no fields were specified");
  SetTableName(cursor.TableName());
  // Set before the page manager is replaced, because the replacement is built from
  // DisableTempFiles().
  SetDisableTempFiles(cursor.Options().DisableTempFiles != 0);
  ReplacePageManager(std::make_unique<TQVXTemporaryPageManager>(DisableTempFiles(), page_limit_));
  BuildTable(cursor, field_defs, index_defs, constraint_defs);
  // Only tables with BLOB fields get a stream; otherwise the BLOB methods raise their nil-pointer
  // errors.
  if (FieldManager()->HasBlobFields()) NewBlobStream();
}

void TQVXTemporaryTableData::EmptyTable(TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  // A fresh stream drops every stored BLOB entry, together with the records that pointed to them.
  if (blob_stream_) NewBlobStream();
  TQVXTableData::EmptyTable(cursor);
  // Without a cursor the session id passed is −2, the same id applied to the page manager below.
  if (RecordManager() != nullptr) RecordManager()->EmptyTable(cursor ? cursor->SessionID() : -2);
  OwnPageManager().ApplySessionPages(-2);
  CommitOutsideTransaction(cursor);
}

int64_t TQVXTemporaryTableData::RecordIDToRecordNo(const TQVXRecordID& record_id) const {
  // Table-level record numbers are the record manager's 0-based insertion numbers.
  return TQVXTemporaryRecordManager::RecordNoOf(record_id);
}

void TQVXTemporaryTableData::RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const {
  record_id = TQVXTemporaryRecordManager::RecordIDOf(record_no);
}

void TQVXTemporaryTableData::NewBlobStream() {
  if (DisableTempFiles()) {
    blob_stream_ = std::make_unique<TQVXMemoryStream>(nullptr, 1048576);
  } else {
    blob_stream_ = std::make_unique<TQVXTemporaryStream>(false);
  }
}

int64_t TQVXTemporaryTableData::AppendBlobEntry(const TQVXBLOBHeader& header, rtl::TStream* stored,
                                                const uint8_t* data, int32_t seek_error,
                                                int32_t write_error) {
  // Entries always go at the end and are never overwritten, so a replaced value leaves its old
  // entry in the stream until the stream is replaced.
  const int64_t position = blob_stream_->Size();
  // Seeks explicitly because reads move the stream position away from the end.
  StreamSeekChecked(*blob_stream_, seek_error, position);
  uint8_t bytes[TQVXBLOBHeader::kStoredSize];
  header.Store(bytes);
  const int32_t written = blob_stream_->Write(bytes, TQVXBLOBHeader::kStoredSize);
  if (written != TQVXBLOBHeader::kStoredSize) {
    throw EQVXException(
        write_error,
        "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
        {static_cast<long long>(position), static_cast<long long>(blob_stream_->Size()),
         TQVXBLOBHeader::kStoredSize, written});
  }
  if (stored != nullptr) {
    // The source is rewound so the copy starts at its first byte, wherever it was left; exactly
    // StoredSize bytes are copied.
    stored->SetPosition(0);
    blob_stream_->CopyFrom(*stored, header.StoredSize);
  } else {
    int64_t done = 0;
    while (done < header.StoredSize) {
      // Chunks of at most 1 MiB keep each write's int32 length in range: 2.5 MiB goes as 1 MiB, 1
      // MiB, then 0.5 MiB.
      const auto chunk = static_cast<int32_t>(std::min<int64_t>(header.StoredSize - done, 1 << 20));
      blob_stream_->WriteBuffer(data + done, chunk);
      done += chunk;
    }
  }
  // The header's position, which the caller stores in the field slot.
  return position;
}

TQVXBLOBHeader TQVXTemporaryTableData::ReadBlobHeader(const uint8_t* buffer, int32_t field_no,
                                                      int64_t& data_position, int32_t seek_error,
                                                      int32_t read_error) {
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  // The slot holds the position written by StoreBlobStream or SetBlobData.
  const int64_t position = rtl::LoadLEInt64(buffer + def.BufferOffset());
  const int64_t size = blob_stream_->Size();
  // A position equal to the size passes this check and then fails the header read below.
  if (position < 0 || position > size || blob_stream_->Seek(position, rtl::soBeginning) != position) {
    throw EQVXException(seek_error, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {static_cast<long long>(position), static_cast<long long>(blob_stream_->Position()),
                         static_cast<long long>(size)});
  }
  uint8_t bytes[TQVXBLOBHeader::kStoredSize];
  const int32_t read = blob_stream_->Read(bytes, TQVXBLOBHeader::kStoredSize);
  TQVXBLOBHeader header = TQVXBLOBHeader::Load(bytes);
  // Example: with a stream of size 100 and an entry at 60, data starts at 80, so StoredSize may be
  // at most 20.
  data_position = position + TQVXBLOBHeader::kStoredSize;
  // The entry must lie within the stream: a damaged slot never reads past it.
  if (read != TQVXBLOBHeader::kStoredSize || header.StoredSize < 0 ||
      header.StoredSize > size - data_position) {
    throw EQVXException(
        read_error,
        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
        {static_cast<long long>(position), static_cast<long long>(size), TQVXBLOBHeader::kStoredSize, read});
  }
  return header;
}

void TQVXTemporaryTableData::StoreBlobStream(TQVXCursor& cursor, int32_t field_no,
                                             TQVXLocalBLOBStream& stream) {
  // An unmodified stream leaves the slot and its entry as they are.
  if (!stream.Modified()) return;
  if (!blob_stream_) throw EQVXException(10144, "Nil pointer occured");
  uint8_t* buffer = cursor.RecordBuffer();
  // An empty value is stored as a null field, with no entry appended.
  if (stream.GetSize() == 0) {
    SetFieldNull(buffer, field_no, true);
    return;
  }
  const TQVXBLOBDescriptor& descriptor = stream.Data().Descriptor();
  TQVXBLOBHeader header{static_cast<int32_t>(descriptor.BlockCount), descriptor.BLOBSize,
                        stream.Underlying().Size()};
  const int64_t position = AppendBlobEntry(header, &stream.Underlying(), nullptr, 10422, 10145);
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  // The position is written and null cleared only after the append succeeds, so a failed store
  // leaves the slot as it was.
  rtl::StoreLEInt64(buffer + def.BufferOffset(), position);
  SetFieldNull(buffer, field_no, false);
}

std::unique_ptr<TQVXLocalBLOBStream> TQVXTemporaryTableData::OpenBlob(TQVXCursor& cursor, bool is_new_record,
                                                                      int32_t field_no,
                                                                      TQVXBlobOpenMode mode) {
  if (!blob_stream_) throw EQVXException(10140, "Nil pointer occured");
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  auto underlying = std::make_unique<TQVXTemporaryStream>(DisableTempFiles());
  TQVXBLOBDescriptor descriptor;
  // A value is loaded only for an existing record with a buffer and a non-null field not opened in
  // bomWrite; otherwise the BLOB starts empty with a default descriptor.
  const bool is_new = is_new_record || mode == bomWrite || cursor.RecordBuffer() == nullptr ||
                      IsFieldNull(cursor.RecordBuffer(), field_no);
  if (!is_new) {
    int64_t data_position = 0;
    const TQVXBLOBHeader header =
        ReadBlobHeader(cursor.RecordBuffer(), field_no, data_position, 10141, 10142);
    // The opened BLOB works on its own stream object; it reaches blob_stream_ again only through
    // StoreBlobStream, which appends a new entry.
    underlying->LoadFromStreamRange(*blob_stream_, data_position, header.StoredSize);
    descriptor.BlockCount = header.BlockCount;
    descriptor.BLOBSize = header.BLOBSize;
  }
  return TQVXLocalBLOBStream::OpenField(def, field_no, mode, cursor, std::move(underlying), descriptor,
                                        is_new);
}

void TQVXTemporaryTableData::GetBlobData(TQVXCursor*, int32_t field_no, const uint8_t* buffer,
                                         TQVXBLOBHeader& header, TQVXValueBuffer& data) {
  // The outputs are reset first, so a null field returns an empty header and no data.
  header = TQVXBLOBHeader{};
  data = TQVXValueBuffer();
  if (IsFieldNull(buffer, field_no)) return;
  if (!blob_stream_) throw EQVXException(10509, "Nil pointer occured");
  // The stream position is put back as it was once the data is read.
  const int64_t saved = blob_stream_->Position();
  int64_t data_position = 0;
  header = ReadBlobHeader(buffer, field_no, data_position, 10509, 10510);
  // TQVXValueBuffer is sized by int32, so a larger stored value is refused with the read error.
  if (header.StoredSize > std::numeric_limits<int32_t>::max()) {
    throw EQVXException(
        10510, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
        {static_cast<long long>(data_position), static_cast<long long>(blob_stream_->Size()), 0, 0});
  }
  data = TQVXValueBuffer(static_cast<int32_t>(header.StoredSize));
  blob_stream_->ReadBuffer(data.Data(), static_cast<int32_t>(header.StoredSize));
  blob_stream_->SetPosition(saved);
}

void TQVXTemporaryTableData::SetBlobData(TQVXCursor*, int32_t field_no, uint8_t* buffer,
                                         const TQVXBLOBHeader& header, const uint8_t* data) {
  if (!blob_stream_) throw EQVXException(10506, "Nil pointer occured");
  // Decided by BLOBSize: a value whose size is 0 is stored as null, with no entry.
  if (header.BLOBSize == 0) {
    SetFieldNull(buffer, field_no, true);
    return;
  }
  const int64_t position = AppendBlobEntry(header, nullptr, data, 10507, 10508);
  const TQVXFieldDef& def = *FieldManager()->FieldDefs().GetFieldDef(field_no);
  rtl::StoreLEInt64(buffer + def.BufferOffset(), position);
  SetFieldNull(buffer, field_no, false);
}

bool TQVXTemporaryTableData::InsertRecord(TQVXCursor& cursor) {
  return InsertCursorRecord(cursor, 10134, 10135);
}

size_t TQVXTemporaryTableData::AppendRecords(TQVXCursor& cursor, const std::vector<const uint8_t*>& rows) {
  if (RecordManager() == nullptr) throw EQVXException(10134, "Nil pointer occured");
  // Keys and filters are kept up row by row with the row in the cursor's buffer: those tables
  // take their rows one at a time.
  if (IndexManager()->IndexDefs().GetCount() != 0 ||
      (cursor.FilterBitmap() && cursor.FilterBitmap()->Built()))
    return 0;
  // Counters and BLOB entries are made as a row is posted from the cursor's buffer as well.
  if (FieldManager()->HasBlobFields()) return 0;
  const TQVXFieldDefs& fields = FieldManager()->FieldDefs();
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsAutoincFieldType(fields.GetFieldDef(i)->FieldType())) return 0;
  TQVXTableLock lock(*this);
  TQVXTemporaryRecordManager& records = *TemporaryRecordManager();
  // One Reserve grows the block once for the whole batch. Example: 1 stored row plus 12 with a
  // limit of 5 reserves min(13, 5) = 5 records, and InsertRecord sends the rest to the file.
  records.Reserve(records.RecordCount() + static_cast<int64_t>(rows.size()));
  size_t appended = 0;
  TQVXRecordID record_id;
  for (const uint8_t* row : rows) {
    // The first refusal stops the batch: later rows are not tried, and the returned count tells
    // the caller where to resume.
    if (!records.InsertRecord(cursor.SessionID(), row, record_id)) break;
    ++appended;
  }
  // The cursor stands on the last appended row with BOF and EOF cleared, as after a single insert;
  // with none appended its position is untouched.
  if (appended > 0) {
    TQVXCursorPosition& position = PositionOf(cursor);
    position.CurrentRecordID = record_id;
    position.BOF = 0;
    position.EOF_ = 0;
  }
  // Committed even when no row was appended.
  CommitOutsideTransaction(&cursor);
  return appended;
}

void TQVXTemporaryTableData::SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) {
  if (RecordManager() == nullptr) throw EQVXException(10136, "Nil pointer occured");
  // rec_no is 1-based: 13 becomes record 12, and any value up to 1, including 0 and negatives,
  // becomes record 0.
  PositionOf(cursor).CurrentRecordID = TQVXTemporaryRecordManager::RecordIDOf(rec_no <= 1 ? 0 : rec_no - 1);
}

int64_t TQVXTemporaryTableData::GetRecNoPhysical(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10137, "Nil pointer occured");
  // Back to 1-based, so record 12 reports 13.
  return TQVXTemporaryRecordManager::RecordNoOf(cursor.CurrentRecordID()) + 1;
}

int64_t TQVXTemporaryTableData::GetPhysicalRecordCount(TQVXCursor*) {
  if (RecordManager() == nullptr) throw EQVXException(10133, "Nil pointer occured");
  // Counts records in memory, pending and on file alike.
  return RecordManager()->RecordCount();
}

}  // namespace qvx
