#pragma once
// Copying rows into a table just created: the rows go in with their index keys deferred, and
// every index is then filled once from its sorted keys, instead of each key being sought and
// inserted row by row. An attempt that cannot finish so (an error, or a unique index that would
// take two equal keys) is thrown away and the copy made again row by row, so that its rows,
// errors and log are those of the plain copy.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/components/row_batch.h"

namespace qvx {

class TQVXDatabase;
class TQVXDiskDatabaseData;
class TQVXTable;

// Runs copy(log) into target, open on an empty disk table of the database whose transaction batch
// owns; copy is called once, or twice when the first attempt was thrown away. Without a
// transaction of the batch's own, or with rows in target, the copy runs row by row at once.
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
