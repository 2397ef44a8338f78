#include "app/schema/vessel_backup.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "app/schema/durable_rename.h"
#include "app/schema/vocabularies.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/rtl/scope_guard.h"

namespace app {
namespace {

// A new empty file in the folder, reserved so that no other file of that name is touched.
std::filesystem::path ReserveWorkFile(const std::filesystem::path& folder) {
  std::string pattern = (folder / "QVXbackupXXXXXX").string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0)
    throw std::system_error(errno, std::generic_category(), "Cannot create a file in " + folder.string());
  close(descriptor);
  return pattern;
}

// Removes the work file unless it was renamed onto its target.
class TWorkFile {
 public:
  explicit TWorkFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TWorkFile() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TWorkFile(const TWorkFile&) = delete;
  TWorkFile& operator=(const TWorkFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The backup is made only once its name survives a power cut.
  void MoveOnto(const std::filesystem::path& target) {
    RenameDurably(path_, target);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

void WriteVesselBackup(const std::string& database_name, qvx::TQVXDatabase& backup_db, qvx::TQVXTable& table,
                       const std::filesystem::path& target) {
  backup_db.CheckDatabaseNameSet();
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  TWorkFile work(ReserveWorkFile(folder));
  backup_db.SetDatabaseFileName(work.Path().string());
  // No name points at the work file before it is complete, so neither its creation nor the
  // commits of its copies sync it: one sync at the end makes all of it durable before it is
  // renamed onto the target.
  backup_db.CreateWorkDatabase();
  // The backup stays open while the tables are copied, and every copy works through its
  // connection instead of opening and closing one of its own.
  backup_db.Open();
  rtl::ScopeGuard close_backup([&] { backup_db.Close(); });
  backup_db.HoldBackSyncs(true);
  table.Close();
  table.SetDatabaseName(database_name);
  rtl::ScopeGuard close([&] { table.Close(); });
  for (std::string_view table_name : kVesselTables) {
    table.SetTableName(std::string(table_name));
    table.CopyTable(std::string(table_name), backup_db);
  }
  close.RunNow();
  backup_db.HoldBackSyncs(false);
  close_backup.RunNow();
  work.MoveOnto(target);
}

}  // namespace app
