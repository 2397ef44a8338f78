// A base table's WHERE answered through the index whose leading fields it names: the rows agree
// with SQLite's, and the records read show whether the index limited the scan.

#include "engine/executor/ao_table_expr.h"
#include "engine/statements/testing/operator_test_support.h"
#include "engine/table/table_data.h"

namespace qvx::testing {
namespace {

const std::vector<FleetColumn> kUnitReadingColumns = {
    {"SampleID", data::ftInteger},
    {"UnitNo", data::ftInteger},
    {"Iron", data::ftFloat},
};

constexpr int64_t kUnitReadingSamples = 60;
constexpr int64_t kUnitsPerReadingSample = 5;

// Sixty samples of five units each; every 37th reading has no sample.
std::vector<FleetRow> UnitReadingRows() {
  std::vector<FleetRow> rows;
  int64_t reading = 0;
  for (int64_t sample = 1; sample <= kUnitReadingSamples; ++sample) {
    for (int64_t unit = 1; unit <= kUnitsPerReadingSample; ++unit) {
      ++reading;
      AggregateCell sample_cell = reading % 37 == 0 ? AggregateCell{} : AggregateCell{sample};
      rows.push_back({sample_cell, unit, static_cast<double>((sample * 7 + unit * 13) % 40) + 0.5});
    }
  }
  return rows;
}

struct WhereIndexCase {
  const char* where;
  // The most records the scan may read; -1 when the index cannot serve the condition.
  int64_t most_reads;
  // SQLite's form of the condition where the two differ; nullptr when it is the same text.
  const char* sqlite_where = nullptr;
};

class TableWhereIndexSqliteTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(GetParam(), "UnitReadings", kUnitReadingColumns, UnitReadingRows());
    TQVXTable readings;
    readings.SetDatabaseName(FleetStoreName(GetParam()));
    readings.SetTableName("UnitReadings");
    readings.AddIndex("BySampleUnit", "SampleID;UnitNo", {});
    watch_.SetDatabaseName(FleetStoreName(GetParam()));
    watch_.SetTableName("UnitReadings");
    watch_.Open();
  }
  void TearDown() override {
    watch_.Close();
    OperatorTest::TearDown();
  }
  int64_t RecordsRead() const { return watch_.Cursor()->AttachedTableData()->RecordsRead(); }

  TQVXTable watch_;
};

TEST_P(TableWhereIndexSqliteTest, LeadingIndexFieldsLimitTheRowsRead) {
  const int64_t all_rows = kUnitReadingSamples * kUnitsPerReadingSample;
  const std::vector<WhereIndexCase> cases = {
      {"m.SampleID = 12", 10},
      {"12 = SampleID", 10},
      {"SampleID = 12 AND UnitNo = 3", 2},
      {"UnitNo = 3 AND m.SampleID = 12 AND Iron > 20", 10},
      {"SampleID >= 50 AND SampleID < 53", 20},
      // Five readings share each sample: an inclusive bound keeps every one of them.
      {"SampleID >= 50 AND SampleID <= 52", 20},
      {"SampleID <= 2", 15},
      {"SampleID >= 59", 15},
      {"SampleID > 57", 20},
      {"SampleID < 3", 20},
      {"SampleID = 12 AND UnitNo > 2", 10},
      {"SampleID = 12.5", -1},
      {"SampleID IS NULL", 20},
      // A column compared with NULL asks whether it is null.
      {"SampleID = NULL", 20, "SampleID IS NULL"},
      {"SampleID = 12 OR UnitNo = 3", -1},
      // A comparison with a null column is False, never null, so NOT makes it True.
      {"NOT (SampleID >= 2)", -1, "SampleID < 2 OR SampleID IS NULL"},
      {"UnitNo = 3", -1},
  };
  for (const WhereIndexCase& test_case : cases) {
    SCOPED_TRACE(test_case.where);
    std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "UnitReadings", "m");
    scan->AddCondition(ParseConditionText(test_case.where));
    auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("", "SampleID"));
    items.push_back(Column("", "UnitNo"));
    items.push_back(Column("", "Iron"));
    projection->ExpandSelectList(items, false);
    const int64_t before = RecordsRead();
    projection->Open(true, nullptr, nullptr);
    const std::vector<std::string> rows = Rows(*projection);
    const int64_t reads = RecordsRead() - before;
    EXPECT_EQ(
        Sorted(rows),
        Sorted(OracleRows(std::string("SELECT SampleID, UnitNo, Iron FROM UnitReadings m "
                                      "WHERE ") +
                          (test_case.sqlite_where != nullptr ? test_case.sqlite_where : test_case.where))));
    if (test_case.most_reads >= 0) {
      EXPECT_LE(reads, test_case.most_reads);
    } else {
      EXPECT_GE(reads, all_rows);
    }
  }
}

TEST_P(TableWhereIndexSqliteTest, AnOrderedSelectionReadsOnlyTheIndexedRows) {
  std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "UnitReadings", "b");
  scan->AddCondition(ParseConditionText("b.SampleID = 41"));
  auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("b", "UnitNo"));
  items.push_back(Column("b", "Iron"));
  projection->ExpandSelectList(items, false);
  projection->SetOrder("UnitNo", "UnitNo", "");
  const int64_t before = RecordsRead();
  projection->Open(true, nullptr, nullptr);
  const std::vector<std::string> rows = Rows(*projection);
  EXPECT_LE(RecordsRead() - before, 10);
  EXPECT_EQ(
      rows,
      OracleRows("SELECT b.UnitNo, b.Iron FROM UnitReadings b WHERE b.SampleID = 41 ORDER BY b.UnitNo DESC"));
}

// A unique index whose leading field the equality names is taken without weighing it against a
// scan of the table: the rows stay SQLite's, in the table's own order, and only they are read.
TEST_P(TableWhereIndexSqliteTest, AnEqualityOnAUniqueIndexsLeadingFieldKeepsTheTableOrder) {
  CreateFleetTable(GetParam(), "UnitSamples", {{"UnitNo", data::ftInteger}, {"SampleID", data::ftInteger}},
                   {});
  TQVXTable units;
  units.SetDatabaseName(FleetStoreName(GetParam()));
  units.SetTableName("UnitSamples");
  units.AddIndex("ByUnitSample", "UnitNo;SampleID", {data::ixUnique});
  units.Open();
  // Units 1..4 in turn with falling sample numbers: the index order differs from the table's.
  for (int64_t row = 0; row < 40; ++row) {
    const int64_t unit = row % 4 + 1;
    const int64_t sample = 100 - row;
    units.Append();
    units.Fields()[0].SetAsLargeInt(unit);
    units.Fields()[1].SetAsLargeInt(sample);
    units.Post();
    Exec("INSERT INTO UnitSamples VALUES (" + std::to_string(unit) + ", " + std::to_string(sample) + ")");
  }
  units.Close();
  for (const auto& [where, most_reads] : std::vector<std::pair<const char*, int64_t>>{
           {"UnitNo = 3", 20}, {"UnitNo = 3 AND SampleID > 80", 20}, {"UnitNo = 9", 0}}) {
    SCOPED_TRACE(where);
    std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "UnitSamples");
    scan->AddCondition(ParseConditionText(where));
    auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("", "UnitNo"));
    items.push_back(Column("", "SampleID"));
    projection->ExpandSelectList(items, false);
    TQVXTable watch;
    watch.SetDatabaseName(FleetStoreName(GetParam()));
    watch.SetTableName("UnitSamples");
    watch.Open();
    const int64_t before = watch.Cursor()->AttachedTableData()->RecordsRead();
    projection->Open(true, nullptr, nullptr);
    EXPECT_EQ(Rows(*projection), OracleRows(std::string("SELECT UnitNo, SampleID FROM UnitSamples WHERE ") +
                                            where + " ORDER BY rowid"));
    EXPECT_LE(watch.Cursor()->AttachedTableData()->RecordsRead() - before, most_reads);
  }
}

// The entries of one key fill several leaves of the index, between keys that sort next to it: an
// equality on the leading field, however the index orders that field, reads all of that key's
// rows and none of its neighbours', in the table's order.
TEST_P(TableWhereIndexSqliteTest, AnEqualityOverManyLeavesReadsJustItsKey) {
  std::vector<FleetRow> rows;
  for (int64_t unit = 1; unit <= 1500; ++unit) {
    // The units of each sample arrive out of order, and a few readings have no sample.
    const int64_t mixed = unit * 7 % 1500 + 1;
    for (int64_t sample = 1; sample <= 3; ++sample)
      rows.push_back({sample == 3 && mixed % 50 == 0 ? AggregateCell{} : AggregateCell{sample}, mixed,
                      static_cast<double>(mixed % 40) + 0.25});
  }
  const std::vector<std::pair<const char*, std::string>> indexes = {{"ByTankUnit", ""},
                                                                    {"ByTankUnitDesc", "TankNo"}};
  for (const auto& [index_name, desc_fields] : indexes) {
    SCOPED_TRACE(index_name);
    const std::string table_name = std::string("Tank") + index_name;
    CreateFleetTable(GetParam(), table_name,
                     {{"TankNo", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}},
                     rows);
    TQVXTable tanks;
    tanks.SetDatabaseName(FleetStoreName(GetParam()));
    tanks.SetTableName(table_name);
    tanks.AddIndex(index_name, "TankNo;UnitNo", {data::ixUnique}, desc_fields);
    for (const char* where : {"TankNo = 2", "TankNo = 1", "TankNo = 3", "TankNo IS NULL", "TankNo = 4"}) {
      SCOPED_TRACE(where);
      std::unique_ptr<TQVXAO> scan = Scan(GetParam(), table_name);
      scan->AddCondition(ParseConditionText(where));
      auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
      std::vector<TQVXSelectListItem> items;
      items.push_back(Column("", "TankNo"));
      items.push_back(Column("", "UnitNo"));
      items.push_back(Column("", "Iron"));
      projection->ExpandSelectList(items, false);
      projection->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*projection), OracleRows("SELECT TankNo, UnitNo, Iron FROM " + table_name + " WHERE " +
                                              where + " ORDER BY rowid"));
    }
  }
}

// An index that exists before its rows and is kept by each insert: samples of one date stand
// side by side, and an inclusive bound on that date keeps all of them.
TEST_P(TableWhereIndexSqliteTest, AnIndexKeptByInsertsKeepsEveryRowOfAnInclusiveBound) {
  CreateFleetTable(GetParam(), "SampleDays", {{"SampleID", data::ftInteger}, {"DaySampled", data::ftInteger}},
                   {});
  TQVXTable samples;
  samples.SetDatabaseName(FleetStoreName(GetParam()));
  samples.SetTableName("SampleDays");
  samples.AddIndex("ByDay", "DaySampled", {});
  samples.Open();
  const std::vector<std::pair<int64_t, int64_t>> rows = {{1, 307}, {2, 1130}, {3, 402}, {4, 501}, {5, 307}};
  for (const auto& [sample, day] : rows) {
    samples.Append();
    samples.Fields()[0].SetAsLargeInt(sample);
    samples.Fields()[1].SetAsLargeInt(day);
    samples.Post();
    Exec("INSERT INTO SampleDays VALUES (" + std::to_string(sample) + ", " + std::to_string(day) + ")");
  }
  samples.Close();
  for (const char* where :
       {"DaySampled <= 307", "DaySampled >= 307", "DaySampled < 308", "DaySampled = 307",
        "DaySampled >= 307 AND DaySampled <= 501", "DaySampled > 307 AND DaySampled < 1130"}) {
    SCOPED_TRACE(where);
    std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "SampleDays");
    scan->AddCondition(ParseConditionText(where));
    auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("", "SampleID"));
    projection->ExpandSelectList(items, false);
    projection->Open(true, nullptr, nullptr);
    EXPECT_EQ(Sorted(Rows(*projection)),
              Sorted(OracleRows(std::string("SELECT SampleID FROM SampleDays WHERE ") + where)));
  }
}

// Over MEMORY and TEMP: 300 single-row commits to a database file would only slow the test down;
// the benchmark's export query reads a database file through the same search.
INSTANTIATE_TEST_SUITE_P(Stores, TableWhereIndexSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp));

}  // namespace
}  // namespace qvx::testing
