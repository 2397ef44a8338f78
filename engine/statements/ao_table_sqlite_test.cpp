// Operator trees over one table (base table, projection, TOP), checked against SQLite running
// the same query, over the MEMORY and TEMP databases and a database file.

#include <functional>

#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/executor/ao_top.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

// One case of the table below: title goes to SCOPED_TRACE, build wraps the base-table scan in the
// tree under test, and sqlite is the query whose rows OracleRows returns as the expected result.
struct SingleTableCase {
  const char* title;
  // Builds and opens the tree over the base-table operator.
  std::function<std::unique_ptr<TQVXAO>(std::unique_ptr<TQVXAO>)> build;
  const char* sqlite;
  // When false, the query sets no order, so the loop sorts both row lists before comparing them;
  // when true, the tree's rows must come in SQLite's order.
  bool ordered;
};

// Packs any number of select-list items into a vector, pushing them in argument order with a fold
// over push_back; each is forwarded, so temporaries such as Column(...) are moved in, and no
// arguments give an empty list.
template <typename... Item>
std::vector<TQVXSelectListItem> Items(Item&&... items) {
  std::vector<TQVXSelectListItem> list;
  (list.push_back(std::forward<Item>(items)), ...);
  return list;
}

// Puts a TQVXAOTableExpr over the scan, which it takes ownership of, with the given select list
// and DISTINCT flag; order is a ";"-separated list of names, and desc names those of them that
// sort descending, so "Port;R" with "R" matches ORDER BY Port, ReadingID DESC.
std::unique_ptr<TQVXAO> Project(std::unique_ptr<TQVXAO> scan, std::vector<TQVXSelectListItem> items,
                                const char* order = "", const char* desc = "", bool distinct = false) {
  auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
  // The order can name aliases from this select list, such as R or Code.
  projection->ExpandSelectList(items, distinct);
  projection->SetOrder(order, desc, "");
  return projection;
}

// Parameterised by FleetStore, so each test runs once over the MEMORY store, once over the TEMP
// store and once over a database file.
class SingleTableSqliteTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {};

TEST_P(SingleTableSqliteTest, TreesOverOneTableAgreeWithSqlite) {
  CreateFleetTable(GetParam(), "Readings", ReadingColumns(), ReadingRows());
  const std::vector<SingleTableCase> cases = {
      {"all columns",
       [](std::unique_ptr<TQVXAO> scan) {
         // An empty select list is compared with SELECT *.
         std::vector<TQVXSelectListItem> none;
         return Project(std::move(scan), std::move(none));
       },
       "SELECT * FROM Readings", false},
      {"chosen columns ordered by two keys, one descending",
       [](std::unique_ptr<TQVXAO> scan) {
         // ReadingID is shown as R, and the order uses that alias rather than the column name.
         return Project(std::move(scan), Items(Column("", "Port"), Column("", "ReadingID", "R")), "Port;R",
                        "R");
       },
       "SELECT Port, ReadingID FROM Readings ORDER BY Port, ReadingID DESC", true},
      {"computed column under an alias, ordered by it",
       [this](std::unique_ptr<TQVXAO> scan) {
         std::vector<TQVXSelectListItem> items;
         items.push_back(Column("", "ReadingID"));
         // The expression is shown under the alias Code and sorted on it; ReadingID follows it in
         // the order as in the SQLite query, so rows with equal codes are tied the same way on
         // both sides.
         items.push_back(Computed("EngineID * 100 + UnitNo", "Code"));
         return Project(std::move(scan), std::move(items), "Code;ReadingID");
       },
       "SELECT ReadingID, EngineID * 100 + UnitNo AS Code FROM Readings ORDER BY Code, ReadingID", true},
      {"DISTINCT over columns that repeat",
       [](std::unique_ptr<TQVXAO> scan) {
         // No order and distinct set: which rows repeat is checked, not their order.
         return Project(std::move(scan), Items(Column("", "EngineID"), Column("", "Port")), "", "", true);
       },
       "SELECT DISTINCT EngineID, Port FROM Readings", false},
      {"WHERE on the base table",
       [this](std::unique_ptr<TQVXAO> scan) {
         // The condition goes on the scan itself, below the projection, matching the WHERE of the
         // query.
         scan->AddCondition(ParseConditionText("Iron > 10 AND EngineID <> 2"));
         return Project(std::move(scan), Items(Column("", "ReadingID"), Column("", "Iron")));
       },
       "SELECT ReadingID, Iron FROM Readings WHERE Iron > 10 AND EngineID <> 2", false},
      {"TOP 3, 2 ordered by Iron descending",
       [](std::unique_ptr<TQVXAO> scan) {
         auto sorted = Project(std::move(scan), Items(Column("", "ReadingID"), Column("", "Iron")),
                               "Iron;ReadingID", "Iron");
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(sorted));
         // SetRowRange(2, 3) matches LIMIT 3 OFFSET 1: the first argument counts rows from 1 and
         // the second is how many, so rows 2, 3 and 4 of the sorted order come out.
         top->SetRowRange(2, 3);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID, Iron FROM Readings ORDER BY Iron DESC, ReadingID LIMIT 3 OFFSET 1", true},
      {"TOP 3, 2 over a projection without an order",
       [](std::unique_ptr<TQVXAO> scan) {
         // There is no order, yet this case is compared in order: the projection must pass the
         // rows on in the order SQLite reads them without ORDER BY.
         auto projection = Project(std::move(scan), Items(Column("", "ReadingID")));
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(projection));
         top->SetRowRange(2, 3);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID FROM Readings LIMIT 3 OFFSET 1", true},
      {"TOP 3 over a projection that sorts its table's rows",
       [](std::unique_ptr<TQVXAO> scan) {
         // The order is set on the scan rather than the projection, and the projection, having
         // none, has to keep the scan's order for TOP to take the right three rows.
         scan->SetOrder("Iron;ReadingID", "Iron", "");
         auto projection = Project(std::move(scan), Items(Column("", "ReadingID"), Column("", "Iron")));
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(projection));
         // A first row of -1 matches a LIMIT with no OFFSET, so rows 1 to 3 come out.
         top->SetRowRange(-1, 3);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID, Iron FROM Readings ORDER BY Iron DESC, ReadingID LIMIT 3", true},
      {"TOP 20 over fewer rows",
       [](std::unique_ptr<TQVXAO> scan) {
         auto sorted = Project(std::move(scan), Items(Column("", "ReadingID")), "ReadingID", "ReadingID");
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(sorted));
         // A count larger than the table gives every row, in descending ReadingID order.
         top->SetRowRange(-1, 20);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID FROM Readings ORDER BY ReadingID DESC LIMIT 20", true},
  };
  for (const SingleTableCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    // Each case gets a fresh scan, so no case sees the conditions or order set by another.
    std::unique_ptr<TQVXAO> tree = test_case.build(Scan(GetParam(), "Readings"));
    tree->Open(true, nullptr, nullptr);
    const std::vector<std::string> expected = OracleRows(test_case.sqlite);
    if (test_case.ordered) {
      EXPECT_EQ(Rows(*tree), expected);
    } else {
      EXPECT_EQ(Sorted(Rows(*tree)), Sorted(expected));
    }
  }
}

// The operators' own table of Readings makes its index definitions and its definitions for
// restructuring only when asked: then they are the table's all the same.
TEST_P(SingleTableSqliteTest, ABaseTableGivesItsDefinitionsWhenAskedFor) {
  CreateFleetTable(GetParam(), "Readings", ReadingColumns(), ReadingRows());
  {
    // This handle only adds the ByEngine index to the stored Readings table; the block ends its
    // life before the scan opens the table through its own object.
    TQVXTable readings;
    readings.SetDatabaseName(FleetStoreName(GetParam()));
    readings.SetTableName("Readings");
    readings.AddIndex("ByEngine", "EngineID", {});
  }
  std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "Readings", "r");
  TQVXTable& table = *scan->ResultTable();
  // Update is what loads the index definitions into this table object; Find then returns ByEngine
  // with its field list.
  table.IndexDefs().Update();
  EXPECT_EQ(table.IndexDefs().Find("ByEngine").Fields(), "EngineID");
  // The restructuring definitions cover every created column, one per entry of ReadingColumns.
  EXPECT_EQ(table.CurrentAdvFieldDefs().GetCount(), static_cast<int32_t>(ReadingColumns().size()));
  EXPECT_NE(table.AdvFieldDefs().Find("Port"), nullptr);
}

// SELECT Port AS Harbour, ReadingID FROM Readings: the table shows those two fields under those
// names, and the fields out of view still serve the WHERE, the order, a copy and a join's key.
TEST_P(SingleTableSqliteTest, ABaseTableShowsItsSelectListUnderItsNames) {
  CreateFleetTable(GetParam(), "Readings", ReadingColumns(), ReadingRows());
  // Engines holds engines 1 and 3 only, so the LEFT JOIN below keeps each engine even where no
  // reading matches it.
  CreateFleetTable(GetParam(), "Engines", {{"EngineID", data::ftInteger}, {"Make", data::ftString, 20}},
                   {{int64_t{1}, std::string("solmar")}, {int64_t{3}, std::string("burmeister")}});
  {
    TQVXTable readings;
    readings.SetDatabaseName(FleetStoreName(GetParam()));
    readings.SetTableName("Readings");
    readings.AddIndex("ByEngine", "EngineID", {});
  }
  // Builds a new projected scan each time, because each block below hands it to an operator that
  // takes ownership.
  auto projected_readings = [this] {
    std::unique_ptr<TQVXAO> scan = Scan(GetParam(), "Readings", "r");
    // The select list is put on the scan itself: Port is shown as Harbour and ReadingID under its
    // own name.
    std::vector<TQVXSelectListItem> items = Items(Column("r", "Port", "Harbour"), Column("", "ReadingID"));
    scan->ExpandSelectList(items, false);
    return scan;
  };
  {
    std::unique_ptr<TQVXAO> scan = projected_readings();
    const data::TFields& shown = scan->ResultTable()->Fields();
    // Only the two selected fields are visible in the result table, although the table has more
    // columns.
    ASSERT_EQ(shown.Count(), 2);
    EXPECT_EQ(shown[0].FieldName(), "Harbour");
    EXPECT_EQ(shown[1].FieldName(), "ReadingID");
    // UnitNo and EngineID are not in the select list, yet the condition and the order still use
    // them; the rows are compared in order.
    scan->AddCondition(ParseConditionText("r.UnitNo <> 2"));
    scan->SetOrder("EngineID;ReadingID", "", "");
    scan->Open(true, nullptr, nullptr);
    EXPECT_EQ(Rows(*scan), OracleRows("SELECT Port, ReadingID FROM Readings WHERE UnitNo <> 2 ORDER BY "
                                      "EngineID, ReadingID"));
  }
  {
    auto copy = std::make_unique<TQVXAOTableExpr>(projected_readings());
    // The outer projection names the inner one's fields as they are shown, so it uses Harbour
    // rather than Port.
    std::vector<TQVXSelectListItem> items = Items(Column("", "Harbour"), Column("", "ReadingID"));
    copy->ExpandSelectList(items, false);
    copy->Open(true, nullptr, nullptr);
    EXPECT_EQ(Sorted(Rows(*copy)), Sorted(OracleRows("SELECT Port, ReadingID FROM Readings")));
  }
  {
    TQVXFields engine_key, reading_key;
    engine_key.Add(Column("e", "EngineID"));
    reading_key.Add(Column("r", "EngineID"));
    // The join key r.EngineID is not one of the projected readings' shown fields.
    auto join_owner = MakeJoinOperator(Scan(GetParam(), "Engines", "e"), projected_readings(), jkLeft, false,
                                       engine_key, reading_key, nullptr);
    TQVXAOJoin& join = *join_owner;
    std::vector<TQVXSelectListItem> items = Items(Column("e", "Make"), Column("r", "Harbour"));
    join.ExpandSelectList(items, false);
    join.Open(true, nullptr, nullptr);
    EXPECT_EQ(Sorted(Rows(join)), Sorted(OracleRows("SELECT e.Make, r.Port FROM Engines e LEFT JOIN Readings "
                                                    "r ON e.EngineID = r.EngineID")));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SingleTableSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));

}  // namespace
}  // namespace qvx::testing
