// The data-set components on a disk "ShipData" file of 10,000 samples and 80,000 measured rows,
// beside SQLite doing the same work on the same schema:
//   (a) every row of SampleData read by field name as text, 24 fields a row, against
//       sqlite3_step and sqlite3_column_text;
//   (b) 1000 MeasuredData rows posted in one transaction, against a prepared INSERT in one
//       transaction;
//   (c) 1000 MeasuredData rows posted outside a transaction (each committed durably), against
//       autocommit with synchronous=FULL.
// Goal: at most SQLite's time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_ship_data.h"
#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/data/field.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using korvex_bench::SideOf;

// 10 000 samples of 8 units each make the 80 000 measured rows; kPosts rows per timed iteration;
// kTransactionRuns iterations for the in-transaction posts.
constexpr int kDataSetSamples = 10000;
constexpr int kUnitsPerSample = 8;
constexpr int kPosts = 1000;
constexpr int kTransactionRuns = 10;

// One column description serves both sides: the engine's field type and size (0 where the type
// needs none) and the SQL type text for CREATE TABLE.
struct Column {
  const char* name;
  data::TFieldType type;
  int32_t size;
  const char* sql_type;
};

// SampleData; the 24 columns from EngineID to DripOilDrained are the ones read.
const std::vector<Column> kSampleColumns = {
    {"SampleID", data::ftAutoInc, 0, "INTEGER PRIMARY KEY"},
    {"EngineID", data::ftInteger, 0, "INTEGER"},
    {"Port", data::ftString, 40, "TEXT"},
    {"DateSampled", data::ftDate, 0, "TEXT"},
    {"DateLanded", data::ftDate, 0, "TEXT"},
    {"EngineRunningHours", data::ftFloat, 0, "REAL"},
    {"ActualSpeed", data::ftFloat, 0, "REAL"},
    {"ActualOutput", data::ftFloat, 0, "REAL"},
    {"ActualOutputUnit", data::ftString, 10, "TEXT"},
    {"SulphurInFuel", data::ftFloat, 0, "REAL"},
    {"ALLevel", data::ftFloat, 0, "REAL"},
    {"SILevel", data::ftFloat, 0, "REAL"},
    {"VLevel", data::ftFloat, 0, "REAL"},
    {"Viscosity", data::ftFloat, 0, "REAL"},
    {"Sodium", data::ftFloat, 0, "REAL"},
    {"AvgFuelOilConsumption", data::ftFloat, 0, "REAL"},
    {"CylOilFeedConsumption", data::ftFloat, 0, "REAL"},
    {"CylOilFeedRate", data::ftFloat, 0, "REAL"},
    {"CylOilFeedRateUnit", data::ftString, 10, "TEXT"},
    {"MeasuredAt", data::ftString, 12, "TEXT"},
    {"Pressure", data::ftFloat, 0, "REAL"},
    {"Temperature", data::ftFloat, 0, "REAL"},
    {"Humidity", data::ftFloat, 0, "REAL"},
    {"WaterDrained", data::ftFloat, 0, "REAL"},
    {"DripOilDrained", data::ftFloat, 0, "REAL"},
    {"Remarks", data::ftMemo, 0, "TEXT"},
};
// Columns 1 to 24 of the 26 are read, that is everything except SampleID and Remarks.
constexpr size_t kFirstReadColumn = 1;
constexpr size_t kReadColumns = 24;

const std::vector<Column> kMeasuredColumns = {
    {"SampleID", data::ftInteger, 0, "INTEGER"},
    {"UnitNo", data::ftInteger, 0, "INTEGER"},
    {"ProductID", data::ftInteger, 0, "INTEGER"},
    {"Iron", data::ftFloat, 0, "REAL"},
    {"Bn", data::ftFloat, 0, "REAL"},
    {"Water", data::ftFloat, 0, "REAL"},
    {"CylOilFeedRate", data::ftFloat, 0, "REAL"},
};

// The text value of a sample column for row r, as the application hands values over.
std::string SampleText(size_t column, int r) {
  // Chosen by column type; column 0 is never asked for, because every caller starts at 1.
  const Column& c = kSampleColumns[column];
  switch (c.type) {
    case data::ftInteger:
      // EngineID cycles through 1 to 4.
      return std::to_string(1 + r % 4);
    case data::ftString:
      // Picked by column index: 2 Port, 8 ActualOutputUnit, 18 CylOilFeedRateUnit, and the
      // remaining string, MeasuredAt, gets "ACTUALLOAD", ten characters within its size of 12.
      return column == 2 ? "ROTTERDAM" : column == 8 ? "KW" : column == 18 ? "g/kWh" : "ACTUALLOAD";
    case data::ftDate:
      // Row 30 gives "3/3/2009"; the day repeats every 28 rows.
      return "3/" + std::to_string(1 + r % 28) + "/2009";
    case data::ftFloat:
      // The row number with a digit from the column, so row 12 in column 17 gives "12.7".
      return std::to_string(r) + "." + std::to_string(column % 10);
    default:
      return "Liner wear normal";
  }
}

std::string MeasuredText(size_t column, int sample, int unit) {
  switch (column) {
    case 0:
      return std::to_string(sample);
    case 1:
      return std::to_string(unit);
    case 2:
      return "7";
    default:
      // Unit 3 in column 4 gives "34.25".
      return std::to_string(unit * 10 + static_cast<int>(column)) + ".25";
  }
}

// ---- the engine ----

class DataSetEngineSide {
 public:
  // db_ is initialised from ship_data_, so ship_data_ must stay declared before it; initialisation
  // follows declaration order, not the order of this list.
  DataSetEngineSide() : ship_data_("ShipData.qvx"), db_(&ship_data_.Database()) {
    CreateTable("SampleData", kSampleColumns, "SampleID", true);
    // A compound unique key on (SampleID, UnitNo), so every measured row needs a pair not used
    // before.
    CreateTable("MeasuredData", kMeasuredColumns, "SampleID;UnitNo", false);
    samples_ = OpenTable("SampleData");
    measured_ = OpenTable("MeasuredData");
    // The whole load is one transaction, committed once; each sample is followed by its 8 measured
    // rows, which refer to sample r + 1.
    db_->StartTransaction();
    for (int r = 0; r < kDataSetSamples; ++r) {
      samples_->Insert();
      for (size_t c = 1; c < kSampleColumns.size(); ++c)
        samples_->Fields()[static_cast<int32_t>(c)].SetAsString(SampleText(c, r));
      samples_->Post();
      for (int unit = 1; unit <= kUnitsPerSample; ++unit) PostMeasured(r + 1, unit);
    }
    db_->Commit(true);
  }
  // Closes samples_ and then measured_ explicitly, both before ship_data_ is destroyed.
  ~DataSetEngineSide() {
    samples_.reset();
    measured_.reset();
  }

  // Each pass walks all 10 000 rows and looks up 24 fields by name per row, 240 000 lookups a
  // pass. bytes accumulates across passes only to keep the reads from being optimised away.
  void ReadSamples(benchmark::State& state) {
    std::vector<data::TField*> fields;
    size_t bytes = 0;
    for (auto _ : state) {
      int64_t rows = 0;
      for (samples_->First(); !samples_->Eof(); samples_->Next()) {
        for (size_t c = kFirstReadColumn; c < kFirstReadColumn + kReadColumns; ++c) {
          bytes += samples_->FieldByName(kSampleColumns[c].name).AsString().size();
        }
        ++rows;
      }
      // A wrong row count marks the run as failed, but the pass already made still counts in its
      // time.
      if (rows != kDataSetSamples) state.SkipWithError("row count");
    }
    benchmark::DoNotOptimize(bytes);
  }

  // Serves both the load and the timed posts; every field, numbers included, is set as text.
  void PostMeasured(int sample, int unit) {
    measured_->Insert();
    for (size_t c = 0; c < kMeasuredColumns.size(); ++c) {
      measured_->Fields()[static_cast<int32_t>(c)].SetAsString(MeasuredText(c, sample, unit));
    }
    measured_->Post();
  }

  // Samples handed out from next_sample_ lie above the 10 000 loaded, so as long as each iteration
  // receives a sample of its own, its units 1 to 1000 give fresh key pairs. Without in_transaction
  // each Post is committed on its own.
  void Posts(benchmark::State& state, bool in_transaction) {
    bench::TimeIterations(state, next_sample_, [&](int sample) {
      if (in_transaction) db_->StartTransaction();
      for (int i = 0; i < kPosts; ++i) PostMeasured(sample, i + 1);
      if (in_transaction) db_->Commit(true);
    });
  }

 private:
  // The table object only describes and creates the file; primary picks ixPrimary over ixUnique
  // for the one index "Key".
  void CreateTable(const char* name, const std::vector<Column>& columns, const char* key, bool primary) {
    qvx::TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    for (const Column& c : columns) table.FieldDefs().Add(c.name, c.type, c.size);
    table.IndexDefs().Add(
        "Key", key, primary ? data::TIndexOptions{data::ixPrimary} : data::TIndexOptions{data::ixUnique});
    table.CreateTable();
  }
  std::unique_ptr<qvx::TQVXTable> OpenTable(const char* name) {
    auto table = std::make_unique<qvx::TQVXTable>();
    table->SetDatabaseName("ShipData");
    table->SetTableName(name);
    table->Open();
    return table;
  }

  korvex_bench::EngineShipData ship_data_;
  // Points into ship_data_, which owns the database.
  qvx::TQVXDatabase* db_;
  std::unique_ptr<qvx::TQVXTable> samples_;
  std::unique_ptr<qvx::TQVXTable> measured_;
  int next_sample_ = kDataSetSamples + 1;
};

// ---- SQLite ----

class DataSetSqliteSide {
 public:
  DataSetSqliteSide() {
    db_ = korvex_bench::OpenNewDurableDatabase("ShipData.sqlite");
    Exec(db_, CreateSql("SampleData", kSampleColumns).c_str());
    Exec(db_, CreateSql("MeasuredData", kMeasuredColumns).c_str());
    // Mirrors the engine's compound key; SampleData's own key comes from its INTEGER PRIMARY KEY
    // column.
    Exec(db_, "CREATE UNIQUE INDEX Key ON MeasuredData(SampleID, UnitNo)");
    // The literal NULL lets SQLite assign SampleID, the way the engine's ftAutoInc does, and 25
    // placeholders follow for columns 1 to 25.
    std::string insert_sample = "INSERT INTO SampleData VALUES (NULL";
    for (size_t c = 1; c < kSampleColumns.size(); ++c) insert_sample += ",?";
    insert_sample += ")";
    sqlite3_stmt* sample = Prepare(insert_sample.c_str());
    insert_measured_ = Prepare("INSERT INTO MeasuredData VALUES (?,?,?,?,?,?,?)");
    Exec(db_, "BEGIN");
    for (int r = 0; r < kDataSetSamples; ++r) {
      for (size_t c = 1; c < kSampleColumns.size(); ++c) {
        const std::string text = SampleText(c, r);
        // Because the NULL is literal, parameter c is column c. SQLITE_TRANSIENT makes SQLite copy
        // the text, which is needed because text is destroyed at the end of each pass of the loop.
        sqlite3_bind_text(sample, static_cast<int>(c), text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
      }
      Step(sample);
      for (int unit = 1; unit <= kUnitsPerSample; ++unit) PostMeasured(r + 1, unit);
    }
    Exec(db_, "COMMIT");
    // The sample insert is needed only for the load; the measured insert and the select stay
    // prepared for the benchmarks.
    sqlite3_finalize(sample);
    // The same 24 columns in table order, so result column c is kSampleColumns[c + 1].
    std::string select = "SELECT ";
    for (size_t c = kFirstReadColumn; c < kFirstReadColumn + kReadColumns; ++c) {
      if (c > kFirstReadColumn) select += ",";
      select += kSampleColumns[c].name;
    }
    select += " FROM SampleData";
    select_ = Prepare(select.c_str());
  }
  // Statements are finalized before the connection is closed.
  ~DataSetSqliteSide() {
    sqlite3_finalize(select_);
    sqlite3_finalize(insert_measured_);
    sqlite3_close(db_);
  }

  void ReadSamples(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
      int64_t rows = 0;
      while (sqlite3_step(select_) == SQLITE_ROW) {
        for (int c = 0; c < static_cast<int>(kReadColumns); ++c) {
          // Calling sqlite3_column_text first makes sqlite3_column_bytes give the length of the
          // text form, matching the engine side's AsString.
          const unsigned char* text = sqlite3_column_text(select_, c);
          bytes += static_cast<size_t>(sqlite3_column_bytes(select_, c)) + (text != nullptr ? 0 : 0);
        }
        ++rows;
      }
      // Rewinds the select so the next pass starts from the first row.
      sqlite3_reset(select_);
      if (rows != kDataSetSamples) state.SkipWithError("row count");
    }
    benchmark::DoNotOptimize(bytes);
  }

  void PostMeasured(int sample, int unit) {
    for (size_t c = 0; c < kMeasuredColumns.size(); ++c) {
      const std::string text = MeasuredText(c, sample, unit);
      // SQLite parameters count from 1, hence c + 1.
      sqlite3_bind_text(insert_measured_, static_cast<int>(c + 1), text.c_str(),
                        static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    Step(insert_measured_);
  }

  void Posts(benchmark::State& state, bool in_transaction) {
    bench::TimeIterations(state, next_sample_, [&](int sample) {
      if (in_transaction) Exec(db_, "BEGIN");
      for (int i = 0; i < kPosts; ++i) PostMeasured(sample, i + 1);
      if (in_transaction) Exec(db_, "COMMIT");
    });
  }

 private:
  // For MeasuredData this gives "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER,
  // ...)".
  static std::string CreateSql(const char* name, const std::vector<Column>& columns) {
    std::string sql = std::string("CREATE TABLE ") + name + " (";
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) sql += ", ";
      sql += std::string(columns[c].name) + " " + columns[c].sql_type;
    }
    return sql + ")";
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }
  // Meant only for statements that return no rows; anything but SQLITE_DONE, a unique key
  // violation for example, prints SQLite's message and aborts. The reset lets the statement be
  // bound and run again.
  void Step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::abort();
    }
    sqlite3_reset(statement);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_measured_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  int next_sample_ = kDataSetSamples + 1;
};

void PrintDataSetRatios(const bench::RecordingReporter& reporter) {
  std::printf(
      "\nData-set components' time as a multiple of SQLite %s's (synchronous=FULL; below 1: faster):\n",
      sqlite3_libversion());
  // The suffixes must match the names RegisterTimedRuns gives: "/iterations:10" follows
  // kTransactionRuns and "/iterations:1" the single run, so changing either count means changing
  // its suffix.
  const struct {
    const char* title;
    const char* name;
    const char* suffix;
  } goals[] = {
      {"(a) 10k samples, 24 fields by name as text", "ReadByName", ""},
      {"(b) 1000 posts in one transaction", "PostsInTransaction", "/iterations:10/manual_time"},
      {"(c) 1000 posts, each committed", "CommittedPosts", "/iterations:1/manual_time"},
  };
  for (const auto& goal : goals) {
    const std::string suffix = goal.suffix;
    const std::string ours = std::string(goal.name) + "/engine" + suffix;
    const std::string peer = std::string(goal.name) + "/sqlite" + suffix;
    if (const auto ratio = reporter.TimeRatio(ours, peer)) {
      bench::PrintGoalRatio(goal.title, *ratio);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each lambda reaches its side through SideOf, and both sides build their ShipData file before
  // any of their measurements.
  benchmark::RegisterBenchmark("ReadByName/engine", [](benchmark::State& s) {
    SideOf<DataSetEngineSide>().ReadSamples(s);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadByName/sqlite", [](benchmark::State& s) {
    SideOf<DataSetSqliteSide>().ReadSamples(s);
  })->Unit(benchmark::kMillisecond);
  // A transaction of 1000 posts takes some milliseconds and ends in a durable commit, whose time
  // varies with the disk: it runs several times.
  bench::RegisterTimedRuns("PostsInTransaction/engine", kTransactionRuns,
                           [](benchmark::State& s) { SideOf<DataSetEngineSide>().Posts(s, true); });
  bench::RegisterTimedRuns("PostsInTransaction/sqlite", kTransactionRuns,
                           [](benchmark::State& s) { SideOf<DataSetSqliteSide>().Posts(s, true); });
  // A single run: 1000 posts, each with its own durable commit.
  bench::RegisterTimedRuns("CommittedPosts/engine", 1,
                           [](benchmark::State& s) { SideOf<DataSetEngineSide>().Posts(s, false); });
  bench::RegisterTimedRuns("CommittedPosts/sqlite", 1,
                           [](benchmark::State& s) { SideOf<DataSetSqliteSide>().Posts(s, false); });
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    PrintDataSetRatios(reporter);
    // The bench folder is removed only after the ratios have been printed.
    korvex_bench::RemoveBenchFolder();
  });
}
