#pragma once
// The backup of a vessel database: a new database file holding copies of the six tables.
//
// The file is built beside its target under a name of its own (reserved in the target's folder,
// so no other file is touched) and renamed onto the target only once every table is copied; the
// folder is then synced, so that the new name survives a power cut. A failure removes the work
// file and leaves the target as it was, an earlier backup included; only a failing sync of the
// folder raises with the new backup in place, its name not known to be durable.

#include <filesystem>
#include <string>

namespace qvx {
class TQVXDatabase;
class TQVXTable;
}  // namespace qvx

namespace app {

// Copies the six tables of the database that data sets find as database_name into a new file at
// target. backup_db creates the file and must carry a database name ("Database name missing"
// otherwise) and be disconnected; table is the table component that copies, left closed.
void WriteVesselBackup(const std::string& database_name, qvx::TQVXDatabase& backup_db, qvx::TQVXTable& table,
                       const std::filesystem::path& target);

}  // namespace app
