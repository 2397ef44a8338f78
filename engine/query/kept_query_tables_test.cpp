// The queries of a database component keep the tables they read open in its session between
// their runs. What they keep never shows: every run reads the rows as they are then (after other
// statements' changes, after DDL), whatever needs a table to itself finds it let go, and a file
// that other processes share, a database that does not keep its connection or the switch off
// keep nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/multi_user_ship_data.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/local/local_session.h"
#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/schema/index_defs.h"
#include "engine/table/database_data.h"
#include "engine/table/engine_options.h"
#include "engine/table/index_manager.h"
#include "engine/table/table_data.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

using TRows = std::vector<std::string>;

class KeptQueryTablesTest : public ShipDataTest {
 protected:
  KeptQueryTablesTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    hooks_.Options = &options_;
    options_.PreparedTreeKept = TreeKept();
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (2, 1, 21), "
        "(3, 3, 33), (3, 1, 31), (3, 2, 32)");
  }

  virtual bool TreeKept() const { return true; }

  // The tables the session holds open for the queries, by themselves or through a tree.
  size_t KeptTables() const {
    const TQVXLocalSession& session = *ship_db_->EngineSession();
    return session.KeptQueryTableCount() + session.KeptQueryTreeCount();
  }

  // The rows of one run of query with the sample given.
  static TRows Run(TQVXQuery& query, int32_t sample) {
    query.Params().ParamByName("Sample").SetAsInteger(sample);
    query.Open();
    TRows rows = RowTexts(query);
    query.Close();
    return rows;
  }

  // The rows of one run of a new query of text on the ship database.
  static TRows RowsOf(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    TRows rows = RowTexts(query);
    query.Close();
    return rows;
  }

  // The indexes made for a statement's own use that the table named holds now.
  size_t TemporaryIndexesOf(std::string_view table_name) const {
    const TQVXDatabaseData& data = *ship_db_->EngineSession()->DatabaseData();
    size_t count = 0;
    for (int32_t i = 0; i < data.TableCount(); ++i) {
      const TQVXTableData& table = data.Table(i);
      if (table.TableName() != table_name || table.IndexManager() == nullptr) continue;
      const TQVXIndexDefs& indexes = table.IndexManager()->IndexDefs();
      for (int32_t j = 0; j < indexes.GetCount(); ++j)
        if (indexes.GetIndexDef(j)->Temporary() == TQVXIndexDef::kTemporaryMark) ++count;
    }
    return count;
  }

  static void PrepareUnits(TQVXQuery& query) {
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
    query.Prepare();
  }

  TQVXEngineOptions options_;
  rtl::ScopedFormatSettings settings_;
};

// Each test runs with a prepared query's tree kept between its runs and without: the tree holds
// the table the session would hold, and is let go where the table would be.
class KeptQueryTablesBothWaysTest : public KeptQueryTablesTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool TreeKept() const override { return GetParam(); }
};

TEST_P(KeptQueryTablesBothWaysTest, EveryRunOfAQueryKeepingItsTableReadsTheRowsAsTheyAreThen) {
  TQVXQuery query;
  PrepareUnits(query);
  EXPECT_EQ(Run(query, 3), (TRows{"1|31", "2|32", "3|33"}));
  EXPECT_EQ(KeptTables(), 1u) << "the table stays open for the next run";

  // Changes of other statements between two runs: each run still sees them.
  RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (3, 4, 34)");
  EXPECT_EQ(Run(query, 3), (TRows{"1|31", "2|32", "3|33", "4|34"}));
  RunShipDataSql("UPDATE MeasuredData SET Iron = Iron + 100 WHERE UnitNo = 2");
  RunShipDataSql("DELETE FROM MeasuredData WHERE SampleID = 3 AND UnitNo = 1");
  EXPECT_EQ(Run(query, 3), (TRows{"2|132", "3|33", "4|34"}));
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|112"}));
  EXPECT_EQ(KeptTables(), 1u) << "one table, taken and given back by each run";

  // A change inside a transaction, and its rollback.
  ship_db_->StartTransaction();
  RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 5, 15)");
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|112", "5|15"}));
  ship_db_->Rollback();
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|112"}));

  // Emptied between two runs (it needs the table to itself).
  RunShipDataSql("TRUNCATE TABLE MeasuredData");
  EXPECT_EQ(Run(query, 1), TRows{});

  // The table is the database component's: a query of another text takes it, as does every
  // new query of the same text with other values in it.
  query.Unprepare();
  RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (2, 1, 21), (3, 1, 31)");
  for (const int32_t sample : {2, 3}) {
    TQVXQuery text;
    text.SetDatabaseName("ShipData");
    text.SetSQL("SELECT Iron FROM MeasuredData WHERE SampleID = " + std::to_string(sample));
    text.Open();
    EXPECT_EQ(RowTexts(text), (TRows{std::to_string(sample) + "1"}));
    text.Close();
    EXPECT_EQ(KeptTables(), 1u);
  }
}

TEST_P(KeptQueryTablesBothWaysTest, WhatNeedsTheTableToItselfFindsTheKeptTableLetGo) {
  TQVXQuery query;
  PrepareUnits(query);
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|12"}));
  ASSERT_EQ(KeptTables(), 1u);
  {
    // A table component of the same session opening the table for itself alone.
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName("MeasuredData");
    table.SetExclusive(true);
    table.Open();
    EXPECT_EQ(KeptTables(), 0u);
    table.Close();
  }
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|12"}));
  ASSERT_EQ(KeptTables(), 1u);
  RunShipDataSql("CREATE INDEX ByIron ON MeasuredData (Iron)");
  EXPECT_EQ(KeptTables(), 0u) << "a change of definitions";
  EXPECT_EQ(Run(query, 3), (TRows{"1|31", "2|32", "3|33"}));
  RunShipDataSql("DROP TABLE MeasuredData");
  EXPECT_EQ(KeptTables(), 0u);
  query.Params().ParamByName("Sample").SetAsInteger(1);
  EXPECT_THROW(query.Open(), std::exception) << "the table is gone";

  // A database closing lets the tables of its queries go before it closes them.
  RunShipDataSql("CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, Iron FLOAT)");
  TQVXQuery other;
  PrepareUnits(other);
  EXPECT_EQ(Run(other, 1), TRows{});
  EXPECT_EQ(KeptTables(), 1u);
  ship_db_->Close();
  EXPECT_FALSE(other.Prepared());
}

// A database told to let its connection go once no data set uses it closes at once when only
// kept tables use it: they are not the user's.
TEST_P(KeptQueryTablesBothWaysTest, ADatabaseNoLongerKeepingItsConnectionClosesAsWithoutKeptTables) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT Iron FROM MeasuredData WHERE SampleID = 1");
  query.Open();
  query.Close();
  ASSERT_EQ(KeptTables(), 1u);
  ship_db_->SetKeepConnection(false);
  EXPECT_FALSE(ship_db_->Connected());
}

// Two database components of one session on one file share the file's tables: a change made
// through the other one finds the kept table let go as well.
TEST_P(KeptQueryTablesBothWaysTest, AChangeThroughAnotherComponentOnTheFileFindsTheKeptTableLetGo) {
  TQVXDatabase second;
  second.SetDatabaseName("ShipDataAgain");
  second.SetDatabaseFileName(ShipDataPath());
  second.Open();
  TQVXQuery query;
  PrepareUnits(query);
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|12"}));
  ASSERT_EQ(KeptTables(), 1u);
  const auto run_there = [](const std::string& text) {
    TQVXQuery change;
    change.SetDatabaseName("ShipDataAgain");
    change.SetSQL(text);
    change.ExecSQL();
  };
  run_there("ALTER TABLE MeasuredData ADD (Note VARCHAR(10))");
  EXPECT_EQ(KeptTables(), 0u);
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|12"}));
  run_there("TRUNCATE TABLE MeasuredData");
  EXPECT_EQ(Run(query, 1), TRows{});
}

TEST_P(KeptQueryTablesBothWaysTest, OnlyATableAsANewOpenLeavesItIsKept) {
  struct TCase {
    const char* text;
    bool prepared;
    bool request_live;
    // The tables kept after each run; -1: as many as stay plain (the rows are what counts).
    int kept;
    // A prepared query's tree kept for its next run holds its one table, plain or not.
    bool tree_holds = false;
  };
  const TCase cases[] = {
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo", false, false, 1},
      // The result is the table itself: it goes with the statement.
      {"SELECT * FROM MeasuredData WHERE SampleID = :Sample", true, true, 0},
      // Read in the order of its own index: put back in its own order, it is as an open leaves it.
      {"SELECT SampleID, UnitNo FROM MeasuredData WHERE SampleID >= :Sample ORDER BY SampleID, UnitNo", true,
       false, 1, true},
      // A self-join (one side read by key), a compound query, and a subquery's table, kept beside
      // its query's own.
      {"SELECT a.UnitNo, b.UnitNo FROM MeasuredData a, MeasuredData b WHERE a.SampleID = :Sample AND "
       "b.SampleID = a.SampleID AND b.UnitNo = a.UnitNo + 1 ORDER BY 1",
       true, false, -1},
      {"SELECT UnitNo FROM MeasuredData WHERE SampleID = :Sample UNION SELECT EngineID FROM SampleData "
       "ORDER BY 1",
       true, false, -1},
      {"SELECT UnitNo FROM MeasuredData WHERE SampleID = :Sample AND Iron > (SELECT MIN(Iron) FROM "
       "MeasuredData WHERE UnitNo = 1) ORDER BY UnitNo",
       true, false, 2},
  };
  // The rows of a query that opens and closes its tables.
  const auto fresh_rows = [&](const char* text, int32_t sample) {
    options_.KeptQueryTables = 0;
    TQVXQuery fresh;
    fresh.SetDatabaseName("ShipData");
    fresh.SetSQL(text);
    const TRows rows = Run(fresh, sample);
    options_.KeptQueryTables = TQVXEngineOptions().KeptQueryTables;
    return rows;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetRequestLive(c.request_live);
    query.SetSQL(c.text);
    if (c.prepared) query.Prepare();
    for (const int32_t sample : {3, 1, 3}) {
      EXPECT_EQ(Run(query, sample), fresh_rows(c.text, sample)) << sample;
      const int kept = TreeKept() && c.tree_holds ? 1 : c.kept;
      if (kept >= 0) {
        EXPECT_EQ(KeptTables(), static_cast<size_t>(kept)) << sample;
      }
    }
  }

  // Switched off, or a database that closes with its last data set (which an open table would
  // keep connected).
  ship_db_->Close();
  for (const bool switched_off : {true, false}) {
    options_.KeptQueryTables = switched_off ? 0 : TQVXEngineOptions().KeptQueryTables;
    ship_db_->SetKeepConnection(switched_off);
    ship_db_->Open();
    TQVXQuery query;
    PrepareUnits(query);
    EXPECT_EQ(Run(query, 3), (TRows{"1|31", "2|32", "3|33"}));
    EXPECT_EQ(KeptTables(), 0u) << switched_off;
    query.Unprepare();
    ship_db_->Close();
  }
}

// A run that read the table in the order of one of its indexes (by key, or for an ORDER BY)
// leaves it kept in its own order: the next text that reads it in that order gets the rows a new
// open gives, in the order it gives them.
TEST_P(KeptQueryTablesBothWaysTest, ATableReadByItsIndexIsKeptBackInItsOwnOrder) {
  const char* const by_index[] = {
      "SELECT SampleID, UnitNo FROM MeasuredData WHERE SampleID >= 2 ORDER BY SampleID, UnitNo",
      "SELECT a.UnitNo, b.Iron FROM MeasuredData a, MeasuredData b WHERE b.SampleID = a.SampleID AND "
      "b.UnitNo = a.UnitNo AND a.Iron > 30",
  };
  const char* const in_own_order = "SELECT UnitNo, Iron FROM MeasuredData";
  const TRows fresh = {"2|12", "1|11", "1|21", "3|33", "1|31", "2|32"};
  for (const char* text : by_index) {
    SCOPED_TRACE(text);
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    RowsOf(text);
    EXPECT_GE(KeptTables(), 1u) << "the table is kept";
    EXPECT_EQ(RowsOf(in_own_order), fresh);
  }
}

// A kept table stands on the last row its run read. Once the rows changed (all deleted and others
// added, on other pages), the next run that orders the table by an index would look for that row
// there: it opens the table anew instead.
TEST_P(KeptQueryTablesBothWaysTest, ATableWhoseRowsChangedSinceItWasKeptOpensAnew) {
  std::string many = "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (9, 0, 0)";
  for (int i = 1; i < 400; ++i) many += ", (9, " + std::to_string(i) + ", " + std::to_string(i) + ")";
  RunShipDataSql(many);
  EXPECT_EQ(RowsOf("SELECT COUNT(*) FROM MeasuredData WHERE Iron >= 0").front(), "406");
  RowsOf("SELECT UnitNo, Iron FROM MeasuredData");
  ASSERT_GE(KeptTables(), 1u);
  RunShipDataSql("DELETE FROM MeasuredData");
  RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (2, 1, 21), (1, 2, 12)");
  EXPECT_EQ(RowsOf("SELECT SampleID, UnitNo FROM MeasuredData WHERE SampleID >= 1 ORDER BY SampleID, UnitNo"),
            (TRows{"1|2", "2|1"}));
}

INSTANTIATE_TEST_SUITE_P(TreeKept, KeptQueryTablesBothWaysTest, ::testing::Bool());

// A subquery's statement keeps the tables it reads as the query's own blocks do, in the same place:
// each new text takes them open, and still reads their rows as they are then. A derived table, a
// subquery whose result is its table itself and one of a statement that changes tables keep none.
TEST_F(KeptQueryTablesTest, ASubqueryKeepsItsTablesAndEachRunReadsTheirRowsAsTheyAreThen) {
  const std::string correlated =
      "SELECT UnitNo, Iron, (SELECT COUNT(*) FROM MeasuredData m WHERE m.Iron > MeasuredData.Iron) "
      "FROM MeasuredData WHERE SampleID = 3 AND EXISTS (SELECT 1 FROM MeasuredData e WHERE e.SampleID = 1 "
      "AND e.UnitNo = MeasuredData.UnitNo) ORDER BY UnitNo";
  for (const bool subquery_tables_kept : {false, true}) {
    SCOPED_TRACE(subquery_tables_kept);
    options_.KeptSubqueryTables = subquery_tables_kept;
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    EXPECT_EQ(RowsOf(correlated), (TRows{"1|31|2", "2|32|1"}));
    // The query's own table and the subqueries' (one serves both where their trees take turns).
    if (subquery_tables_kept) {
      EXPECT_GE(KeptTables(), 2u);
    } else {
      EXPECT_EQ(KeptTables(), 1u);
    }
    RunShipDataSql("UPDATE MeasuredData SET Iron = Iron + 100 WHERE SampleID = 1");
    EXPECT_EQ(RowsOf(correlated), (TRows{"1|31|4", "2|32|3"}));
    RunShipDataSql("DELETE FROM MeasuredData WHERE SampleID = 1 AND UnitNo = 2");
    EXPECT_EQ(RowsOf(correlated), (TRows{"1|31|3"}));
    RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 112)");
    RunShipDataSql("UPDATE MeasuredData SET Iron = Iron - 100 WHERE SampleID = 1");
    EXPECT_EQ(RowsOf(correlated), (TRows{"1|31|2", "2|32|1"}));
  }

  struct TCase {
    const char* text;
    size_t kept;
  };
  const TCase keep_none[] = {
      {"SELECT u FROM (SELECT UnitNo AS u FROM MeasuredData WHERE SampleID = 3) d ORDER BY u", 0},
      {"SELECT SampleID FROM SampleData WHERE SampleID IN (SELECT SampleID FROM MeasuredData)", 1},
      {"DELETE FROM SampleData WHERE SampleID IN (SELECT SampleID FROM MeasuredData WHERE Iron > 1000)", 0},
  };
  for (const TCase& c : keep_none) {
    SCOPED_TRACE(c.text);
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    if (std::string_view(c.text).starts_with("SELECT")) {
      RowsOf(c.text);
    } else {
      RunShipDataSql(c.text);
    }
    EXPECT_EQ(KeptTables(), c.kept);
  }
}

// An index a run made for itself lives as long as any cursor on its table: a table kept open
// would carry it on, and later statements would plan around an index that no open of theirs
// made. A table whose rows have such an index closes instead of being kept.
TEST_F(KeptQueryTablesTest, AnIndexARunMadeForItselfDoesNotOutliveTheRun) {
  RunShipDataSql("CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10))");
  RunShipDataSql("CREATE TABLE u (b INTEGER, k INTEGER, x VARCHAR(10))");
  RunShipDataSql(
      "INSERT INTO t (a, k, x) VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 3, 'd'), (5, 5, 'e')");
  RunShipDataSql(
      "INSERT INTO u (b, k, x) VALUES (1, 1, 'a'), (2, 2, 'b'), (3, 4, 'c'), (4, 1, 'd'), (5, 3, 'e')");
  const std::string join = "SELECT p.a, r.b FROM u r RIGHT JOIN t p ON p.k = r.k JOIN t s ON s.k = r.k";
  const auto plan_of_join = [&] {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(join);
    query.Open();
    RowTexts(query);
    const std::string plan = PlanText(query);
    query.Close();
    return plan;
  };
  ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
  const std::string fresh = plan_of_join();
  // t p is walked in k order through an index of the run's own, while the subquery keeps t z.
  RowsOf(
      "SELECT s.b FROM t p, u r JOIN u s ON s.k = r.k WHERE p.k = r.k AND (EXISTS (SELECT * FROM u w "
      "WHERE w.k = s.k AND w.b IN (SELECT s.b + z.a FROM t z)) AND r.k IS NOT NULL) AND EXISTS "
      "(SELECT * FROM u w WHERE w.k = p.k AND w.x <> r.x)");
  EXPECT_EQ(plan_of_join(), fresh);
}

// An index a later statement makes for itself on a table that a query keeps open goes with that
// statement all the same: the tables kept go first, as before a change of the table's
// definitions. Otherwise each order a statement asked for would stay as an index, kept up by
// every change of the table's rows, for as long as the table stays kept.
TEST_P(KeptQueryTablesBothWaysTest, AnIndexALaterStatementMakesForItselfGoesWithIt) {
  RunShipDataSql("CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10))");
  RunShipDataSql("CREATE TABLE u (k INTEGER, x VARCHAR(10))");
  RunShipDataSql("INSERT INTO t (a, k, x) VALUES (1, 1, 'd'), (2, 1, 'b'), (3, 2, 'c'), (4, 3, 'a')");
  RunShipDataSql("INSERT INTO u (k, x) VALUES (1, 'b'), (2, 'e'), (3, 'a')");
  ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
  TQVXQuery held;
  held.SetDatabaseName("ShipData");
  held.SetSQL("SELECT a FROM t WHERE k = :Sample ORDER BY a");
  held.Prepare();
  EXPECT_EQ(Run(held, 1), (TRows{"1", "2"}));
  ASSERT_EQ(KeptTables(), 1u);
  // Each block over t is read in the order of columns that no index of t leads with.
  const std::pair<const char*, TRows> ordered[] = {
      {"SELECT x FROM t UNION SELECT x FROM u", {"a", "b", "c", "d", "e"}},
      {"SELECT x, k FROM t INTERSECT SELECT x, k FROM u", {"a|3", "b|1"}},
      {"SELECT k, x FROM t EXCEPT SELECT k, x FROM u", {"1|d", "2|c"}},
  };
  for (const auto& [text, rows] : ordered) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RowsOf(text), rows);
    EXPECT_EQ(TemporaryIndexesOf("t"), 0u);
  }
  // The rows of the query that kept the table, after a change, as a new open reads them.
  RunShipDataSql("INSERT INTO t (a, k, x) VALUES (5, 1, 'f')");
  EXPECT_EQ(Run(held, 1), (TRows{"1", "2", "5"}));
  held.Unprepare();
}

// The session holds as many tables as the options allow: past that the oldest closes, and the
// ones the latest runs gave back stay to be taken.
TEST_F(KeptQueryTablesTest, PastTheBoundTheOldestKeptTableCloses) {
  options_.KeptQueryTables = 2;
  TQVXLocalSession& session = *ship_db_->EngineSession();
  session.ReleaseKeptQueryTables(nullptr);
  for (const char* text : {"SELECT EngineID FROM ShipEngine", "SELECT SampleID FROM SampleData",
                           "SELECT UnitNo, Iron FROM MeasuredData"})
    RowsOf(text);
  EXPECT_EQ(session.KeptQueryTableCount(), 2u);
  const auto any_table = [](const TQVXTable&) { return true; };
  for (const auto& [name, kept] :
       {std::pair{"ShipEngine", false}, {"SampleData", true}, {"MeasuredData", true}}) {
    int64_t mark = 0;
    TQVXHeldTable table = session.TakeKeptQueryTable(ship_db_.get(), name, any_table, mark);
    EXPECT_EQ(table != nullptr, kept) << name;
  }
  EXPECT_EQ(session.KeptQueryTableCount(), 0u);
}

// On a file that other processes open too, a table held open would meet their locks.
class KeptQueryTablesMultiUserTest : public TMultiUserShipData<KeptQueryTablesTest> {};

TEST_F(KeptQueryTablesMultiUserTest, AFileOtherProcessesShareKeepsNoTable) {
  ship_db_->Open();
  TQVXQuery query;
  PrepareUnits(query);
  EXPECT_EQ(Run(query, 1), (TRows{"1|11", "2|12"}));
  EXPECT_EQ(KeptTables(), 0u);
}

}  // namespace
}  // namespace qvx::testing
