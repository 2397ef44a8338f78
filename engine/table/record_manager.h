#pragma once
// TQVXBaseRecordManager: the store of one table's fixed-size records. Each table engine has its
// own; they share the record count, the change stamp that every change of a record advances
// (filter bitmaps and temporary indexes compare against it) and the record size.

#include <cstdint>

#include "engine/storage/record_id.h"
#include "engine/table/fetch_request.h"

namespace qvx {

class TQVXRecordPageHold;

class TQVXBaseRecordManager {
 public:
  explicit TQVXBaseRecordManager(int32_t record_size) : record_size_(record_size) {}
  virtual ~TQVXBaseRecordManager() = default;
  TQVXBaseRecordManager(const TQVXBaseRecordManager&) = delete;
  TQVXBaseRecordManager& operator=(const TQVXBaseRecordManager&) = delete;

  virtual void EmptyTable(int32_t session_id) = 0;
  virtual bool InsertRecord(int32_t session_id, const uint8_t* record_buffer, TQVXRecordID& record_id) = 0;
  virtual bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer,
                            const TQVXRecordID& record_id) = 0;
  virtual bool DeleteRecord(int32_t session_id, TQVXRecordID& record_id) = 0;
  // Fills Result; next and prior follow physical order, current re-reads by record id.
  virtual void FetchRecord(int32_t session_id, TQVXFetchRequest& request) = 0;
  // FetchRecord for a walk that reads record after record within one call (a scan stepping in
  // physical order, an index walk reading its hits): a manager whose records lie on pages may keep
  // the page of the record read in hold for the walk's next read (see TQVXRecordPageHold), with
  // the same results and errors as FetchRecord. By default every read is FetchRecord.
  virtual void FetchHolding(int32_t session_id, TQVXFetchRequest& request, TQVXRecordPageHold& hold);
  // Writes into record_buffer what a read of this manager wrote into read_buffer, as the read
  // wrote it, where the manager can tell the bytes its reads write; false (nothing written) where
  // it cannot, the default.
  virtual bool CopyReadRecord(const uint8_t* read_buffer, uint8_t* record_buffer) const;
  // The records of ids (count of them), each as FetchRecord reads a current record, into rows
  // row_size bytes apart; false when one of them cannot be read.
  virtual bool FetchRecords(int32_t session_id, const TQVXRecordID* ids, int32_t count, uint8_t* rows,
                            int32_t row_size);
  virtual int32_t CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const = 0;
  virtual int64_t ApproximateRecNo(int32_t session_id, const TQVXRecordID& record_id) = 0;

  int64_t RecordCount() const { return record_count_; }
  int32_t ChangeStamp() const { return change_stamp_; }
  // Counts every change of the change stamp, a stamp read back included: unlike the stamp, which
  // a rollback or a reload may set back to an earlier value, it never repeats, so a copy of what
  // the table held is current only while it is unchanged.
  int64_t Generation() const { return generation_; }
  // What a position kept in an index (TQVXIndexPositionCache) is checked against: the change
  // stamp would let a position from before a rollback pass for one after as many changes again.
  int32_t PositionStamp() const { return static_cast<int32_t>(static_cast<uint32_t>(generation_)); }
  int32_t RecordSize() const { return record_size_; }

 protected:
  void SetRecordCount(int64_t count) { record_count_ = count; }
  void SetChangeStamp(int32_t stamp) {
    change_stamp_ = stamp;
    ++generation_;
  }
  // For managers that learn their record size after construction (from the table's definitions).
  void SetRecordSize(int32_t record_size) { record_size_ = record_size; }
  // Wraps instead of overflowing: only equality with an earlier stamp is ever asked.
  void BumpChangeStamp() {
    change_stamp_ = static_cast<int32_t>(static_cast<uint32_t>(change_stamp_) + 1u);
    ++generation_;
  }

 private:
  int64_t record_count_ = 0;
  int32_t change_stamp_ = 0;
  int64_t generation_ = 0;
  int32_t record_size_;
};

}  // namespace qvx
