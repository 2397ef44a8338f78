// The index-assisted search on a 100 000-row disk table beside SQLite on the same rows, in one
// run: (a) 10 000 Locates on the unique key against SELECT by primary key; (b) the record count
// of a 10% range of a secondary index against COUNT(*) ... WHERE; (c) stepping a cursor
// filtered by two ANDed comparisons, one of them indexed, against the stepped SELECT.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/disk/disk_database_data.h"
#include "engine/expressions/cursor_condition.h"
#include "engine/expressions/expr_operators.h"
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
#include "engine/values/qvx_variant.h"
#include "platform/rtl/file_system.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;

// Each Locate iteration looks up kLocates keys, so items per second counts single lookups.
constexpr int32_t kSearchRows = 100000;
constexpr int32_t kLocates = 10000;

// ID 1..kSearchRows; G 0..999 (indexed); H 0..9; Unit a short text.
struct SearchRow {
  int32_t ID;
  int32_t G;
  int32_t H;
  std::string Unit;
};

// The rows are made once with a fixed seed, so both sides load the same data. The braced
// initializer evaluates left to right, so G is drawn before H for each row. G spans 0 to 999 and H
// spans 0 to 9.
const std::vector<SearchRow>& SearchRows() {
  static const std::vector<SearchRow> rows = [] {
    std::mt19937 random(2026);
    std::vector<SearchRow> made;
    made.reserve(kSearchRows);
    for (int32_t id = 1; id <= kSearchRows; ++id) {
      made.push_back(SearchRow{id, std::uniform_int_distribution<int32_t>(0, 999)(random),
                               std::uniform_int_distribution<int32_t>(0, 9)(random),
                               "Unit " + std::to_string(id % 16)});
    }
    return made;
  }();
  return rows;
}

// The keys may repeat, but all lie in 1 to kSearchRows, so every Locate must find its row.
const std::vector<int32_t>& LocateKeys() {
  static const std::vector<int32_t> keys = [] {
    std::mt19937 random(12);
    std::vector<int32_t> made(kLocates);
    for (int32_t& key : made) key = std::uniform_int_distribution<int32_t>(1, kSearchRows)(random);
    return made;
  }();
  return keys;
}

// Owns the record buffer the cursor works on. AllocateBuffers sizes it from RecordBufferSize, so
// it must run after the cursor's layout and definitions are set. buffer_ is declared before
// record_loan_, so the loan is destroyed before the buffer it points to.
class BenchCursor : public qvx::TQVXCursor {
 public:
  BenchCursor(qvx::TQVXBaseSession& session, const std::string& table_name)
      : qvx::TQVXCursor(&session, qvx::TQVXCursorTarget(table_name)) {}
  void AllocateBuffers() {
    buffer_.assign(static_cast<size_t>(RecordBufferSize()), 0);
    record_loan_.emplace(*this, buffer_.data());
  }

 private:
  std::vector<uint8_t> buffer_;
  std::optional<qvx::TQVXRecordBufferLoan> record_loan_;
};

class TableSearchEngineSide {
 public:
  // The database is created in an inner scope, so the creator is closed before it is reopened. The
  // temporary creator cursor serves only CreateTable. cursor_ is then opened, laid out, given the
  // definitions and buffered, in that order. All rows are inserted in one transaction and
  // committed once.
  TableSearchEngineSide() {
    const std::string path = BenchFolder() + "/search.qvx";
    std::remove(path.c_str());
    {
      qvx::TQVXDiskDatabaseData creator(path, rtl::PosixFileSystem());
      creator.CreateDatabase();
    }
    database_ = std::make_unique<qvx::TQVXDiskDatabaseData>(path, rtl::PosixFileSystem());
    database_->ConnectSession(session_);
    qvx::TQVXFieldDefs fields;
    for (const auto& [name, type, size] :
         {std::tuple{"ID", qvx::qftInteger, 0}, std::tuple{"G", qvx::qftInteger, 0},
          std::tuple{"H", qvx::qftInteger, 0}, std::tuple{"Unit", qvx::qftString, 16}}) {
      qvx::TQVXFieldDef* def = fields.AddFieldDef();
      def->SetName(name);
      def->SetFieldType(type, size);
    }
    qvx::TQVXIndexDefs indexes;
    qvx::TQVXIndexDef* by_id = indexes.AddIndexDef();
    by_id->SetName("ByID");
    by_id->SetUnique(1);
    by_id->SetColumns({"ID"}, {"ASC"}, {""});
    qvx::TQVXIndexDef* by_g = indexes.AddIndexDef();
    by_g->SetName("ByG");
    by_g->SetColumns({"G"}, {"ASC"}, {""});
    BenchCursor creator(session_, "Samples");
    table_ = &database_->GetTableData(creator);
    table_->CreateTable(creator, fields, indexes, qvx::TQVXConstraintDefs());
    cursor_ = std::make_unique<BenchCursor>(session_, "Samples");
    table_->OpenTable(*cursor_);
    table_->InitCursorLayout(*cursor_);
    cursor_->MutableFieldDefs().Assign(table_->FieldManager()->FieldDefs());
    cursor_->MutableIndexDefs().Assign(table_->IndexManager()->IndexDefs());
    cursor_->AllocateBuffers();
    const qvx::TQVXFieldDefs& defs = table_->FieldManager()->FieldDefs();
    session_.SetInTransaction(true);
    for (const SearchRow& row : SearchRows()) {
      // Zeroing the buffer for each row keeps bytes of the previous row out of the new record.
      std::memset(cursor_->RecordBuffer(), 0, static_cast<size_t>(cursor_->RecordBufferSize()));
      qvx::SetRecordFieldData(0, defs, &row.ID, cursor_->RecordBuffer());
      qvx::SetRecordFieldData(1, defs, &row.G, cursor_->RecordBuffer());
      qvx::SetRecordFieldData(2, defs, &row.H, cursor_->RecordBuffer());
      qvx::SetRecordFieldData(3, defs, row.Unit.c_str(), cursor_->RecordBuffer());
      if (!table_->InsertRecord(*cursor_)) std::abort();
    }
    database_->Commit(session_.SessionID(), false);
    session_.SetInTransaction(false);
  }
  // The table is closed on cursor_ before the session it uses is disconnected.
  ~TableSearchEngineSide() {
    table_->CloseTable(*cursor_);
    database_->DisconnectSession(session_);
  }

  // For each key, a condition ID = key positions the cursor. G is then read from the record buffer
  // and added up, so each lookup has a result that is used.
  int64_t Locate(const std::vector<int32_t>& keys) {
    cursor_->SetIndexByName("");
    int64_t sum = 0;
    qvx::TQVXVariant value;
    for (int32_t key : keys) {
      value.SetAsInteger(key);
      qvx::TQVXCursorCondition condition(*cursor_, "ID", qvx::opEqual, value);
      if (!table_->Locate(*cursor_, &condition)) std::abort();
      int32_t g = 0;
      qvx::GetRecordFieldData(1, table_->FieldManager()->FieldDefs(), &g, cursor_->RecordBuffer());
      sum += g;
    }
    return sum;
  }

  // Both key buffers are initialised and then given G values. For 300 to 399, that is 100 of the
  // 1000 G values, about 10000 rows. The range is cleared afterwards so that Locate and
  // StepFiltered see the whole table.
  int64_t CountRange(int32_t low, int32_t high) {
    cursor_->SetIndexByName("ByG");
    std::vector<uint8_t> start(static_cast<size_t>(cursor_->KeySize()), 0);
    std::vector<uint8_t> end(start.size(), 0);
    cursor_->InitKeyBuffer(start.data());
    cursor_->InitKeyBuffer(end.data());
    qvx::SetRecordFieldData(1, table_->FieldManager()->FieldDefs(), &low, start.data());
    qvx::SetRecordFieldData(1, table_->FieldManager()->FieldDefs(), &high, end.data());
    cursor_->SetRange(start.data(), end.data(), 1, 1, false, false);
    const int64_t count = table_->GetRecordCount(*cursor_);
    cursor_->ClearRange();
    return count;
  }

  // The filter text becomes a cursor condition. Rows are stepped from First until GetRecord stops
  // returning grOK, adding up the IDs. The filter is removed afterwards so the other benchmarks
  // see every row.
  int64_t StepFiltered(const char* filter) {
    cursor_->SetIndexByName("");
    cursor_->SetFilterExpression(std::make_unique<qvx::TQVXCursorCondition>(*cursor_, filter, false, false));
    const qvx::TQVXFieldDefs& defs = table_->FieldManager()->FieldDefs();
    int64_t sum = 0;
    cursor_->First();
    while (table_->GetRecord(*cursor_, qvx::gmNext) == qvx::grOK) {
      int32_t id = 0;
      qvx::GetRecordFieldData(0, defs, &id, cursor_->RecordBuffer());
      sum += id;
    }
    cursor_->SetFilterExpression(nullptr);
    return sum;
  }

 private:
  std::unique_ptr<qvx::TQVXDiskDatabaseData> database_;
  qvx::TQVXBaseSession session_;
  qvx::TQVXTableData* table_ = nullptr;
  std::unique_ptr<BenchCursor> cursor_;
};

class TableSearchSqliteSide {
 public:
  TableSearchSqliteSide() {
    const std::string path = BenchFolder() + "/search.sqlite";
    std::remove(path.c_str());
    sqlite3_open(path.c_str(), &db_);
    // ID INTEGER PRIMARY KEY makes ID the rowid, so a lookup by ID searches the table's own
    // b-tree.
    Exec(db_, "CREATE TABLE Samples (ID INTEGER PRIMARY KEY, G INTEGER, H INTEGER, Unit TEXT)");
    Exec(db_, "CREATE INDEX ByG ON Samples (G)");
    Exec(db_, "BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO Samples VALUES (?, ?, ?, ?)");
    for (const SearchRow& row : SearchRows()) {
      sqlite3_bind_int(insert, 1, row.ID);
      sqlite3_bind_int(insert, 2, row.G);
      sqlite3_bind_int(insert, 3, row.H);
      // SQLITE_STATIC is enough because row.Unit lives in the static row vector for the whole
      // step.
      sqlite3_bind_text(insert, 4, row.Unit.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db_, "COMMIT");
  }
  ~TableSearchSqliteSide() { sqlite3_close(db_); }

  int64_t Locate(const std::vector<int32_t>& keys) {
    // The statement is prepared and finalized inside each call, so that cost falls inside the
    // timed loop.
    sqlite3_stmt* select = Prepare("SELECT ID, G, H, Unit FROM Samples WHERE ID = ?");
    int64_t sum = 0;
    for (int32_t key : keys) {
      sqlite3_bind_int(select, 1, key);
      if (sqlite3_step(select) != SQLITE_ROW) std::abort();
      sum += sqlite3_column_int(select, 1);
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    return sum;
  }

  int64_t CountRange(int32_t low, int32_t high) {
    // BETWEEN includes both ends, as the engine's range over 300 to 399 does.
    sqlite3_stmt* count = Prepare("SELECT COUNT(*) FROM Samples WHERE G BETWEEN ? AND ?");
    sqlite3_bind_int(count, 1, low);
    sqlite3_bind_int(count, 2, high);
    if (sqlite3_step(count) != SQLITE_ROW) std::abort();
    const int64_t result = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return result;
  }

  int64_t StepFiltered(const char* filter) {
    // The same filter text is used on both sides, since it holds only plain comparisons.
    sqlite3_stmt* select = Prepare(std::string("SELECT ID, G, H, Unit FROM Samples WHERE ") + filter);
    int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_int(select, 0);
    sqlite3_finalize(select);
    return sum;
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }

  sqlite3* db_ = nullptr;
};

// One instance per side is built lazily on first use, outside the timed loop, and shared by that
// side's three benchmarks until the program exits.
template <class Side>
Side& TheSide() {
  static Side side;
  return side;
}

// About 10% of rows have G below 100 and about 10% have H = 3, so roughly 1% of the rows (about
// 1000) pass both terms.
constexpr const char* kTwoComparisons = "G < 100 AND H = 3";

template <class Side>
void BM_Locate(benchmark::State& state) {
  Side& side = TheSide<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(side.Locate(LocateKeys()));
  state.SetItemsProcessed(state.iterations() * kLocates);
}

template <class Side>
void BM_CountRange(benchmark::State& state) {
  Side& side = TheSide<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(side.CountRange(300, 399));
}

template <class Side>
void BM_StepFiltered(benchmark::State& state) {
  Side& side = TheSide<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(side.StepFiltered(kTwoComparisons));
}

const bench::PeerGoal kSearchGoals[] = {
    {"(a) 10k Locate on the unique key", "Locate", BM_Locate<TableSearchEngineSide>,
     BM_Locate<TableSearchSqliteSide>},
    {"(b) count of a 10% index range", "CountRange", BM_CountRange<TableSearchEngineSide>,
     BM_CountRange<TableSearchSqliteSide>},
    {"(c) steps filtered by two ANDed terms", "StepFiltered", BM_StepFiltered<TableSearchEngineSide>,
     BM_StepFiltered<TableSearchSqliteSide>},
};

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterPeerGoals(kSearchGoals);
  return bench::RunBenchmarks(argc, argv, [](const bench::RecordingReporter& reporter) {
    std::printf(
        "\nSearch time as a multiple of SQLite %s's on the same 100k rows (below 1: faster; goal at most "
        "1):\n",
        sqlite3_libversion());
    bench::PrintPeerGoalRatios(reporter, kSearchGoals, 40);
  });
}
