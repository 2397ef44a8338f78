#pragma once
// What the long table operations (copy, import, restructure, repair) share: the one transaction their
// rows go into, and the text of the error that stops them.

#include <exception>
#include <string>

#include "engine/components/database_component.h"

namespace qvx {

// The rows a long operation writes go into one transaction of the target's database when none
// is open; it is committed however the operation ends, so that the rows written before an error
// stay, as row-by-row commits would have left them.
class TRowBatch {
 public:
  // How the batch's commit ends: durable, or leaving its last sync to a commit that the
  // operation makes right after it in the same file (see TQVXDatabase::Commit).
  enum class TEnd { Durable, SyncedByNextCommit };

  explicit TRowBatch(TQVXDatabase* database, TEnd end = TEnd::Durable) : end_(end) {
    if (database != nullptr && database->Connected() && !database->InTransaction()) {
      database->StartTransaction();
      database_ = database;
    }
  }
  ~TRowBatch() {
    try {
      Commit();
    } catch (...) {
      // Only reached while an error of the operation passes on; that error is the one to report.
    }
  }
  TRowBatch(const TRowBatch&) = delete;
  TRowBatch& operator=(const TRowBatch&) = delete;

  // Whether the batch began the transaction it commits (none was open before).
  bool OwnsTransaction() const { return database_ != nullptr; }
  // Throws away what the batch's transaction holds and begins it anew; only for a batch that
  // owns its transaction.
  void Restart() {
    if (database_ == nullptr) return;
    if (database_->InTransaction()) database_->Rollback();
    database_->StartTransaction();
  }

  void Commit() {
    if (database_ == nullptr) return;
    TQVXDatabase* database = database_;
    database_ = nullptr;
    if (database->InTransaction()) database->Commit(end_ == TEnd::Durable);
  }

 private:
  TEnd end_;
  TQVXDatabase* database_ = nullptr;
};

// The message of the exception being handled; call only inside a catch block.
inline std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {  // anything else has no text of its own
    return "Unknown error";
  }
}

}  // namespace qvx
