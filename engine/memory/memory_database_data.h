#pragma once
// TQVXMemoryDatabaseData: the process-wide "MEMORY" database, whose tables live entirely in
// memory. Every session on it has id 0. Destroying it frees every table, force-closing tables
// that cursors still hold, and never throws.

#include <cstdint>

#include "engine/table/database_data.h"

namespace qvx {

class TQVXMemoryDatabaseData : public TQVXDatabaseData {
 public:
  TQVXMemoryDatabaseData();
  ~TQVXMemoryDatabaseData() override;

  void ConnectSession(TQVXBaseSession& session) override;
  TQVXTableData& CreateTableData(TQVXCursor& cursor) override;
  // 1, 2, 3, ... across all tables of the database.
  int32_t GetNextObjectID() override;
  int32_t GetNextObjectIDs(int32_t count) override;

 private:
  int32_t object_id_counter_ = 0;
};

}  // namespace qvx
