/*
 * Creates the Samples table with its four fields and five indexes on one session, either in a
 * memory database or in a new file under a fresh temporary folder. Every cursor is a private
 * Cursor that owns its record and old-record buffers; all of them live in cursors_, so the
 * destructor can close each one before the session disconnects and the database is released.
 * Insert writes through the writer cursor made at construction. ID, Key and KeyBuffer address
 * fields by number, so they depend on the field order ID, A, B, N set up in the constructor.
 */
#pragma once
// A table of samples for search tests, in the MEMORY database or in a database file: ID (unique),
// A and B (nullable numbers), N (lower-case text), with a unique index on ID, a composite index
// on A and B descending, an ascending and a descending index on B and a case-insensitive index on
// N. Cursors come open,
// with record buffers of their own and ordered by the index asked for.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk/disk_database_data.h"
#include "engine/memory/memory_database_data.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {

struct SearchRow {
  int32_t ID = 0;
  std::optional<int32_t> A;
  std::optional<int32_t> B;
  std::string N;
};

class SearchTableFixture {
 public:
  static constexpr const char* kTable = "Samples";

  explicit SearchTableFixture(bool on_disk, bool multi_user = false) {
    if (on_disk) {
      // Uses TMPDIR when it is set and /tmp otherwise. mkdtemp rewrites the trailing XXXXXX in
      // place, which is why it is given the string's own writable buffer.
      std::string folder = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
      folder += "/korvex_search_XXXXXX";
      if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
      folder_ = folder;
      path_ = folder + "/samples.qvx";
      {
        TQVXDiskDatabaseData creator(path_, rtl::PosixFileSystem());
        creator.CreateDatabase();
      }
      database_ = std::make_unique<TQVXDiskDatabaseData>(path_, rtl::PosixFileSystem());
    } else {
      database_ = std::make_unique<TQVXMemoryDatabaseData>();
    }
    session_.SetMultiUser(multi_user);
    database_->ConnectSession(session_);
    // The order of these calls fixes the field numbers 0 to 3 (ID, A, B, N) that Insert, ID, Key
    // and KeyBuffer use.
    TQVXFieldDefs fields;
    AddField(fields, "ID", qftInteger, 0);
    AddField(fields, "A", qftInteger, 0);
    AddField(fields, "B", qftInteger, 0);
    AddField(fields, "N", qftString, 8);
    TQVXIndexDefs indexes;
    // Each column is {field, descending, ignore_case}. For example, ByAB sorts A ascending and B
    // descending, and ByN ignores case.
    AddIndex(indexes, "ByID", {{"ID", false, false}}, true);
    AddIndex(indexes, "ByAB", {{"A", false, false}, {"B", true, false}}, false);
    AddIndex(indexes, "ByB", {{"B", false, false}}, false);
    AddIndex(indexes, "ByBDesc", {{"B", true, false}}, false);
    AddIndex(indexes, "ByN", {{"N", false, true}}, false);
    // This stack cursor only names the table for GetTableData and CreateTable. It is not added to
    // cursors_.
    Cursor creator(session_, kTable);
    table_ = &database_->GetTableData(creator);
    table_->CreateTable(creator, fields, indexes, TQVXConstraintDefs());
    // The writer is the first cursor in cursors_, so it is the last one the destructor closes.
    writer_ = &NewCursor("");
  }
  ~SearchTableFixture() {
    while (!cursors_.empty()) CloseCursor(*cursors_.back());
    database_->DisconnectSession(session_);
    database_.reset();
    // path_ is set only for an on-disk table. The file is removed first, then its folder.
    if (!path_.empty()) {
      std::remove(path_.c_str());
      rmdir(folder_.c_str());
    }
  }
  SearchTableFixture(const SearchTableFixture&) = delete;
  SearchTableFixture& operator=(const SearchTableFixture&) = delete;

  TQVXTableData& Table() { return *table_; }
  TQVXBaseSession& Session() { return session_; }
  TQVXDatabaseData& Database() { return *database_; }

  // An open cursor ordered by the named index ("": physical order).
  TQVXCursor& NewCursor(const std::string& index_name) {
    // Each Cursor is held by a unique_ptr, so the returned reference stays valid when cursors_
    // grows and reallocates.
    cursors_.push_back(std::make_unique<Cursor>(session_, kTable));
    Cursor& cursor = *cursors_.back();
    table_->OpenTable(cursor);
    table_->InitCursorLayout(cursor);
    cursor.MutableFieldDefs().Assign(table_->FieldManager()->FieldDefs());
    cursor.MutableIndexDefs().Assign(table_->IndexManager()->IndexDefs());
    cursor.AllocateBuffers();
    cursor.SetIndexByName(index_name);
    // Positions the new cursor on the first record in the chosen order, if there is one.
    cursor.First();
    return cursor;
  }
  void CloseCursor(TQVXCursor& cursor) {
    cursor.SetFilterExpression(nullptr);
    table_->CloseTable(cursor);
    // This destroys the Cursor and its buffers, so the reference passed in must not be used
    // afterwards.
    std::erase_if(cursors_, [&](const std::unique_ptr<Cursor>& c) { return c.get() == &cursor; });
  }

  void Insert(const SearchRow& row) {
    TQVXCursor& cursor = *writer_;
    const int32_t field_count = Fields().GetCount();
    // The buffer is zeroed and then every field is marked null. A or B stays null when the row
    // leaves it empty: {ID 5, A none, B 2, N "x"} stores A as null. ID and N are always written, N
    // as "" when it is empty.
    std::memset(cursor.RecordBuffer(), 0, static_cast<size_t>(cursor.RecordBufferSize()));
    for (int32_t i = 0; i < field_count; ++i) SetFieldNull(cursor.RecordBuffer(), i, true);
    SetRecordFieldData(0, Fields(), &row.ID, cursor.RecordBuffer());
    if (row.A) SetRecordFieldData(1, Fields(), &*row.A, cursor.RecordBuffer());
    if (row.B) SetRecordFieldData(2, Fields(), &*row.B, cursor.RecordBuffer());
    SetRecordFieldData(3, Fields(), row.N.c_str(), cursor.RecordBuffer());
    // ASSERT_TRUE records a fatal failure and returns from Insert when the insert is refused.
    ASSERT_TRUE(table_->InsertRecord(cursor));
  }

  void DropIndexes() { table_->DeleteAllIndexes(writer_); }

  const TQVXFieldDefs& Fields() { return table_->FieldManager()->FieldDefs(); }

  int32_t ID(const TQVXCursor& cursor) {
    int32_t id = 0;
    GetRecordFieldData(0, Fields(), &id, cursor.RecordBuffer());
    return id;
  }
  // The key columns' values as "|v1|v2", "null" for a null value.
  std::string Key(const TQVXCursor& cursor, const std::vector<const char*>& columns) {
    std::string key;
    for (const char* column : columns) {
      const int32_t field_no = Fields().IndexOfName(column);
      key += "|";
      if (IsFieldNull(cursor.RecordBuffer(), field_no)) {
        key += "null";
      } else if (field_no == 3) {
        const TQVXFieldDef& def = *Fields().GetFieldDef(field_no);
        const char* at = reinterpret_cast<const char*>(cursor.RecordBuffer() + def.BufferOffset());
        key += std::string(at, strnlen(at, static_cast<size_t>(def.BufferSize())));
      } else {
        int32_t value = 0;
        GetRecordFieldData(field_no, Fields(), &value, cursor.RecordBuffer());
        key += std::to_string(value);
      }
    }
    return key;
  }
  // A key buffer of the cursor holding A and B.
  std::vector<uint8_t> KeyBuffer(TQVXCursor& cursor, int32_t a, int32_t b) {
    // The buffer is sized by KeySize and initialised by the cursor. A and B are then written by
    // field numbers 1 and 2, so neither is ever null here.
    std::vector<uint8_t> key(static_cast<size_t>(cursor.KeySize()), 0);
    cursor.InitKeyBuffer(key.data());
    SetRecordFieldData(1, Fields(), &a, key.data());
    SetRecordFieldData(2, Fields(), &b, key.data());
    return key;
  }

 private:
  struct IndexColumn {
    const char* field;
    bool descending;
    bool ignore_case;
  };

  // Members are destroyed in reverse order, so the loans are released before the vectors they
  // point into.
  class Cursor : public TQVXCursor {
   public:
    Cursor(TQVXBaseSession& session, const std::string& table_name)
        : TQVXCursor(&session, TQVXCursorTarget(table_name)) {}
    void AllocateBuffers() {
      buffer_.assign(static_cast<size_t>(RecordBufferSize()), 0);
      old_buffer_.assign(buffer_.size(), 0);
      record_loan_.emplace(*this, buffer_.data());
      old_loan_.emplace(*this, old_buffer_.data());
    }

   private:
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> old_buffer_;
    std::optional<TQVXRecordBufferLoan> record_loan_;
    std::optional<TQVXOldRecordBufferLoan> old_loan_;
  };

  static void AddField(TQVXFieldDefs& defs, const char* name, TQVXFieldType type, int32_t size) {
    TQVXFieldDef* def = defs.AddFieldDef();
    def->SetName(name);
    def->SetFieldType(type, size);
  }
  static void AddIndex(TQVXIndexDefs& defs, const char* name, const std::vector<IndexColumn>& columns,
                       bool unique) {
    TQVXIndexDef* def = defs.AddIndexDef();
    def->SetName(name);
    def->SetUnique(unique ? 1 : 0);
    def->SetColumnCount(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
      TQVXIndexColumn* column = def->GetColumn(static_cast<int32_t>(i));
      column->SetFieldName(columns[i].field);
      column->SetDescending(columns[i].descending ? 1 : 0);
      column->SetCaseInsensitive(columns[i].ignore_case ? 1 : 0);
      column->SetMaxIndexedLength(100000);
    }
  }

  std::string folder_;
  std::string path_;
  std::unique_ptr<TQVXDatabaseData> database_;
  TQVXBaseSession session_;
  // Not owned: it refers to the table data held by database_.
  TQVXTableData* table_ = nullptr;
  std::vector<std::unique_ptr<Cursor>> cursors_;
  // Not owned: it is the first Cursor in cursors_.
  TQVXCursor* writer_ = nullptr;
};

}  // namespace qvx::testing
