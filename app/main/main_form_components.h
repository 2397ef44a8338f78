#pragma once
// The database components the main window owns for the life of the program: the vessel
// database ShipDB ("ShipData"), the backup target BackupDB, the tables DBTable (ShipDetails at
// start-up, the table being copied in a backup), ShipEngine (open from start-up on), SampleData
// and MeasuredData (open while a sample is written), and Query. Both databases allow 500
// connections, neither multi-user nor exclusive, in the session "Default"; the tables and the
// query are writable and on disk. Members end in reverse order: the data sets before the
// databases they use.

#include <string>

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"

namespace app {

struct TMainFormComponents {
  // The data sets find their database by database_name. The engine must be started.
  explicit TMainFormComponents(const std::string& database_name);

  qvx::TQVXDatabase ShipDB;
  qvx::TQVXDatabase BackupDB;
  qvx::TQVXTable DBTable;
  qvx::TQVXTable ShipEngine;
  qvx::TQVXTable SampleData;
  qvx::TQVXTable MeasuredData;
  qvx::TQVXQuery Query;
};

}  // namespace app
