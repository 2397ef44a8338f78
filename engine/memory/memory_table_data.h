#pragma once
// TQVXMemoryTableData: one table of the MEMORY database. Records live in a memory record
// manager, index pages in the table's own memory page manager; changes are made in place and,
// as in every unlogged table, a rollback keeps them.

#include <cstdint>
#include <memory>

#include "engine/memory/memory_blob_values.h"
#include "engine/memory/memory_page_manager.h"
#include "engine/memory/unlogged_table_data.h"

namespace qvx {

class TQVXMemoryRecordManager;

class TQVXMemoryTableData : public TQVXUnloggedTableData {
 public:
  static constexpr int32_t kGrowthStep = 1000;

  explicit TQVXMemoryTableData(TQVXDatabaseServices& database_data);
  ~TQVXMemoryTableData() override;

  void CreateRecordManager() override;
  // Types other than 0, 2, 3, 4 raise "Not implemented yet" (30040).
  void SetConstraintDefs(const TQVXConstraintDefs& defs) override;
  // No fields: "Error creating table - no fields were specified" (10025).
  void CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                   const TQVXConstraintDefs& constraint_defs) override;
  void EmptyTable(TQVXCursor* cursor) override;
  int64_t RecordIDToRecordNo(const TQVXRecordID& record_id) const override { return record_id.PageNo; }
  void RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const override {
    record_id = TQVXRecordID{static_cast<int32_t>(record_no), 0};
  }
  // A size 0 value only sets the null flag; otherwise the old value is freed and the stored
  // bytes become a new value. A short read: "Cannot read from stream. ..." (10117).
  void StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) override;
  // A handle naming no live value: "Nil pointer occured" (10118).
  void FreeBlob(uint8_t* buffer, int32_t field_no) override;
  // Block size 0: "Stream block size = 0 is not allowed" (10420); a stale handle: (10112).
  std::unique_ptr<TQVXLocalBLOBStream> OpenBlob(TQVXCursor& cursor, bool is_new_record, int32_t field_no,
                                                TQVXBlobOpenMode mode) override;
  // A stale handle: "Nil pointer occured" (10511).
  void GetBlobData(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer, TQVXBLOBHeader& header,
                   TQVXValueBuffer& data) override;
  void SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer, const TQVXBLOBHeader& header,
                   const uint8_t* data) override;
  const TQVXMemoryBlobValues& BlobValues() const { return blobs_; }
  bool InsertRecord(TQVXCursor& cursor) override;
  bool DeleteRecord(TQVXCursor& cursor) override;
  bool UpdateRecord(TQVXCursor& cursor) override;
  void SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNoPhysical(TQVXCursor& cursor) override;
  int64_t GetPhysicalRecordCount(TQVXCursor* cursor) override;

  TQVXMemoryPageManager& MemoryPageManager();
  TQVXMemoryRecordManager* MemoryRecordManager() const;

 private:
  void UpdateFilterBit(TQVXCursor& cursor, const TQVXRecordID& record_id, bool passes);
  TQVXMemoryBlobValues blobs_;
};

}  // namespace qvx
