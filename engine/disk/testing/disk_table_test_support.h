#pragma once
// Test helpers of disk tables: a database file with connected sessions, tables made and opened
// through cursors, field and BLOB values written and read by name, and walks over a table in
// physical or index order. The fixture works on any file system (the crash-simulating test file
// system, or the POSIX one for tests that share the file with a forked process).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {

// A BLOB field definition; block_size 0 keeps the field type's default.
inline void AddBlobField(TQVXFieldDefs& defs, const char* name, TQVXFieldType type = qftBlob,
                         uint8_t compression_algorithm = 0, int32_t block_size = 0) {
  TQVXFieldDef* def = defs.AddFieldDef();
  def->SetName(name);
  def->SetFieldType(type, 0);
  def->SetBlobCompressionAlgorithm(compression_algorithm);
  if (compression_algorithm != 0) def->SetBlobCompressionLevel(1);
  if (block_size > 0) def->SetBlobBlockSize(block_size);
}

class DiskTableFixture {
 public:
  // Creates the database file unless it exists (enciphered under a password that names an
  // algorithm), and connects one session.
  DiskTableFixture(rtl::FileSystem& file_system, std::string path, bool multi_user = false,
                   TQVXPassword password = {})
      : file_system_(file_system),
        path_(std::move(path)),
        multi_user_(multi_user),
        password_(std::move(password)) {
    if (!file_system_.FileExists(path_)) {
      TQVXDiskDatabaseData creator(path_, file_system_);
      creator.GetPassword() = password_;
      creator.CreateDatabase();
    }
    Connect();
  }
  ~DiskTableFixture() { Disconnect(); }
  DiskTableFixture(const DiskTableFixture&) = delete;
  DiskTableFixture& operator=(const DiskTableFixture&) = delete;

  // Every cursor closes and every session leaves: the file is closed.
  void Disconnect() {
    if (!database_) return;
    for (auto& cursor : cursors_) CloseQuietly(*cursor);
    cursors_.clear();
    for (auto& session : sessions_) database_->DisconnectSession(*session);
    sessions_.clear();
    database_.reset();
  }
  // A fresh database object on the same file with one new session.
  void Connect() {
    database_ = std::make_unique<TQVXDiskDatabaseData>(path_, file_system_);
    database_->GetPassword() = password_;
    NewSession();
  }
  void Reconnect() {
    Disconnect();
    Connect();
  }

  TQVXBaseSession& NewSession() {
    sessions_.push_back(std::make_unique<TQVXBaseSession>());
    TQVXBaseSession& session = *sessions_.back();
    session.SetMultiUser(multi_user_);
    database_->ConnectSession(session);
    return session;
  }

  TQVXDiskDatabaseData& Database() { return *database_; }
  TQVXBaseSession& Session(size_t index = 0) { return *sessions_.at(index); }
  TQVXDiskPageManager& Pages() { return *database_->DiskPageManager(); }

  // Creates the table through a cursor of the first session; the table is left closed.
  TQVXDiskTableData& Create(const std::string& name, const TQVXFieldDefs& fields,
                            const TQVXIndexDefs& indexes = {}, const TQVXConstraintDefs& constraints = {}) {
    TestCursor creator(Session(), name);
    TQVXDiskTableData& table = TableOf(creator);
    table.CreateTable(creator, fields, indexes, constraints);
    return table;
  }

  // A cursor of the session, open on the table, with record buffers of the table's size.
  // repair opens the table as the database's repair does (counters and record page index
  // checked, and rebuilt from the pages when they disagree).
  TestCursor& Open(const std::string& name, bool exclusive = false, size_t session = 0, bool repair = false) {
    TQVXCursorOpenOptions options;
    options.Exclusive = exclusive ? 1 : 0;
    options.RepairMode = repair ? 1 : 0;
    cursors_.push_back(std::make_unique<TestCursor>(Session(session), name, options));
    TestCursor& cursor = *cursors_.back();
    TQVXDiskTableData& table = TableOf(cursor);
    try {
      table.OpenTable(cursor);
    } catch (...) {
      cursors_.pop_back();
      throw;
    }
    table.InitCursorLayout(cursor);
    cursor.AllocateBuffers(cursor.DataSize());
    return cursor;
  }
  void Close(TestCursor& cursor) {
    TableOf(cursor).CloseTable(cursor);
    std::erase_if(cursors_, [&](const std::unique_ptr<TestCursor>& c) { return c.get() == &cursor; });
  }

  TQVXDiskTableData& TableOf(TQVXCursor& cursor) {
    return static_cast<TQVXDiskTableData&>(database_->GetTableData(cursor));
  }
  const TQVXFieldDefs& Fields(TQVXCursor& cursor) { return TableOf(cursor).FieldManager()->FieldDefs(); }
  int32_t FieldNo(TQVXCursor& cursor, const char* field) { return Fields(cursor).IndexOfName(field); }
  int32_t IndexID(TQVXCursor& cursor, const char* index) {
    return TableOf(cursor).IndexManager()->IndexDefs().FindIndexDef(index)->ObjectID();
  }

  // Field values in the cursor's record buffer.
  template <class T>
  void Set(TQVXCursor& cursor, const char* field, T value) {
    SetRecordFieldData(FieldNo(cursor, field), Fields(cursor), &value, cursor.RecordBuffer());
  }
  void SetText(TQVXCursor& cursor, const char* field, const std::string& text) {
    SetRecordFieldData(FieldNo(cursor, field), Fields(cursor), text.c_str(), cursor.RecordBuffer());
  }
  template <class T>
  T Get(TQVXCursor& cursor, const char* field) {
    T value{};
    GetRecordFieldData(FieldNo(cursor, field), Fields(cursor), &value, cursor.RecordBuffer());
    return value;
  }
  std::string GetText(TQVXCursor& cursor, const char* field) {
    const TQVXFieldDef& def = *Fields(cursor).GetFieldDef(FieldNo(cursor, field));
    if (IsFieldNull(cursor.RecordBuffer(), FieldNo(cursor, field))) return "<null>";
    const char* at = reinterpret_cast<const char*>(cursor.RecordBuffer() + def.BufferOffset());
    return std::string(at, strnlen(at, static_cast<size_t>(def.BufferSize())));
  }

  // A BLOB value written through a stream into the cursor's record buffer, as a data set does
  // before it posts the record.
  void SetBlob(TQVXCursor& cursor, const char* field, const std::string& bytes) {
    TQVXDiskTableData& table = TableOf(cursor);
    const int32_t field_no = FieldNo(cursor, field);
    std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, true, field_no, bomWrite);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->SetModified(true);
    table.StoreBlobStream(cursor, field_no, *stream);
  }
  // The BLOB value of the cursor's record; "<null>" for a null field.
  std::string GetBlob(TQVXCursor& cursor, const char* field) {
    const int32_t field_no = FieldNo(cursor, field);
    if (IsFieldNull(cursor.RecordBuffer(), field_no)) return "<null>";
    TQVXDiskTableData& table = TableOf(cursor);
    std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, false, field_no, bomRead);
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.reset();
    table.ReleaseRecordBlobs(cursor.RecordBuffer());
    return bytes;
  }

  // The cursor's record is a new, empty one (all fields null).
  void NewRecord(TestCursor& cursor) {
    cursor.ClearRecord();
    const int32_t count = Fields(cursor).GetCount();
    for (int32_t i = 0; i < count; ++i) SetFieldNull(cursor.RecordBuffer(), i, true);
  }

  // Steps the cursor from before its first record (in its order) and calls visit on each.
  template <class Visit>
  int32_t Walk(TestCursor& cursor, Visit visit) {
    TQVXDiskTableData& table = TableOf(cursor);
    cursor.First();
    int32_t count = 0;
    while (table.GetRecord(cursor, gmNext) == grOK) {
      visit(cursor);
      ++count;
    }
    return count;
  }

 private:
  void CloseQuietly(TestCursor& cursor) {
    if (!cursor.IsOpen()) return;
    try {
      TableOf(cursor).CloseTable(cursor);
    } catch (...) {  // a test that failed midway still lets its file go
    }
  }

  rtl::FileSystem& file_system_;
  std::string path_;
  bool multi_user_;
  TQVXPassword password_;
  std::unique_ptr<TQVXDiskDatabaseData> database_;
  std::vector<std::unique_ptr<TQVXBaseSession>> sessions_;
  std::vector<std::unique_ptr<TestCursor>> cursors_;
};

}  // namespace qvx::testing
