/*
 * Builds, fills and reads one table of the sample rows in a disk database through a single session
 * and cursor. The constructor opens or creates the file and, when asked, creates the table with a
 * unique index and a unique constraint on SampleID. It then opens the table and lends a zeroed
 * record buffer to the cursor. Insert, Lookup and ScanInIndexOrder all work through that one
 * buffer and cursor. Lookup leaves no index selected and ScanInIndexOrder selects the unique index
 * itself, so they may run in either order. Any failed insert, missing key or out-of-order row
 * aborts the process.
 */
#pragma once
// The engine side of the disk table benchmark: the sample table of sample_rows.h in a database,
// written and read through a cursor as the local cursor does (unique key checked by the
// constraint manager before each insert, a lookup through the unique index, a scan in its
// order, every field of each fetched row read).

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/sample_rows.h"
#include "engine/disk/disk_database_data.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "engine/values/date_time_encoding.h"
#include "platform/rtl/file_system.h"

namespace korvex_bench {

// The database file of a path, created empty or opened as it stands, with 4096-byte pages and
// the default number of session slots.
inline std::shared_ptr<qvx::TQVXDatabaseData> OpenEngineDatabase(const std::string& path, bool create) {
  if (create) {
    // A separate object writes the new file and is destroyed before the returned object opens the
    // same path.
    qvx::TQVXDiskDatabaseData creator(path, rtl::PosixFileSystem());
    creator.SetPageSize(4096);
    creator.CreateDatabase();
  }
  return std::make_shared<qvx::TQVXDiskDatabaseData>(path, rtl::PosixFileSystem());
}

class EngineSampleTable {
 public:
  EngineSampleTable(const std::string& path, bool create) : database_(OpenEngineDatabase(path, create)) {
    // The session is connected before the cursor reaches the table data or creates the table.
    database_->ConnectSession(session_);
    table_ = &database_->GetTableData(cursor_);
    if (create) {
      qvx::TQVXFieldDefs fields;
      AddFields(fields);
      qvx::TQVXIndexDefs indexes;
      qvx::TQVXIndexDef* index = indexes.AddIndexDef();
      index->SetName("BySampleID");
      index->SetUnique(1);
      index->SetColumns({"SampleID"}, {"ASC"}, {""});
      qvx::TQVXConstraintDefs constraints;
      // The constraint targets the index BySampleID, so both cover the one column; the constructor
      // finds the index id by this same name.
      qvx::TQVXConstraintDefUnique* unique = constraints.AddUnique();
      unique->SetName("UniqueSampleID");
      unique->SetTargetName("BySampleID");
      unique->AddColumn("SampleID", 0);
      table_->CreateTable(cursor_, fields, indexes, constraints);
    }
    // A disk table loads its definitions when its first cursor opens it; the layout follows.
    table_->OpenTable(cursor_);
    table_->InitCursorLayout(cursor_);
    // The buffer holds the record plus the cursor's trailer, all zero; a DataSize of 300 gives 300
    // + kRecordTrailerSize bytes. It must outlive record_loan_, which is declared after it and so
    // destroyed first.
    buffer_.assign(static_cast<size_t>(cursor_.DataSize()) + qvx::TQVXCursor::kRecordTrailerSize, 0);
    record_loan_.emplace(cursor_, buffer_.data());
    // The id is found by name after the table opens, whether or not it was just created.
    index_id_ = table_->IndexManager()->IndexDefs().FindIndexDef("BySampleID")->ObjectID();
  }

  // The last session closes the file.
  ~EngineSampleTable() {
    table_->CloseTable(cursor_);
    database_->DisconnectSession(session_);
  }

  EngineSampleTable(const EngineSampleTable&) = delete;
  EngineSampleTable& operator=(const EngineSampleTable&) = delete;

  void Insert(const std::vector<SampleRow>& rows, bool one_transaction) {
    const qvx::TQVXFieldDefs& fields = Fields();
    qvx::TQVXBaseConstraintManager& constraints = *table_->ConstraintManager();
    // With one_transaction all rows go into one transaction committed after the loop; otherwise
    // the session's transaction state is left as it is.
    if (one_transaction) session_.SetInTransaction(true);
    for (const SampleRow& row : rows) {
      // Clearing the whole lent buffer before each row, trailer included, keeps no value or flag
      // from the previous row.
      std::memset(buffer_.data(), 0, buffer_.size());
      uint8_t* record = cursor_.RecordBuffer();
      int32_t field = 0;
      // Each call writes the next field, so the calls below must follow the column order of
      // AddFields exactly, 24 in all, with each value's type matching its column's type.
      const auto set = [&](const auto& value) { qvx::SetRecordFieldData(field++, fields, &value, record); };
      const auto text = [&](const std::string& value) {
        qvx::SetRecordFieldData(field++, fields, value.c_str(), record);
      };
      set(row.sample_id);
      set(row.engine_id);
      set(row.sample_date);
      set(qvx::TQVXDateTimeRec{row.received_day, row.received_ms});
      set(row.running_hours);
      set(row.engine_speed);
      set(row.actual_output);
      text(row.output_unit);
      set(row.fuel_sulphur);
      set(row.fuel_viscosity);
      set(row.scavenge_temperature);
      set(row.scavenge_pressure);
      set(row.feed_rate);
      text(row.feed_rate_unit);
      set(row.oil_consumption);
      text(row.measured_at);
      text(row.cleaning_ring);
      text(row.lubricator_type);
      text(row.oil_name);
      set(row.unit_count);
      set(row.iron);
      set(row.bn);
      set(row.water);
      text(row.remarks);
      // A duplicate SampleID, or any other failed check or insert, ends the run with abort.
      if (!constraints.CheckConstraints(cursor_.SessionID(), record, nullptr, true, cursor_.CurrentRecordID(),
                                        false) ||
          !table_->InsertRecord(cursor_)) {
        std::abort();
      }
    }
    if (one_transaction) {
      database_->Commit(session_.SessionID(), true);
      session_.SetInTransaction(false);
    }
  }

  double Lookup(const std::vector<int32_t>& keys) {
    qvx::TQVXIndex& index = table_->IndexManager()->GetIndex(index_id_);
    // The key is a record-shaped buffer with only field 0, SampleID, filled; the condition asks
    // for equality on that first key field.
    std::vector<uint8_t> key(static_cast<size_t>(cursor_.DataSize()), 0);
    qvx::TQVXScanSearchCondition condition(true);
    condition.Kind = qvx::sckEqual;
    condition.KeyFieldCount = 1;
    condition.KeySize = cursor_.DataSize();
    condition.KeyBuffer = key.data();
    double sum = 0;
    for (int32_t id : keys) {
      qvx::SetRecordFieldData(0, Fields(), &id, key.data());
      qvx::TQVXIndexSearchState state;
      qvx::TQVXRecordID record_id;
      if (!index.SearchKey(cursor_.SessionID(), true, true, &condition, nullptr, cursor_.RecordBuffer(),
                           record_id, &state)) {
        std::abort();
      }
      // The found record id is restored with no index selected, and the fetched current row must
      // carry the searched id or the run aborts.
      cursor_.SetIndexID(-1);
      cursor_.RestorePosition(qvx::TQVXCursorPosition{record_id, 0, 0});
      int32_t found = 0;
      if (table_->GetRecord(cursor_, qvx::gmCurrent) != qvx::grOK ||
          !qvx::GetRecordFieldData(0, Fields(), &found, cursor_.RecordBuffer()) || found != id) {
        std::abort();
      }
      sum += ReadRow();
    }
    return sum;
  }

  double ScanInIndexOrder(int64_t expected_rows) {
    cursor_.SetIndexID(index_id_);
    cursor_.First();
    double sum = 0;
    int64_t rows = 0;
    // last starts at 0, so every id must be above 0 and strictly increasing: ids 1, 2, 5 pass,
    // while a 0 or a second 2 aborts.
    int32_t last = 0;
    while (table_->GetRecord(cursor_, qvx::gmNext) == qvx::grOK) {
      int32_t id = 0;
      qvx::GetRecordFieldData(0, Fields(), &id, cursor_.RecordBuffer());
      if (id <= last) std::abort();
      last = id;
      sum += ReadRow();
      ++rows;
    }
    // A missing or extra row aborts too, since the count must equal the caller's expected_rows.
    if (rows != expected_rows) std::abort();
    return sum;
  }

 private:
  static void AddFields(qvx::TQVXFieldDefs& fields) {
    struct Column {
      const char* name;
      qvx::TQVXFieldType type;
      int32_t size;
    };
    static const Column kColumns[] = {
        {"SampleID", qvx::qftInteger, 0},
        {"EngineID", qvx::qftInteger, 0},
        {"SampleDate", qvx::qftDate, 0},
        {"ReceivedAt", qvx::qftDateTime, 0},
        {"RunningHours", qvx::qftInteger, 0},
        {"EngineSpeed", qvx::qftFloat, 0},
        {"ActualOutput", qvx::qftFloat, 0},
        {"ActualOutputUnit", qvx::qftString, 8},
        {"FuelSulphur", qvx::qftFloat, 0},
        {"FuelViscosity", qvx::qftFloat, 0},
        {"ScavengeTemperature", qvx::qftFloat, 0},
        {"ScavengePressure", qvx::qftFloat, 0},
        {"CylOilFeedRate", qvx::qftFloat, 0},
        {"CylOilFeedRateUnit", qvx::qftString, 8},
        {"CylOilConsumption", qvx::qftFloat, 0},
        {"MeasuredAt", qvx::qftString, 12},
        {"PistonCleaningRing", qvx::qftString, 4},
        {"LubricatorType", qvx::qftString, 40},
        {"LubricantName", qvx::qftString, 30},
        {"UnitCount", qvx::qftSmallInt, 0},
        {"Iron", qvx::qftFloat, 0},
        {"BN", qvx::qftFloat, 0},
        {"Water", qvx::qftFloat, 0},
        {"Remarks", qvx::qftString, 120},
    };
    // Ties the column list to kSampleColumns, the count that ReadRow loops over.
    static_assert(std::size(kColumns) == kSampleColumns);
    for (const Column& column : kColumns) {
      qvx::TQVXFieldDef* def = fields.AddFieldDef();
      def->SetName(column.name);
      // Fixed-size types pass 0; only strings give a size, such as 120 for Remarks.
      def->SetFieldType(column.type, column.size);
    }
  }

  const qvx::TQVXFieldDefs& Fields() const { return table_->FieldManager()->FieldDefs(); }

  // Every field of the fetched record in its value form, as a reader of the row would take it.
  double ReadRow() {
    const qvx::TQVXFieldDefs& fields = Fields();
    const uint8_t* record = cursor_.RecordBuffer();
    double sum = 0;
    uint8_t value[128];
    for (int32_t field = 0; field < kSampleColumns; ++field) {
      const qvx::TQVXFieldDef& def = *fields.GetFieldDef(field);
      if (def.FieldType() == qvx::qftString) {
        // Strings are read straight from the record at the field's offset, and strnlen stops at
        // the field's buffer size even without a terminating zero; GetRecordFieldData is called
        // with no destination only for its result.
        const char* text = reinterpret_cast<const char*>(record + def.BufferOffset());
        if (qvx::GetRecordFieldData(field, fields, nullptr, record)) {
          sum += text[0] + static_cast<double>(strnlen(text, static_cast<size_t>(def.BufferSize())));
        }
      } else if (qvx::GetRecordFieldData(field, fields, value, record)) {
        sum += value[0];
      }
    }
    return sum;
  }

  // Declaration order is construction order: database_ exists before the constructor body runs,
  // and cursor_ takes the address of session_, declared above it; destruction runs in reverse,
  // record_loan_ first.
  std::shared_ptr<qvx::TQVXDatabaseData> database_;
  qvx::TQVXBaseSession session_;
  qvx::TQVXCursor cursor_{&session_, qvx::TQVXCursorTarget("SampleData")};
  qvx::TQVXTableData* table_ = nullptr;
  std::vector<uint8_t> buffer_;
  std::optional<qvx::TQVXRecordBufferLoan> record_loan_;
  int32_t index_id_ = -1;
};

}  // namespace korvex_bench
