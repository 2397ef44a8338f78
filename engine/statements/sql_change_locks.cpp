#include "engine/statements/sql_change_locks.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/table/database_data.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx {

namespace {

constexpr int32_t kWriteLockTries = 1125;
constexpr uint32_t kWriteLockDelayMs = 80;
constexpr uint32_t kAttemptDelayMs = 100;

}  // namespace

TQVXChangeLocks::TQVXChangeLocks(TQVXLocalCursor& cursor, int32_t native_error) : cursor_(cursor) {
  if (!cursor_.LockTable(ltWrite, kWriteLockTries, kWriteLockDelayMs, false))
    throw EQVXException(native_error, "Table is locked");
  holds_transaction_write_ = cursor_.LockTable(ltTransactionWrite, 1, 0, false);
}

TQVXChangeLocks::~TQVXChangeLocks() {
  try {
    if (holds_transaction_write_) cursor_.UnlockTable(ltTransactionWrite, true);
    cursor_.UnlockTable(ltWrite, true);
  } catch (...) {  // releasing never hides the statement's own outcome
  }
}

rtl::Clock* ChangeWaitClock(TQVXLocalCursor& cursor) {
  return cursor.MultiUserWaitClock();
}

rtl::Clock& StatementWaitClock() {
  return TQVXEngineGlobals::Current().DatabaseList().FileSystem().GetClock();
}

TQVXDatabaseData* MultiUserDatabaseOf(TQVXDataSet& query, int32_t& session_id) {
  TQVXDatabase* database = query.Database();
  TQVXLocalSession* session = database != nullptr ? database->EngineSession() : nullptr;
  if (session == nullptr) return nullptr;
  // Only a database file that other processes share is multi-user.
  TQVXDatabaseData* data = session->DatabaseData();
  if (data == nullptr || !data->MultiUser()) return nullptr;
  session_id = session->SessionID();
  return data;
}

int64_t RunChangeAttempts(TQVXTable& table, int32_t lock_error, int32_t max_attempts,
                          const std::function<int64_t()>& change) {
  TQVXLocalCursor& cursor = *table.Cursor();
  if (cursor.InTransaction()) return change();
  rtl::Clock* clock = ChangeWaitClock(cursor);
  const int32_t attempts = clock == nullptr ? 1 : max_attempts;
  TQVXLocalSession& session = *table.Database()->EngineSession();
  for (int32_t attempt = 1;; ++attempt) {
    {
      TQVXChangeLocks locks(cursor, lock_error);
      // A run that does not commit is rolled back when the attempt ends.
      TQVXSessionTransaction transaction(session);
      auto run = [&] {
        const int64_t changed = change();
        transaction.Commit(false);
        return changed;
      };
      if (attempt >= attempts) return run();
      try {
        return run();
      } catch (...) {
        // Not the last attempt: the failure is dropped and the change tried again after a pause.
      }
    }
    // The locks are given back while the statement waits for another try.
    clock->Sleep(kAttemptDelayMs);
  }
}

}  // namespace qvx
