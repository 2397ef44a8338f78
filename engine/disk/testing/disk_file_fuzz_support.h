#pragma once
// Whole-file fuzzing of disk tables, shared by the fuzz loop test and the libFuzzer target: a
// small valid database file with one table (a unique and a text index, rows with null, small and
// large BLOBs), and the reader that opens a possibly damaged copy of it, opens every table of
// its table list, reads every record in physical and in index order, forwards and backwards,
// with every BLOB value, and then inserts a row with BLOBs, updates one and deletes one.
//
// The reader lets an engine error end a step (EQVXException, or a stream's read error), and
// reports what it read. Anything else escapes to the caller: a crash, a foreign exception or a
// read that never ends is a fault of the engine.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {

inline constexpr char kFuzzedDatabasePath[] = "/data/fuzzed.qvx";
inline constexpr char kFuzzedTableName[] = "CylinderUnits";

// How the file was made and is opened; the libFuzzer target takes it from its first byte.
struct DiskFileOptions {
  bool encrypted = false;
  bool multi_user = false;
  uint16_t page_size = 256;

  static DiskFileOptions FromByte(uint8_t options) {
    DiskFileOptions out;
    out.encrypted = (options & 0x01) != 0;
    out.multi_user = (options & 0x02) != 0;
    out.page_size = (options & 0x04) != 0 ? 4096 : 256;
    return out;
  }
  uint8_t ToByte() const {
    return static_cast<uint8_t>((encrypted ? 0x01 : 0) | (multi_user ? 0x02 : 0) |
                                (page_size == 4096 ? 0x04 : 0));
  }
  TQVXPassword Password() const { return encrypted ? TQVXPassword{"Scavenge port", 2} : TQVXPassword{}; }
};

// A cursor on one table with record buffers of its own.
class FuzzCursor : public TQVXCursor {
 public:
  FuzzCursor(TQVXBaseSession& session, const std::string& table_name)
      : TQVXCursor(&session, TQVXCursorTarget(table_name)) {}
  void AllocateBuffers() {
    buffer_.assign(static_cast<size_t>(DataSize()) + kRecordTrailerSize, 0);
    old_buffer_.assign(buffer_.size(), 0);
    record_loan_.emplace(*this, buffer_.data());
    old_loan_.emplace(*this, old_buffer_.data());
  }
  // A new record: every field null.
  void ClearRecord(int32_t null_flags_size) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    std::fill(buffer_.begin(), buffer_.begin() + null_flags_size, 0xFF);
  }

 private:
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> old_buffer_;
  std::optional<TQVXRecordBufferLoan> record_loan_;
  std::optional<TQVXOldRecordBufferLoan> old_loan_;
};

// The bytes of the BLOB values of row n of the small table, field "Notes" (memo, zlib) and
// field "Trace" (plain): null, within one page, and over three pages.
inline std::vector<uint8_t> SmallTableBlob(int32_t row, int32_t field_no, uint16_t page_size) {
  const int32_t sizes[] = {0, 40, page_size * 3 / 4, 0, page_size * 2 + 17, page_size / 2 + 5};
  const int32_t size = sizes[(row + field_no) % 6];
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>("liner wear "[i % 11] + row);
  return bytes;
}

inline constexpr int32_t kSmallTableRows = 6;

// A database file with the table CylinderUnits: UnitID (unique index), Position (text index,
// descending, case ignored), RunningHours, Notes (memo, zlib) and Trace (BLOB, plain), with
// kSmallTableRows rows of which the second is deleted again.
inline std::string MakeSmallTableDatabase(const DiskFileOptions& options) {
  rtl::TestFileSystem file_system;
  {
    TQVXDiskDatabaseData database(kFuzzedDatabasePath, file_system);
    database.GetPassword() = options.Password();
    database.SetPageSize(options.page_size);
    database.SetPagesPerExtent(4);
    database.SetConnectionLimit(4);
    database.CreateDatabase();
  }
  TQVXDiskDatabaseData database(kFuzzedDatabasePath, file_system);
  database.GetPassword() = options.Password();
  TQVXBaseSession session;
  session.SetMultiUser(options.multi_user);
  database.ConnectSession(session);
  {
    FuzzCursor cursor(session, kFuzzedTableName);
    TQVXFieldDefs fields;
    const auto add = [&](const char* name, TQVXFieldType type, int32_t size) {
      TQVXFieldDef* def = fields.AddFieldDef();
      def->SetName(name);
      def->SetFieldType(type, size);
      return def;
    };
    add("UnitID", qftInteger, 0);
    add("Position", qftString, 12);
    add("RunningHours", qftFloat, 0);
    TQVXFieldDef* notes = add("Notes", qftMemo, 0);
    notes->SetBlobCompressionAlgorithm(caZlib);
    notes->SetBlobCompressionLevel(6);
    notes->SetBlobBlockSize(4096);
    TQVXFieldDef* trace = add("Trace", qftBlob, 0);
    trace->SetBlobCompressionAlgorithm(caNone);
    trace->SetBlobBlockSize(4096);
    TQVXIndexDefs indexes;
    TQVXIndexDef* by_unit = indexes.AddIndexDef();
    by_unit->SetName("ByUnitID");
    by_unit->SetUnique(1);
    by_unit->SetColumns({"UnitID"}, {"ASC"}, {""});
    TQVXIndexDef* by_position = indexes.AddIndexDef();
    by_position->SetName("ByPosition");
    by_position->SetColumns({"Position"}, {"DESC"}, {"NO_CASE"});
    TQVXTableData& table = database.GetTableData(cursor);
    table.CreateTable(cursor, fields, indexes, TQVXConstraintDefs{});
    table.OpenTable(cursor);
    table.InitCursorLayout(cursor);
    cursor.AllocateBuffers();
    const TQVXFieldDefs& defs = table.FieldManager()->FieldDefs();
    for (int32_t row = 0; row < kSmallTableRows; ++row) {
      cursor.ClearRecord(defs.GetNullFlagsSize());
      const int32_t unit = 10 - row;
      const std::string position = std::string(row % 2 == 0 ? "Fore " : "aft ") + std::to_string(row);
      const double hours = 21000.5 + row;
      SetRecordFieldData(0, defs, &unit, cursor.RecordBuffer());
      SetRecordFieldData(1, defs, position.c_str(), cursor.RecordBuffer());
      SetRecordFieldData(2, defs, &hours, cursor.RecordBuffer());
      for (int32_t field_no : {3, 4}) {
        const std::vector<uint8_t> bytes = SmallTableBlob(row, field_no, options.page_size);
        if (bytes.empty()) continue;
        std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, true, field_no, bomWrite);
        stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->SetModified(true);
        table.StoreBlobStream(cursor, field_no, *stream);
      }
      table.InsertRecord(cursor);
    }
    // A deleted row leaves a free slot and freed BLOB pages behind.
    cursor.SetIndexID(-1);
    cursor.First();
    if (table.GetRecord(cursor, gmNext) == grOK && table.GetRecord(cursor, gmNext) == grOK) {
      table.DeleteRecord(cursor);
    }
    table.CloseTable(cursor);
  }
  database.DisconnectSession(session);
  return file_system.Contents(kFuzzedDatabasePath);
}

// What a read of a whole database found.
struct DiskFileReadSummary {
  int32_t tables_opened = 0;
  int64_t records = 0;     // summed over every order and direction
  int64_t searched = 0;    // records counted and found by the searches
  int64_t blob_bytes = 0;  // of the values read in physical order
  int32_t engine_errors = 0;
  int32_t rows_changed = 0;  // the row inserted, the row updated and the row deleted after the reads
  // A walk went on longer than the file has bytes: a loop in the stored structures.
  bool endless_walk = false;
};

namespace fuzz_detail {

// An engine error ends the step that raised it.
template <class Step>
void EngineStep(DiskFileReadSummary& summary, Step&& step) {
  try {
    step();
  } catch (const EQVXException&) {
    ++summary.engine_errors;
  } catch (const rtl::EStreamError&) {
    ++summary.engine_errors;
  }
}

inline int64_t ReadBlobValue(TQVXTableData& table, TQVXCursor& cursor, int32_t field_no, int64_t limit) {
  std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, false, field_no, bomRead);
  stream->SetPosition(0);
  uint8_t chunk[4096];
  int64_t total = 0;
  while (total < limit) {
    const int32_t got = stream->Read(chunk, static_cast<int32_t>(sizeof chunk));
    if (got <= 0) break;
    total += got;
  }
  return total;
}

// A damaged table still takes a new row, changes one and gives one up, each committed at once:
// the page indexes, free-space maps and BLOB pages it finds decide where the row and its BLOB
// values go and which pages are freed. The new row has every field null but its BLOB values (one
// within a page, the others over several pages), so that any layout the definitions describe
// takes it; the last row in physical order gets the zero value of its last field that is not a
// BLOB (a field no index of the seed file holds, which a damaged definition may put in one).
inline void ChangeTable(TQVXDiskTableData& table, FuzzCursor& cursor, DiskFileReadSummary& summary) {
  const TQVXFieldDefs& fields = table.FieldManager()->FieldDefs();
  EngineStep(summary, [&] {
    cursor.ClearRecord(fields.GetNullFlagsSize());
    int32_t size = 40;
    for (int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
      if (!IsBlobBaseType(fields.GetFieldDef(field_no)->BaseType())) continue;
      const std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>('a' + field_no));
      std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, true, field_no, bomWrite);
      stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      stream->SetModified(true);
      table.StoreBlobStream(cursor, field_no, *stream);
      size = 1500;
    }
    if (table.InsertRecord(cursor)) ++summary.rows_changed;
  });
  EngineStep(summary, [&] { table.ReleaseRecordBlobs(cursor.RecordBuffer()); });
  EngineStep(summary, [&] {
    cursor.SetIndexID(-1);
    cursor.Last();
    if (table.GetRecord(cursor, gmPrior) != grOK) return;
    for (int32_t field_no = fields.GetCount() - 1; field_no >= 0; --field_no) {
      const TQVXFieldDef& field = *fields.GetFieldDef(field_no);
      if (IsBlobBaseType(field.BaseType())) continue;
      const std::vector<uint8_t> zero(static_cast<size_t>(field.BufferSize()) + 1, 0);
      SetRecordFieldData(field_no, fields, zero.data(), cursor.RecordBuffer());
      if (table.UpdateRecord(cursor)) ++summary.rows_changed;
      return;
    }
  });
  EngineStep(summary, [&] { table.ReleaseRecordBlobs(cursor.RecordBuffer()); });
  EngineStep(summary, [&] {
    cursor.SetIndexID(-1);
    cursor.First();
    if (table.GetRecord(cursor, gmNext) == grOK && table.DeleteRecord(cursor)) ++summary.rows_changed;
  });
  EngineStep(summary, [&] { table.ReleaseRecordBlobs(cursor.RecordBuffer()); });
}

// Passes every other record it is asked about: the search cannot settle it by an index.
class EveryOtherRecord final : public TQVXRecordCondition {
 public:
  bool Evaluate(const uint8_t*) override { return (++asked_ % 2) == 1; }

 private:
  int64_t asked_ = 0;
};

// The searches over a damaged table: in every order a filtered count and a Locate, and on an
// index a count over a range from an empty key (nulls first) and a FindKey for it.
inline void SearchTable(TQVXTableData& table, FuzzCursor& cursor, const std::vector<int32_t>& orders,
                        DiskFileReadSummary& summary) {
  for (int32_t index_id : orders) {
    EngineStep(summary, [&] {
      cursor.SetIndexID(index_id);
      cursor.First();
      EveryOtherRecord filter;
      cursor.SetFilterRecordCallback(&filter);
      summary.searched += table.GetRecordCount(cursor);
      cursor.SetFilterRecordCallback(nullptr);
      EveryOtherRecord located;
      cursor.First();
      if (table.Locate(cursor, &located)) ++summary.searched;
    });
    cursor.SetFilterRecordCallback(nullptr);
    if (index_id == -1) continue;
    std::vector<uint8_t> key(static_cast<size_t>(cursor.KeySize()), 0);
    cursor.InitKeyBuffer(key.data());
    EngineStep(summary, [&] {
      cursor.SetRange(key.data(), nullptr, 1, 0, true, false);
      cursor.First();
      summary.searched += table.GetRecordCount(cursor);
      cursor.ClearRange();
      cursor.SetSearchKey(key.data(), 1);
      if (table.FindKey(cursor, sckGreaterOrEqual)) ++summary.searched;
    });
    cursor.ClearRange();
    cursor.SetSearchKey(nullptr, cursor.SearchKeyFieldCount());
  }
  cursor.SetIndexID(-1);
  cursor.First();
}

}  // namespace fuzz_detail

// Opens the database file at kFuzzedDatabasePath of file_system, reads every table and changes
// it (ChangeTable). The database object is made and freed here, so that a failure to close is
// seen too.
inline DiskFileReadSummary ReadWholeDatabase(rtl::FileSystem& file_system, const DiskFileOptions& options,
                                             size_t file_size) {
  DiskFileReadSummary summary;
  // Each record takes at least a byte of the file: a walk longer than that runs in a circle.
  const int64_t walk_limit = static_cast<int64_t>(file_size) + 16;
  TQVXDiskDatabaseData database(kFuzzedDatabasePath, file_system);
  database.GetPassword() = options.Password();
  TQVXBaseSession session;
  session.SetMultiUser(options.multi_user);
  try {
    database.ConnectSession(session);
  } catch (const EQVXException&) {
    ++summary.engine_errors;
    return summary;
  }
  std::vector<std::string> names;
  fuzz_detail::EngineStep(summary, [&] { database.GetTableNames(names); });
  for (const std::string& name : names) {
    FuzzCursor cursor(session, name);
    TQVXTableData* table = nullptr;
    fuzz_detail::EngineStep(summary, [&] {
      table = &database.GetTableData(cursor);
      table->OpenTable(cursor);
      table->InitCursorLayout(cursor);
      cursor.AllocateBuffers();
      ++summary.tables_opened;
    });
    if (!cursor.IsOpen()) continue;
    TQVXDiskTableData& disk_table = static_cast<TQVXDiskTableData&>(*table);
    const TQVXFieldDefs& fields = table->FieldManager()->FieldDefs();
    std::vector<int32_t> orders = {-1};
    const TQVXIndexDefs& indexes = table->IndexManager()->IndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i) orders.push_back(indexes.GetIndexDef(i)->ObjectID());
    for (int32_t index_id : orders) {
      for (bool forward : {true, false}) {
        fuzz_detail::EngineStep(summary, [&] {
          cursor.SetIndexID(index_id);
          forward ? cursor.First() : cursor.Last();
          for (int64_t steps = 0; table->GetRecord(cursor, forward ? gmNext : gmPrior) == grOK; ++steps) {
            if (steps > walk_limit) {
              summary.endless_walk = true;
              return;
            }
            ++summary.records;
            if (index_id != -1 || !forward) continue;
            for (int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
              if (!IsBlobBaseType(fields.GetFieldDef(field_no)->BaseType())) continue;
              fuzz_detail::EngineStep(summary, [&] {
                summary.blob_bytes += fuzz_detail::ReadBlobValue(*table, cursor, field_no, 1 << 20);
              });
            }
            // The values read stay cached for the record buffer until they are let go.
            fuzz_detail::EngineStep(summary, [&] { disk_table.ReleaseRecordBlobs(cursor.RecordBuffer()); });
          }
        });
      }
    }
    if (summary.endless_walk) return summary;
    fuzz_detail::SearchTable(*table, cursor, orders, summary);
    fuzz_detail::ChangeTable(disk_table, cursor, summary);
    fuzz_detail::EngineStep(summary, [&] { table->CloseTable(cursor); });
  }
  fuzz_detail::EngineStep(summary, [&] { database.DisconnectSession(session); });
  return summary;
}

}  // namespace qvx::testing
