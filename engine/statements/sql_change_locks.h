#pragma once
// The table locks and waits of INSERT, UPDATE and DELETE outside a transaction: the write lock of the
// table (1125 tries 80 ms apart before "Table is locked"), then the transaction-write lock tried
// once; both are given back when the attempt ends. Every wait runs on the clock of the database's
// file system, so tests of lock conflicts run on a fake clock; a table that is not a multi-user
// disk table is granted its locks at once and never waits.

#include <cstdint>
#include <functional>

namespace rtl {
class Clock;
}

namespace qvx {

class TQVXDataSet;
class TQVXDatabaseData;
class TQVXLocalCursor;
class TQVXTable;

class TQVXChangeLocks {
 public:
  // Raises "Table is locked" with native_error when the write lock is refused every time.
  TQVXChangeLocks(TQVXLocalCursor& cursor, int32_t native_error);
  ~TQVXChangeLocks();
  TQVXChangeLocks(const TQVXChangeLocks&) = delete;
  TQVXChangeLocks& operator=(const TQVXChangeLocks&) = delete;

 private:
  TQVXLocalCursor& cursor_;
  bool holds_transaction_write_ = false;
};

// The clock through which a statement waits between attempts on the cursor's table; nullptr
// when the table is not a multi-user disk table (nothing to wait for).
rtl::Clock* ChangeWaitClock(TQVXLocalCursor& cursor);

// The clock through which a statement waits for the read locks of its tables: the clock of the
// file system that the engine's databases live in.
rtl::Clock& StatementWaitClock();

// The multi-user database (a shared database file) of the query's database component, with the
// id of the query's session there (session_id); nullptr when the query's database is none (a
// single-user database never makes a statement wait).
TQVXDatabaseData* MultiUserDatabaseOf(TQVXDataSet& query, int32_t& session_id);

// Runs change over the open table: directly inside a transaction of the session; otherwise under
// the change locks (refused: "Table is locked", lock_error) as one transaction that a failure
// takes back. On a multi-user disk table a failed run is tried again up to max_attempts times,
// 100 ms apart; elsewhere it would fail the same way, so it runs once. The rows the run that
// succeeded changed.
int64_t RunChangeAttempts(TQVXTable& table, int32_t lock_error, int32_t max_attempts,
                          const std::function<int64_t()>& change);

}  // namespace qvx
