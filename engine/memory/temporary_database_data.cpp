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

}  // namespace qvx
