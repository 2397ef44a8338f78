/*
 * Turns off a disk database's flush on commit for this object's lifetime, holding its lock, and
 * restores the earlier setting afterwards.
 */
#include "engine/components/sync_left_to_next_commit.h"

#include "engine/components/database_component.h"
#include "engine/disk/disk_database_data.h"
#include "engine/local/local_session.h"

namespace qvx {

TSyncLeftToNextCommit::TSyncLeftToNextCommit(TQVXDatabase* database) {
  if (database == nullptr || database->EngineSession() == nullptr) return;
  auto* disk = dynamic_cast<TQVXDiskDatabaseData*>(database->EngineSession()->DatabaseData());
  if (disk == nullptr || disk->DiskPageManager() == nullptr) return;
  // The lock is taken before the flush setting changes.
  lock_.emplace(*disk);
  database_ = disk;
  flush_before_ = disk->FlushOnCommit();
  disk->SetFlushOnCommit(false);
}

TSyncLeftToNextCommit::~TSyncLeftToNextCommit() {
  // database_ stays null after an early return, so nothing is restored; the body runs before lock_
  // is destroyed, so the setting returns while still locked.
  if (database_ != nullptr) database_->SetFlushOnCommit(flush_before_);
}

}  // namespace qvx
