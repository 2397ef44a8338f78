#include "engine/disk/disk_table_factory.h"

#include "engine/core/qvx_exception.h"

namespace qvx {

// Replaced by the disk table data once it lands.
std::unique_ptr<TQVXTableData> MakeDiskTableData(TQVXDiskDatabaseData&, const std::string&) {
  throw EQVXException(20359, "Not implemented yet");
}

}  // namespace qvx
