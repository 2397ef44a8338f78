/*
 * Reads and writes the vessel record of the ShipDetails table through a table component the caller
 * supplies. Each call opens the table on the named database and closes it before returning. Names
 * are stored trimmed and in upper case, and each change is posted through PostAndClose.
 */
#include "app/vessel/vessel_record.h"

#include "engine/components/table_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace app::vessel {
namespace {

constexpr const char* kShipDetails = "ShipDetails";

void OpenShipDetails(qvx::TQVXTable& table, const std::string& database_name) {
  // Closing first lets the component be pointed at the table even when it was left open.
  table.Close();
  table.SetDatabaseName(database_name);
  table.SetTableName(kShipDetails);
  table.Open();
}

std::string StoredName(std::string_view typed) {
  // For example, "  star one " is stored as "STAR ONE".
  return rtl::AnsiUpperCase(std::string(data::TrimText(typed)));
}

// Runs the change of the open table's current record, posts it and closes the table; a change
// that fails is cancelled first, so that the table never stays in a half-made edit.
template <class Change>
void PostAndClose(qvx::TQVXTable& table, Change change) {
  rtl::ScopeGuard undo([&table] {
    table.Cancel();
    table.Close();
  });
  change();
  table.Post();
  // Dismissed only once Post has succeeded, so a normal run closes without cancelling.
  undo.Dismiss();
  table.Close();
}

}  // namespace

std::optional<TVesselRecord> LoadVesselRecord(qvx::TQVXTable& table, const std::string& database_name) {
  OpenShipDetails(table, database_name);
  std::optional<TVesselRecord> record;
  // Only the first record is read; an empty table gives nothing.
  if (table.RecordCount() > 0) {
    table.First();
    record = TVesselRecord{table.FieldByName("ShipName").AsString(), table.FieldByName("LloydsNo").AsString(),
                           table.FieldByName("BackupDate").AsString()};
  }
  table.Close();
  return record;
}

void SaveVesselNames(qvx::TQVXTable& table, const std::string& database_name, std::string_view ship_name,
                     std::string_view lloyds_no) {
  OpenShipDetails(table, database_name);
  PostAndClose(table, [&] {
    // An empty table gets its first record here, so saving the names also creates the vessel
    // record.
    if (table.IsEmpty()) {
      table.Insert();
    } else {
      table.Edit();
    }
    table.FieldByName("ShipName").SetAsString(StoredName(ship_name));
    table.FieldByName("LloydsNo").SetAsString(StoredName(lloyds_no));
  });
}

void StoreBackupDate(qvx::TQVXTable& table, const std::string& database_name, const std::string& date_text) {
  OpenShipDetails(table, database_name);
  PostAndClose(table, [&] {
    table.Edit();
    table.FieldByName("BackupDate").SetAsString(date_text);
  });
}

}  // namespace app::vessel
