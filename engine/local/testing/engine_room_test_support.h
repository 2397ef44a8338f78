#pragma once
// Test helpers of the local cursor and session: the ship's engine list.
//
//   Engines  EngineNo (Integer, unique index ByEngineNo), Maker (String 20, default "Vestland"),
//            Bore (Integer, CHECK 100 to 1000), Notes (Memo), Photo (Blob)
//
// A database file in a temporary folder, a database list of the test's own, sessions connected
// to it and cursors with record buffers of their own.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/values/qvx_variant.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {

inline constexpr const char* kEnginesTable = "Engines";
inline constexpr int32_t kEngineNoField = 0;
inline constexpr int32_t kMakerField = 1;
inline constexpr int32_t kBoreField = 2;
inline constexpr int32_t kNotesField = 3;
inline constexpr int32_t kPhotoField = 4;

struct EngineRow {
  int32_t engine_no = 0;
  std::string maker;
  std::optional<int32_t> bore;
  bool operator==(const EngineRow&) const = default;
};

inline constexpr int32_t kSmallestBore = 100;
inline constexpr int32_t kLargestBore = 1000;

inline void EngineTableDefinitions(TQVXFieldDefs& fields, TQVXIndexDefs& indexes,
                                   TQVXConstraintDefs& constraints) {
  AddFields(fields, {{"EngineNo", qftInteger},
                     {"Maker", qftString, 20},
                     {"Bore", qftInteger},
                     {"Notes", qftMemo},
                     {"Photo", qftBlob}});
  fields.GetFieldDef(kMakerField)->DefaultValue().SetAsString("Vestland");
  AddIndexDef(indexes, "ByEngineNo", {{"EngineNo"}}, true);
  TQVXConstraintDefCheck* bore = constraints.AddCheck();
  bore->SetTargetName("Bore");
  bore->MinValue().SetAsInteger(kSmallestBore);
  bore->MaxValue().SetAsInteger(kLargestBore);
}

// A local cursor with a record buffer and an old-record buffer of its own.
class EngineCursor {
 public:
  EngineCursor(TQVXLocalSession& session, const std::string& table_name = kEnginesTable,
               const std::string& index_name = "", TQVXCursorOpenOptions options = {})
      : cursor_(
            std::make_unique<TQVXLocalCursor>(session, TQVXCursorTarget(table_name, index_name, options))) {}
  // Opens the table and makes the buffers.
  void Open() {
    cursor_->OpenTable();
    buffer_.assign(static_cast<size_t>(cursor_->RecordBufferSize()), 0);
    old_buffer_.assign(buffer_.size(), 0);
    record_loan_.emplace(*cursor_, buffer_.data());
    old_loan_.emplace(*cursor_, old_buffer_.data());
  }
  TQVXLocalCursor& operator*() { return *cursor_; }
  TQVXLocalCursor* operator->() { return cursor_.get(); }
  TQVXLocalCursor& Cursor() { return *cursor_; }
  std::vector<uint8_t>& Buffer() { return buffer_; }

  void Set(int32_t field_no, int32_t value) {
    TQVXVariant v;
    v.SetAsInteger(value);
    cursor_->SetFieldValue(v, field_no, true, nullptr);
  }
  void Set(int32_t field_no, const std::string& value) {
    TQVXVariant v;
    v.SetAsString(value);
    cursor_->SetFieldValue(v, field_no, true, nullptr);
  }
  void SetNull(int32_t field_no) { SetFieldNull(cursor_->RecordBuffer(), field_no, true); }
  bool IsNull(int32_t field_no) const { return IsFieldNull(cursor_->RecordBuffer(), field_no); }
  int32_t Integer(int32_t field_no) const {
    int32_t value = 0;
    GetRecordFieldData(field_no, cursor_->FieldDefs(), &value, cursor_->RecordBuffer());
    return value;
  }
  std::string Text(int32_t field_no) const {
    const TQVXFieldDef& def = *cursor_->FieldDefs().GetFieldDef(field_no);
    const char* at = reinterpret_cast<const char*>(cursor_->RecordBuffer() + def.BufferOffset());
    return std::string(at, strnlen(at, static_cast<size_t>(def.BufferSize())));
  }
  EngineRow Row() const {
    EngineRow row{Integer(kEngineNoField), Text(kMakerField), std::nullopt};
    if (!IsNull(kBoreField)) row.bore = Integer(kBoreField);
    return row;
  }
  // A new record with its defaults, then the values; the post's result code.
  int32_t Insert(const EngineRow& row) {
    cursor_->InitRecord(cursor_->RecordBuffer(), true);
    Set(kEngineNoField, row.engine_no);
    if (!row.maker.empty()) Set(kMakerField, row.maker);
    if (row.bore) Set(kBoreField, *row.bore);
    cursor_->PostRecord(true);
    return cursor_->ResultCode();
  }
  // Goes to the record of that engine number; false when there is none.
  bool Find(int32_t engine_no) {
    cursor_->First();
    while (cursor_->GetRecord(gmNext) == grOK) {
      if (Integer(kEngineNoField) == engine_no) return true;
    }
    return false;
  }
  // Begins an edit as a data set does: the old record kept, the edit asked for.
  int32_t Edit() {
    std::memcpy(old_buffer_.data(), buffer_.data(), buffer_.size());
    cursor_->EditRecord();
    return cursor_->ResultCode();
  }
  int32_t Post() {
    cursor_->PostRecord(false);
    return cursor_->ResultCode();
  }
  int32_t Delete() {
    cursor_->DeleteRecord();
    return cursor_->ResultCode();
  }
  std::vector<EngineRow> Rows() {
    std::vector<EngineRow> rows;
    cursor_->First();
    while (cursor_->GetRecord(gmNext) == grOK) rows.push_back(Row());
    return rows;
  }

 private:
  std::unique_ptr<TQVXLocalCursor> cursor_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> old_buffer_;
  std::optional<TQVXRecordBufferLoan> record_loan_;
  std::optional<TQVXOldRecordBufferLoan> old_loan_;
};

// A session on the database file (or "MEMORY" / "TEMP" as the database name).
inline std::unique_ptr<TQVXLocalSession> MakeSession(TQVXDatabaseDataList& list,
                                                     const std::string& database_name,
                                                     const std::string& file_name,
                                                     const std::string& session_name = "Default",
                                                     bool multi_user = false) {
  auto session = std::make_unique<TQVXLocalSession>(list);
  session->SetDatabaseName(database_name);
  session->SetDatabaseFileName(file_name);
  session->SetSessionName(session_name);
  session->SetMultiUser(multi_user);
  return session;
}

inline void CreateEnginesTable(TQVXLocalSession& session, const std::string& table_name = kEnginesTable) {
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  TQVXConstraintDefs constraints;
  EngineTableDefinitions(fields, indexes, constraints);
  TQVXLocalCursor creator(session, TQVXCursorTarget(table_name));
  creator.CreateTable(fields, indexes, constraints);
}

// A database file with the Engines table, made through a session of its own.
inline void CreateEngineDatabase(rtl::FileSystem& file_system, const std::string& path) {
  TQVXDatabaseDataList list(file_system);
  auto session = MakeSession(list, "Fleet", path);
  session->CreateDatabase();
  session->SetConnected(true);
  CreateEnginesTable(*session);
  session->SetConnected(false);
}

}  // namespace qvx::testing
