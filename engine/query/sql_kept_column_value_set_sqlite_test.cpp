// A correlated subquery under IN that its cache answers per outer value keeps its first column,
// and answers each value asked from those values hashed where their kind is keyed surely
// (TQVXEngineOptions::KeptColumnValueSet); any other value asked searches the kept values. The
// subqueries here are tied to the outer row by inequalities, so that no keyed answers serve them:
// whole numbers, fractions and whole floats across INTEGER and FLOAT, texts, nulls in the column
// and among the values asked, and NOT IN. Every statement gives SQLite's rows with the hashing off
// and on, with the cache's other parts and the streamed answers on and off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class KeptColumnValueSetTest : public SqlDifferentialTest {
 protected:
  // tk: n and s repeat and hold nulls; d holds whole floats equal to some n, fractions and a null.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tk (id INTEGER PRIMARY KEY, n INTEGER, d FLOAT, s VARCHAR(10))",
                "INSERT INTO tk VALUES (1, 4, 2.0, 'pear'), (2, 2, 4.5, 'Pear'), (3, NULL, 1.0, 'fig'), "
                "(4, 1, NULL, NULL), (5, 4, -0.5, 'kiwi'), (6, -3, 4.0, 'fig'), (7, 2, -3.0, 'apple'), "
                "(8, 9, 2.5, 'pear')"});
  }

  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.KeptColumnValueSet},
                                       {&options_.SubqueryKeyedAnswers, &options_.SubqueryStream},
                                       {&options_.SubqueryTreeKept, &options_.SubqueryOuterValuesHeld}});
    ExpectSameRowSetAsOracle(text);
  }
};

TEST_F(KeptColumnValueSetTest, InAnsweredFromTheKeptColumnPerOuterValue) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT o.id FROM tk o WHERE o.n IN (SELECT x.n FROM tk x WHERE x.id < o.id)",
      "SELECT o.id, CASE WHEN o.n IN (SELECT x.n FROM tk x WHERE x.id > o.id) THEN 1 ELSE 0 END FROM tk o",
      // A float asked of whole numbers, and a whole number of floats with fractions among them.
      "SELECT o.id FROM tk o WHERE o.d IN (SELECT x.n FROM tk x WHERE x.id <> o.id)",
      "SELECT o.id FROM tk o WHERE o.n IN (SELECT x.d FROM tk x WHERE x.id > o.id - 3)",
      "SELECT o.id FROM tk o WHERE o.d + 0.5 IN (SELECT x.d FROM tk x WHERE x.id <> o.id)",
      // Texts, which differ in case only between rows 1 and 2.
      "SELECT o.id FROM tk o WHERE o.s IN (SELECT x.s FROM tk x WHERE x.id < o.id)",
      // NOT IN meets the nulls of the column and of the values asked.
      "SELECT o.id FROM tk o WHERE o.n NOT IN (SELECT x.n FROM tk x WHERE x.id < o.id)",
      // True, false and unknown apart.
      "SELECT o.id, CASE WHEN o.d NOT IN (SELECT x.d FROM tk x WHERE x.id >= o.id) THEN 1 WHEN o.d IN "
      "(SELECT x.d FROM tk x WHERE x.id >= o.id) THEN 0 ELSE 2 END FROM tk o",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

}  // namespace
}  // namespace qvx::testing
