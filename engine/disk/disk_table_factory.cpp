/*
 * Builds a disk table data object bound to the given database, names it, and hands it back as the
 * generic table type.
 */
#include "engine/disk/disk_table_factory.h"

#include "engine/disk/disk_table_data.h"

namespace qvx {

std::unique_ptr<TQVXTableData> MakeDiskTableData(TQVXDiskDatabaseData& database,
                                                 const std::string& table_name) {
  // The constructor only binds the database and its disk page manager; no table files are opened
  // here.
  auto table = std::make_unique<TQVXDiskTableData>(database);
  table->SetTableName(table_name);
  return table;
}

}  // namespace qvx
