#pragma once
// TQVXTemporaryRecordManager: the append-only records of a TEMP table. Records stay in one
// memory block up to a limit taken from the machine's free memory, then continue in a temporary
// file (created on first need, unlinked at once). The newest file record waits in a pending
// buffer until the next record follows or a file record is read. Records are never changed or
// deleted. Record id: the low 6 bytes of the 0-based insertion number.

#include <cstdint>
#include <memory>

#include "engine/core/temporary_stream.h"
#include "engine/table/record_manager.h"

namespace qvx {

class TQVXTemporaryRecordManager : public TQVXBaseRecordManager {
 public:
  // memory_limit: records kept in memory before the file takes over; below 0 it is computed
  // from the available memory (a tenth of it, in 64 bits, capped to what a block can hold).
  // record_size 0 raises "Invalid record size = 0" (10124).
  TQVXTemporaryRecordManager(int32_t record_size, bool disable_temp_files, int32_t growth_step,
                             int32_t records_per_block, int64_t memory_limit = -1);
  ~TQVXTemporaryRecordManager() override;

  // The largest record block that emptying the table keeps for the next rows.
  static constexpr int64_t kKeptBlockBytes = 65536;

  void EmptyTable(int32_t session_id) override;
  // Room in memory for this many records in all, as far as the memory limit lets them stay there:
  // rows appended in one go grow the block once instead of step by step.
  void Reserve(int64_t records);
  bool InsertRecord(int32_t session_id, const uint8_t* record_buffer, TQVXRecordID& record_id) override;
  bool UpdateRecord(int32_t, const uint8_t*, const TQVXRecordID&) override { return false; }
  bool DeleteRecord(int32_t, TQVXRecordID&) override { return false; }
  void FetchRecord(int32_t session_id, TQVXFetchRequest& request) override;
  int32_t CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const override;
  int64_t ApproximateRecNo(int32_t session_id, const TQVXRecordID& record_id) override;

  static int64_t RecordNoOf(const TQVXRecordID& record_id) {
    return static_cast<int64_t>(static_cast<uint32_t>(record_id.PageNo)) |
           (static_cast<int64_t>(static_cast<uint16_t>(record_id.Slot)) << 32);
  }
  static TQVXRecordID RecordIDOf(int64_t record_no) {
    return TQVXRecordID{static_cast<int32_t>(static_cast<uint32_t>(record_no)),
                        static_cast<int16_t>(static_cast<uint16_t>(record_no >> 32))};
  }

  int64_t MemoryLimit() const { return memory_limit_; }
  int32_t Capacity() const { return capacity_; }
  int32_t RecordsInMemory() const { return records_in_memory_; }
  int32_t PendingCount() const { return pending_count_; }
  int32_t RecordsPerBlock() const { return records_per_block_; }
  // The file of the records past the memory limit; nullptr before the first.
  TQVXTemporaryStream* FileStream() const { return file_.get(); }

 private:
  // Takes the record block to new_capacity records, keeping the records it holds.
  void GrowBlock(int64_t new_capacity);
  void WritePending();
  void ReadRecord(int64_t record_no, uint8_t* buffer);
  bool FileMode() const { return !disable_temp_files_ && capacity_ >= memory_limit_; }

  uint8_t* records_ = nullptr;
  int32_t records_in_memory_ = 0;
  int32_t capacity_ = 0;
  int32_t growth_step_;
  int64_t memory_limit_;
  uint8_t* pending_ = nullptr;
  int32_t pending_count_ = 0;
  int32_t records_per_block_;
  std::unique_ptr<TQVXTemporaryStream> file_;
  bool disable_temp_files_;
};

}  // namespace qvx
