#pragma once
// TQVXTemporaryTableData: one table of the TEMP database: materialised query results and tables
// marked temporary. Its records are append-only (updates and deletes are refused), kept in a
// temporary record manager; index pages go to a temporary page manager. Both spill to
// temporary files past their memory limits unless the creating cursor disabled those files.
// As in every unlogged table, a rollback keeps the records.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/memory/temporary_page_manager.h"
#include "engine/memory/unlogged_table_data.h"

namespace qvx {

class TQVXTemporaryRecordManager;

class TQVXTemporaryTableData : public TQVXUnloggedTableData {
 public:
  // The first record block is small: most results the program reads hold a handful of rows, and
  // the block grows geometrically past it.
  static constexpr int32_t kGrowthStep = 64;
  static constexpr int32_t kRecordsPerBlock = 10;

  explicit TQVXTemporaryTableData(TQVXDatabaseServices& database_data);
  ~TQVXTemporaryTableData() override;

  // Memory limits for the record and page managers made afterwards (tests inject small ones);
  // below 0 they follow the machine's free memory.
  void SetMemoryLimits(int64_t records, int64_t pages) {
    record_limit_ = records;
    page_limit_ = pages;
  }

  void CreateRecordManager() override;
  // No fields: "Error creating table - no fields were specified" (10132).
  void CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                   const TQVXConstraintDefs& constraint_defs) override;
  void EmptyTable(TQVXCursor* cursor) override;
  int64_t RecordIDToRecordNo(const TQVXRecordID& record_id) const override;
  void RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const override;
  // Every stored value is appended to the table's BLOB stream as a 20-byte header and the stored
  // bytes; the record's slot holds the entry's position. Errors as named in the source.
  void StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) override;
  std::unique_ptr<TQVXLocalBLOBStream> OpenBlob(TQVXCursor& cursor, bool is_new_record, int32_t field_no,
                                                TQVXBlobOpenMode mode) override;
  void GetBlobData(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer, TQVXBLOBHeader& header,
                   TQVXValueBuffer& data) override;
  void SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer, const TQVXBLOBHeader& header,
                   const uint8_t* data) override;
  rtl::TStream* BlobStream() const { return blob_stream_.get(); }
  bool InsertRecord(TQVXCursor& cursor) override;
  // Appends rows (record buffers in cursor's layout) in one go, as InsertRecord one by one would
  // leave the table and the cursor, for a table without indexes whose cursor has no built filter;
  // otherwise nothing. The number of rows appended: those after a refused one are left to the
  // caller.
  size_t AppendRecords(TQVXCursor& cursor, const std::vector<const uint8_t*>& rows) override;
  bool DeleteRecord(TQVXCursor&) override { return false; }
  bool UpdateRecord(TQVXCursor&) override { return false; }
  void SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNoPhysical(TQVXCursor& cursor) override;
  int64_t GetPhysicalRecordCount(TQVXCursor* cursor) override;

  TQVXTemporaryPageManager& TemporaryPageManager();
  TQVXTemporaryRecordManager* TemporaryRecordManager() const;

 private:
  void NewBlobStream();
  // Appends one entry (header and stored bytes) and returns its position.
  int64_t AppendBlobEntry(const TQVXBLOBHeader& header, rtl::TStream* stored, const uint8_t* data,
                          int32_t seek_error, int32_t write_error);
  // Reads the entry at the position in the slot of the field; checks it lies within the stream.
  TQVXBLOBHeader ReadBlobHeader(const uint8_t* buffer, int32_t field_no, int64_t& data_position,
                                int32_t seek_error, int32_t read_error);

  std::unique_ptr<TQVXStream> blob_stream_;
  int64_t record_limit_ = -1;
  int64_t page_limit_ = -1;
};

}  // namespace qvx
