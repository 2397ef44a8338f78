/*
 * Serves the "MEMORY" database. It creates in-memory table data named after the cursor's table and
 * hands out object ids from one counter, each under the database lock.
 */
#include "engine/memory/memory_database_data.h"

#include <memory>

#include "engine/memory/memory_table_data.h"
#include "engine/table/cursor.h"
#include "engine/table/session.h"

namespace qvx {

TQVXMemoryDatabaseData::TQVXMemoryDatabaseData() : TQVXDatabaseData("MEMORY") {}

TQVXMemoryDatabaseData::~TQVXMemoryDatabaseData() {
  FreeTables();
}

void TQVXMemoryDatabaseData::ConnectSession(TQVXBaseSession& session) {
  session.SetSessionID(0);
  TQVXDatabaseData::ConnectSession(session);
}

TQVXTableData& TQVXMemoryDatabaseData::CreateTableData(TQVXCursor& cursor) {
  TQVXDatabaseLock lock(*this);
  auto table = std::make_unique<TQVXMemoryTableData>(*this);
  table->SetTableName(cursor.TableName());
  return AppendTable(std::move(table));
}

int32_t TQVXMemoryDatabaseData::GetNextObjectID() {
  TQVXDatabaseLock lock(*this);
  return ++object_id_counter_;
}

// Reserves a run of count ids and returns the first one. With the counter at 5 and count 3, it
// returns 6 and leaves the counter at 8, so ids 6, 7 and 8 are taken.
int32_t TQVXMemoryDatabaseData::GetNextObjectIDs(int32_t count) {
  TQVXDatabaseLock lock(*this);
  const int32_t first = object_id_counter_ + 1;
  object_id_counter_ += count;
  return first;
}

}  // namespace qvx
