// Grouping operators over a table of readings, checked against SQLite: every aggregate, NULLs,
// HAVING, empty input, and the errors of columns that are not grouped.

#include "engine/core/qvx_exception.h"
#include "engine/statements/grouping_choice.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

// The shared readings and one whose engine is unknown: a group of its own under a null key.
std::vector<FleetRow> GroupedReadingRows() {
  std::vector<FleetRow> rows = ReadingRows();
  rows.push_back({int64_t{9}, {}, std::string("antwerp"), 2.0, int64_t{5}});
  return rows;
}

struct GroupCase {
  const char* title;
  // ";"-separated GROUP BY columns; empty for none.
  const char* group_by;
  // Select-list entries: a plain column name, or "=text" for an expression, "AS alias" optional.
  std::vector<std::string> select;
  const char* having;
  const char* sqlite;
  bool ordered;
};

class GroupByTest : public OperatorTest {
 protected:
  std::unique_ptr<TQVXAO> BuildGroupBy(const std::string& table_name, const std::string& group_by,
                                       const std::vector<std::string>& select, const std::string& having,
                                       FleetStore store = FleetStore::kMemory,
                                       const std::string& where = "") {
    TQVXFields group_fields;
    for (const std::string& name : SplitFieldNames(group_by)) group_fields.Add(Column("", name));
    std::vector<TQVXSelectListItem> items;
    for (const std::string& entry : select) {
      const size_t as = entry.find(" AS ");
      const std::string text = entry.substr(0, as);
      const std::string alias = as == std::string::npos ? "" : entry.substr(as + 4);
      items.push_back(text[0] == '=' ? Computed(text.substr(1), alias) : Column("", text, alias));
    }
    std::unique_ptr<TQVXAO> scan = Scan(store, table_name);
    if (!where.empty()) scan->AddCondition(ParseConditionText(where));
    auto group = MakeGroupingOperator(std::move(scan), &group_fields, items);
    if (!having.empty()) group->AddCondition(ParseConditionText(having));
    group->ExpandSelectList(items, false);
    return group;
  }
};

TEST_F(GroupByTest, GroupsAndAggregatesAgreeWithSqlite) {
  CreateFleetTable(FleetStore::kMemory, "Readings", ReadingColumns(), GroupedReadingRows());
  CreateFleetTable(FleetStore::kMemory, "NoReadings", ReadingColumns(), {});
  const std::vector<GroupCase> cases = {
      {"every aggregate per engine, NULL engine its own group",
       "EngineID",
       {"EngineID", "=COUNT(*)", "=COUNT(Iron)", "=SUM(UnitNo)", "=AVG(Iron)", "=MIN(Port)", "=MAX(Iron)"},
       "",
       "SELECT EngineID, COUNT(*), COUNT(Iron), SUM(UnitNo), AVG(Iron), MIN(Port), MAX(Iron) FROM Readings "
       "GROUP BY EngineID ORDER BY EngineID",
       true},
      {"two group columns",
       "EngineID;Port",
       {"EngineID", "Port", "=SUM(Iron)"},
       "",
       "SELECT EngineID, Port, SUM(Iron) FROM Readings GROUP BY EngineID, Port",
       false},
      {"HAVING on an aggregate",
       "Port",
       {"Port", "=COUNT(*) AS Samples"},
       "COUNT(*) > 1",
       "SELECT Port, COUNT(*) FROM Readings GROUP BY Port HAVING COUNT(*) > 1",
       false},
      {"DISTINCT aggregates",
       "EngineID",
       {"EngineID", "=COUNT DISTINCT (Port)", "=SUM DISTINCT (Iron)"},
       "",
       "SELECT EngineID, COUNT(DISTINCT Port), SUM(DISTINCT Iron) FROM Readings GROUP BY EngineID",
       false},
      {"one group without GROUP BY",
       "",
       {"=COUNT(*)", "=SUM(Iron)", "=MIN(EngineID)"},
       "",
       "SELECT COUNT(*), SUM(Iron), MIN(EngineID) FROM Readings",
       false},
      {"COUNT(*) alone without GROUP BY", "", {"=COUNT(*)"}, "", "SELECT COUNT(*) FROM Readings", false},
      {"COUNT(*) with a HAVING on another aggregate that fails",
       "",
       {"=COUNT(*)"},
       "SUM(UnitNo) > 100",
       "SELECT COUNT(*) FROM Readings HAVING SUM(UnitNo) > 100",
       false},
      {"COUNT(*) with a HAVING on another aggregate that holds",
       "",
       {"=COUNT(*)"},
       "SUM(UnitNo) > 10",
       "SELECT COUNT(*) FROM Readings HAVING SUM(UnitNo) > 10",
       false},
  };
  for (const GroupCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    std::unique_ptr<TQVXAO> tree =
        BuildGroupBy("Readings", test_case.group_by, test_case.select, test_case.having);
    tree->Open(true, nullptr, nullptr);
    const std::vector<std::string> expected = OracleRows(test_case.sqlite);
    if (test_case.ordered) {
      EXPECT_EQ(Rows(*tree), expected);
    } else {
      EXPECT_EQ(Sorted(Rows(*tree)), Sorted(expected));
    }
  }
}

// A grouping over a base table read through its WHERE: groups that the condition splits, groups
// of one row at either end, and a single row in all.
TEST_F(GroupByTest, GroupsOverAFilteredBaseTableAgreeWithSqlite) {
  const char* const wheres[] = {"Iron > 10", "ReadingID <> 5", "ReadingID = 4", "ReadingID > 100",
                                "UnitNo < 3"};
  for (FleetStore store : {FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk}) {
    const std::string table_name = std::string("FilteredReadings") + FleetStoreName(store);
    CreateFleetTable(store, table_name, ReadingColumns(), GroupedReadingRows());
    for (const char* where : wheres) {
      SCOPED_TRACE(table_name + " WHERE " + where);
      auto tree =
          BuildGroupBy(table_name, "EngineID", {"EngineID", "=COUNT(*)", "=SUM(Iron)"}, "", store, where);
      tree->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*tree), OracleRows("SELECT EngineID, COUNT(*), SUM(Iron) FROM " + table_name +
                                        " WHERE " + where + " GROUP BY EngineID ORDER BY EngineID"));
    }
  }
}

TEST_F(GroupByTest, EmptyInputGivesOneCountRowWithoutGroupByAndNoRowWithIt) {
  CreateFleetTable(FleetStore::kMemory, "NoReadings", ReadingColumns(), {});
  auto whole = BuildGroupBy("NoReadings", "", {"=COUNT(*)", "=SUM(Iron)"}, "");
  whole->Open(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*whole), OracleRows("SELECT COUNT(*), SUM(Iron) FROM NoReadings"));
  auto grouped = BuildGroupBy("NoReadings", "EngineID", {"EngineID", "=COUNT(*)"}, "");
  grouped->Open(true, nullptr, nullptr);
  EXPECT_TRUE(Rows(*grouped).empty());
  // Read off an index of the empty table, as well.
  CreateFleetTable(FleetStore::kDisk, "NoIndexedReadings", ReadingColumns(), {});
  AddFleetIndex(FleetStore::kDisk, "NoIndexedReadings", "ByEngine", "EngineID");
  auto walked =
      BuildGroupBy("NoIndexedReadings", "EngineID", {"EngineID", "=COUNT(*)"}, "", FleetStore::kDisk);
  walked->Open(true, nullptr, nullptr);
  EXPECT_TRUE(Rows(*walked).empty());
}

TEST_F(GroupByTest, GroupsByAKeyOfEachNumericTypeAgreeWithSqlite) {
  // Keys arrive in no order, some null, with negatives and values past 32 bits where the type has
  // them; Iron is null in some rows, and in all rows of one group.
  const std::vector<FleetColumn> columns = {
      {"ReadingID", data::ftInteger}, {"KeySmall", data::ftSmallint}, {"KeyWord", data::ftWord},
      {"KeyInt", data::ftInteger},    {"KeyLarge", data::ftLargeint}, {"KeyFloat", data::ftFloat},
      {"Iron", data::ftFloat},
  };
  const std::vector<FleetRow> rows = {
      {int64_t{1}, int64_t{-3}, int64_t{3}, int64_t{-70000}, int64_t{5000000000}, -2.5, 12.5},
      {int64_t{2}, int64_t{7}, int64_t{65535}, int64_t{7}, int64_t{-5000000000}, 7.0, {}},
      {int64_t{3}, {}, {}, {}, {}, {}, 3.0},
      {int64_t{4}, int64_t{-3}, int64_t{3}, int64_t{-70000}, int64_t{5000000000}, -2.5, 4.5},
      {int64_t{5}, int64_t{0}, int64_t{0}, int64_t{0}, int64_t{0}, 0.0, 9.0},
      {int64_t{6}, int64_t{7}, int64_t{65535}, int64_t{7}, int64_t{-5000000000}, 7.0, {}},
      {int64_t{7}, {}, {}, {}, {}, {}, {}},
      {int64_t{8}, int64_t{32767}, int64_t{1}, int64_t{2147483647}, int64_t{-1}, 1e300, 40.0},
      {int64_t{9}, int64_t{-32768}, int64_t{2}, int64_t{-2147483647}, int64_t{1}, -1e300, 1.0},
      {int64_t{10}, int64_t{0}, int64_t{0}, int64_t{0}, int64_t{0}, 0.0, {}},
  };
  CreateFleetTable(FleetStore::kDisk, "TypedReadings", columns, rows);
  CreateFleetTable(FleetStore::kDisk, "NoTypedReadings", columns, {});
  for (const char* table_name : {"TypedReadings", "NoTypedReadings"}) {
    for (const char* key : {"KeySmall", "KeyWord", "KeyInt", "KeyLarge", "KeyFloat"}) {
      SCOPED_TRACE(std::string(table_name) + " GROUP BY " + key);
      // Without an index on the key the rows go to the table of groups as they come.
      auto tree = BuildGroupBy(table_name, key, {key, "=COUNT(*)", "=COUNT(Iron)", "=AVG(Iron)"}, "",
                               FleetStore::kDisk);
      tree->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*tree),
                OracleRows(std::string("SELECT ") + key + ", COUNT(*), COUNT(Iron), AVG(Iron) FROM " +
                           table_name + " GROUP BY " + key + " ORDER BY " + key));
    }
  }
}

TEST_F(GroupByTest, ColumnsOutsideTheGroupsAreRefused) {
  CreateFleetTable(FleetStore::kMemory, "Readings", ReadingColumns(), GroupedReadingRows());
  struct Refusal {
    const char* group_by;
    std::vector<std::string> select;
    int32_t native;
  };
  const std::vector<Refusal> refusals = {
      {"", {"Port", "=COUNT(*)"}, 10342},
      {"EngineID", {"Port", "=COUNT(*)"}, 10342},
      {"Funnel", {"=COUNT(*)"}, 20245},
      {"EngineID", {"=Iron + 1"}, 20269},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.group_by);
    try {
      BuildGroupBy("Readings", refusal.group_by, refusal.select, "");
      ADD_FAILURE() << "no error";
    } catch (const EQVXException& error) {
      EXPECT_EQ(error.NativeError(), refusal.native) << error.what();
    }
  }
}

// Texts the collator calls equal but spelt in other characters ("é" against "e" and a combining
// accent) are one group, shown as the group's last row spells it: in a group that the next key
// ends and in the last group, which the end of the rows ends. SQLite compares bytes and has two
// groups, so the engine's own ordered read of the rows is the oracle.
TEST_F(GroupByTest, AGroupOfEqualTextsShowsItsLastRowsSpelling) {
  const std::string composed = "caf\xC3\xA9";
  const std::string decomposed = "cafe\xCC\x81";
  const std::string zoe_composed = "zo\xC3\xAB";
  const std::string zoe_decomposed = "zoe\xCC\x88";
  std::vector<FleetRow> rows;
  const std::string ports[] = {decomposed, zoe_decomposed, "houston", decomposed, zoe_composed, composed};
  int64_t id = 1;
  for (const std::string& port : ports) rows.push_back({id++, int64_t{1}, port, 1.5, int64_t{1}});
  for (const auto& [store, indexed] :
       {std::pair{FleetStore::kMemory, false}, std::pair{FleetStore::kDisk, false},
        std::pair{FleetStore::kDisk, true}}) {
    // With an index on Port the groups are read off its keys.
    const std::string table_name =
        std::string(indexed ? "IndexedSpellings" : "PortSpellings") + FleetStoreName(store);
    SCOPED_TRACE(table_name);
    CreateFleetTable(store, table_name, ReadingColumns(), rows);
    if (indexed) AddFleetIndex(store, table_name, "ByPort", "Port");

    std::unique_ptr<TQVXAO> ordered = Scan(store, table_name);
    std::vector<TQVXSelectListItem> port_only;
    port_only.push_back(Column("", "Port"));
    ordered->ExpandSelectList(port_only, false);
    ordered->SetOrder("Port", "", "");
    ordered->Open(true, nullptr, nullptr);
    const std::vector<std::string> read = Rows(*ordered);
    ASSERT_EQ(read.size(), 6u);
    // Either way the equal rows come, a group's first and last spellings differ.
    ASSERT_NE(read[0], read[2]);
    ASSERT_NE(read[4], read[5]);
    // Rows 0-2: the "café" spellings, 3: houston, 4-5: the "zoë" spellings.
    const std::vector<std::string> expected = {read[2] + "|3", read[3] + "|1", read[5] + "|2"};

    auto group = BuildGroupBy(table_name, "Port", {"Port", "=COUNT(*)"}, "", store);
    group->Open(true, nullptr, nullptr);
    EXPECT_EQ(Rows(*group), expected);
  }
}

// A group's rows count in the order they come, whether an index walk brings them together or
// they arrive among other groups' rows: MIN keeps the first of texts equal but for case, and a
// sum of Doubles depends on its order (1e16 + 1 is 1e16), and a HAVING on another column reads
// the group's last row. Groups come out in key order, the null key first.
TEST_F(GroupByTest, AGroupTakesItsRowsInTheOrderTheyComeWithOrWithoutAnIndex) {
  const std::vector<FleetRow> rows = {
      {int64_t{1}, int64_t{7}, std::string("antwerp"), 1e16, int64_t{1}},
      {int64_t{2}, int64_t{5}, std::string("houston"), 2.5, int64_t{4}},
      {int64_t{3}, int64_t{7}, std::string("ANTWERP"), 1.0, int64_t{1}},
      {int64_t{4}, {}, std::string("rotterdam"), 3.0, int64_t{3}},
      {int64_t{5}, int64_t{5}, std::string("HOUSTON"), 0.5, int64_t{1}},
      {int64_t{6}, int64_t{7}, std::string("Antwerp"), -1e16, int64_t{2}},
      {int64_t{7}, int64_t{5}, std::string("Houston"), 0.25, int64_t{1}},
  };
  const std::vector<std::string> expected = {"NULL|rotterdam|3|1", "5|houston|3.25|3", "7|antwerp|0|3"};
  // A HAVING on a column outside the groups reads the group's last row.
  const std::vector<std::string> expected_having = {expected[0], expected[2]};
  for (FleetStore store : {FleetStore::kMemory, FleetStore::kDisk}) {
    for (const bool indexed : {false, true}) {
      const std::string table_name =
          std::string(indexed ? "IndexedCalls" : "PortCalls") + FleetStoreName(store);
      SCOPED_TRACE(table_name);
      CreateFleetTable(store, table_name, ReadingColumns(), rows);
      if (indexed) AddFleetIndex(store, table_name, "ByEngine", "EngineID");
      const std::vector<std::string> select = {"EngineID", "=MIN(Port)", "=SUM(Iron)", "=COUNT(*)"};
      auto group = BuildGroupBy(table_name, "EngineID", select, "", store);
      group->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*group), expected);
      auto having = BuildGroupBy(table_name, "EngineID", select, "UnitNo > 1", store);
      having->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*having), expected_having);
    }
  }
}

// Groups read straight off an index that leads with the group columns, over enough rows to fill
// several leaf pages: from the index's keys alone when it holds every column read, else from the
// records its entries name; aggregates over a column and over an expression of the row, DISTINCT,
// HAVING, and null keys and values. Quarter values keep every sum exact in any order.
TEST_F(GroupByTest, GroupsReadOffAnIndexAgreeWithSqlite) {
  std::vector<FleetRow> rows;
  const char* const ports[] = {"antwerp", "houston", "rotterdam", "singapore"};
  for (int64_t i = 1; i <= 1200; ++i) {
    FleetRow row = {i, i % 13 == 0 ? AggregateCell{} : AggregateCell{i % 7}, std::string(ports[(i * 5) % 4]),
                    i % 17 == 0 ? AggregateCell{} : AggregateCell{static_cast<double>((i * 37) % 400) / 4},
                    i % 11 == 0 ? AggregateCell{} : AggregateCell{i % 5}};
    rows.push_back(std::move(row));
  }
  struct WalkCase {
    const char* title;
    const char* group_by;
    std::vector<std::string> select;
    const char* having;
    const char* sqlite;
  };
  const std::vector<WalkCase> cases = {
      {"the index holds every column read",
       "EngineID",
       {"EngineID", "=COUNT(*)", "=COUNT(Iron)", "=SUM(Iron)", "=AVG(Iron)", "=MIN(Iron)", "=MAX(Iron)"},
       "",
       "SELECT EngineID, COUNT(*), COUNT(Iron), SUM(Iron), AVG(Iron), MIN(Iron), MAX(Iron) FROM {} "
       "GROUP BY EngineID ORDER BY EngineID"},
      {"columns outside the index, an expression, DISTINCT and HAVING",
       "EngineID",
       {"EngineID", "=SUM(UnitNo)", "=MIN(Port)", "=COUNT DISTINCT (Port)", "=SUM(Iron * 2 + UnitNo)"},
       "COUNT(*) > 160",
       "SELECT EngineID, SUM(UnitNo), MIN(Port), COUNT(DISTINCT Port), SUM(Iron * 2 + UnitNo) FROM {} "
       "GROUP BY EngineID HAVING COUNT(*) > 160 ORDER BY EngineID"},
      {"HAVING reads the group's last row, in index order the one of the largest reading",
       "EngineID",
       {"EngineID", "=COUNT(*)"},
       "Iron = MAX(Iron)",
       "SELECT EngineID, COUNT(*) FROM {} GROUP BY EngineID ORDER BY EngineID"},
      {"a text group column",
       "Port",
       {"Port", "=COUNT(*)", "=AVG(Iron)", "=MAX(EngineID)"},
       "",
       "SELECT Port, COUNT(*), AVG(Iron), MAX(EngineID) FROM {} GROUP BY Port ORDER BY Port"},
      {"two group columns",
       "EngineID;UnitNo",
       {"EngineID", "UnitNo", "=COUNT(*)", "=SUM(Iron)"},
       "",
       "SELECT EngineID, UnitNo, COUNT(*), SUM(Iron) FROM {} GROUP BY EngineID, UnitNo "
       "ORDER BY EngineID, UnitNo"},
  };
  for (FleetStore store : {FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk}) {
    const std::string table_name = std::string("WalkedReadings") + FleetStoreName(store);
    const std::string pairs_name = std::string("WalkedPairs") + FleetStoreName(store);
    CreateFleetTable(store, table_name, ReadingColumns(), rows);
    CreateFleetTable(store, pairs_name, ReadingColumns(), rows);
    AddFleetIndex(store, table_name, "ByEngineIron", "EngineID;Iron");
    AddFleetIndex(store, table_name, "ByPort", "Port");
    AddFleetIndex(store, pairs_name, "ByEngineUnit", "EngineID;UnitNo");
    for (const WalkCase& test_case : cases) {
      const std::string name =
          std::string(test_case.group_by).find(';') == std::string::npos ? table_name : pairs_name;
      SCOPED_TRACE(name + ": " + test_case.title);
      std::string sqlite = test_case.sqlite;
      sqlite.replace(sqlite.find("{}"), 2, name);
      auto group = BuildGroupBy(name, test_case.group_by, test_case.select, test_case.having, store);
      group->Open(true, nullptr, nullptr);
      EXPECT_EQ(Rows(*group), OracleRows(sqlite));
    }
  }
}

TEST_F(GroupByTest, AGroupByNameMayBeTheAliasOfAComputedColumn) {
  CreateFleetTable(FleetStore::kMemory, "Readings", ReadingColumns(), GroupedReadingRows());
  // The projection below has turned the expression into a column of that name.
  auto group = BuildGroupBy("Readings", "UnitNo", {"UnitNo AS Unit", "=COUNT(*)"}, "");
  group->Open(true, nullptr, nullptr);
  EXPECT_EQ(Sorted(Rows(*group)),
            Sorted(OracleRows("SELECT UnitNo, COUNT(*) FROM Readings GROUP BY UnitNo")));
}

}  // namespace
}  // namespace qvx::testing
