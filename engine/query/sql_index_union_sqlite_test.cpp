// A restricted cursor whose WHERE no single index condition serves may find its records by the
// union of index walks its terms give (TQVXEngineOptions::IndexUnion): IN lists and BETWEEN of
// constants over indexed number columns, comparisons with constants, ANDs of which one term
// gives walks and ORs whose every term does. Every record the WHERE passes must lie on some walk,
// and every hit is tested against the whole WHERE: each statement gives SQLite's rows with the
// union on and off, in the cursor's order where the statement asks for one, and the plan shows
// the union only where the walks reach few of the table's records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class IndexUnionTest : public SqlDifferentialTest {
 protected:
  // tu: 300 rows; a (indexed) and f (indexed, descending) repeat their values and hold nulls,
  // c has no index, s is text.
  void CreateTables() {
    std::vector<std::string> texts = {
        "CREATE TABLE tu (id INTEGER PRIMARY KEY, a INTEGER, f FLOAT, c INTEGER, s VARCHAR(10))",
        "CREATE INDEX tu_a ON tu (a)", "CREATE INDEX tu_f ON tu (f DESC)"};
    std::string values;
    for (int id = 1; id <= 300; ++id) {
      const std::string a = id % 23 == 0 ? "NULL" : std::to_string((id * 37) % 101);
      const std::string f = id % 29 == 0 ? "NULL" : std::to_string((id * 53) % 97) + ".5";
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(id) + ", " + a + ", " + f +
                ", " + std::to_string(id % 7) + ", 'w" + std::to_string(id % 11) + "')";
    }
    texts.push_back("INSERT INTO tu VALUES " + values);
    ChangeBoth(texts);
  }

  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.IndexUnion}, {&options_.KeptCursorScan}});
  }

  std::string PlanOf(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    const std::string plan = PlanText(query);
    query.Close();
    return plan;
  }
};

TEST_F(IndexUnionTest, TheRowsTheWhereTakes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // IN lists: repeated keys, a key no row has, a null item, an item the column cannot hold
      // (no walk can stand for it: the table is read), one item.
      "SELECT id FROM tu WHERE a IN (5, 17, 99)",
      "SELECT id FROM tu WHERE a IN (5, 1000, NULL)",
      "SELECT id FROM tu WHERE a IN (5, 2.5)",
      "SELECT id FROM tu WHERE a IN (42)",
      "SELECT id FROM tu WHERE f IN (3.5, 40.5, 96.5)",
      // BETWEEN: on the descending index, an empty and a reversed range.
      "SELECT id FROM tu WHERE f BETWEEN 10 AND 12",
      "SELECT id FROM tu WHERE a BETWEEN 50 AND 50",
      "SELECT id FROM tu WHERE a BETWEEN 9 AND 3",
      // ORs over two indexes, arms that overlap, an arm without an index (the table is read).
      "SELECT id FROM tu WHERE a = 7 OR f = 20.5",
      "SELECT id FROM tu WHERE a IN (1, 2) OR a BETWEEN 2 AND 4 OR f > 95",
      "SELECT id FROM tu WHERE a < 3 OR f <= 1.5",
      "SELECT id FROM tu WHERE a = 7 OR c = 3",
      "SELECT id FROM tu WHERE a = 7 OR s = 'w3'",
      // ANDs: the term with walks first or later, the others tested on the hits; ANDs under ORs.
      "SELECT id FROM tu WHERE s LIKE 'w1%' AND a IN (10, 20, 30, 40)",
      "SELECT id FROM tu WHERE a IN (10, 20, 30, 40) AND c <> 2 AND f > 5",
      "SELECT id FROM tu WHERE (c = 1 AND f BETWEEN 30 AND 33) OR (a = 88 AND s > 'w5')",
      "SELECT id FROM tu WHERE (a IN (3, 4) OR f = 7.5) AND id > 100",
      "SELECT id FROM tu WHERE NOT (a IN (3, 4)) AND a < 6",
      // A subquery term beside the walks.
      "SELECT id FROM tu WHERE a IN (11, 12, 13) AND id IN (SELECT id FROM tu WHERE c > 2)",
      // In the cursor's order, and as the sides of set operations that read their sides ordered.
      "SELECT id, a FROM tu WHERE a IN (60, 8, 33) OR f BETWEEN 70 AND 71 ORDER BY a, id",
      "SELECT id FROM tu WHERE a IN (5, 6) UNION SELECT id FROM tu WHERE f BETWEEN 1 AND 4 ORDER BY 1",
      "SELECT a FROM tu WHERE a IN (5, 6, 7) OR f < 3 INTERSECT SELECT a FROM tu WHERE c = 2",
      "SELECT id FROM tu WHERE a BETWEEN 0 AND 30 EXCEPT SELECT id FROM tu WHERE a IN (1, 2, 3) ORDER BY 1",
      // Aggregates and DISTINCT over such a WHERE.
      "SELECT COUNT(*), MAX(id) FROM tu WHERE a IN (5, 17) OR f = 3.5",
      "SELECT DISTINCT a FROM tu WHERE a IN (5, 17, 18) OR a = 19",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(IndexUnionTest, TheInnerSideOfAJoin) {
  ChangeBoth({"CREATE TABLE Vessel (id INTEGER, name VARCHAR(20))",
              "CREATE TABLE Voyage (id INTEGER, vessel INTEGER, days INTEGER)",
              "CREATE UNIQUE INDEX VesselById ON Vessel (id)",
              "CREATE UNIQUE INDEX VoyageById ON Voyage (id)",
              "CREATE INDEX VoyageByVessel ON Voyage (vessel, days)",
              "INSERT INTO Vessel VALUES (1, 'cape'), (2, 'nord'), (3, 'ocean'), (4, 'west')",
              "INSERT INTO Voyage VALUES (1, 1, 1), (2, 1, 37), (3, 3, 5), (4, 4, 41), (5, 1, 1), (6, 2, 8), "
              "(7, 3, 15), (8, 4, 4), (9, 2, 3), (10, 1, 38)"});
  ExpectSqliteRows(
      "SELECT v.name, y.days FROM Vessel v JOIN Voyage y ON v.id = y.vessel WHERE y.vessel IN (4, 1)");
  ExpectSameRowSetAsOracle(
      "SELECT v.name, y.days FROM Vessel v JOIN Voyage y ON v.id = y.vessel WHERE y.vessel IN (4, 1)");
  ExpectSqliteRows(
      "SELECT v.name, y.days FROM Voyage y JOIN Vessel v ON v.id = y.vessel WHERE y.vessel IN (1, 3)");
}

TEST_F(IndexUnionTest, OrderedRowsComeInTheCursorsOrder) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Compared in order with SQLite's, with every fast path off and then on.
  ExpectSameRowsAsOracle("SELECT id, a FROM tu WHERE a IN (60, 8, 33) OR f BETWEEN 70 AND 71 ORDER BY a, id");
  ExpectSameRowsAsOracle("SELECT f, id FROM tu WHERE f IN (3.5, 96.5) OR a = 0 ORDER BY f DESC, id");
}

TEST_F(IndexUnionTest, ThePlanShowsTheUnionWhereItReadsFewRecords) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct TCase {
    std::string where;
    std::string way;
  };
  const std::vector<TCase> cases = {
      {"a IN (5, 17, 99)", "index union of 3 walks"},
      {"a = 7 OR f BETWEEN 10 AND 12", "index union of 2 walks"},
      {"s LIKE 'w1%' AND (a = 7 OR a = 9)", "index union of 2 walks"},
      // Most of the table, an arm without an index, a value no key holds: the table is read.
      {"a < 90 OR f = 3.5", "scan"},
      {"a = 7 OR c = 3", "scan"},
      {"a IN (5, 2.5)", "scan"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string text = "SELECT id FROM tu WHERE " + c.where;
    EXPECT_NE(PlanOf(text).find("(tu: " + c.way + ")"), std::string::npos) << PlanOf(text);
    options_.IndexUnion = false;
    EXPECT_NE(PlanOf(text).find("(tu: scan)"), std::string::npos) << PlanOf(text);
    options_.IndexUnion = true;
  }
}

}  // namespace
}  // namespace qvx::testing
