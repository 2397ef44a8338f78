#pragma once
// TQVXTemporaryDatabaseData: the process-wide "TEMP" database of temporary tables. Sessions
// keep their own ids. Destroying it frees every table, force-closing open ones, and never
// throws.

#include <cstdint>

#include "engine/table/database_data.h"

namespace qvx {

class TQVXTemporaryDatabaseData : public TQVXDatabaseData {
 public:
  TQVXTemporaryDatabaseData();
  ~TQVXTemporaryDatabaseData() override;

  TQVXTableData& CreateTableData(TQVXCursor& cursor) override;
  int32_t GetNextObjectID() override;
  int32_t GetNextObjectIDs(int32_t count) override;

 private:
  int32_t object_id_counter_ = 0;
};

}  // namespace qvx
