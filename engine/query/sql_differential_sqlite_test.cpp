// A differential test against SQLite: a seeded run of generated statements in the part of SQL
// where the two dialects agree (CREATE TABLE and CREATE INDEX, INSERT, UPDATE, DELETE; joins;
// scalar, IN, EXISTS and correlated subqueries; GROUP BY with HAVING; DISTINCT; ORDER BY; TOP
// against LIMIT; UNION, INTERSECT and EXCEPT of two and three blocks, sorted as a whole or read by
// TOP as a derived table;
// START TRANSACTION ... ROLLBACK against BEGIN ... ROLLBACK) runs on a vessel database and on
// SQLite's memory database. Every result, every count of changed rows, every refusal and the
// table contents after each change must be equal.
//
// The data keeps to what both read alike: lower-case words (no '' texts, which this dialect
// reads as NULL), integers and halves, NULL only in numeric columns, and no division. A
// comparison with a null is False in this dialect, never null, so NOT is only put over columns
// without nulls.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/statements/query_nodes.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// ---- the generator ----

class TStatementGenerator {
 public:
  explicit TStatementGenerator(uint32_t seed) : random_(seed) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  template <typename T>
  const T& OneOf(const std::vector<T>& items) {
    return items[static_cast<size_t>(Pick(0, static_cast<int>(items.size()) - 1))];
  }

  std::string Port() { return OneOf(kPorts); }
  std::string Days() { return Chance(10) ? "NULL" : std::to_string(Pick(1, 40)); }
  std::string Cargo() { return Chance(10) ? "NULL" : std::to_string(Pick(0, 60)) + (Chance(50) ? ".5" : ""); }

  // A condition on Voyage (qualified by prefix when given).
  std::string VoyageCondition(const std::string& prefix = "", int depth = 0) {
    const std::string p = prefix.empty() ? "" : prefix + ".";
    std::string term;
    switch (Pick(0, 9)) {
      case 0:
        term = p + "days > " + std::to_string(Pick(0, 40));
        break;
      case 1:
        term = p + "cargo < " + std::to_string(Pick(0, 60)) + ".5";
        break;
      case 2:
        term = p + "port = '" + Port() + "'";
        break;
      case 3:
        term = p + "vessel IN (" + std::to_string(Pick(1, 6)) + ", " + std::to_string(Pick(1, 6)) + ")";
        break;
      case 4:
        term = p + (Chance(50) ? "days IS NULL" : "cargo IS NOT NULL");
        break;
      case 5: {
        const int low = Pick(0, 30);
        term = p + "days BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + Pick(0, 15));
        break;
      }
      case 6:
        term = p + "port LIKE '" + Port().substr(0, 1) + "%'";
        break;
      case 7:
        term = p + "days + " + std::to_string(Pick(1, 5)) + " <= " + p + "cargo";
        break;
      case 8:
        // A comparison with a null is False here, never null, so NOT stays on columns without
        // nulls.
        term = Chance(50) ? "NOT (" + p + "id >= " + std::to_string(Pick(5, 60)) + ")"
                          : "NOT (" + p + "port = '" + Port() + "' OR " + p +
                                "vessel = " + std::to_string(Pick(1, 7)) + ")";
        break;
      default:
        term = p + "id <> " + std::to_string(Pick(1, 60));
        break;
    }
    if (depth < 2 && Chance(35))
      return "(" + term + (Chance(50) ? " AND " : " OR ") + VoyageCondition(prefix, depth + 1) + ")";
    return term;
  }

  std::string VesselCondition(const std::string& prefix = "") {
    const std::string p = prefix.empty() ? "" : prefix + ".";
    switch (Pick(0, 3)) {
      case 0:
        return p + "fleet = " + std::to_string(Pick(1, 3));
      case 1:
        return p + "tonnage > " + std::to_string(Pick(5, 50)) + "000";
      case 2:
        return p + "name <> '" + OneOf(kVesselNames) + "'";
      default:
        return p + "id <= " + std::to_string(Pick(1, 6));
    }
  }

  int NextVoyageId() { return ++last_voyage_id_; }

  static inline const std::vector<std::string> kPorts = {"antwerp",   "houston", "rotterdam", "santos",
                                                         "singapore", "hamburg", "busan",     "durban"};
  static inline const std::vector<std::string> kVesselNames = {"nordicstar",  "balticwind",  "oceanpearl",
                                                               "capeclipper", "polarbreeze", "tasmanhawk"};

 private:
  std::mt19937 random_;
  int last_voyage_id_ = 0;
};

// One statement of the run, in both dialects.
struct TDiffStatement {
  std::string own;
  std::string oracle;
  bool is_query = false;
  // Rows compare in order (a total ORDER BY); otherwise as sorted lists.
  bool ordered = false;
};

// INSERT, UPDATE and DELETE count the rows they change.
bool CountsRows(const std::string& text) {
  return text.rfind("INSERT", 0) == 0 || text.rfind("UPDATE", 0) == 0 || text.rfind("DELETE", 0) == 0;
}

TDiffStatement Same(std::string text, bool is_query = false, bool ordered = false) {
  return {text, text, is_query, ordered};
}

// in_transaction: no statement that a refusal stops halfway (inside a transaction the rows a
// statement changed before its failure stay until the transaction ends; SQLite takes them back).
// Scalar, IN, EXISTS and correlated subqueries, in queries and in changes. The correlated ones
// equate columns with nulls (days, cargo) and read values with nulls, and IN shows unknown apart
// from false.
TDiffStatement NextSubqueryStatement(TStatementGenerator& g) {
  switch (g.Pick(0, 14)) {
    case 14:
      // A correlated EXISTS of a projection of a constant, with no equality to key its rows by:
      // its answer is read as its tree makes the rows, which may be counted in one search.
      return Same(std::string("SELECT y.id FROM Voyage y WHERE ") + (g.Chance(50) ? "NOT " : "") +
                      "EXISTS (SELECT 1 FROM Voyage z WHERE z.days > y.days AND z.vessel <> y.vessel AND " +
                      g.VoyageCondition("z") + ")",
                  true);
    case 12:
      // Two levels, the inner one reading the outermost row by its table's real name while both
      // subqueries read that table under aliases, and counting the rows of its projection of a
      // constant. The levels keep to the first voyages: with the fast paths off each outer row
      // runs the levels below it anew, so that the work grows with the square of the bound, and
      // half of the first fill shows the same shapes.
      return Same(
          "SELECT id, (SELECT COUNT(*) FROM Voyage y WHERE y.id <= 15 AND EXISTS (SELECT 1 FROM Voyage z "
          "WHERE "
          "z.days > "
          "y.days AND z.vessel < Voyage.vessel AND " +
              g.VoyageCondition("z") + ")) FROM Voyage WHERE Voyage.id <= 15",
          true);
    case 13:
      // Three levels, the innermost reading the middle row and the outermost one; the middle
      // levels keep to the first voyages as above.
      return Same(
          "SELECT Vessel.id, (SELECT COUNT(*) FROM Voyage y WHERE y.id <= 15 AND y.vessel <> Vessel.id AND "
          "EXISTS (SELECT "
          "* FROM Voyage z WHERE z.id <= 30 AND z.port = y.port AND z.days < y.days AND EXISTS (SELECT * "
          "FROM Vessel w "
          "WHERE w.id = z.vessel AND w.fleet = Vessel.fleet))) FROM Vessel WHERE " +
              g.VesselCondition(),
          true);
    case 0:
      return Same("SELECT id, days FROM Voyage WHERE days > (SELECT MIN(days) FROM Voyage WHERE " +
                      g.VoyageCondition() + ")",
                  true);
    case 1:
      return Same("SELECT id, port FROM Voyage WHERE vessel IN (SELECT id FROM Vessel WHERE " +
                      g.VesselCondition() + ")",
                  true);
    case 2:
      return Same(
          "SELECT v.name FROM Vessel v WHERE EXISTS (SELECT * FROM Voyage y WHERE y.vessel = v.id AND " +
              g.VoyageCondition("y") + ")",
          true);
    case 3:
      return Same("SELECT v.id, (SELECT COUNT(*) FROM Voyage y WHERE y.vessel = v.id) FROM Vessel v WHERE " +
                      g.VesselCondition("v"),
                  true);
    case 4:
      return Same(
          "SELECT y.id FROM Voyage y WHERE y.cargo >= (SELECT MAX(z.cargo) FROM Voyage z WHERE z.port = "
          "y.port)",
          true);
    case 8: {
      const std::string in = "a.cargo IN (SELECT b.cargo FROM Voyage b WHERE b.days = a.days AND " +
                             g.VoyageCondition("b") + ")";
      return Same(
          "SELECT a.id, CASE WHEN " + in + " THEN 1 WHEN NOT (" + in + ") THEN 0 ELSE 9 END FROM Voyage a",
          true);
    }
    case 9:
      return Same(
          "SELECT v.id, y.id FROM Vessel v JOIN Voyage y ON y.vessel = v.id WHERE NOT EXISTS (SELECT * FROM "
          "Voyage z WHERE z.port = y.port AND z.days = v.fleet AND " +
              g.VoyageCondition("z") + ")",
          true);
    case 10:
      return Same(
          "SELECT y.id, (SELECT COUNT(*) FROM Voyage z WHERE y.cargo = z.cargo AND z.vessel = y.vessel + " +
              std::to_string(g.Pick(0, 1)) + ") FROM Voyage y WHERE " + g.VoyageCondition("y"),
          true);
    case 11:
      return Same(
          "SELECT y.id FROM Voyage y WHERE y.days NOT IN (SELECT z.days FROM Voyage z WHERE z.port = "
          "y.port AND " +
              g.VoyageCondition("z") + ")",
          true);
    case 5:
      return Same("UPDATE Voyage SET days = (SELECT fleet FROM Vessel v WHERE v.id = Voyage.vessel) WHERE " +
                  g.VoyageCondition());
    case 6:
      return Same("DELETE FROM Voyage WHERE vessel IN (SELECT id FROM Vessel WHERE " + g.VesselCondition() +
                  ") AND days > " + std::to_string(g.Pick(25, 40)));
    default:
      return Same(
          "UPDATE Vessel SET tonnage = tonnage + 100 WHERE id NOT IN (SELECT vessel FROM Voyage WHERE " +
          g.VoyageCondition() + " AND vessel IS NOT NULL)");
  }
}

// A projection of one table whose WHERE fixes the first column of one of its indexes by an
// equality with a constant (Voyage's vessel of VoyageByVessel, or the id of VoyageById or
// VesselById): alone, with the index's second column fixed too, or beside a residual term; with
// and without ORDER BY. A kept tree of such a query may read the key's rows off the index, and
// must show the rows the table stepped shows. The constant is now and then written first, of
// another type than the column's (3.0), or one the column cannot hold (2.5), which no row equals.
TDiffStatement NextKeyedProjection(TStatementGenerator& g) {
  const auto constant = [&g](int low, int high) {
    const std::string whole = std::to_string(g.Pick(low, high));
    switch (g.Pick(0, 9)) {
      case 0:
        return whole + ".0";
      case 1:
        return whole + ".5";
      default:
        return whole;
    }
  };
  const auto equality = [&g](const std::string& column, const std::string& value) {
    return g.Chance(20) ? value + " = " + column : column + " = " + value;
  };
  if (g.Chance(25)) {
    std::string where = equality("id", constant(1, 7));
    if (g.Chance(50)) where += " AND " + g.VesselCondition();
    const bool ordered = g.Chance(50);
    return Same("SELECT name, fleet, tonnage FROM Vessel WHERE " + where + (ordered ? " ORDER BY name" : ""),
                true, ordered);
  }
  std::string where;
  if (g.Chance(30)) {
    where = equality("id", constant(1, 45));
  } else {
    where = equality("vessel", constant(1, 7));
    // The index's second column fixed too: the key takes both.
    if (g.Chance(30)) where += " AND " + equality("days", constant(1, 40));
  }
  if (g.Chance(60)) where += " AND " + g.VoyageCondition();
  static const std::vector<std::string> kSelectLists = {
      "id, port, days", "port, cargo, id", "id, days * 2, cargo", "vessel, id, port, days, cargo"};
  const std::string select = "SELECT " + g.OneOf(kSelectLists) + " FROM Voyage WHERE " + where;
  switch (g.Pick(0, 3)) {
    case 0:
      return Same(select + " ORDER BY id", true, true);
    case 1:
      return Same(select + " ORDER BY port DESC, id", true, true);
    case 2:
      // days holds nulls, which the two may place apart in the order: the rows compare as a set.
      return Same(select + " ORDER BY days, id", true);
    default:
      return Same(select, true);
  }
}

TDiffStatement NextStatement(TStatementGenerator& g, bool in_transaction) {
  if (g.Chance(15)) return NextSubqueryStatement(g);
  if (g.Chance(8)) return NextKeyedProjection(g);
  switch (g.Pick(0, 19)) {
    case 0:
    case 1: {
      std::string values;
      const int rows = g.Pick(1, 3);
      for (int i = 0; i < rows; ++i) {
        if (i > 0) values += ", ";
        values += "(" + std::to_string(g.NextVoyageId()) + ", " + std::to_string(g.Pick(1, 7)) + ", '" +
                  g.Port() + "', " + g.Days() + ", " + g.Cargo() + ")";
      }
      return Same("INSERT INTO Voyage (id, vessel, port, days, cargo) VALUES " + values);
    }
    case 2:
      if (in_transaction) return Same("DELETE FROM Voyage WHERE id = " + std::to_string(g.Pick(1, 40)));
      // A repeated id: the unique index refuses the whole statement on both sides.
      return Same("INSERT INTO Voyage (id, vessel, port, days, cargo) VALUES (" +
                  std::to_string(g.NextVoyageId()) + ", 1, 'busan', 3, 4), (" +
                  std::to_string(g.Pick(1, 20)) + ", 2, 'durban', 5, 6)");
    case 3:
      return Same("UPDATE Voyage SET days = days + " + std::to_string(g.Pick(1, 4)) +
                  ", cargo = cargo * 2 WHERE " + g.VoyageCondition());
    case 4:
      return Same("UPDATE Voyage SET port = '" + g.Port() + "', days = " + g.Days() + " WHERE " +
                  g.VoyageCondition());
    case 5:
      return Same("DELETE FROM Voyage WHERE " + g.VoyageCondition() + " AND days > " +
                  std::to_string(g.Pick(20, 40)));
    case 6:
      return Same(
          "SELECT id, vessel, port, days, cargo FROM Voyage WHERE " + g.VoyageCondition() + " ORDER BY id",
          true, true);
    case 7:
      return Same("SELECT DISTINCT port FROM Voyage WHERE " + g.VoyageCondition(), true);
    case 8: {
      // Odd thresholds group by vessel, whose groups are read off the index VoyageByVessel.
      const int threshold = g.Pick(0, 3);
      const std::string column = threshold % 2 == 0 ? "port" : "vessel";
      return Same("SELECT " + column + ", COUNT(*), SUM(days), MIN(cargo), MAX(days) FROM Voyage GROUP BY " +
                      column + " HAVING COUNT(*) > " + std::to_string(threshold),
                  true);
    }
    case 9: {
      const std::string n = std::to_string(g.Pick(1, 8));
      const std::string direction = g.Chance(50) ? "" : " DESC";
      return {"SELECT TOP " + n + " id, port, cargo FROM Voyage WHERE cargo IS NOT NULL ORDER BY cargo" +
                  direction + ", id",
              "SELECT id, port, cargo FROM Voyage WHERE cargo IS NOT NULL ORDER BY cargo" + direction +
                  ", id LIMIT " + n,
              true, true};
    }
    case 10:
      return Same("SELECT v.name, y.port, y.days FROM Vessel v JOIN Voyage y ON v.id = y.vessel WHERE " +
                      g.VoyageCondition("y"),
                  true);
    case 11:
      return Same("SELECT v.name, y.id FROM Vessel v LEFT JOIN Voyage y ON v.id = y.vessel AND y.days > " +
                      std::to_string(g.Pick(10, 40)),
                  true);
    case 12: {
      static const std::vector<std::string> kSetOperators = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
      // A third block joins by an operator both dialects read from left to right (INTERSECT binds
      // tighter here), so that the merge above reads the rows of the merge below.
      static const std::vector<std::string> kOuterOperators = {"UNION", "UNION ALL", "EXCEPT"};
      std::string text = "SELECT port FROM Voyage WHERE " + g.VoyageCondition() + " " +
                         g.OneOf(kSetOperators) + " SELECT port FROM Voyage WHERE " + g.VoyageCondition();
      if (g.Chance(50))
        text += " " + g.OneOf(kOuterOperators) + " SELECT port FROM Voyage WHERE " + g.VoyageCondition();
      // The whole sorted, either way, by position or by name; or its first rows under TOP over it
      // as a derived table (SQLite's LIMIT). The ports are texts of one case, so that both
      // dialects sort them alike.
      static const std::vector<std::string> kOrders = {"1", "1 DESC", "port", "port DESC"};
      const int form = g.Pick(0, 2);
      if (form == 1) return Same(text + " ORDER BY " + g.OneOf(kOrders), true, true);
      if (form == 2) {
        const std::string n = std::to_string(g.Pick(1, 6));
        const std::string order = g.Chance(50) ? "port" : "port DESC";
        return {"SELECT TOP " + n + " port FROM (" + text + ") AS d ORDER BY " + order,
                "SELECT port FROM (" + text + ") AS d ORDER BY " + order + " LIMIT " + n, true, true};
      }
      return Same(text, true);
    }
    case 13:
      return Same(
          "SELECT v.fleet, COUNT(y.id), SUM(y.cargo) FROM Vessel v JOIN Voyage y ON v.id = y.vessel GROUP BY "
          "v.fleet HAVING SUM(y.cargo) > " +
              std::to_string(g.Pick(0, 100)),
          true);
    case 14:
      return Same(
          "SELECT vessel, port, days FROM Voyage WHERE " + g.VoyageCondition() + " ORDER BY vessel, id", true,
          false);
    case 15:
      return Same("UPDATE Vessel SET tonnage = tonnage + " + std::to_string(g.Pick(1, 9)) + "00 WHERE " +
                  g.VesselCondition());
    case 16:
      return Same("SELECT DISTINCT v.fleet, y.port FROM Vessel v, Voyage y WHERE v.id = y.vessel AND " +
                      g.VesselCondition("v"),
                  true);
    case 17:
      return Same(
          "SELECT COUNT(*), MIN(days), MAX(cargo), SUM(vessel) FROM Voyage WHERE " + g.VoyageCondition(),
          true);
    case 18:
      return Same("UPDATE Voyage SET cargo = days * 2 + 1 WHERE " + g.VoyageCondition());
    default:
      return Same("SELECT name, fleet, tonnage FROM Vessel WHERE " + g.VesselCondition() +
                      " ORDER BY tonnage DESC, id",
                  true, true);
  }
}

// The sessions a run covers: KORVEX_SQL_DIFF_SESSIONS="first-last" (scripts/sql-differential.sh)
// seeds each one's generator with the fixed seed plus its number; else the one fixed session.
constexpr uint32_t kFixedSeed = 20261213;

std::pair<uint32_t, uint32_t> StatementSessions() {
  unsigned first = 0;
  unsigned last = 0;
  if (const char* range = std::getenv("KORVEX_SQL_DIFF_SESSIONS"))
    if (std::sscanf(range, "%u-%u", &first, &last) == 2 && first <= last) return {first, last};
  return {0, 0};
}

TEST_F(SqlDifferentialTest, GeneratedStatementsAgreeWithSqlite) {
  const auto run_session = [&](uint32_t seed) {
    std::vector<TDiffStatement> setup = {
        Same("CREATE TABLE Vessel (id INTEGER, name VARCHAR(20), fleet INTEGER, tonnage FLOAT)"),
        Same("CREATE TABLE Voyage (id INTEGER, vessel INTEGER, port VARCHAR(20), days INTEGER, cargo FLOAT)"),
        Same("CREATE UNIQUE INDEX VesselById ON Vessel (id)"),
        Same("CREATE UNIQUE INDEX VoyageById ON Voyage (id)"),
        Same("CREATE INDEX VoyageByVessel ON Voyage (vessel, days)"),
    };
    TStatementGenerator g(seed);
    for (int id = 1; id <= 6; ++id) {
      setup.push_back(Same("INSERT INTO Vessel VALUES (" + std::to_string(id) + ", '" +
                           TStatementGenerator::kVesselNames[static_cast<size_t>(id - 1)] + "', " +
                           std::to_string(g.Pick(1, 3)) + ", " + std::to_string(g.Pick(5, 60)) + "000)"));
    }
    for (int i = 0; i < 30; ++i) {
      setup.push_back(Same("INSERT INTO Voyage VALUES (" + std::to_string(g.NextVoyageId()) + ", " +
                           std::to_string(g.Pick(1, 7)) + ", '" + g.Port() + "', " + g.Days() + ", " +
                           g.Cargo() + ")"));
    }

    int differences = 0;
    int compared = 0;
    // The run is worth something only when many statements find rows.
    int queries_with_rows = 0;
    int changes_with_rows = 0;
    int refusals = 0;
    const auto check = [&](const TDiffStatement& statement) {
      ++compared;
      const TDiffOutcome own = RunOwn(statement.own, statement.is_query);
      const TDiffOutcome oracle = RunOracle(statement.oracle, statement.is_query);
      bool same = own.failed == oracle.failed;
      TDiffRows own_rows = own.rows;
      TDiffRows oracle_rows = oracle.rows;
      if (!statement.ordered) {
        std::sort(own_rows.begin(), own_rows.end());
        std::sort(oracle_rows.begin(), oracle_rows.end());
      }
      if (same && !own.failed)
        same = own_rows == oracle_rows && (!CountsRows(statement.own) || own.changes == oracle.changes);
      if (same && !statement.is_query) {
        for (const char* table : {"Vessel", "Voyage"}) {
          const TDiffRows own_table = OwnTable(table);
          const TDiffRows oracle_table = OracleTable(table);
          if (own_table != oracle_table) {
            same = false;
            std::string shown;
            for (size_t r = 0; r < std::max(own_table.size(), oracle_table.size()); ++r) {
              const std::string mine = r < own_table.size() ? own_table[r] : "-";
              const std::string theirs = r < oracle_table.size() ? oracle_table[r] : "-";
              if (mine != theirs && shown.size() < 2000) shown += "\n    " + mine + "  /  " + theirs;
            }
            ADD_FAILURE() << "table " << table << " differs after: " << statement.own << shown;
          }
        }
      }
      queries_with_rows += statement.is_query && !own.rows.empty() ? 1 : 0;
      changes_with_rows += !statement.is_query && own.changes > 0 ? 1 : 0;
      refusals += own.failed ? 1 : 0;
      if (!same && ++differences <= 10) {
        std::string own_text = own.failed ? "error " + own.error : std::to_string(own.changes) + " changed";
        std::string oracle_text =
            oracle.failed ? "error " + oracle.error : std::to_string(oracle.changes) + " changed";
        for (const std::string& row : own_rows) own_text += "\n    " + row;
        for (const std::string& row : oracle_rows) oracle_text += "\n    " + row;
        ADD_FAILURE() << statement.own << "\n  own: " << own_text << "\n  sqlite: " << oracle_text;
      }
    };
    for (const TDiffStatement& statement : setup) check(statement);

    for (int round = 0; round < 10; ++round) {
      for (int i = 0; i < 40; ++i) check(NextStatement(g, false));
      // A transaction taken back: its changes show inside it and are gone after.
      check({"START TRANSACTION", "BEGIN", false, false});
      for (int i = 0; i < 4; ++i) check(NextStatement(g, true));
      check(Same("ROLLBACK"));
    }
    EXPECT_EQ(differences, 0) << "of " << compared << " statements";
    EXPECT_GE(compared, 500);
    EXPECT_GE(queries_with_rows, 150);
    EXPECT_GE(changes_with_rows, 120);
    // Refusals are few; a session of another seed may have fewer than the fixed one.
    if (seed == kFixedSeed) {
      EXPECT_GE(refusals, 5);
    }
    std::printf(
        "session %u: %d statements, %d queries with rows, %d changes of rows, %d refused on both sides, "
        "%d differ\n",
        seed, compared, queries_with_rows, changes_with_rows, refusals, differences);
  };
  const auto [first_session, last_session] = StatementSessions();
  for (uint32_t session = first_session; session <= last_session; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    if (session > first_session) {
      for (const char* text : {"DROP TABLE Vessel", "DROP TABLE Voyage"}) {
        ASSERT_FALSE(RunOwn(text, false).failed) << text;
        ASSERT_FALSE(RunOracle(text, false).failed) << text;
      }
    }
    run_session(kFixedSeed + session);
  }
}

}  // namespace
}  // namespace qvx::testing
