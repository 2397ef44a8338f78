/*
 * Gives each component its object name and points every table and the query at the database named
 * by database_name, while both databases get the same connection settings. DBTable alone gets no
 * table name here, so it must be given one before it is opened.
 */
#include "app/main/main_form_components.h"

#include <string>

namespace app {
namespace {

void SetUpDatabase(qvx::TQVXDatabase& database, const char* name) {
  database.SetName(name);
  database.SetMaxConnections(500);
  database.SetMultiUser(false);
  database.SetExclusive(false);
  database.SetSessionName("Default");
}

void SetUpTable(qvx::TQVXTable& table, const char* name, const std::string& database_name,
                const char* table_name) {
  table.SetName(name);
  table.SetDatabaseName(database_name);
  // A null table_name leaves the table name unset, which is what DBTable relies on.
  if (table_name != nullptr) table.SetTableName(table_name);
}

}  // namespace

TMainFormComponents::TMainFormComponents(const std::string& database_name) {
  SetUpDatabase(ShipDB, "ShipDB");
  SetUpDatabase(BackupDB, "BackupDB");
  SetUpTable(DBTable, "DBTable", database_name, nullptr);
  SetUpTable(ShipEngine, "ShipEngine", database_name, "ShipEngine");
  SetUpTable(SampleData, "SampleData", database_name, "SampleData");
  SetUpTable(MeasuredData, "MeasuredData", database_name, "MeasuredData");
  Query.SetName("Query");
  Query.SetDatabaseName(database_name);
}

}  // namespace app
