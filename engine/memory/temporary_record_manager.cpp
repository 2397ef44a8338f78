/*
 * Keeps a TEMP table's append-only records: the first ones, up to memory_limit_, in one growable
 * block, and later ones in a temporary file at offset (record number − memory_limit_) × record
 * size. InsertRecord fills the block first. Once the block has reached the limit and temporary
 * files are enabled, each new record is held in the pending buffer. It is written to the file only
 * when the next insert or a file read calls WritePending. ReadRecord picks block or file by
 * comparing the record number with records_in_memory_, and FetchRecord turns cursor moves (BOF,
 * EOF, current, next, prior) into record numbers for it.
 */
#include "engine/memory/temporary_record_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"

namespace qvx {

namespace {

// The largest record block an int32 capacity can describe.
int64_t CapRecords(int64_t records, int32_t record_size) {
  // Caps a capacity so capacity × record_size stays within int32. For 16-byte records by_block is
  // 2147483647 / 16 = 134217727; for 1 << 30 bytes it is 1, so the cap becomes 1. The lower bound
  // 1 turns a zero or negative request into one record.
  const int64_t by_block = std::numeric_limits<int32_t>::max() / std::max(record_size, 1);
  return std::clamp<int64_t>(records, 1,
                             std::min<int64_t>(by_block, std::numeric_limits<int32_t>::max() - 1));
}

}  // namespace

TQVXTemporaryRecordManager::TQVXTemporaryRecordManager(int32_t record_size, bool disable_temp_files,
                                                       int32_t growth_step, int32_t records_per_block,
                                                       int64_t memory_limit)
    : TQVXBaseRecordManager(record_size),
      growth_step_(growth_step < 1 ? 1 : growth_step),
      records_per_block_(records_per_block < 1 ? 1 : records_per_block),
      disable_temp_files_(disable_temp_files) {
  // Checked first, since the default limit below divides by record_size.
  if (record_size <= 0) throw EQVXException(10124, "Invalid record size = 0");
  // A tenth of the available memory turned into a record count: 1073741824 bytes free and 100-byte
  // records give 107374182 / 100 = 1073741 records.
  if (memory_limit < 0) memory_limit = EngineMemoryManager().GetAvailableMemory() / 10 / record_size;
  // Capping here makes every later min(..., memory_limit_) a capacity that GrowBlock can allocate
  // and store in int32.
  memory_limit_ = CapRecords(memory_limit, record_size);
}

TQVXTemporaryRecordManager::~TQVXTemporaryRecordManager() {
  // Both buffers are released: records_ holds the in-memory records and pending_ the one-record
  // buffer; file_ goes with its unique_ptr.
  EngineMemoryManager().FreeAndNillMemOrAbort(records_);
  EngineMemoryManager().FreeAndNillMemOrAbort(pending_);
}

void TQVXTemporaryRecordManager::EmptyTable(int32_t) {
  // A small block stays for the rows that come next (a query's result table filled again at each
  // run); a large one goes back. A table that never had a row has no block.
  if (records_ != nullptr && static_cast<int64_t>(capacity_) * RecordSize() > kKeptBlockBytes) {
    // With 8-byte records, a capacity of 8193 holds 65544 bytes, over kKeptBlockBytes, so the
    // block is freed; a capacity of 100 (800 bytes) stays.
    EngineMemoryManager().FreeAndNillMem(records_);
    // Zeroed with the block, else InsertRecord would see room in a freed block and copy into it.
    capacity_ = 0;
  }
  // Every count restarts at 0 and the file is dropped, so the next record is number 0 and a later
  // spill starts a new file at offset 0; the pending buffer itself is kept for reuse.
  SetRecordCount(0);
  records_in_memory_ = 0;
  pending_count_ = 0;
  file_.reset();
  BumpChangeStamp();
}

void TQVXTemporaryRecordManager::Reserve(int64_t records) {
  // Past the memory limit the records go to the file: the block never grows beyond it.
  if (!disable_temp_files_) records = std::min(records, memory_limit_);
  // Nothing to do when the block already has the room, or when records already live in the file:
  // new records placed in memory after file ones would break ReadRecord, which finds a record by
  // comparing its number with records_in_memory_.
  if (records <= capacity_ || records_in_memory_ < static_cast<int64_t>(RecordCount())) return;
  const int64_t new_capacity = CapRecords(records, RecordSize());
  // CapRecords may bring the request back to or below the current capacity.
  if (new_capacity <= capacity_) return;
  GrowBlock(new_capacity);
}

// The first growth allocates and later ones reallocate, so records already stored keep their
// offsets; new_capacity has been through CapRecords, so both the byte count and the int32 cast
// fit.
void TQVXTemporaryRecordManager::GrowBlock(int64_t new_capacity) {
  void* block = records_;
  if (block == nullptr) {
    block = EngineMemoryManager().GetMem(new_capacity * RecordSize());
  } else {
    EngineMemoryManager().ReallocMem(block, new_capacity * RecordSize());
  }
  records_ = static_cast<uint8_t*>(block);
  capacity_ = static_cast<int32_t>(new_capacity);
}

void TQVXTemporaryRecordManager::WritePending() {
  if (pending_count_ == 0) return;
  if (pending_count_ > records_per_block_) {
    throw EQVXException(10126, "Invalid record count = %d. Limit is %d",
                        {pending_count_, records_per_block_});
  }
  // The pending record is the last one counted, number RecordCount() − 1, so its offset is
  // (RecordCount() − memory_limit_ − 1) × size. Example: limit 2, 16-byte records, RecordCount 4
  // gives (4 − 2 − 1) × 16 = 16. InsertRecord calls this before it counts the new record.
  const int64_t position = (RecordCount() - memory_limit_ - pending_count_) * RecordSize();
  // Seeks on every write because ReadRecord moves the file position.
  if (file_->Seek(position, rtl::soBeginning) != position) {
    throw EQVXException(10128, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {static_cast<long long>(position), static_cast<long long>(file_->Position()),
                         static_cast<long long>(file_->GetSize())});
  }
  const int32_t bytes = pending_count_ * RecordSize();
  if (file_->Write(pending_, bytes) != bytes) throw EQVXException(10125, "Error writing to stream");
  // Cleared only after a full write, so a failed write leaves the record pending.
  pending_count_ = 0;
}

bool TQVXTemporaryRecordManager::InsertRecord(int32_t, const uint8_t* record_buffer,
                                              TQVXRecordID& record_id) {
  try {
    const int64_t number = RecordCount();
    // The file path is taken only once the block is full and has reached memory_limit_; with files
    // disabled, FileMode is false and the block keeps growing.
    if (records_in_memory_ >= capacity_ && FileMode()) {
      if (!file_) file_ = std::make_unique<TQVXTemporaryStream>(false);
      // Writes out the previous pending record before the buffer is overwritten with this one.
      WritePending();
      // The pending buffer holds one record: the pending one is written before the next is kept.
      if (pending_ == nullptr) pending_ = static_cast<uint8_t*>(EngineMemoryManager().GetMem(RecordSize()));
      std::memcpy(pending_, record_buffer, static_cast<size_t>(RecordSize()));
      pending_count_ = 1;
    } else {
      // Example with growth_step 64: 0 → 64 → 128 (64 + max(64, 32)) → 192 → 288, so growth goes
      // by half once half the capacity exceeds the step.
      if (records_in_memory_ >= capacity_) {
        // Geometric growth: large results cost linear time in copying.
        int64_t wanted = static_cast<int64_t>(capacity_) + std::max<int64_t>(growth_step_, capacity_ / 2);
        // With files enabled growth stops at the limit, so the insert after the block fills takes
        // the file path.
        if (!disable_temp_files_) wanted = std::min(wanted, memory_limit_);
        const int64_t new_capacity = CapRecords(wanted, RecordSize());
        // Reached when the block already sits at the int32 cap; the record is refused and the
        // count is left as it was.
        if (new_capacity <= capacity_) return false;
        GrowBlock(new_capacity);
      }
      std::memcpy(records_ + static_cast<int64_t>(records_in_memory_) * RecordSize(), record_buffer,
                  static_cast<size_t>(RecordSize()));
      ++records_in_memory_;
    }
    // The id comes from the count before it grows, so the first record is number 0.
    record_id = RecordIDOf(number);
    SetRecordCount(number + 1);
    BumpChangeStamp();
    return true;
  } catch (const EQVXException&) {
    return false;
  }
}

void TQVXTemporaryRecordManager::ReadRecord(int64_t record_no, uint8_t* buffer) {
  // Records at or past records_in_memory_ are on file or pending; no upper bound is checked here,
  // and FetchRecord keeps record_no below the count.
  if (record_no >= records_in_memory_) {
    // Flushes the pending record, so a read of the newest record finds it in the file.
    WritePending();
    // Same offset rule as WritePending: with limit 2 and 16-byte records, record 4 is at (4 − 2) ×
    // 16 = 32.
    const int64_t position = (record_no - memory_limit_) * RecordSize();
    if (file_ == nullptr || file_->Seek(position, rtl::soBeginning) != position) {
      throw EQVXException(
          10129, "Cannot set stream position to %d. Position = %d, Size = %d",
          {static_cast<long long>(position), 0LL, file_ ? static_cast<long long>(file_->GetSize()) : 0LL});
    }
    const int32_t read = file_->Read(buffer, RecordSize());
    if (read != RecordSize()) {
      throw EQVXException(
          10130, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
          {static_cast<long long>(position), static_cast<long long>(file_->GetSize()), RecordSize(), read});
    }
    return;
  }
  if (records_ == nullptr) throw EQVXException(10127, "Error retreiving record");
  std::memcpy(buffer, records_ + record_no * RecordSize(), static_cast<size_t>(RecordSize()));
}

void TQVXTemporaryRecordManager::FetchRecord(int32_t, TQVXFetchRequest& request) {
  const int64_t count = RecordCount();
  if (count == 0) {
    request.Result = frEmptyTable;
    return;
  }
  int64_t number;
  // At BOF only gmNext moves, to record 0; gmPrior reports frNoRecord and any other mode
  // frRecordDeleted.
  if (request.BOF) {
    if (request.Mode != gmNext) {
      request.Result = request.Mode == gmPrior ? frNoRecord : frRecordDeleted;
      return;
    }
    number = 0;
  } else if (request.EOF_) {
    if (request.Mode != gmPrior) {
      request.Result = request.Mode == gmNext ? frEmptyTable : frRecordDeleted;
      return;
    }
    number = count - 1;
  } else {
    // Otherwise the move is relative to the record whose id the request carries.
    const int64_t current = RecordNoOf(request.RecordID);
    switch (request.Mode) {
      case gmCurrent:
        if (current < 0 || current >= count) {
          request.Result = frRecordDeleted;
          return;
        }
        number = current;
        break;
      case gmNext:
        // gmNext from the last record (count − 1) reports frEmptyTable, the same answer as an
        // empty table.
        if (current >= count - 1) {
          request.Result = frEmptyTable;
          return;
        }
        number = current + 1;
        break;
      // Any mode other than current and next steps back; from record 0 that gives frNoRecord.
      default:
        if (current < 1) {
          request.Result = frNoRecord;
          return;
        }
        number = current - 1;
    }
  }
  try {
    ReadRecord(number, request.Buffer);
  } catch (const EQVXException&) {
    request.Result = frRecordDeleted;
    return;
  }
  // On success the request is left on the record read, so repeated gmNext calls walk the table.
  request.RecordID = RecordIDOf(number);
  request.BOF = 0;
  request.EOF_ = 0;
  request.Result = frOK;
}

// Compares decoded numbers, not raw fields: record 2^31 stores PageNo as a negative int32, but
// RecordNoOf reads it unsigned, so it still orders after record 2^31 − 1.
int32_t TQVXTemporaryRecordManager::CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const {
  const int64_t a = RecordNoOf(id1);
  const int64_t b = RecordNoOf(id2);
  return a == b ? 0 : (a > b ? 1 : -1);
}

// Gives a 1-based position, so record 0 gives 1; an id at or past the count gives −1.
int64_t TQVXTemporaryRecordManager::ApproximateRecNo(int32_t, const TQVXRecordID& record_id) {
  const int64_t number = RecordNoOf(record_id);
  return number < RecordCount() ? number + 1 : -1;
}

}  // namespace qvx
