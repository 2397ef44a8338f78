#pragma once
// The vessel record: the one record of ShipDetails with the vessel's name, its IMO number and the
// date of the last backup, read and written through a table component the caller owns (the main
// window's DBTable), which is closed again afterwards.

#include <optional>
#include <string>
#include <string_view>

namespace qvx {
class TQVXTable;
}

namespace app::vessel {

struct TVesselRecord {
  std::string ShipName;
  std::string LloydsNo;
  std::string BackupDate;
};

// The first record of ShipDetails; nothing when the table holds none.
std::optional<TVesselRecord> LoadVesselRecord(qvx::TQVXTable& table, const std::string& database_name);

// The name and IMO number as typed: stored trimmed and in upper case, into the record, which is
// made when the table holds none. A refused write is cancelled and its error passes on.
void SaveVesselNames(qvx::TQVXTable& table, const std::string& database_name, std::string_view ship_name,
                     std::string_view lloyds_no);

// The date text of the backup just made, into the record. A refused write is cancelled and its
// error passes on.
void StoreBackupDate(qvx::TQVXTable& table, const std::string& database_name, const std::string& date_text);

}  // namespace app::vessel
