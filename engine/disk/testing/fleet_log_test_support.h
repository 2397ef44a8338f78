#pragma once
// Test helpers for whole-database work on a disk file: the fleet log, a table whose rows are
// derived from their Id alone (so any process can tell a right row from a wrong or torn one),
// and a connection that drives it as the local cursor does, table locks included.
//
// FleetLog: Id (Integer, primary unique index), Name (String 24), Notes (BLOB, ZLIB) of a size
// that varies with the Id, some small and some spread over several pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_fields.h"
#include "platform/rtl/clock.h"

namespace qvx::testing {

inline constexpr const char* kFleetLog = "FleetLog";

inline std::string FleetLogName(int32_t id) {
  return "Cylinder " + std::to_string(id);
}

inline std::vector<uint8_t> FleetLogNotes(int32_t id) {
  // Sizes from 0 to about 9000 bytes: empty, small and large BLOB values all occur.
  const size_t size = static_cast<size_t>((id * 7919) % 9001);
  std::vector<uint8_t> bytes(size);
  uint32_t state = static_cast<uint32_t>(id) * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // Half the bytes repeat, so that compression has something to do.
    bytes[i] = (i % 2 == 0) ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(id);
  }
  return bytes;
}

struct FleetLogRow {
  int32_t id = 0;
  std::string name;
  std::vector<uint8_t> notes;
  bool operator==(const FleetLogRow&) const = default;
};

inline FleetLogRow ExpectedFleetLogRow(int32_t id) {
  return {id, FleetLogName(id), FleetLogNotes(id)};
}

// FNV-1a over every row in the order given.
inline uint64_t FleetLogChecksum(const std::vector<FleetLogRow>& rows) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (const FleetLogRow& row : rows) {
    mix(&row.id, sizeof row.id);
    mix(row.name.data(), row.name.size());
    mix(row.notes.data(), row.notes.size());
  }
  return hash;
}

// Creates the database file with the fleet log table in it, and closes it.
inline void CreateFleetLogDatabase(const std::string& path, rtl::FileSystem& file_system) {
  TQVXDiskDatabaseData database(path, file_system);
  database.CreateDatabase();
  TQVXBaseSession session;
  database.ConnectSession(session);
  TQVXFieldDefs fields;
  AddFields(fields, {{"Id", qftInteger}, {"Name", qftString, 24}, {"Notes", qftBlob}});
  TQVXFieldDef* notes = fields.GetFieldDef(2);
  notes->SetBlobCompressionAlgorithm(caZlib);
  notes->SetBlobCompressionLevel(1);
  notes->SetBlobBlockSize(4096);
  TQVXIndexDefs indexes;
  AddIndexDef(indexes, "ByCylinder", {{"Id"}}, /*unique=*/true, /*primary=*/true);
  TestCursor cursor(session, kFleetLog);
  database.GetTableData(cursor).CreateTable(cursor, fields, indexes, TQVXConstraintDefs{});
  database.DisconnectSession(session);
}

// One session on the database with one cursor open on the fleet log.
class FleetLogConnection {
 public:
  // Lock waits as the local cursor makes them: posting waits up to 2250 x 40 ms for its table
  // lock, reading a BLOB up to 2250 tries.
  static constexpr int32_t kPostLockRetries = 2250;
  static constexpr uint32_t kPostLockDelay = 40;

  FleetLogConnection(const std::string& path, rtl::FileSystem& file_system, bool multi_user)
      : file_system_(&file_system), database_(path, file_system), cursor_(session_, kFleetLog) {
    session_.SetMultiUser(multi_user);
    database_.ConnectSession(session_);
    table_ = static_cast<TQVXDiskTableData*>(&database_.GetTableData(cursor_));
    // A disk table learns its layout from the file when it opens.
    table_->OpenTable(cursor_);
    table_->InitCursorLayout(cursor_);
    cursor_.AllocateBuffers(cursor_.DataSize());
  }
  ~FleetLogConnection() {
    if (cursor_.IsOpen()) {
      try {
        table_->CloseTable(cursor_);
      } catch (...) {
      }
    }
    try {
      database_.DisconnectSession(session_);
    } catch (...) {
    }
  }
  FleetLogConnection(const FleetLogConnection&) = delete;
  FleetLogConnection& operator=(const FleetLogConnection&) = delete;

  TQVXDiskDatabaseData& Database() { return database_; }
  TQVXBaseSession& Session() { return session_; }
  TQVXDiskTableData& Table() { return *table_; }
  TestCursor& Cursor() { return cursor_; }
  bool NeedsRepair() const { return session_.NeedsRepair(); }

  // Inserts the rows first .. first + count - 1 in one transaction and commits it (flushed).
  void InsertCommitted(int32_t first, int32_t count) {
    session_.SetInTransaction(true);
    try {
      for (int32_t id = first; id < first + count; ++id) InsertRow(id);
      database_.Commit(session_.SessionID(), true);
    } catch (...) {
      database_.Rollback(session_.SessionID());
      session_.SetInTransaction(false);
      throw;
    }
    session_.SetInTransaction(false);
  }

  // The cursor's post of a new row: the transaction-write lock (write lock outside a
  // transaction), fresh counters, the BLOB, the record.
  void InsertRow(int32_t id) {
    const int32_t session_id = session_.SessionID();
    const TQVXTableLockType kind = session_.InTransaction() ? ltTransactionWrite : ltWrite;
    const bool multi_user = database_.MultiUser();
    if (multi_user && !WaitForLock(kind)) throw EQVXException(20233, "post lock refused");
    table_->ReadMostUpdated(session_id);
    const TQVXFieldDefs& fields = table_->FieldManager()->FieldDefs();
    cursor_.ClearRecord();
    std::memset(cursor_.RecordBuffer(), 0xFF, static_cast<size_t>(fields.GetNullFlagsSize()));
    SetRecordFieldData(0, fields, &id, cursor_.RecordBuffer());
    const std::string name = FleetLogName(id);
    SetRecordFieldData(1, fields, name.c_str(), cursor_.RecordBuffer());
    const std::vector<uint8_t> notes = FleetLogNotes(id);
    std::unique_ptr<TQVXLocalBLOBStream> stream = table_->OpenBlob(cursor_, true, 2, bomWrite);
    if (!notes.empty()) stream->WriteBuffer(notes.data(), static_cast<int32_t>(notes.size()));
    stream->SetModified(true);
    table_->StoreBlobStream(cursor_, 2, *stream);
    stream.reset();
    const bool inserted = table_->InsertRecord(cursor_);
    if (multi_user && kind == ltWrite) table_->UnlockTable(session_id, ltWrite, false);
    if (!inserted) throw EQVXException(20135, "insert refused");
  }

  // Every row in the table's physical order. A read that fails (a refused read lock included)
  // raises; result_of_failure gets GetRecord's result when it ends with anything but EOF.
  std::vector<FleetLogRow> ReadAll() {
    std::vector<FleetLogRow> rows;
    cursor_.First();
    for (;;) {
      const TQVXGetResult result = table_->GetRecord(cursor_, gmNext);
      if (result == grEOF) return rows;
      if (result != grOK)
        throw EQVXException(20214, "read failed with result %d", {static_cast<int32_t>(result)});
      rows.push_back(CurrentRow());
    }
  }

  FleetLogRow CurrentRow() {
    const TQVXFieldDefs& fields = table_->FieldManager()->FieldDefs();
    FleetLogRow row;
    GetRecordFieldData(0, fields, &row.id, cursor_.RecordBuffer());
    const TQVXFieldDef& name = *fields.GetFieldDef(1);
    const char* at = reinterpret_cast<const char*>(cursor_.RecordBuffer() + name.BufferOffset());
    row.name.assign(at, strnlen(at, static_cast<size_t>(name.BufferSize())));
    // The cursor reads a BLOB under the table's read lock.
    const bool multi_user = database_.MultiUser();
    if (multi_user && !table_->LockTable(session_.SessionID(), ltRead, 2250, 40, true)) {
      throw EQVXException(20214, "BLOB read lock refused");
    }
    try {
      std::unique_ptr<TQVXLocalBLOBStream> stream = table_->OpenBlob(cursor_, false, 2, bomRead);
      row.notes.resize(static_cast<size_t>(stream->GetSize()));
      stream->SetPosition(0);
      if (!row.notes.empty()) stream->ReadBuffer(row.notes.data(), static_cast<int32_t>(row.notes.size()));
    } catch (...) {
      if (multi_user) table_->UnlockTable(session_.SessionID(), ltRead, false);
      throw;
    }
    table_->ReleaseRecordBlobs(cursor_.RecordBuffer());
    if (multi_user) table_->UnlockTable(session_.SessionID(), ltRead, false);
    return row;
  }

 private:
  bool WaitForLock(TQVXTableLockType kind) {
    for (int32_t attempt = 0; attempt < kPostLockRetries; ++attempt) {
      if (attempt > 0) file_system_->GetClock().Sleep(kPostLockDelay);
      if (table_->LockTable(session_.SessionID(), kind, 1, 0, false)) return true;
    }
    return false;
  }

  rtl::FileSystem* file_system_;
  TQVXDiskDatabaseData database_;
  TQVXBaseSession session_;
  TestCursor cursor_;
  TQVXDiskTableData* table_ = nullptr;
};

}  // namespace qvx::testing
