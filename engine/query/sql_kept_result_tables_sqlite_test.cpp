// A statement that takes the result table an earlier statement of its database left, stored
// under other column names or shown through a projection (TQVXEngineOptions::
// KeptResultTablesProjected), gives SQLite's rows in SQLite's order under the names it shows
// itself: the ORDER BY of a table taken under other names (columns of the kept table in another
// order), a sort column outside the select list, a kept table whose fields are shown again as
// they were, one that showed a projection taken by a statement showing its stored columns as
// they are, and one whose fields are renamed in place for a statement's other names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/statements/sql_cursor_command.h"
#include "platform/data/field.h"

namespace qvx::testing {
namespace {

class KeptResultTablesTest : public SqlDifferentialTest {
 protected:
  // a and b order the rows in opposite ways, f in a third; s is a text.
  void CreateTable() {
    ChangeBoth(
        {"CREATE TABLE kr (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, f FLOAT, s VARCHAR(10))",
         "INSERT INTO kr VALUES (1, 1, 40, 2.5, 'pear'), (2, 2, 30, 0.5, 'fig'), (3, 3, 20, 3.5, 'kiwi'), "
         "(4, 4, 10, 1.5, 'plum')"});
  }

  // Each statement after the one before, in one sequence, so that each may take the table the
  // last one kept: SQLite's rows in order (any order where the text gives none) and its names.
  void ExpectSqliteSequence(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      TDiffOutcome oracle = RunOracle(text, true);
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(oracle.failed) << oracle.error;
      ASSERT_FALSE(own.failed) << own.error;
      if (text.find("ORDER BY") == std::string::npos) {
        std::sort(oracle.rows.begin(), oracle.rows.end());
        std::sort(own.rows.begin(), own.rows.end());
      }
      EXPECT_EQ(own.rows, oracle.rows);
      EXPECT_EQ(own.names, oracle.names);
    }
  }
};

TEST_F(KeptResultTablesTest, EachStatementShowsItsOwnRowsOrderAndNamesInATableKeptForAnother) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  const std::vector<std::string> texts = {
      "SELECT a, b FROM kr ORDER BY a",
      // The kept table's columns are b and a in this statement's order: the sort by x is one by b.
      "SELECT b AS x, a AS y FROM kr ORDER BY x",
      // The same again: the kept table's fields show what they showed.
      "SELECT b AS x, a AS y FROM kr ORDER BY x",
      "SELECT b AS x, a AS y FROM kr ORDER BY y DESC",
      // The stored columns as they are, in a table that showed them under other names.
      "SELECT a, b FROM kr ORDER BY b",
      // A sort column outside the select list, stored and not shown.
      "SELECT a + b AS t, s FROM kr ORDER BY f DESC",
      "SELECT a - b AS w, s FROM kr ORDER BY f",
      "SELECT a * b AS w, s AS t FROM kr WHERE a > 1 ORDER BY f DESC",
      "SELECT s, a FROM kr WHERE a > 1",
      "SELECT s AS a, a AS s FROM kr WHERE a > 1 ORDER BY 2 DESC",
      "SELECT s, a FROM kr WHERE a < 4",
      // The kept table names its columns the other way round: the sort by a is one by s.
      "SELECT s AS a, b AS s FROM kr ORDER BY a",
  };
  // One table kept: each statement meets the table of the one before it.
  for (const size_t kept : {size_t{1}, TQVXEngineOptions().KeptResultTables}) {
    for (const bool projected : {false, true}) {
      SCOPED_TRACE("kept " + std::to_string(kept) + (projected ? ", projected kept" : ", plain only"));
      options_.KeptResultTables = kept;
      options_.KeptResultTablesProjected = projected;
      ASSERT_NO_FATAL_FAILURE(ExpectSqliteSequence(texts));
    }
  }
  options_ = TQVXEngineOptions();
}

// The open query's statement result table: its name and the names its data set shows.
struct TShownResult {
  std::string Table;
  std::vector<std::string> QueryNames;
  std::vector<std::string> ResultNames;
  bool operator==(const TShownResult&) const = default;
};

TShownResult ShownResult(TQVXQuery& query) {
  TShownResult shown;
  for (int32_t i = 0; i < query.Fields().Count(); ++i)
    shown.QueryNames.push_back(query.Fields()[i].FieldName());
  auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
  if (command == nullptr || command->Root() == nullptr || command->Root()->ResultTable() == nullptr)
    return shown;
  TQVXTable& result = *command->Root()->ResultTable();
  shown.Table = result.TableName();
  for (int32_t i = 0; i < result.Fields().Count(); ++i)
    shown.ResultNames.push_back(result.Fields()[i].FieldName());
  return shown;
}

// The open query's result as shown, once the query and its result table showed names and the
// query gave SQLite's rows.
TShownResult ExpectShown(TQVXQuery& query, const std::vector<std::string>& names,
                         const TDiffRows& sqlite_rows) {
  const TShownResult shown = ShownResult(query);
  EXPECT_EQ(shown.QueryNames, names);
  EXPECT_EQ(shown.ResultNames, names);
  EXPECT_EQ(RowsOfQuery(query), sqlite_rows);
  return shown;
}

TEST_F(KeptResultTablesTest, AResultShownUnderItsOwnNamesTakesTheKeptTableOfOtherNames) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  using TNames = std::vector<std::string>;
  struct TRun {
    const char* Sql;
    TNames Names;
    // Whether the run takes the first run's table, where tables shown through a projection are
    // kept (else only the first run has it); a run that fails takes nothing to look at.
    bool TakesFirst;
    bool Fails = false;
  };
  const TRun runs[] = {
      {"SELECT a, b FROM kr WHERE a > 1 ORDER BY a", {"a", "b"}, true},
      // Other stored names, shown through a projection.
      {"SELECT a + b AS t, b * 2 AS u FROM kr ORDER BY u DESC", {"t", "u"}, true},
      // The stored names as they are, after a run that showed them otherwise.
      {"SELECT a, b FROM kr ORDER BY b", {"a", "b"}, true},
      {"SELECT a + b AS t, b * 2 AS u FROM kr ORDER BY t", {"t", "u"}, true},
      // Division by zero at a = 2 once the table is taken: it is not kept, its data set
      // showing what the last run showed.
      {"SELECT a + b AS v, b / (a - 2) AS w FROM kr ORDER BY v", {}, false, true},
      {"SELECT a, b FROM kr ORDER BY b DESC", {"a", "b"}, false},
      // A text column: no kept table of its columns.
      {"SELECT s, a FROM kr ORDER BY a", {"s", "a"}, false},
  };
  for (const bool projected : {false, true}) {
    SCOPED_TRACE(projected ? "projected kept" : "plain only");
    options_.KeptResultTables = 1;
    options_.KeptResultTablesProjected = projected;
    ship_db_->ResultTables().Clear();
    std::string first_table;
    for (const TRun& run : runs) {
      SCOPED_TRACE(run.Sql);
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(run.Sql);
      if (run.Fails) {
        EXPECT_THROW(query.Open(), std::exception);
        continue;
      }
      query.Open();
      const TShownResult shown = ExpectShown(query, run.Names, RunOracle(run.Sql, true).rows);
      if (first_table.empty()) first_table = shown.Table;
      EXPECT_EQ(shown.Table == first_table, run.TakesFirst && (projected || run.Sql == runs[0].Sql))
          << shown.Table;
      query.Close();
    }
  }
  options_ = TQVXEngineOptions();
}

TEST_F(KeptResultTablesTest, AKeptTableShownUnderOtherNamesFindsItsFieldsByTheNewNamesOnly) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  using TNames = std::vector<std::string>;
  struct TRun {
    const char* Sql;
    TNames Names;
    // Names the data sets no longer know.
    TNames Gone;
  };
  // Each run shows the stored columns of the run before under other names: the second gives the
  // first run's names to the other column, the third shows one name twice.
  const TRun runs[] = {
      {"SELECT a + b AS t, b * 2 AS u FROM kr ORDER BY u DESC", {"t", "u"}, {}},
      {"SELECT a - b AS u, b + 1 AS t FROM kr ORDER BY t", {"u", "t"}, {}},
      {"SELECT a * b AS p, a * 3 AS p FROM kr WHERE a > 1 ORDER BY 1", {"p", "p_1"}, {"t", "u"}},
      {"SELECT a + 5 AS q, b - 5 AS r FROM kr ORDER BY 2", {"q", "r"}, {"p", "p_1"}},
  };
  options_.KeptResultTables = 1;
  ship_db_->ResultTables().Clear();
  std::string first_table;
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.Sql);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(run.Sql);
    query.Open();
    const TShownResult shown = ExpectShown(query, run.Names, RunOracle(run.Sql, true).rows);
    if (first_table.empty()) first_table = shown.Table;
    EXPECT_EQ(shown.Table, first_table);
    auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
    ASSERT_NE(command, nullptr);
    TQVXTable& result = *command->Root()->ResultTable();
    // Each name finds its own field, on the result and on the query; the old names find none.
    for (int32_t i = 0; i < static_cast<int32_t>(run.Names.size()); ++i) {
      const std::string& name = run.Names[static_cast<size_t>(i)];
      EXPECT_EQ(result.Fields().FindField(name), &result.Fields()[i]) << name;
      EXPECT_EQ(query.Fields().FindField(name), &query.Fields()[i]) << name;
      EXPECT_EQ(result.FieldDefs()[i].Name(), name);
    }
    for (const std::string& name : run.Gone) {
      EXPECT_EQ(result.Fields().FindField(name), nullptr) << name;
      EXPECT_EQ(query.Fields().FindField(name), nullptr) << name;
    }
    query.Close();
  }
  options_ = TQVXEngineOptions();
}

}  // namespace
}  // namespace qvx::testing
