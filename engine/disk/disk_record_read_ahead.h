#pragma once
// TQVXDiskRecordReadAhead: the disk engine's read of every record of a table in order with the
// record pages that follow read ahead in runs (see TQVXRecordReadAhead and
// TQVXDiskRecordManager::BeginReadAhead). Made by TQVXDiskTableData::BeginRecordReadAhead for a
// table no other process writes.

#include <cstdint>
#include <functional>

#include "engine/table/record_read_ahead.h"

namespace qvx {

class TQVXDiskRecordManager;
class TQVXDiskTableData;

class TQVXDiskRecordReadAhead final : public TQVXRecordReadAhead {
 public:
  TQVXDiskRecordReadAhead(TQVXDiskTableData& table, TQVXDiskRecordManager& records, int32_t session_id,
                          int32_t window_bytes);
  ~TQVXDiskRecordReadAhead() override;

  bool ForEachRecord(uint8_t* row, const std::function<bool()>& visit) override;

 private:
  TQVXDiskTableData& table_;
  TQVXDiskRecordManager& records_;
  int32_t session_id_;
};

}  // namespace qvx
