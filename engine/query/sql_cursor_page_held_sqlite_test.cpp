// Correlated IN and EXISTS subqueries under joins, and single-table queries in their key's order,
// over tables of several record pages give SQLite's rows whether a cursor keeps the record page of its last
// read for its next one or takes each page anew (TQVXEngineOptions::CursorRecordPageHeld), whether a
// restricted cursor takes its hit from the read that found it or reads it again (SearchHitReadOnce), with and
// without kept search plans, also after changes made between the statements while the statements' tables stay
// open: updates, deletes and inserts committed at once, and changes inside a transaction, read there and read
// again after their rollback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class CursorPageHeldTest : public SqlDifferentialTest {
 protected:
  // Three tables of kRows rows (a few record pages each) whose k and g repeat, with an index on
  // sc.g and one on sb.k, so that the subqueries are read by an index and by a scan.
  void CreateTables() {
    for (const char* table : {"sa", "sb", "sc"}) {
      const std::string name = table;
      const int salt = static_cast<int>(name[1] - 'a') + 1;
      std::string values;
      for (int id = 1; id <= kRows; ++id) {
        if (!values.empty()) values += ", ";
        values += "(" + std::to_string(id) + ", " + std::to_string((id * 7 * salt) % 50 + 1) + ", " +
                  std::to_string((id * 13 + salt) % 20 + 1) + ", " + std::to_string((id * 37 * salt) % 100) +
                  ")";
      }
      ASSERT_NO_FATAL_FAILURE(
          ChangeBoth({"CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)",
                      "INSERT INTO " + name + " VALUES " + values}));
    }
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({"CREATE INDEX sc_g ON sc (g)", "CREATE INDEX sb_k ON sb (k)"}));
  }

  // Every query in SQLite's rows with pages held and not, with kept search plans and not.
  void ExpectQueries() {
    static const std::vector<std::string> queries = {
        "SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.id < 40 AND b.id < 40 AND a.k IN "
        "(SELECT c.k FROM sc c WHERE c.g = b.g)",
        "SELECT a.id, b.id FROM sa a JOIN sb b ON a.k = b.k WHERE EXISTS (SELECT * FROM sc c WHERE c.g = a.g "
        "AND c.v > b.v)",
        "SELECT a.id, b.v FROM sa a, sb b WHERE a.g = b.g AND a.v > 60 AND b.id < 60 AND a.k IN (SELECT c.k "
        "FROM sc c WHERE c.v < b.v)",
        "SELECT COUNT(*) FROM sa a JOIN sb b ON a.k = b.k WHERE NOT EXISTS (SELECT * FROM sc c WHERE c.k = "
        "b.k AND c.g = a.g)",
        "SELECT a.id, b.id FROM sa a LEFT JOIN sb b ON a.k = b.k AND b.v > 50 WHERE a.g IN (SELECT c.g FROM "
        "sc c WHERE c.k = a.k)",
        "SELECT id, k, v FROM sb WHERE v > 30 AND g <> 4",
        // Steps of the primary key's own walk between constant keys, and between an outer row's.
        "SELECT id, k, v FROM sb WHERE id < 170 AND v > 30 ORDER BY id",
        "SELECT id, g FROM sa WHERE id >= 35 AND (k < 20 OR g = 3) ORDER BY id",
        "SELECT a.id FROM sa a WHERE a.v < 20 AND EXISTS (SELECT * FROM sb b WHERE b.id > a.id AND b.id < "
        "a.id + 9 AND b.v > 60) ORDER BY a.id",
    };
    for (const std::string& query : queries) {
      ASSERT_NO_FATAL_FAILURE(ExpectSqliteRowSetUnderEach(
          query,
          {{&options_.CursorRecordPageHeld}, {&options_.SearchHitReadOnce}, {&options_.KeptCursorScan}}));
    }
  }

  // A statement of each dialect that both must take.
  void RunBoth(const std::string& own, const std::string& oracle) {
    ASSERT_FALSE(RunOwnOnce(own, false).failed) << own;
    ASSERT_FALSE(RunOracle(oracle, false).failed) << oracle;
  }

  static constexpr int kRows = 240;
};

TEST_F(CursorPageHeldTest, JoinsWithCorrelatedSubqueriesGiveSqlitesRowsAroundChanges) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  ASSERT_NO_FATAL_FAILURE(ExpectQueries());
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"UPDATE sb SET v = v + 17 WHERE g < 8", "DELETE FROM sa WHERE k > 40",
                  "DELETE FROM sc WHERE g = 5", "INSERT INTO sc VALUES (1001, 3, 5, 99), (1002, 9, 6, 1)"}));
  ASSERT_NO_FATAL_FAILURE(ExpectQueries());
  ASSERT_NO_FATAL_FAILURE(RunBoth("START TRANSACTION", "BEGIN"));
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"UPDATE sa SET k = k + 1 WHERE v > 50", "DELETE FROM sb WHERE v < 20",
                                      "INSERT INTO sa VALUES (2001, 4, 4, 70), (2002, 8, 8, 80)"}));
  ASSERT_NO_FATAL_FAILURE(ExpectQueries());
  ASSERT_NO_FATAL_FAILURE(RunBoth("ROLLBACK", "ROLLBACK"));
  ASSERT_NO_FATAL_FAILURE(ExpectQueries());
}

}  // namespace
}  // namespace qvx::testing
