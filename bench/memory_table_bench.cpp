// A MEMORY table beside SQLite's in-memory database: 100 000 rows inserted into a table with one
// unique index (SQLite in one transaction), and a full scan in index order. Both sides check the
// unique key on every insert and read every column of every row in the scan.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"

namespace {

// Ids run from 1 to 100000 and are unique, so every insert passes the unique key.
constexpr int32_t kMemoryRows = 100000;

struct MemoryRow {
  int32_t id;
  std::string name;
  double value;
};

// The rows are generated once. The ids 1 to N are shuffled with a fixed seed of 7, so inserts
// arrive out of key order but in the same order on every run and for both engines. Names cycle
// through 977 suffixes (id 978 gives "Liner 1"), and value is id*0.25 (id 4 gives 1.0).
const std::vector<MemoryRow>& MemoryRows() {
  static const std::vector<MemoryRow> rows = [] {
    std::vector<int32_t> ids(kMemoryRows);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    std::vector<MemoryRow> out;
    out.reserve(kMemoryRows);
    for (int32_t id : ids) out.push_back({id, "Liner " + std::to_string(id % 977), id * 0.25});
    return out;
  }();
  return rows;
}

// One MEMORY table with a unique index on ID, and a cursor with its buffer.
class EngineTable {
 public:
  // The order of steps matters. The session is connected before the cursor's table is fetched and
  // created. The record buffer is sized from the cursor only after CreateTable and lent to the
  // cursor before OpenTable. The index id is read once the table is open.
  EngineTable() {
    database_.ConnectSession(session_);
    qvx::TQVXFieldDefs fields;
    AddField(fields, "ID", qvx::qftInteger, 0);
    // The longest name, "Liner " plus three digits, is 9 characters, which fits in 20.
    AddField(fields, "Name", qvx::qftString, 20);
    AddField(fields, "Value", qvx::qftFloat, 0);
    qvx::TQVXIndexDefs indexes;
    qvx::TQVXIndexDef* index = indexes.AddIndexDef();
    index->SetName("ByID");
    index->SetUnique(1);
    index->SetColumns({"ID"}, {"ASC"}, {""});
    qvx::TQVXConstraintDefs constraints;
    qvx::TQVXConstraintDefUnique* unique = constraints.AddUnique();
    unique->SetName("UniqueID");
    unique->SetTargetName("ByID");
    unique->AddColumn("ID", 0);
    table_ = &database_.GetTableData(cursor_);
    table_->CreateTable(cursor_, fields, indexes, constraints);
    buffer_.assign(static_cast<size_t>(cursor_.RecordBufferSize()), 0);
    // The loan ties buffer_ to the cursor. It sits in an optional because it can only be built
    // once the buffer has its size. Being declared after buffer_, it is destroyed before it.
    record_loan_.emplace(cursor_, buffer_.data());
    table_->OpenTable(cursor_);
    // Index 0 is ByID, the only index defined above.
    index_id_ = table_->IndexManager()->IndexDefs().GetIndexDef(0)->ObjectID();
  }
  // Teardown runs in reverse of setup: the table is closed before the session is disconnected.
  ~EngineTable() {
    table_->CloseTable(cursor_);
    database_.DisconnectSession(session_);
  }

  void InsertAll() {
    const qvx::TQVXFieldDefs& fields = table_->FieldManager()->FieldDefs();
    qvx::TQVXBaseConstraintManager& constraints = *table_->ConstraintManager();
    for (const MemoryRow& row : MemoryRows()) {
      // The buffer is cleared for every row, so no bytes are left over from the previous record,
      // such as the tail of a longer name.
      std::memset(buffer_.data(), 0, buffer_.size());
      qvx::SetRecordFieldData(0, fields, &row.id, cursor_.RecordBuffer());
      qvx::SetRecordFieldData(1, fields, row.name.c_str(), cursor_.RecordBuffer());
      qvx::SetRecordFieldData(2, fields, &row.value, cursor_.RecordBuffer());
      // The unique constraint is checked by hand before each insert, which matches SQLite checking
      // its unique index. Either step failing aborts the run, since the unique shuffled ids should
      // never collide.
      if (!constraints.CheckConstraints(0, cursor_.RecordBuffer(), nullptr, true, cursor_.CurrentRecordID(),
                                        false) ||
          !table_->InsertRecord(cursor_)) {
        std::abort();
      }
    }
  }

  double ScanInIndexOrder() {
    const qvx::TQVXFieldDefs& fields = table_->FieldManager()->FieldDefs();
    // Selecting ByID makes the scan follow ascending ID, like SQLite's ORDER BY ID.
    cursor_.SetIndexID(index_id_);
    cursor_.First();
    double sum = 0;
    int64_t rows = 0;
    // The scan moves forward with gmNext until GetRecord returns anything but grOK.
    while (table_->GetRecord(cursor_, qvx::gmNext) == qvx::grOK) {
      int32_t id = 0;
      double value = 0;
      qvx::GetRecordFieldData(0, fields, &id, cursor_.RecordBuffer());
      qvx::GetRecordFieldData(2, fields, &value, cursor_.RecordBuffer());
      // Name is read as its first byte at the field's buffer offset, as the SQLite side reads
      // name[0], so both sides touch all three columns.
      sum += id + value + cursor_.RecordBuffer()[fields.GetFieldDef(1)->BufferOffset()];
      ++rows;
    }
    // A short or long scan aborts rather than reporting a misleading time.
    if (rows != kMemoryRows) std::abort();
    return sum;
  }

 private:
  // The size argument is 0 for the fixed-size types and 20 for the string.
  static void AddField(qvx::TQVXFieldDefs& fields, const char* name, qvx::TQVXFieldType type, int32_t size) {
    qvx::TQVXFieldDef* def = fields.AddFieldDef();
    def->SetName(name);
    def->SetFieldType(type, size);
  }

  qvx::TQVXMemoryDatabaseData database_;
  qvx::TQVXBaseSession session_;
  // The cursor stores the address of session_, which is declared just above, so session_ is
  // constructed first.
  qvx::TQVXCursor cursor_{&session_, qvx::TQVXCursorTarget("Readings")};
  qvx::TQVXTableData* table_ = nullptr;
  std::vector<uint8_t> buffer_;
  std::optional<qvx::TQVXRecordBufferLoan> record_loan_;
  // It stays at -1 until the constructor reads the index id.
  int32_t index_id_ = -1;
};

class SqliteTable {
 public:
  SqliteTable() {
    // Each object opens its own private in-memory database.
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) std::abort();
    Exec("CREATE TABLE Readings(ID INTEGER, Name TEXT, Value REAL)");
    Exec("CREATE UNIQUE INDEX ByID ON Readings(ID)");
  }
  ~SqliteTable() { sqlite3_close(db_); }

  void InsertAll() {
    // All 100 000 inserts run in one transaction, as the header describes.
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    // The statement is prepared once and reused for every row.
    sqlite3_prepare_v2(db_, "INSERT INTO Readings VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (const MemoryRow& row : MemoryRows()) {
      sqlite3_bind_int(insert, 1, row.id);
      // SQLITE_STATIC lets SQLite use the string without copying it. The row lives in the static
      // vector, so the text outlives the step.
      sqlite3_bind_text(insert, 2, row.name.c_str(), static_cast<int>(row.name.size()), SQLITE_STATIC);
      sqlite3_bind_double(insert, 3, row.value);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      // Reset lets the same statement step again, and the next row's binds replace these.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }

  double ScanInIndexOrder() {
    sqlite3_stmt* select = nullptr;
    // SQLite can satisfy ORDER BY ID through the ByID unique index.
    sqlite3_prepare_v2(db_, "SELECT ID, Name, Value FROM Readings ORDER BY ID", -1, &select, nullptr);
    double sum = 0;
    int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(select, 1);
      // The first byte of the name matches what EngineTable reads.
      sum += sqlite3_column_int(select, 0) + sqlite3_column_double(select, 2) + name[0];
      ++rows;
    }
    sqlite3_finalize(select);
    if (rows != kMemoryRows) std::abort();
    return sum;
  }

 private:
  void Exec(const char* sql) { korvex_bench::Exec(db_, sql); }
  sqlite3* db_ = nullptr;
};

template <class Table>
void BM_Insert(benchmark::State& state) {
  // Calling this before the loop keeps row generation and shuffling out of the timed work.
  MemoryRows();
  for (auto _ : state) {
    // A fresh table each iteration means creation, all inserts into an empty table and teardown
    // are all timed.
    Table table;
    table.InsertAll();
  }
  state.SetItemsProcessed(state.iterations() * kMemoryRows);
}

template <class Table>
void BM_ScanInIndexOrder(benchmark::State& state) {
  // The table is filled once, outside the loop, so only the repeated scans are timed.
  Table table;
  table.InsertAll();
  for (auto _ : state) benchmark::DoNotOptimize(table.ScanInIndexOrder());
  state.SetItemsProcessed(state.iterations() * kMemoryRows);
}

BENCHMARK(BM_Insert<EngineTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<SqliteTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInIndexOrder<EngineTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInIndexOrder<SqliteTable>)->Unit(benchmark::kMillisecond);

// Each ratio is our time over SQLite's, looked up by the template instantiation names under which
// the benchmarks are registered.
void PrintMemoryTableRatios(const bench::RecordingReporter& reporter) {
  std::printf("\nMEMORY table time as a multiple of SQLite's in-memory database (below 1: faster):\n");
  for (const char* name : {"BM_Insert", "BM_ScanInIndexOrder"}) {
    const std::string ours = std::string(name) + "<EngineTable>";
    const std::string peer = std::string(name) + "<SqliteTable>";
    if (const auto ratio = reporter.TimeRatio(ours, peer)) std::printf("  %-22s %6.2fx\n", name, *ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, PrintMemoryTableRatios);
}
