// Operator trees over one table (base table, projection, TOP), checked against SQLite running
// the same query, over the MEMORY and TEMP databases and a database file.

#include <functional>

#include "engine/query/ao_table_expr.h"
#include "engine/query/ao_top.h"
#include "engine/query/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

// One case: a tree built over a fresh scan of Readings, and the SQLite text that must give the
// same rows.
struct SingleTableCase {
  const char* title;
  // Builds and opens the tree over the base-table operator.
  std::function<std::unique_ptr<TQVXAO>(std::unique_ptr<TQVXAO>)> build;
  const char* sqlite;
  // True when the SQL fixes the row order, so rows are compared in order; otherwise both sides are
  // sorted before comparing.
  bool ordered;
};

// Pushes the items in argument order, so Items(a, b) gives the list {a, b}.
template <typename... Item>
std::vector<TQVXSelectListItem> Items(Item&&... items) {
  std::vector<TQVXSelectListItem> list;
  (list.push_back(std::forward<Item>(items)), ...);
  return list;
}

// order and desc are ';'-separated field lists, and each field also named in desc sorts
// descending. For example, "Port;R" with "R" pairs with ORDER BY Port, ReadingID DESC.
std::unique_ptr<TQVXAO> Project(std::unique_ptr<TQVXAO> scan, std::vector<TQVXSelectListItem> items,
                                const char* order = "", const char* desc = "", bool distinct = false) {
  auto projection = std::make_unique<TQVXAOTableExpr>(std::move(scan));
  // The select list is expanded before the order is set, so order can use the aliases it
  // introduces, such as R and Code.
  projection->ExpandSelectList(items, distinct);
  projection->SetOrder(order, desc, "");
  return projection;
}

class SingleTableSqliteTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {};

TEST_P(SingleTableSqliteTest, TreesOverOneTableAgreeWithSqlite) {
  CreateFleetTable(GetParam(), "Readings", ReadingColumns(), ReadingRows());
  const std::vector<SingleTableCase> cases = {
      {"all columns",
       [this](std::unique_ptr<TQVXAO> scan) {
         // An empty select list expands to every column, matching SELECT *.
         std::vector<TQVXSelectListItem> none;
         return Project(std::move(scan), std::move(none));
       },
       "SELECT * FROM Readings", false},
      {"chosen columns ordered by two keys, one descending",
       [this](std::unique_ptr<TQVXAO> scan) {
         return Project(std::move(scan), Items(Column("", "Port"), Column("", "ReadingID", "R")), "Port;R",
                        "R");
       },
       "SELECT Port, ReadingID FROM Readings ORDER BY Port, ReadingID DESC", true},
      {"computed column under an alias, ordered by it",
       [this](std::unique_ptr<TQVXAO> scan) {
         std::vector<TQVXSelectListItem> items;
         items.push_back(Column("", "ReadingID"));
         items.push_back(Computed("EngineID * 100 + UnitNo", "Code"));
         return Project(std::move(scan), std::move(items), "Code;ReadingID");
       },
       "SELECT ReadingID, EngineID * 100 + UnitNo AS Code FROM Readings ORDER BY Code, ReadingID", true},
      {"DISTINCT over columns that repeat",
       [this](std::unique_ptr<TQVXAO> scan) {
         return Project(std::move(scan), Items(Column("", "EngineID"), Column("", "Port")), "", "", true);
       },
       "SELECT DISTINCT EngineID, Port FROM Readings", false},
      {"WHERE on the base table",
       [this](std::unique_ptr<TQVXAO> scan) {
         // The condition sits on the scan itself, below the projection, as a WHERE does.
         scan->AddCondition(ParseConditionText("Iron > 10 AND EngineID <> 2"));
         return Project(std::move(scan), Items(Column("", "ReadingID"), Column("", "Iron")));
       },
       "SELECT ReadingID, Iron FROM Readings WHERE Iron > 10 AND EngineID <> 2", false},
      {"TOP 3, 2 ordered by Iron descending",
       [this](std::unique_ptr<TQVXAO> scan) {
         auto sorted = Project(std::move(scan), Items(Column("", "ReadingID"), Column("", "Iron")),
                               "Iron;ReadingID", "Iron");
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(sorted));
         // SetRowRange(2, 3) is paired with LIMIT 3 OFFSET 1: the first row counts from 1, so
         // starting at row 2 skips one row.
         top->SetRowRange(2, 3);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID, Iron FROM Readings ORDER BY Iron DESC, ReadingID LIMIT 3 OFFSET 1", true},
      {"TOP 20 over fewer rows",
       [this](std::unique_ptr<TQVXAO> scan) {
         auto sorted = Project(std::move(scan), Items(Column("", "ReadingID")), "ReadingID", "ReadingID");
         auto top = std::make_unique<TQVXAOSQLTopRowCount>(std::move(sorted));
         // A first row of -1 is paired with SQL without OFFSET. A count of 20 over fewer rows must
         // yield all of them.
         top->SetRowRange(-1, 20);
         return std::unique_ptr<TQVXAO>(std::move(top));
       },
       "SELECT ReadingID FROM Readings ORDER BY ReadingID DESC LIMIT 20", true},
  };
  for (const SingleTableCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    // Each case gets its own scan over the store of the current parameter.
    std::unique_ptr<TQVXAO> tree = test_case.build(Scan(GetParam(), "Readings"));
    tree->Open(true, nullptr, nullptr);
    const std::vector<std::string> expected = OracleRows(test_case.sqlite);
    if (test_case.ordered) {
      EXPECT_EQ(Rows(*tree), expected);
    } else {
      // Neither side fixes the order here, so both row lists are sorted before they are compared.
      EXPECT_EQ(Sorted(Rows(*tree)), Sorted(expected));
    }
  }
}

// The whole case list runs once for each store: MEMORY, TEMP and a database file.
INSTANTIATE_TEST_SUITE_P(Stores, SingleTableSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));

}  // namespace
}  // namespace qvx::testing
