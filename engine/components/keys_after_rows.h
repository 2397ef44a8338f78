#pragma once
// Copying rows into a table just created: the rows go in with the keys of the indexes that
// allow equal keys deferred, and each such index is then filled once from its sorted keys,
// instead of each key being sought and inserted row by row. A unique or primary index takes its
// keys row by row and refuses a duplicate at its row, so that the rows, errors and log are those
// of a copy without deferral; a row refused ends the copy with the rows before it keyed.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/components/row_batch.h"

namespace qvx {

class TQVXDatabase;
class TQVXDiskDatabaseData;
class TQVXTable;

// Runs copy(log) into target, open on an empty disk table of the database whose transaction batch
// owns. Without a transaction of the batch's own, or with rows in target, the keys go in row by
// row. A failure of the disk throws the batch's rows away.
bool CopyWithKeysAfterRows(TQVXTable& target, TRowBatch& batch, std::string& log,
                           const std::function<bool(std::string&)>& copy);

// While it lives, the file of target_database grows at most once for a new table and the record
// pages of the rows of source (open on a disk table), instead of step by step, each step waiting
// for the disk. Made before the new table is created, so that its creation's growth is that one.
class TRoomForRowsOf {
 public:
  TRoomForRowsOf(TQVXDatabase* target_database, TQVXTable& source);
  ~TRoomForRowsOf();
  TRoomForRowsOf(const TRoomForRowsOf&) = delete;
  TRoomForRowsOf& operator=(const TRoomForRowsOf&) = delete;

 private:
  TQVXDiskDatabaseData* database_ = nullptr;
};

// While it lives, the commits of the database's session (a disk file) write the pages they
// added before any other: the pages of a table created in the transaction of its rows are whole
// in the file before the table list names the table, so that a power loss inside the commit
// leaves, after the repair, the table with all of its rows or no table.
class TNewPagesFirst {
 public:
  explicit TNewPagesFirst(TQVXDatabase* database);
  ~TNewPagesFirst();
  TNewPagesFirst(const TNewPagesFirst&) = delete;
  TNewPagesFirst& operator=(const TNewPagesFirst&) = delete;

 private:
  TQVXDiskDatabaseData* database_ = nullptr;
  int32_t session_id_ = -1;
};

}  // namespace qvx
