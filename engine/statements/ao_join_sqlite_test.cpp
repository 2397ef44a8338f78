// Join operators over engines and samples whose keys repeat and are sometimes null, checked
// against SQLite: every join kind, NATURAL, USING and extra ON terms, over the MEMORY and TEMP
// databases and a database file.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/local/local_cursor.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/testing/operator_test_support.h"
#include "engine/table/engine_options.h"
#include "engine/table/index_manager.h"
#include "engine/table/key_run.h"
#include "engine/table/key_seek.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"
#include "platform/rtl/byte_order.h"

namespace qvx::testing {
namespace {

const std::vector<FleetColumn> kJoinEngineColumns = {
    {"EngineID", data::ftInteger}, {"Make", data::ftString, 20}, {"Cylinders", data::ftInteger}};
const std::vector<FleetColumn> kJoinSampleColumns = {
    {"SampleID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Iron", data::ftFloat}};
const std::vector<FleetColumn> kJoinPortColumns = {{"PortCode", data::ftString, 10},
                                                   {"PortName", data::ftString, 20}};

std::vector<FleetRow> JoinEngineRows() {
  return {
      {int64_t{1}, std::string("burmeister"), int64_t{6}},
      {int64_t{2}, std::string("solmar"), int64_t{7}},
      {int64_t{2}, std::string("solmar mk"), int64_t{8}},
      {int64_t{4}, std::string("man"), int64_t{5}},
      {{}, std::string("unknown"), int64_t{6}},
  };
}

std::vector<FleetRow> JoinSampleRows() {
  return {
      {int64_t{10}, int64_t{2}, 12.5}, {int64_t{11}, int64_t{1}, 40.0}, {int64_t{12}, int64_t{2}, 7.0},
      {int64_t{13}, int64_t{3}, 19.0}, {int64_t{14}, {}, 3.0},          {int64_t{15}, int64_t{2}, 33.0},
      {int64_t{16}, int64_t{1}, 2.5},
  };
}

std::vector<FleetRow> JoinPortRows() {
  return {{std::string("1"), std::string("rotterdam")},
          {std::string("2"), std::string("houston")},
          {std::string("9"), std::string("antwerp")}};
}

struct JoinCase {
  const char* title;
  TQVXJoinKind kind;
  bool natural;
  // Paired columns "alias.column" on each side; empty for none.
  std::vector<std::string> left_keys;
  std::vector<std::string> right_keys;
  const char* on;
  const char* sqlite;
};

TQVXFields KeyFields(const std::vector<std::string>& keys) {
  TQVXFields fields;
  for (const std::string& key : keys) {
    TQVXSelectListItem item;
    const size_t dot = key.find('.');
    item.TableName = key.substr(0, dot);
    item.FieldName = key.substr(dot + 1);
    fields.Add(std::move(item));
  }
  return fields;
}

class JoinSqliteTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(GetParam(), "Engines", kJoinEngineColumns, JoinEngineRows());
    CreateFleetTable(GetParam(), "Samples", kJoinSampleColumns, JoinSampleRows());
    CreateFleetTable(GetParam(), "Ports", kJoinPortColumns, JoinPortRows());
  }

  std::unique_ptr<TQVXAOJoin> BuildJoin(const JoinCase& test_case, const char* left_table = "Engines",
                                        const char* left_alias = "e") {
    std::unique_ptr<TQVXExpression> on;
    if (*test_case.on != 0) on = ParseConditionText(test_case.on);
    return MakeJoinOperator(Scan(GetParam(), left_table, left_alias), Scan(GetParam(), "Samples", "s"),
                            test_case.kind, test_case.natural, KeyFields(test_case.left_keys),
                            KeyFields(test_case.right_keys), std::move(on));
  }

  // The rows of a join of something with the pumps (alias p), hashing at most hashed_row_limit rows
  // of its scanned side: the driving side's column, then p.PumpID and p.Maker. in_memory: whether
  // the scanned side was kept in memory.
  static std::vector<std::string> HashLimitedJoinRows(TQVXAOJoin& join, int32_t hashed_row_limit,
                                                      std::pair<const char*, const char*> driving_column,
                                                      bool& in_memory) {
    join.SetHashedRowLimit(hashed_row_limit);
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column(driving_column.first, driving_column.second));
    items.push_back(Column("p", "PumpID"));
    items.push_back(Column("p", "Maker"));
    join.ExpandSelectList(items, false);
    join.Open(true, nullptr, nullptr);
    in_memory = join.ScannedSideInMemory();
    return Rows(join);
  }
};

TEST_P(JoinSqliteTest, EveryJoinKindAgreesWithSqlite) {
  const std::vector<JoinCase> cases = {
      {"CROSS",
       jkCross,
       false,
       {},
       {},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e, Samples s"},
      {"INNER without ON is a cross join",
       jkInner,
       false,
       {},
       {},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e CROSS JOIN Samples s"},
      {"INNER",
       jkInner,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e JOIN Samples s ON e.EngineID = "
       "s.EngineID"},
      {"INNER with the pair written the other way",
       jkInner,
       false,
       {"s.EngineID"},
       {"e.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e JOIN Samples s ON s.EngineID = "
       "e.EngineID"},
      {"LEFT",
       jkLeft,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e LEFT JOIN Samples s ON e.EngineID = "
       "s.EngineID"},
      {"RIGHT",
       jkRight,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Samples s LEFT JOIN Engines e ON e.EngineID = "
       "s.EngineID"},
      {"FULL",
       jkFull,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e LEFT JOIN Samples s ON e.EngineID = "
       "s.EngineID "
       "UNION ALL SELECT NULL, NULL, s.SampleID, s.Iron FROM Samples s WHERE NOT EXISTS "
       "(SELECT 1 FROM Engines e WHERE e.EngineID = s.EngineID)"},
      {"INNER with an extra ON term",
       jkInner,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "s.Iron > 10",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e JOIN Samples s ON e.EngineID = "
       "s.EngineID AND "
       "s.Iron > 10"},
      {"LEFT with an extra ON term",
       jkLeft,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "s.Iron > 10",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e LEFT JOIN Samples s ON e.EngineID = "
       "s.EngineID "
       "AND s.Iron > 10"},
      {"RIGHT with an extra ON term",
       jkRight,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "e.Cylinders > 6",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Samples s LEFT JOIN Engines e ON e.EngineID = "
       "s.EngineID "
       "AND e.Cylinders > 6"},
      {"FULL with an extra ON term",
       jkFull,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "s.Iron > 10",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e LEFT JOIN Samples s ON e.EngineID = "
       "s.EngineID "
       "AND s.Iron > 10 UNION ALL SELECT NULL, NULL, s.SampleID, s.Iron FROM Samples s WHERE NOT EXISTS "
       "(SELECT 1 FROM Engines e WHERE e.EngineID = s.EngineID AND s.Iron > 10)"},
      {"NATURAL",
       jkInner,
       true,
       {},
       {},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e NATURAL JOIN Samples s"},
      {"LEFT USING",
       jkLeft,
       false,
       {"e.EngineID"},
       {"s.EngineID"},
       "",
       "SELECT e.EngineID, e.Make, s.SampleID, s.Iron FROM Engines e LEFT JOIN Samples s USING (EngineID)"},
  };
  for (const JoinCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    std::unique_ptr<TQVXAOJoin> join = BuildJoin(test_case);
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("e", "EngineID"));
    items.push_back(Column("e", "Make"));
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("s", "Iron"));
    join->ExpandSelectList(items, false);
    join->Open(true, nullptr, nullptr);
    EXPECT_EQ(Sorted(Rows(*join)), Sorted(OracleRows(test_case.sqlite)));
  }
}

// Samples (seven rows) on the left of Engines (five): INNER and FULL joins read the smaller child
// as their left side, and every output column keeps its place and its null rows.
TEST_P(JoinSqliteTest, JoinsThatReadTheSmallerChildFirstGiveTheSameRows) {
  const std::vector<JoinCase> cases = {
      {"INNER",
       jkInner,
       false,
       {"s.EngineID"},
       {"e.EngineID"},
       "",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s JOIN Engines e ON s.EngineID = "
       "e.EngineID"},
      {"INNER with only an ON condition",
       jkInner,
       false,
       {},
       {},
       "e.Cylinders > 6",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s JOIN Engines e ON e.Cylinders > 6"},
      {"FULL",
       jkFull,
       false,
       {"s.EngineID"},
       {"e.EngineID"},
       "",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s LEFT JOIN Engines e ON s.EngineID = "
       "e.EngineID UNION ALL SELECT NULL, NULL, e.EngineID, e.Make FROM Engines e WHERE NOT EXISTS "
       "(SELECT 1 FROM Samples s WHERE e.EngineID = s.EngineID)"},
      {"FULL with an extra ON term",
       jkFull,
       false,
       {"s.EngineID"},
       {"e.EngineID"},
       "s.Iron > 10",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s LEFT JOIN Engines e ON s.EngineID = "
       "e.EngineID AND s.Iron > 10 UNION ALL SELECT NULL, NULL, e.EngineID, e.Make FROM Engines e WHERE NOT "
       "EXISTS (SELECT 1 FROM Samples s WHERE e.EngineID = s.EngineID AND s.Iron > 10)"},
  };
  for (const JoinCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    std::unique_ptr<TQVXExpression> on;
    if (*test_case.on != 0) on = ParseConditionText(test_case.on);
    auto join = MakeJoinOperator(Scan(GetParam(), "Samples", "s"), Scan(GetParam(), "Engines", "e"),
                                 test_case.kind, test_case.natural, KeyFields(test_case.left_keys),
                                 KeyFields(test_case.right_keys), std::move(on));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("s", "Iron"));
    items.push_back(Column("e", "EngineID"));
    items.push_back(Column("e", "Make"));
    join->ExpandSelectList(items, false);
    join->Open(true, nullptr, nullptr);
    EXPECT_EQ(Sorted(Rows(*join)), Sorted(OracleRows(test_case.sqlite)));
  }
}

TEST_P(JoinSqliteTest, PairsOfDifferentTypeFamiliesCompareRowByRow) {
  const JoinCase text_against_number = {"", jkLeft, false, {"p.PortCode"}, {"s.EngineID"}, "", ""};
  std::unique_ptr<TQVXAOJoin> join = BuildJoin(text_against_number, "Ports", "p");
  EXPECT_FALSE(join->MergesInKeyOrder());
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("p", "PortName"));
  items.push_back(Column("s", "SampleID"));
  join->ExpandSelectList(items, false);
  join->Open(true, nullptr, nullptr);
  // "1" meets 1 and "2" meets 2, as the values compare one by one; "9" meets nothing.
  EXPECT_EQ(
      Sorted(Rows(*join)),
      Sorted(OracleRows("SELECT p.PortName, s.SampleID FROM Ports p LEFT JOIN Samples s ON p.PortCode = "
                        "s.EngineID")));
}

// Readings of fifty engines: the joins below read only those of the joined engines, by key
// through their index.
std::vector<FleetRow> KeyedReadingRows() {
  std::vector<FleetRow> rows;
  for (int64_t reading = 1; reading <= 300; ++reading) {
    AggregateCell engine = reading % 7 == 0 ? AggregateCell{} : AggregateCell{reading % 50};
    rows.push_back({reading, engine, reading % 4, static_cast<double>(reading % 23) + 0.5});
  }
  return rows;
}

// Pumps with no index of their own on EngineID, three of them on engine 2, stored in neither
// PumpID nor Maker order, joined to the samples that drive: the pumps are kept in memory as they
// lie in the table, with no index made for the join, and give the rows of the reads by key, in
// their order (the ties of key 2 as an index of EngineID alone holds them). A condition on the
// indexed PumpID leaves that order as it is; an index of EngineID and Maker gives its own.
TEST_P(JoinSqliteTest, AScannedSideKeptInMemoryNeedsNoIndexOfItsKey) {
  const std::vector<FleetRow> pump_rows = {
      {int64_t{5}, int64_t{2}, std::string("zeta")},  {int64_t{2}, int64_t{1}, std::string("beta")},
      {int64_t{3}, int64_t{2}, std::string("alpha")}, {int64_t{1}, {}, std::string("x")},
      {int64_t{6}, int64_t{2}, std::string("mid")},   {int64_t{4}, int64_t{3}, std::string("gamma")}};
  const std::vector<FleetColumn> pump_columns = {
      {"PumpID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Maker", data::ftString, 10}};
  CreateFleetTable(GetParam(), "Pumps", pump_columns, pump_rows);
  AddFleetIndex(GetParam(), "Pumps", "ByPump", "PumpID");
  // The pumps' temporary indexes: one made for a read by key stays with the table, and serves the
  // later reads of the test.
  TQVXTable watch;
  watch.SetDatabaseName(FleetStoreName(GetParam()));
  watch.SetTableName("Pumps");
  watch.Open();
  const auto temporary_indexes = [&] {
    const TQVXIndexDefs& defs = watch.Cursor()->AttachedTableData()->IndexManager()->IndexDefs();
    int32_t count = 0;
    for (int32_t i = 0; i < defs.GetCount(); ++i) count += defs.GetIndexDef(i)->Temporary() != 0 ? 1 : 0;
    return count;
  };
  const auto run = [&](const char* where, int32_t hashed_row_limit, bool& in_memory,
                       const char* table = "Pumps") {
    std::unique_ptr<TQVXAO> pumps = Scan(GetParam(), table, "p");
    if (*where != 0) pumps->AddCondition(ParseConditionText(where));
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Samples", "s"), std::move(pumps), jkLeft, false,
                                       KeyFields({"s.EngineID"}), KeyFields({"p.EngineID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    return HashLimitedJoinRows(join, hashed_row_limit, {"s", "SampleID"}, in_memory);
  };
  const std::vector<std::pair<const char*, const char*>> joins = {
      {"",
       "SELECT s.SampleID, p.PumpID, p.Maker FROM Samples s LEFT JOIN Pumps p ON s.EngineID = p.EngineID"},
      {"p.PumpID > 2",
       "SELECT s.SampleID, p.PumpID, p.Maker FROM Samples s LEFT JOIN (SELECT * FROM Pumps WHERE PumpID > 2) "
       "p "
       "ON s.EngineID = p.EngineID"},
  };
  bool in_memory = false;
  std::vector<std::vector<std::string>> kept_rows;
  for (const auto& [where, sqlite] : joins) {
    SCOPED_TRACE(sqlite);
    kept_rows.push_back(run(where, 6, in_memory));
    EXPECT_TRUE(in_memory);
    EXPECT_EQ(Sorted(kept_rows.back()), Sorted(OracleRows(sqlite)));
  }
  EXPECT_EQ(temporary_indexes(), 0);
  // Six pumps are more than a limit of five: they are read by key, through an index made for the
  // join.
  for (size_t i = 0; i < joins.size(); ++i) {
    SCOPED_TRACE(joins[i].second);
    EXPECT_EQ(run(joins[i].first, 5, in_memory), kept_rows[i]);
    EXPECT_FALSE(in_memory);
  }
  EXPECT_EQ(temporary_indexes(), 1);
  // The same pumps with an index of EngineID and Maker: it orders the ties of key 2 by Maker, in
  // memory as by key.
  CreateFleetTable(GetParam(), "MakerPumps", pump_columns, pump_rows);
  AddFleetIndex(GetParam(), "MakerPumps", "ByEngineMaker", "EngineID;Maker");
  const std::vector<std::string> by_maker = run("", 6, in_memory, "MakerPumps");
  EXPECT_TRUE(in_memory);
  EXPECT_EQ(run("", 5, in_memory, "MakerPumps"), by_maker);
  EXPECT_NE(by_maker, kept_rows[0]);
  EXPECT_EQ(Sorted(by_maker), Sorted(kept_rows[0]));
}

// Six pumps with no index of their EngineID, driven by five engines: reading them by key would
// index them whole first, so they are kept in memory although more of them than engines, and give
// the rows of the reads by key through that index.
TEST_P(JoinSqliteTest, AnUnindexedScannedSideIsKeptInMemoryHoweverFewRowsDrive) {
  const std::vector<FleetRow> pump_rows = {
      {int64_t{5}, int64_t{2}, std::string("zeta")},  {int64_t{2}, int64_t{1}, std::string("beta")},
      {int64_t{3}, int64_t{2}, std::string("alpha")}, {int64_t{1}, {}, std::string("x")},
      {int64_t{6}, int64_t{2}, std::string("mid")},   {int64_t{4}, int64_t{3}, std::string("gamma")}};
  CreateFleetTable(
      GetParam(), "Pumps",
      {{"PumpID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Maker", data::ftString, 10}}, pump_rows);
  const auto run = [&](TQVXJoinKind kind, int32_t hashed_row_limit, bool& in_memory) {
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Engines", "e"), Scan(GetParam(), "Pumps", "p"), kind,
                                       false, KeyFields({"e.EngineID"}), KeyFields({"p.EngineID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    return HashLimitedJoinRows(join, hashed_row_limit, {"e", "Make"}, in_memory);
  };
  const std::vector<TQVXJoinKind> kinds = {jkInner, jkLeft};
  bool in_memory = false;
  std::vector<std::vector<std::string>> kept_rows;
  for (const TQVXJoinKind kind : kinds) {
    const std::string sqlite = std::string("SELECT e.Make, p.PumpID, p.Maker FROM Engines e ") +
                               (kind == jkLeft ? "LEFT " : "") + "JOIN Pumps p ON e.EngineID = p.EngineID";
    SCOPED_TRACE(sqlite);
    kept_rows.push_back(run(kind, 6, in_memory));
    EXPECT_TRUE(in_memory);
    EXPECT_EQ(Sorted(kept_rows.back()), Sorted(OracleRows(sqlite)));
  }
  // Six pumps are more than a limit of five: read by key through an index made for the join, which
  // then stays with the table (in MEMORY and TEMP) and serves the key.
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(run(kinds[i], 5, in_memory), kept_rows[i]);
    EXPECT_FALSE(in_memory);
  }
}

// Over MEMORY and TEMP: 300 single-row commits to a database file would only slow the test down;
// the benchmark's trend join reads a database file by key.
class KeyedJoinSqliteTest : public JoinSqliteTest {
 protected:
  // Batches b joined to units u on SampleID, the units read by key (never kept in memory): the
  // rows BatchNo, UnitNo, Iron, sorted.
  std::vector<std::string> BatchUnitsReadByKey(TQVXJoinKind kind, std::unique_ptr<TQVXAO> units) {
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Batches", "b"), std::move(units), kind, false,
                                       KeyFields({"b.SampleID"}), KeyFields({"u.SampleID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    join.SetHashedRowLimit(0);
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("b", "BatchNo"));
    items.push_back(Column("u", "UnitNo"));
    items.push_back(Column("u", "Iron"));
    join.ExpandSelectList(items, false);
    join.Open(true, nullptr, nullptr);
    EXPECT_FALSE(join.ScannedSideInMemory());
    return Sorted(Rows(join));
  }
};

TEST_P(KeyedJoinSqliteTest, AnIndexedScannedSideIsReadByTheDrivingKeys) {
  const std::vector<FleetColumn> reading_columns = {{"ReadingID", data::ftInteger},
                                                    {"EngineID", data::ftInteger},
                                                    {"UnitNo", data::ftInteger},
                                                    {"Iron", data::ftFloat}};
  CreateFleetTable(GetParam(), "Readings", reading_columns, KeyedReadingRows());
  AddFleetIndex(GetParam(), "Readings", "ByEngineUnit", "EngineID;UnitNo");
  struct KeyedJoin {
    TQVXJoinKind kind;
    const char* sqlite;
  };
  const std::vector<KeyedJoin> joins = {
      {jkInner,
       "SELECT e.EngineID, e.Make, r.ReadingID, r.Iron FROM Engines e JOIN Readings r ON e.EngineID = "
       "r.EngineID "
       "WHERE r.UnitNo = 1"},
      {jkLeft,
       "SELECT e.EngineID, e.Make, r.ReadingID, r.Iron FROM Engines e LEFT JOIN (SELECT * FROM Readings "
       "WHERE "
       "UnitNo = 1) r ON e.EngineID = r.EngineID"},
      {jkRight,
       "SELECT e.EngineID, e.Make, r.ReadingID, r.Iron FROM Readings r LEFT JOIN Engines e ON e.EngineID = "
       "r.EngineID WHERE r.UnitNo = 1"},
  };
  for (const KeyedJoin& keyed : joins) {
    SCOPED_TRACE(keyed.sqlite);
    std::unique_ptr<TQVXAO> readings = Scan(GetParam(), "Readings", "r");
    readings->AddCondition(ParseConditionText("r.UnitNo = 1"));
    // RIGHT drives with the readings: the engines are then the side read by key.
    std::unique_ptr<TQVXAO> engines = Scan(GetParam(), "Engines", "e");
    auto join_owner = MakeJoinOperator(std::move(engines), std::move(readings), keyed.kind, false,
                                       KeyFields({"e.EngineID"}), KeyFields({"r.EngineID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("e", "EngineID"));
    items.push_back(Column("e", "Make"));
    items.push_back(Column("r", "ReadingID"));
    items.push_back(Column("r", "Iron"));
    join.ExpandSelectList(items, false);
    if (GetParam() == FleetStore::kMemory && keyed.kind != jkRight) {
      TQVXTable watch;
      watch.SetDatabaseName(FleetStoreName(GetParam()));
      watch.SetTableName("Readings");
      watch.Open();
      const TQVXTableData& data = *watch.Cursor()->AttachedTableData();
      const int64_t before = data.RecordsRead();
      join.Open(true, nullptr, nullptr);
      // Four engine keys of about six readings each, not the 300 readings.
      EXPECT_LT(data.RecordsRead() - before, 100);
    } else {
      join.Open(true, nullptr, nullptr);
    }
    EXPECT_EQ(Sorted(Rows(join)), Sorted(OracleRows(keyed.sqlite)));
  }
}

// Engines (five rows: key 2 twice, one null key) indexed by EngineID, joined to samples (seven: a
// null key, a key no engine has): the engines, fewer than the samples that drive, are kept in
// memory. The rows, and their order with the ties of key 2, are those of the reads by key, and
// SQLite's.
TEST_P(KeyedJoinSqliteTest, ASmallScannedSideKeptInMemoryGivesTheRowsOfTheKeyReads) {
  AddFleetIndex(GetParam(), "Engines", "ByEngine", "EngineID");
  struct HashedJoin {
    TQVXJoinKind kind;
    const char* on;
    const char* sqlite;
    bool engines_left = false;
  };
  const std::vector<HashedJoin> joins = {
      {jkInner, "",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s JOIN Engines e ON s.EngineID = "
       "e.EngineID"},
      {jkLeft, "",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s LEFT JOIN Engines e ON s.EngineID = "
       "e.EngineID"},
      {jkLeft, "e.Cylinders > 6",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s LEFT JOIN Engines e ON s.EngineID = "
       "e.EngineID AND e.Cylinders > 6"},
      // RIGHT with the engines on the left: the samples drive, the engines are kept in memory.
      {jkRight, "e.Cylinders > 6",
       "SELECT s.SampleID, s.Iron, e.EngineID, e.Make FROM Samples s LEFT JOIN Engines e ON s.EngineID = "
       "e.EngineID AND e.Cylinders > 6",
       true},
  };
  const auto run = [&](const HashedJoin& hashed, int32_t hashed_row_limit, bool& in_memory) {
    std::unique_ptr<TQVXExpression> on;
    if (*hashed.on != 0) on = ParseConditionText(hashed.on);
    std::unique_ptr<TQVXAO> samples = Scan(GetParam(), "Samples", "s");
    std::unique_ptr<TQVXAO> engines = Scan(GetParam(), "Engines", "e");
    if (hashed.engines_left) std::swap(samples, engines);
    auto join_owner = MakeJoinOperator(std::move(samples), std::move(engines), hashed.kind, false,
                                       KeyFields({"s.EngineID"}), KeyFields({"e.EngineID"}), std::move(on));
    TQVXAOJoin& join = *join_owner;
    join.SetHashedRowLimit(hashed_row_limit);
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("s", "Iron"));
    items.push_back(Column("e", "EngineID"));
    items.push_back(Column("e", "Make"));
    join.ExpandSelectList(items, false);
    join.Open(true, nullptr, nullptr);
    in_memory = join.ScannedSideInMemory();
    return Rows(join);
  };
  for (const HashedJoin& hashed : joins) {
    SCOPED_TRACE(hashed.sqlite);
    bool in_memory = false;
    const std::vector<std::string> kept_rows = run(hashed, TQVXEngineOptions().HashJoinRowLimit, in_memory);
    EXPECT_TRUE(in_memory);
    // Five engines are more than a limit of four: they are read by key.
    const std::vector<std::string> key_read_rows = run(hashed, 4, in_memory);
    EXPECT_FALSE(in_memory);
    EXPECT_EQ(kept_rows, key_read_rows);
    EXPECT_EQ(Sorted(kept_rows), Sorted(OracleRows(hashed.sqlite)));
  }
}

// Four units per sample, unique by SampleID;UnitNo: the scanned side's equality terms on UnitNo
// lengthen the key, a key of both columns finds one row, and the other terms still hold.
TEST_P(KeyedJoinSqliteTest, EqualityTermsAfterTheJoinColumnsLengthenTheKey) {
  std::vector<FleetRow> unit_rows;
  for (int64_t sample = 1; sample <= 40; ++sample) {
    for (int64_t unit = 1; unit <= 4; ++unit)
      unit_rows.push_back({sample, unit, std::string(unit % 2 == 0 ? "LAB B" : "LAB A"),
                           static_cast<double>((sample * 7 + unit) % 23) + 0.5});
  }
  CreateFleetTable(GetParam(), "Units",
                   {{"SampleID", data::ftInteger},
                    {"UnitNo", data::ftInteger},
                    {"Lab", data::ftString, 10},
                    {"Iron", data::ftFloat}},
                   unit_rows);
  AddFleetIndex(GetParam(), "Units", "BySampleUnit", "SampleID;UnitNo", {data::ixUnique});
  struct Lengthened {
    TQVXJoinKind kind;
    const char* where;
    const char* sqlite;
  };
  const std::vector<Lengthened> joins = {
      {jkInner, "u.UnitNo = 3",
       "SELECT s.SampleID, u.UnitNo, u.Iron FROM Samples s JOIN Units u ON s.SampleID = u.SampleID WHERE "
       "u.UnitNo = 3"},
      {jkInner, "3 = u.UnitNo AND u.Iron > 10",
       "SELECT s.SampleID, u.UnitNo, u.Iron FROM Samples s JOIN Units u ON s.SampleID = u.SampleID WHERE "
       "u.UnitNo = 3 AND u.Iron > 10"},
      {jkLeft, "u.UnitNo = 2 AND u.Iron > 10",
       "SELECT s.SampleID, u.UnitNo, u.Iron FROM Samples s LEFT JOIN (SELECT * FROM Units WHERE UnitNo = 2 "
       "AND Iron > 10) u ON s.SampleID = u.SampleID"},
      {jkInner, "u.UnitNo = 1 AND u.UnitNo = 2",
       "SELECT s.SampleID, u.UnitNo, u.Iron FROM Samples s JOIN Units u ON s.SampleID = u.SampleID WHERE "
       "u.UnitNo = 1 AND u.UnitNo = 2"},
      {jkInner, "u.UnitNo > 2",
       "SELECT s.SampleID, u.UnitNo, u.Iron FROM Samples s JOIN Units u ON s.SampleID = u.SampleID WHERE "
       "u.UnitNo > 2"},
  };
  for (const Lengthened& lengthened : joins) {
    SCOPED_TRACE(lengthened.where);
    std::unique_ptr<TQVXAO> units = Scan(GetParam(), "Units", "u");
    units->AddCondition(ParseConditionText(lengthened.where));
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Samples", "s"), std::move(units), lengthened.kind,
                                       false, KeyFields({"s.SampleID"}), KeyFields({"u.SampleID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("u", "UnitNo"));
    items.push_back(Column("u", "Iron"));
    join.ExpandSelectList(items, false);
    TQVXTable watch;
    watch.SetDatabaseName(FleetStoreName(GetParam()));
    watch.SetTableName("Units");
    watch.Open();
    const int64_t before = watch.Cursor()->AttachedTableData()->RecordsRead();
    join.Open(true, nullptr, nullptr);
    // 160 units against 7 samples: read by key.
    EXPECT_FALSE(join.ScannedSideInMemory());
    if (lengthened.kind == jkInner && std::string(lengthened.where) == "u.UnitNo = 3") {
      // The seven samples' keys (SampleID, 3), one row each; not their four units and the next key.
      EXPECT_LE(watch.Cursor()->AttachedTableData()->RecordsRead() - before, 14);
    }
    EXPECT_EQ(Sorted(Rows(join)), Sorted(OracleRows(lengthened.sqlite)));
  }
}

// Batches in key order (a key twice, a null key, keys the units lack) joined to units by a
// non-unique index on SampleID alone: a scan that read on to the next key's first unit leaves
// the table there for the next batch, whose rows must be those of a read by key.
TEST_P(KeyedJoinSqliteTest, DrivingRowsInKeyOrderPickUpWhereTheLastKeyEnded) {
  CreateFleetTable(GetParam(), "Batches", {{"BatchNo", data::ftInteger}, {"SampleID", data::ftInteger}},
                   {{int64_t{1}, int64_t{1}},
                    {int64_t{2}, int64_t{1}},
                    {int64_t{3}, int64_t{2}},
                    {int64_t{4}, int64_t{3}},
                    {int64_t{5}, int64_t{5}},
                    {int64_t{6}, int64_t{5}},
                    {int64_t{7}, int64_t{6}},
                    {int64_t{8}, {}},
                    {int64_t{9}, int64_t{8}},
                    {int64_t{10}, int64_t{9}}});
  std::vector<FleetRow> unit_rows;
  for (const int64_t sample : {1, 1, 1, 2, 2, 4, 5, 5, 6, 7, 8, 8}) {
    const auto unit = static_cast<int64_t>(unit_rows.size()) + 1;
    unit_rows.push_back({sample, unit, static_cast<double>((unit * 7) % 23) + 0.5});
  }
  CreateFleetTable(GetParam(), "Units",
                   {{"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}},
                   unit_rows);
  AddFleetIndex(GetParam(), "Units", "BySample", "SampleID");
  struct FollowOn {
    TQVXJoinKind kind;
    const char* where;
    const char* sqlite;
  };
  const std::vector<FollowOn> joins = {
      {jkInner, "",
       "SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b JOIN Units u ON b.SampleID = u.SampleID"},
      {jkLeft, "",
       "SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b LEFT JOIN Units u ON b.SampleID = u.SampleID"},
      {jkInner, "u.Iron > 10",
       "SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b JOIN Units u ON b.SampleID = u.SampleID WHERE "
       "u.Iron > 10"},
      {jkLeft, "u.Iron > 10",
       "SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b LEFT JOIN (SELECT * FROM Units WHERE Iron > 10) u "
       "ON b.SampleID = u.SampleID"},
  };
  for (const FollowOn& follow_on : joins) {
    SCOPED_TRACE(follow_on.sqlite);
    std::unique_ptr<TQVXAO> units = Scan(GetParam(), "Units", "u");
    if (*follow_on.where != 0) units->AddCondition(ParseConditionText(follow_on.where));
    EXPECT_EQ(BatchUnitsReadByKey(follow_on.kind, std::move(units)), Sorted(OracleRows(follow_on.sqlite)));
  }
}

// Every third sample of 600 and then every sample backwards joined to their seven units (an
// index of many leaves, a key's units now and then split over two): each key is sought afresh,
// mostly in the leaf of the last one, which going backwards may hold only the key's last units.
TEST_P(KeyedJoinSqliteTest, KeysSoughtInOrderOverManyLeavesFindEveryRow) {
  std::vector<FleetRow> batch_rows;
  for (int64_t sample = 1; sample <= 620; sample += 3) batch_rows.push_back({sample, sample});
  for (int64_t sample = 610; sample >= 1; --sample) batch_rows.push_back({1000 + sample, sample});
  CreateFleetTable(GetParam(), "Batches", {{"BatchNo", data::ftInteger}, {"SampleID", data::ftInteger}},
                   batch_rows);
  std::vector<FleetRow> unit_rows;
  for (int64_t sample = 1; sample <= 600; ++sample) {
    if (sample % 50 == 10) continue;
    for (int64_t unit = 1; unit <= 7; ++unit)
      unit_rows.push_back({sample, unit, static_cast<double>((sample * 7 + unit) % 23) + 0.5});
  }
  CreateFleetTable(GetParam(), "Units",
                   {{"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}},
                   unit_rows);
  AddFleetIndex(GetParam(), "Units", "BySample", "SampleID");
  for (const TQVXJoinKind kind : {jkInner, jkLeft}) {
    EXPECT_EQ(
        BatchUnitsReadByKey(kind, Scan(GetParam(), "Units", "u")),
        Sorted(OracleRows(std::string("SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b ") +
                          (kind == jkLeft ? "LEFT " : "") + "JOIN Units u ON b.SampleID = u.SampleID")));
  }
}

// The trend's shape over an index of many leaves: the samples of one engine (some without a
// SampleID) find their unit 3 by the whole key of a unique index on SampleID;UnitNo, seeking
// from leaf to leaf as their keys rise, and the rows come sorted by the running hours, whose ties
// and nulls keep the order in which the samples drove.
TEST_P(KeyedJoinSqliteTest, AWholeUniqueKeySoughtFromLeafToLeafKeepsTheOrderByRows) {
  std::vector<FleetRow> sample_rows;
  for (int64_t sample = 1; sample <= 900; ++sample) {
    const AggregateCell id = sample % 97 == 0 ? AggregateCell{} : AggregateCell{sample};
    AggregateCell hours = sample % 11 == 0 ? AggregateCell{} : AggregateCell{(sample * 37) % 50};
    if (sample % 97 == 0) hours = AggregateCell{1000 + sample};
    sample_rows.push_back({id, sample % 4 + 1, hours});
  }
  CreateFleetTable(GetParam(), "TrendSamples",
                   {{"SampleID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Hours", data::ftInteger}},
                   sample_rows);
  // Units of a SampleID 0 as well: a null SampleID must not meet them.
  std::vector<FleetRow> unit_rows;
  for (int64_t sample = 0; sample <= 900; ++sample) {
    if (sample % 13 == 5) continue;
    for (int64_t unit = 1; unit <= 6; ++unit)
      unit_rows.push_back({sample, unit, static_cast<double>((sample * 7 + unit) % 23) + 0.5});
  }
  CreateFleetTable(GetParam(), "TrendUnits",
                   {{"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}},
                   unit_rows);
  AddFleetIndex(GetParam(), "TrendUnits", "BySampleUnit", "SampleID;UnitNo", {data::ixUnique});
  for (const TQVXJoinKind kind : {jkInner, jkLeft}) {
    SCOPED_TRACE(kind);
    std::unique_ptr<TQVXAO> samples = Scan(GetParam(), "TrendSamples", "s");
    samples->AddCondition(ParseConditionText("s.EngineID = 2"));
    std::unique_ptr<TQVXAO> units = Scan(GetParam(), "TrendUnits", "u");
    units->AddCondition(ParseConditionText("u.UnitNo = 3"));
    auto join = MakeJoinOperator(std::move(samples), std::move(units), kind, false, KeyFields({"s.SampleID"}),
                                 KeyFields({"u.SampleID"}), nullptr);
    join->SetHashedRowLimit(0);
    TQVXAOTableExpr projection(std::move(join));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("s", "Hours"));
    items.push_back(Column("u", "Iron"));
    projection.ExpandSelectList(items, false);
    projection.SetOrder("Hours", "", "");
    projection.Open(true, nullptr, nullptr);
    // The samples without a SampleID have hours of their own, so the samples' order decides ties
    // as SampleID does.
    EXPECT_EQ(
        Rows(projection),
        OracleRows(std::string("SELECT s.SampleID, s.Hours, u.Iron FROM TrendSamples s ") +
                   (kind == jkLeft ? "LEFT JOIN (SELECT * FROM TrendUnits WHERE UnitNo = 3) u "
                                     "ON s.SampleID = u.SampleID WHERE s.EngineID = 2"
                                   : "JOIN TrendUnits u ON s.SampleID = u.SampleID WHERE s.EngineID = 2 "
                                     "AND u.UnitNo = 3") +
                   " ORDER BY s.Hours, s.SampleID"));
  }
}

// A key's rows are read in one go from the index leaves and the record pages: keys whose rows
// fill several leaves, whose rows end the index, that repeat, that have no rows or come out of
// order. A key read again after rows were added finds them, wherever the last key ended.
TEST_P(KeyedJoinSqliteTest, KeysOfManyRowsAreReadWholeAndReadAgainAfterAChange) {
  CreateFleetTable(GetParam(), "Batches", {{"BatchNo", data::ftInteger}, {"SampleID", data::ftInteger}},
                   {{int64_t{1}, int64_t{1}},
                    {int64_t{2}, int64_t{2}},
                    {int64_t{3}, int64_t{2}},
                    {int64_t{4}, int64_t{3}},
                    {int64_t{5}, int64_t{5}},
                    {int64_t{6}, int64_t{4}},
                    {int64_t{7}, int64_t{5}}});
  std::vector<FleetRow> unit_rows;
  for (const auto& [sample, units] :
       std::vector<std::pair<int64_t, int64_t>>{{1, 3}, {2, 700}, {4, 5}, {5, 400}}) {
    for (int64_t unit = 1; unit <= units; ++unit)
      unit_rows.push_back({sample, unit, static_cast<double>((sample * 7 + unit) % 23) + 0.5});
  }
  CreateFleetTable(GetParam(), "Units",
                   {{"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}},
                   unit_rows);
  AddFleetIndex(GetParam(), "Units", "BySample", "SampleID");
  for (const TQVXJoinKind kind : {jkInner, jkLeft}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(
        BatchUnitsReadByKey(kind, Scan(GetParam(), "Units", "u")),
        Sorted(OracleRows(std::string("SELECT b.BatchNo, u.UnitNo, u.Iron FROM Batches b ") +
                          (kind == jkLeft ? "LEFT " : "") + "JOIN Units u ON b.SampleID = u.SampleID")));
  }

  TQVXTable units;
  units.SetDatabaseName(FleetStoreName(GetParam()));
  units.SetTableName("Units");
  units.SetIndexName("BySample");
  units.Open();
  TQVXLocalCursor& cursor = *units.Cursor();
  TQVXTableData& data = *cursor.TableData();
  uint8_t* key = cursor.AllocKeyBuffer();
  TQVXKeyRun run;
  const auto rows_of = [&](int32_t sample) {
    cursor.InitKeyBuffer(key);
    TQVXVariant value;
    value.SetAsInteger(sample);
    cursor.SetFieldValue(value, 0, true, key);
    EXPECT_TRUE(data.ReadKeyRun(cursor, key, 1, run));
    return run.Count;
  };
  EXPECT_EQ(rows_of(2), 700);
  EXPECT_EQ(rows_of(4), 5);
  EXPECT_EQ(rows_of(3), 0);
  EXPECT_EQ(rows_of(5), 400);
  EXPECT_EQ(rows_of(2), 700);
  // Rows of the key read last and of a key that had none, some of them before the place where
  // the last key's rows ended.
  for (const auto& [sample, unit] : std::vector<std::pair<int32_t, int32_t>>{{2, 701}, {3, 1}, {1, 4}}) {
    units.Append();
    units.Fields()[0].SetAsInteger(sample);
    units.Fields()[1].SetAsInteger(unit);
    units.Fields()[2].SetAsFloat(9.5);
    units.Post();
  }
  EXPECT_EQ(rows_of(2), 701);
  EXPECT_EQ(rows_of(3), 1);
  EXPECT_EQ(rows_of(4), 5);
  EXPECT_EQ(rows_of(1), 4);
  // The rows are the records as a cursor reads them.
  for (int32_t i = 0; i < run.Count; ++i) {
    EXPECT_EQ(rtl::LoadLEInt32(run.Row(i) + cursor.FieldDefs().GetFieldDef(0)->BufferOffset()), 1);
  }
  cursor.FreeRecordBuffer(key);
}

// The rows of a key as the seek of a table's data gives them, whichever way it reads them: a key
// run, the key's records one at a time (a table with a MEMO field), or the cursor walking a range
// (a cursor with a filter of its own). The rows are the key's records in index order that pass
// the condition given to the seek; it leaves that condition on the cursor, and the record ids it
// lends name the rows it lends.
class KeySeekTest : public JoinSqliteTest {};

// Passes the rows whose Iron is above a limit.
class IronAbove : public TQVXRecordCondition {
 public:
  IronAbove(const TQVXFieldDefs& defs, double limit)
      : field_no_(defs.IndexOfName("Iron")),
        offset_(defs.GetFieldDef(field_no_)->BufferOffset()),
        limit_(limit) {}
  bool Evaluate(const uint8_t* row) override {
    if (IsFieldNull(row, field_no_)) return false;
    double iron = 0;
    std::memcpy(&iron, row + offset_, sizeof iron);
    return iron > limit_;
  }

 private:
  int32_t field_no_;
  int32_t offset_;
  double limit_;
};

TEST_P(KeySeekTest, EachWayOfReadingGivesTheKeysPassingRowsInIndexOrder) {
  std::vector<FleetRow> unit_rows;
  std::vector<FleetRow> noted_rows;
  for (const int64_t sample : {4, 1, 2, 4, 1, 1, 5, 2, 4, 1}) {
    const auto unit = static_cast<int64_t>(unit_rows.size()) + 1;
    const double iron = static_cast<double>((unit * 7) % 23) + 0.5;
    unit_rows.push_back({sample, unit, iron});
    noted_rows.push_back({sample, unit, iron, "unit " + std::to_string(unit)});
  }
  const std::vector<FleetColumn> columns = {
      {"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}};
  std::vector<FleetColumn> noted_columns = columns;
  noted_columns.push_back({"Remark", data::ftMemo});
  CreateFleetTable(GetParam(), "Units", columns, unit_rows);
  CreateFleetTable(GetParam(), "NotedUnits", noted_columns, noted_rows);
  AddFleetIndex(GetParam(), "Units", "BySample", "SampleID");
  AddFleetIndex(GetParam(), "NotedUnits", "BySample", "SampleID");
  // Index order: SampleID, then the order the rows went in.
  const auto expected = [&](int64_t sample, double above) {
    std::vector<int64_t> units;
    for (const FleetRow& row : unit_rows)
      if (std::get<int64_t>(row[0]) == sample && std::get<double>(row[2]) > above)
        units.push_back(std::get<int64_t>(row[1]));
    return units;
  };
  struct Way {
    const char* table;
    bool own_filter;
    bool runs;
  };
  for (const Way& way :
       {Way{"Units", false, true}, Way{"NotedUnits", false, false}, Way{"Units", true, false}}) {
    SCOPED_TRACE(std::string(way.table) + (way.own_filter ? " filtered" : ""));
    TQVXTable table;
    table.SetDatabaseName(FleetStoreName(GetParam()));
    table.SetTableName(way.table);
    table.SetIndexName("BySample");
    table.Open();
    TQVXLocalCursor& cursor = *table.Cursor();
    const TQVXFieldDefs& defs = cursor.FieldDefs();
    if (way.own_filter) cursor.SetFilterExpression(std::make_unique<IronAbove>(defs, -1.0));
    IronAbove condition(defs, 10.0);
    cursor.SetCondition(&condition);
    const TQVXCursorPosition before = cursor.SavePosition();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordBufferSize()));
    {
      TQVXKeySeek seek(cursor, &condition);
      seek.SetKeyFieldCount(1);
      EXPECT_EQ(seek.ReadsRuns(), way.runs);
      for (const int64_t sample : {1, 3, 4, 2, 5, 1}) {
        SCOPED_TRACE(sample);
        seek.ClearKey();
        TQVXVariant value;
        value.SetAsInteger(static_cast<int32_t>(sample));
        cursor.SetFieldValue(value, 0, true, seek.Key());
        std::vector<int64_t> units;
        for (bool found = seek.Seek(); found; found = seek.Next()) {
          const TQVXRowLoan& row = seek.Row();
          EXPECT_EQ(rtl::LoadLEInt32(row.Record + defs.GetFieldDef(0)->BufferOffset()), sample);
          units.push_back(rtl::LoadLEInt32(row.Record + defs.GetFieldDef(1)->BufferOffset()));
          // The lent id names the lent row.
          TQVXRecordBufferLoan loan(cursor, record.data());
          const TQVXCursorPosition walking = cursor.SavePosition();
          cursor.RestorePosition(TQVXCursorPosition{row.RecordID, 0, 0});
          ASSERT_EQ(cursor.GetRecord(gmCurrent), grOK);
          cursor.RestorePosition(walking);
          EXPECT_EQ(std::memcmp(record.data(), row.Record, static_cast<size_t>(cursor.DataSize())), 0);
        }
        EXPECT_EQ(units, expected(sample, 10.0));
      }
    }
    EXPECT_EQ(cursor.Restrictions().ConditionExpression, &condition);
    EXPECT_FALSE(cursor.HasRange());
    // Only the cursor that walks the key's rows itself moves.
    if (!way.own_filter) {
      EXPECT_EQ(cursor.SavePosition().CurrentRecordID, before.CurrentRecordID);
      EXPECT_EQ(cursor.SavePosition().BOF, before.BOF);
    }
    cursor.SetCondition(nullptr);
  }
}

// A join shows the rows the seek lends through the table it reads by key, MEMO values too, and
// its rows are SQLite's: an inner and a left join of batches to units with a MEMO remark, the
// units restricted by their own condition, read one at a time from the index.
TEST_P(KeySeekTest, AJoinShowsTheSoughtRowsWithTheirMemoValues) {
  CreateFleetTable(GetParam(), "Batches", {{"BatchNo", data::ftInteger}, {"SampleID", data::ftInteger}},
                   {{int64_t{1}, int64_t{2}},
                    {int64_t{2}, int64_t{1}},
                    {int64_t{3}, {}},
                    {int64_t{4}, int64_t{3}},
                    {int64_t{5}, int64_t{2}}});
  std::vector<FleetRow> unit_rows;
  for (const int64_t sample : {2, 1, 2, 2, 3, 1}) {
    const auto unit = static_cast<int64_t>(unit_rows.size()) + 1;
    unit_rows.push_back(
        {sample, unit, static_cast<double>((unit * 7) % 23) + 0.5, "remark " + std::to_string(unit)});
  }
  CreateFleetTable(GetParam(), "NotedUnits",
                   {{"SampleID", data::ftInteger},
                    {"UnitNo", data::ftInteger},
                    {"Iron", data::ftFloat},
                    {"Remark", data::ftMemo}},
                   unit_rows);
  AddFleetIndex(GetParam(), "NotedUnits", "BySample", "SampleID");
  for (const TQVXJoinKind kind : {jkInner, jkLeft}) {
    SCOPED_TRACE(kind);
    std::unique_ptr<TQVXAO> units = Scan(GetParam(), "NotedUnits", "u");
    units->AddCondition(ParseConditionText("u.Iron > 10"));
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Batches", "b"), std::move(units), kind, false,
                                       KeyFields({"b.SampleID"}), KeyFields({"u.SampleID"}), nullptr);
    TQVXAOJoin& join = *join_owner;
    join.SetHashedRowLimit(0);
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("b", "BatchNo"));
    items.push_back(Column("u", "UnitNo"));
    items.push_back(Column("u", "Remark"));
    join.ExpandSelectList(items, false);
    join.Open(true, nullptr, nullptr);
    EXPECT_EQ(join.PlanNote().Strategy, TQVXPlanStrategy::kJoinKeyProbe);
    EXPECT_EQ(
        Sorted(Rows(join)),
        Sorted(OracleRows(std::string("SELECT b.BatchNo, u.UnitNo, u.Remark FROM Batches b ") +
                          (kind == jkLeft ? "LEFT " : "") +
                          "JOIN (SELECT * FROM NotedUnits WHERE Iron > 10) u ON b.SampleID = u.SampleID")));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, JoinSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));
INSTANTIATE_TEST_SUITE_P(Stores, KeySeekTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));
INSTANTIATE_TEST_SUITE_P(Stores, KeyedJoinSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp));

class JoinErrorTest : public OperatorTest {};

TEST_F(JoinErrorTest, BadColumnPairsAreRefused) {
  CreateFleetTable(FleetStore::kMemory, "Engines", kJoinEngineColumns, JoinEngineRows());
  CreateFleetTable(FleetStore::kMemory, "Samples", kJoinSampleColumns, JoinSampleRows());
  struct Refusal {
    std::vector<std::string> left_keys;
    std::vector<std::string> right_keys;
    int32_t native;
  };
  const std::vector<Refusal> refusals = {
      {{"e.EngineID"}, {}, 10330},           {{"e.Funnel"}, {"s.EngineID"}, 10331},
      {{"EngineID"}, {"s.EngineID"}, 10331},  // ambiguous: both tables have it
      {{"e.EngineID"}, {"s.Rudder"}, 10332}, {{"e.EngineID"}, {"e.Cylinders"}, 10334},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.native);
    try {
      const auto join = MakeJoinOperator(
          Scan(FleetStore::kMemory, "Engines", "e"), Scan(FleetStore::kMemory, "Samples", "s"), jkInner,
          false, KeyFields(refusal.left_keys), KeyFields(refusal.right_keys), nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EQVXException& error) {
      EXPECT_EQ(error.NativeError(), refusal.native) << error.what();
    }
  }
}

}  // namespace
}  // namespace qvx::testing
