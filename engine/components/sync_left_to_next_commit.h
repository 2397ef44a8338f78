#pragma once
// A step of a longer operation whose commit need not be durable on its own: the operation's next
// commit in the same file syncs the file before it writes anything, and so makes the step durable
// as well. While a TSyncLeftToNextCommit lives, the commits made in its database leave out their
// last sync (the one after the header is marked consistent). A crash before the next commit may
// then find the mark unsynced and ask for a repair; it never finds a commit's pages half written
// under a consistent mark. The database is held meanwhile, as a commit holds it, so that no commit
// of another session goes without its sync.

#include <optional>

#include "engine/table/database_data.h"

namespace qvx {

class TQVXDatabase;
class TQVXDiskDatabaseData;

class TSyncLeftToNextCommit {
 public:
  // Does nothing for a database that is not an open disk database.
  explicit TSyncLeftToNextCommit(TQVXDatabase* database);
  ~TSyncLeftToNextCommit();
  TSyncLeftToNextCommit(const TSyncLeftToNextCommit&) = delete;
  TSyncLeftToNextCommit& operator=(const TSyncLeftToNextCommit&) = delete;

 private:
  TQVXDiskDatabaseData* database_ = nullptr;
  std::optional<TQVXDatabaseLock> lock_;
  bool flush_before_ = true;
};

}  // namespace qvx
