#include "app/schema/vessel_database.h"

#include <string>
#include <system_error>

#include "app/schema/durable_rename.h"
#include "app/schema/ship_tables.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/scope_guard.h"

namespace app {
namespace {

// The name the database being built goes by while its tables are made; "ShipData" may be in use
// by the open vessel database.
constexpr const char* kCreationDatabaseName = "VesselDatabaseCreation";

std::filesystem::path TemporaryPathFor(const std::filesystem::path& file) {
  std::filesystem::path temporary = file;
  temporary += ".creating";
  return temporary;
}

}  // namespace

void CreateShipTables(const std::string& database_name) {
  for (const TShipTable& table : ShipTables()) {
    qvx::TQVXQuery query;
    query.SetDatabaseName(database_name);
    query.SetSQL(CreateTableStatement(table));
    query.ExecSQL();
  }
}

void CreateVesselDatabase(const std::filesystem::path& file) {
  const std::filesystem::path temporary = TemporaryPathFor(file);
  rtl::ScopeGuard remove_temporary([&] {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  });
  {
    qvx::TQVXDatabase database;
    database.SetDatabaseName(kCreationDatabaseName);
    database.SetDatabaseFileName(temporary.string());
    database.CreateDatabase();
    database.Open();
    CreateShipTables(kCreationDatabaseName);
    database.Close();
  }
  // The file is the vessel's database from here on: its name must survive a power cut.
  RenameDurably(temporary, file);
  remove_temporary.Dismiss();
}

}  // namespace app
