/*
 * Keeps the TEMP database's tables and hands out object ids from a counter of its own. Creating a
 * table and taking ids each hold the database lock, and the destructor frees every table.
 */
#include "engine/memory/temporary_database_data.h"

#include <memory>

#include "engine/memory/temporary_table_data.h"
#include "engine/table/cursor.h"

namespace qvx {

TQVXTemporaryDatabaseData::TQVXTemporaryDatabaseData() : TQVXDatabaseData("TEMP") {}

TQVXTemporaryDatabaseData::~TQVXTemporaryDatabaseData() {
  FreeTables();
}

TQVXTableData& TQVXTemporaryDatabaseData::CreateTableData(TQVXCursor& cursor) {
  TQVXDatabaseLock lock(*this);
  auto table = std::make_unique<TQVXTemporaryTableData>(*this);
  table->SetTableName(cursor.TableName());
  return AppendTable(std::move(table));
}

int32_t TQVXTemporaryDatabaseData::GetNextObjectID() {
  TQVXDatabaseLock lock(*this);
  return ++object_id_counter_;
}

int32_t TQVXTemporaryDatabaseData::GetNextObjectIDs(int32_t count) {
  TQVXDatabaseLock lock(*this);
  // Reserves a run of ids: with the counter at 10 and count 3, this returns 11 and leaves the
  // counter at 13, so ids 11 to 13 are taken.
  const int32_t first = object_id_counter_ + 1;
  object_id_counter_ += count;
  return first;
}

}  // namespace qvx
