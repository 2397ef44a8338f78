#pragma once
// The one place where the disk database data makes its table data objects, so that the
// database data does not depend on how a disk table is built.

#include <memory>
#include <string>

namespace qvx {

class TQVXDiskDatabaseData;
class TQVXTableData;

// A new, not yet opened disk table of the database, named table_name.
std::unique_ptr<TQVXTableData> MakeDiskTableData(TQVXDiskDatabaseData& database,
                                                 const std::string& table_name);

}  // namespace qvx
