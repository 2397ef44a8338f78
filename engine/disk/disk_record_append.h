#pragma once
// TQVXDiskRecordAppend: the disk engine's run of inserts that only add records and BLOB values
// to a table (see TQVXRecordAppend): while it lives the table's record and BLOB managers put
// each new record and value on the page the previous one went to while it has room, instead
// of searching their page indexes (TQVXDiskRecordManager::BeginAppendOnly,
// TQVXDiskBlobManager::BeginAppendOnly). Made by TQVXDiskTableData::BeginRecordAppend.

#include "engine/table/record_append.h"

namespace qvx {

class TQVXDiskBlobManager;
class TQVXDiskRecordManager;
class TQVXDiskTableData;

class TQVXDiskRecordAppend final : public TQVXRecordAppend {
 public:
  // Begins the run; an error (writing a count an earlier run kept) passes on, with no run begun.
  TQVXDiskRecordAppend(TQVXDiskTableData& table, TQVXDiskRecordManager& records, TQVXDiskBlobManager* blobs);
  ~TQVXDiskRecordAppend() override;

  void SetBlobData(TQVXCursor& cursor, int32_t field_no, uint8_t* buffer, const TQVXBLOBHeader& header,
                   TQVXValueBuffer&& data) override;
  void Finish() override;

 private:
  TQVXDiskTableData& table_;
  TQVXDiskRecordManager& records_;
  TQVXDiskBlobManager* blobs_;
  bool finished_ = false;
};

}  // namespace qvx
