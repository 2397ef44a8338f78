// A query closed and opened again, or another query of the same database, takes a result table
// that an earlier run left, emptied, when the run gives the same columns. Nothing of the last run shows:
// every run has its own rows, moves over them as a fresh result would (First, Last, Prior, RecordCount,
// bookmarks), and a run whose columns differ (a new text) gets a result table and fields of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/sql_cursor_command.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

using TRows = std::vector<std::string>;

class QueryResultTableReuseTest : public ShipDataTest {
 protected:
  QueryResultTableReuseTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (2, 1, 21), "
        "(3, 3, 33), (3, 1, 31), (3, 2, 32)");
  }

  static std::string Row(TQVXQuery& query) { return RowText(query); }
  static TRows Rows(TQVXQuery& query) { return RowTexts(query); }
  // The rows from the last to the first.
  static TRows RowsBackwards(TQVXQuery& query) {
    TRows rows;
    for (query.Last(); !query.Bof(); query.Prior()) rows.push_back(Row(query));
    return rows;
  }
  static std::vector<std::string> FieldNames(TQVXQuery& query) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < query.Fields().Count(); ++i) names.push_back(query.Fields()[i].FieldName());
    return names;
  }
  // The name of the temporary table the open query's statement stored its rows in.
  static std::string ResultTableName(TQVXQuery& query) {
    auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
    if (command == nullptr || command->Root() == nullptr || command->Root()->ResultTable() == nullptr)
      return {};
    return command->Root()->ResultTable()->TableName();
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(QueryResultTableReuseTest, EveryRunMovesOverItsOwnRowsInTheTableOfTheLastRun) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  struct TCase {
    int32_t sample;
    TRows rows;
  };
  const TCase cases[] = {{3, {"1|31", "2|32", "3|33"}},
                         {1, {"1|11", "2|12"}},
                         {9, {}},
                         {2, {"1|21"}},
                         {3, {"1|31", "2|32", "3|33"}}};
  std::string first_table;
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.sample);
    query.Params().ParamByName("Sample").SetAsInteger(run.sample);
    query.Open();
    const std::string table = ResultTableName(query);
    ASSERT_FALSE(table.empty());
    if (first_table.empty()) first_table = table;
    EXPECT_EQ(table, first_table) << "the run takes the last run's table";
    EXPECT_EQ(query.RecordCount(), static_cast<int64_t>(run.rows.size()));
    EXPECT_EQ(Rows(query), run.rows);
    EXPECT_EQ(RowsBackwards(query), TRows(run.rows.rbegin(), run.rows.rend()));
    if (!run.rows.empty()) {
      query.First();
      query.Next();
      const data::TBookmark mark = query.GetBookmark();
      const std::string marked = Row(query);
      query.Last();
      query.GotoBookmark(mark);
      EXPECT_EQ(Row(query), marked);
    } else {
      query.First();
      EXPECT_TRUE(query.Eof());
      EXPECT_TRUE(query.Bof());
    }
    query.Close();
  }
}

// A prepared query whose result shows its select list through a projection (a sort column
// kept out of sight, names of the user's) fills the table of its last run again where it stands
// and shows the same fields: a field held between runs reads each run's rows. A run that fails
// lets its table go, and the next run has its rows all the same; a run after an index is made or
// a column altered shows the rows and the fields as they are then.
TEST_F(QueryResultTableReuseTest, APreparedProjectionRunsAgainInItsTableOnTheSameFields) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(
      "SELECT TOP 2 UnitNo AS Unit, Iron, UnitNo / :Div AS Part FROM MeasuredData WHERE SampleID = :Sample "
      "ORDER BY SampleID, UnitNo");
  query.Prepare();
  const auto open = [&](int32_t sample, int32_t div) {
    query.Params().ParamByName("Div").SetAsInteger(div);
    query.Params().ParamByName("Sample").SetAsInteger(sample);
    query.Open();
  };
  struct TCase {
    int32_t sample;
    TRows rows;
  };
  const TCase cases[] = {{3, {"1|31|1", "2|32|2"}}, {1, {"1|11|1", "2|12|2"}}, {9, {}}, {2, {"1|21|1"}}};
  std::string first_table;
  data::TField* held_iron = nullptr;
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.sample);
    open(run.sample, 1);
    EXPECT_EQ(FieldNames(query), (std::vector<std::string>{"Unit", "Iron", "Part"}));
    if (first_table.empty()) {
      first_table = ResultTableName(query);
      held_iron = &query.FieldByName("Iron");
    }
    EXPECT_EQ(ResultTableName(query), first_table) << "the run fills the last run's table";
    EXPECT_EQ(&query.FieldByName("Iron"), held_iron) << "the run shows the last run's fields";
    EXPECT_EQ(Rows(query), run.rows);
    EXPECT_EQ(RowsBackwards(query), TRows(run.rows.rbegin(), run.rows.rend()));
    query.First();
    EXPECT_EQ(held_iron->AsString(), run.rows.empty() ? "" : run.rows.front().substr(2, 2));
    query.Close();
  }
  EXPECT_THROW(open(3, 0), std::exception);
  EXPECT_FALSE(query.Active());
  open(1, 1);
  EXPECT_EQ(Rows(query), (TRows{"1|11|1", "2|12|2"}));
  query.Close();
  open(3, 2);
  EXPECT_EQ(Rows(query), (TRows{"1|31|0", "2|32|1"}));
  query.Close();

  RunShipDataSql("CREATE INDEX ByIron ON MeasuredData (Iron)");
  open(3, 1);
  EXPECT_EQ(Rows(query), (TRows{"1|31|1", "2|32|2"}));
  query.Close();
  RunShipDataSql("ALTER TABLE MeasuredData MODIFY (Iron INTEGER)");
  for (const int32_t sample : {1, 3}) {
    open(sample, 1);
    EXPECT_EQ(FieldNames(query), (std::vector<std::string>{"Unit", "Iron", "Part"}));
    EXPECT_EQ(query.FieldByName("Iron").DataType(), data::ftInteger) << "the field follows the column";
    EXPECT_EQ(Rows(query), sample == 1 ? (TRows{"1|11|1", "2|12|2"}) : (TRows{"1|31|1", "2|32|2"}));
    query.Close();
  }
}

TEST_F(QueryResultTableReuseTest, ARunOfOtherColumnsGetsATableAndFieldsOfItsOwn) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 1 ORDER BY UnitNo");
  query.Open();
  EXPECT_EQ(FieldNames(query), (std::vector<std::string>{"UnitNo", "Iron"}));
  const std::string first_table = ResultTableName(query);
  query.Close();

  // A new text of other columns.
  query.SetSQL("SELECT Iron, SampleID, UnitNo FROM MeasuredData WHERE UnitNo = 1 ORDER BY SampleID DESC");
  query.Open();
  EXPECT_EQ(FieldNames(query), (std::vector<std::string>{"Iron", "SampleID", "UnitNo"}));
  EXPECT_EQ(Rows(query), (TRows{"31|3|1", "21|2|1", "11|1|1"}));
  EXPECT_NE(ResultTableName(query), first_table);
  query.Close();

  // Results shown under other names than the stored ones, kept with the names they showed.
  query.SetSQL("SELECT UnitNo AS Unit, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  for (const int32_t sample : {3, 2}) {
    query.Params().ParamByName("Sample").SetAsInteger(sample);
    query.Open();
    EXPECT_EQ(FieldNames(query), (std::vector<std::string>{"Unit", "Iron"}));
    EXPECT_EQ(query.RecordCount(), sample == 3 ? 3 : 1);
    query.Close();
  }
}

// A result's definitions for restructuring and its index definitions read the same whether the
// result was just made, shown under other names, kept distinct by an index, or taken again from the
// last run: the first made when asked for (so each is read twice here), the second at the open.
TEST_F(QueryResultTableReuseTest, AResultShowsItsDefinitionsToAReaderThatAsks) {
  const auto definitions = [](TQVXTable& table) {
    std::string text;
    for (int32_t i = 0; i < table.CurrentAdvFieldDefs().GetCount(); ++i) {
      const TQVXAdvFieldDef& def = table.CurrentAdvFieldDefs().GetItem(i);
      text += def.Name + ":" + std::to_string(static_cast<int>(def.FieldType)) + ":" +
              std::to_string(def.Size) + " ";
    }
    text += "| ";
    for (int32_t i = 0; i < table.AdvFieldDefs().GetCount(); ++i)
      text += table.AdvFieldDefs().GetItem(i).Name + " ";
    text += "| indexes " + std::to_string(table.IndexDefs().Count());
    return text;
  };
  struct TCase {
    const char* Sql;
    const char* Expected;
  };
  const TCase cases[] = {
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 3 ORDER BY UnitNo",
       "UnitNo:7:0 Iron:21:0 | UnitNo Iron | indexes 0"},
      // Iron is read by Twice alone: the stored rows keep the select list and the sort column.
      {"SELECT UnitNo AS Unit, Iron * 2 AS Twice FROM MeasuredData ORDER BY SampleID",
       "SampleID:7:0 UnitNo:7:0 Twice:21:0 | SampleID UnitNo Twice | indexes 0"},
      // The repeats are dropped in memory: no unique index keys the stored rows.
      {"SELECT DISTINCT UnitNo FROM MeasuredData", "UnitNo:7:0 | UnitNo | indexes 0"},
      {"SELECT DISTINCT UnitNo FROM MeasuredData ORDER BY UnitNo", "UnitNo:7:0 | UnitNo | indexes 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(c.Sql);
    for (int run = 0; run < 2; ++run) {
      query.Open();
      auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
      ASSERT_NE(command, nullptr);
      TQVXTable& result = *command->Root()->ResultTable();
      EXPECT_EQ(definitions(result), c.Expected);
      EXPECT_EQ(definitions(result), c.Expected);
      query.Close();
    }
  }
}

TEST_F(QueryResultTableReuseTest, QueriesOfOneDatabaseShareTheTablesItKeeps) {
  // Texts of the same columns, each through a query of its own.
  std::string first_table;
  for (const int32_t sample : {3, 1, 2}) {
    SCOPED_TRACE(sample);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = " + std::to_string(sample) +
                 " ORDER BY UnitNo DESC");
    query.Open();
    if (first_table.empty()) first_table = ResultTableName(query);
    EXPECT_EQ(ResultTableName(query), first_table);
    EXPECT_EQ(RowsBackwards(query).size(), static_cast<size_t>(sample == 2 ? 1 : sample == 1 ? 2 : 3));
    query.Close();
  }
  EXPECT_EQ(ship_db_->ResultTables().TableCount(), 1u);
  // Queries of other columns (as many columns as the table kept the most) leave tables of their
  // own, as many as are kept.
  std::string columns = "UnitNo";
  for (size_t count = 1; count <= TQVXEngineOptions().KeptResultTables + 1; ++count) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    columns += ", Iron AS Iron" + std::to_string(count);
    query.SetSQL("SELECT " + columns + " FROM MeasuredData ORDER BY UnitNo");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 6);
    query.Close();
  }
  EXPECT_EQ(ship_db_->ResultTables().TableCount(), TQVXEngineOptions().KeptResultTables);
  ship_db_->Close();
  EXPECT_EQ(ship_db_->ResultTables().TableCount(), 0u) << "a closed database keeps no result table";
}

TEST_F(QueryResultTableReuseTest, AKeptResultHoldsNoTableOfTheDatabase) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 3 ORDER BY UnitNo");
  query.Open();
  query.Close();
  // The table the result was read from can go, and the database can close and open again.
  RunShipDataSql("DROP TABLE MeasuredData");
  ship_db_->Close();
  ship_db_->Open();
  const TSqlFailure missing = SqlFailureOf([&] { query.Open(); });
  EXPECT_FALSE(query.Active()) << missing.message;
  RunShipDataSql("CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, Iron FLOAT)");
  RunShipDataSql("INSERT INTO MeasuredData VALUES (3, 2, 7.5)");
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"2|7.5"}));
  query.Close();
}

TEST_F(QueryResultTableReuseTest, KeptResultsGoWithTheSessionAndComeBackWithIt) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 3 ORDER BY UnitNo");
  query.Open();
  query.Close();
  ASSERT_EQ(ship_db_->ResultTables().TableCount(), 1u);
  // The session closes its TEMP database under the kept table, then the database itself.
  TQVXSession& session = *ship_db_->Session();
  session.SetActive(false);
  EXPECT_EQ(ship_db_->ResultTables().TableCount(), 0u);
  session.SetActive(true);
  ship_db_->Open();
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"1|31", "2|32", "3|33"}));
  query.Close();
}

}  // namespace
}  // namespace qvx::testing
