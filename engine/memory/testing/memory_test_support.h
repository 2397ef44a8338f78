/*
 * Builds a MEMORY table for tests and gives cursors over it that read and write field values by
 * name. MemoryTableFixture connects its single session when it is constructed. Create makes the
 * first cursor, has the database make the table from the definitions, and opens that cursor.
 * NewCursor adds more cursors on the same table. Each cursor is opened in three steps: lay out the
 * cursor, size its buffers from that layout, then open the table. On destruction the fixture
 * closes every cursor that is still open, then disconnects the session.
 */
#pragma once
// Test helpers of the in-memory tables: a MEMORY database with one session, cursors with their
// own record buffers, and field values written and read by name.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"

namespace qvx::testing {

// A size of 0 is passed to SetFieldType unchanged.
struct FieldSpec {
  const char* name;
  TQVXFieldType type;
  int32_t size = 0;
};

struct IndexColumnSpec {
  const char* field;
  bool descending = false;
  bool ignore_case = false;
  int32_t max_indexed_length = 0;  // 0: the whole field
};

inline void AddFields(TQVXFieldDefs& defs, const std::vector<FieldSpec>& fields) {
  for (const FieldSpec& layout : fields) {
    TQVXFieldDef* def = defs.AddFieldDef();
    def->SetName(layout.name);
    def->SetFieldType(layout.type, layout.size);
  }
}

// The column count is set before the loop, which then fetches each column by its position.
inline TQVXIndexDef* AddIndexDef(TQVXIndexDefs& defs, const char* name,
                                 const std::vector<IndexColumnSpec>& columns, bool unique = false,
                                 bool primary = false) {
  TQVXIndexDef* def = defs.AddIndexDef();
  def->SetName(name);
  def->SetUnique(unique ? 1 : 0);
  def->SetPrimary(primary ? 1 : 0);
  def->SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    TQVXIndexColumn* column = def->GetColumn(static_cast<int32_t>(i));
    column->SetFieldName(columns[i].field);
    column->SetDescending(columns[i].descending ? 1 : 0);
    column->SetCaseInsensitive(columns[i].ignore_case ? 1 : 0);
    // A positive length is kept; 0 or a negative length is sent as 100000, which the field's
    // comment describes as the whole field.
    column->SetMaxIndexedLength(columns[i].max_indexed_length > 0 ? columns[i].max_indexed_length : 100000);
  }
  return def;
}

// A cursor with a record buffer and an old-record buffer of its own.
class TestCursor : public TQVXCursor {
 public:
  TestCursor(TQVXBaseSession& session, const std::string& table_name, TQVXCursorOpenOptions options = {})
      : TQVXCursor(&session, TQVXCursorTarget(table_name, {}, options)) {}
  // Both buffers are zero-filled and hold data_size plus kRecordTrailerSize bytes; for example, a
  // data_size of 40 gives 40 + kRecordTrailerSize bytes each. The loans are made only after the
  // vectors are sized, so they take the buffers' final addresses.
  void AllocateBuffers(int32_t data_size) {
    buffer_.assign(static_cast<size_t>(data_size) + kRecordTrailerSize, 0);
    old_buffer_.assign(buffer_.size(), 0);
    record_loan_.emplace(*this, buffer_.data());
    old_loan_.emplace(*this, old_buffer_.data());
  }
  // Only the record buffer is zeroed; the old-record buffer keeps its bytes.
  void ClearRecord() { std::fill(buffer_.begin(), buffer_.end(), 0); }

 private:
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> old_buffer_;
  // These are optional because they can be made only once AllocateBuffers knows the size.
  std::optional<TQVXRecordBufferLoan> record_loan_;
  std::optional<TQVXOldRecordBufferLoan> old_loan_;
};

// A MEMORY database with one session and a table made from field, index and constraint
// definitions.
class MemoryTableFixture {
 public:
  MemoryTableFixture() { database_.ConnectSession(session_); }
  // Cursors are closed only if Create set a table, and all of them before the session is
  // disconnected.
  ~MemoryTableFixture() {
    for (auto& cursor : cursors_) {
      if (table_ != nullptr && cursor->IsOpen()) table_->CloseTable(*cursor);
    }
    database_.DisconnectSession(session_);
  }

  // The cursor starts unopened because the table does not exist yet. The cast assumes the MEMORY
  // database hands back memory table data. This cursor is the one Cursor() returns.
  TQVXMemoryTableData& Create(const std::string& name, const TQVXFieldDefs& fields,
                              const TQVXIndexDefs& indexes, const TQVXConstraintDefs& constraints) {
    TestCursor& cursor = NewCursorUnopened(name);
    table_ = static_cast<TQVXMemoryTableData*>(&database_.GetTableData(cursor));
    table_->CreateTable(cursor, fields, indexes, constraints);
    Open(cursor);
    return *table_;
  }

  // Needs Create first, because table_ is dereferenced.
  TestCursor& NewCursor() {
    TestCursor& cursor = NewCursorUnopened(table_->TableName());
    Open(cursor);
    return cursor;
  }

  TQVXMemoryDatabaseData& Database() { return database_; }
  TQVXBaseSession& Session() { return session_; }
  TQVXMemoryTableData& Table() { return *table_; }
  // This is the first cursor made, which is the one Create opened.
  TestCursor& Cursor() { return *cursors_.front(); }
  const TQVXFieldDefs& Fields() { return table_->FieldManager()->FieldDefs(); }
  // The field is looked up on every call, and the result is passed on unchecked.
  int32_t FieldNo(const char* name) { return Fields().IndexOfName(name); }
  int32_t IndexID(const char* name) {
    // The index name must exist, because FindIndexDef's result is dereferenced unchecked.
    return table_->IndexManager()->IndexDefs().FindIndexDef(name)->ObjectID();
  }

  // Field values in the cursor's record buffer.
  template <class T>
  void Set(TQVXCursor& cursor, const char* field, T value) {
    // The bytes of value, read as T, are written into the field.
    SetRecordFieldData(FieldNo(field), Fields(), &value, cursor.RecordBuffer());
  }
  void SetText(TQVXCursor& cursor, const char* field, const std::string& text) {
    SetRecordFieldData(FieldNo(field), Fields(), text.c_str(), cursor.RecordBuffer());
  }
  void SetNull(TQVXCursor& cursor, const char* field) {
    SetRecordFieldData(FieldNo(field), Fields(), nullptr, cursor.RecordBuffer());
  }
  template <class T>
  T Get(const TQVXCursor& cursor, const char* field) {
    // The return value of GetRecordFieldData is ignored here, so a null field is not reported; use
    // IsNull for that.
    T value{};
    GetRecordFieldData(FieldNo(field), Fields(), &value, cursor.RecordBuffer());
    return value;
  }
  std::string GetText(const TQVXCursor& cursor, const char* field) {
    const TQVXFieldDef& def = *Fields().GetFieldDef(FieldNo(field));
    // A null data pointer only asks whether the field holds data. A field without data gives the
    // text "<null>".
    if (!GetRecordFieldData(FieldNo(field), Fields(), nullptr, cursor.RecordBuffer())) return "<null>";
    const char* at = reinterpret_cast<const char*>(cursor.RecordBuffer() + def.BufferOffset());
    // The bytes are read straight from the buffer and stop at the first zero, or at BufferSize if
    // there is none. For example, BufferSize 10 holding "abc" followed by zeros gives "abc".
    return std::string(at, strnlen(at, static_cast<size_t>(def.BufferSize())));
  }
  bool IsNull(const TQVXCursor& cursor, const char* field) {
    return !GetRecordFieldData(FieldNo(field), Fields(), nullptr, cursor.RecordBuffer());
  }

 private:
  TestCursor& NewCursorUnopened(const std::string& name) {
    // Cursors are held by unique_ptr, so the references that were handed out stay valid when the
    // vector grows.
    cursors_.push_back(std::make_unique<TestCursor>(session_, name));
    return *cursors_.back();
  }
  // The layout must come first, because DataSize is what sizes the buffers that OpenTable then
  // uses.
  void Open(TestCursor& cursor) {
    table_->InitCursorLayout(cursor);
    cursor.AllocateBuffers(cursor.DataSize());
    table_->OpenTable(cursor);
  }

  TQVXMemoryDatabaseData database_;
  TQVXBaseSession session_;
  // Stays null until Create is called.
  TQVXMemoryTableData* table_ = nullptr;
  std::vector<std::unique_ptr<TestCursor>> cursors_;
};

}  // namespace qvx::testing
