// A correlated subquery whose tree is kept answers from what the same text answered in the
// statements before (SubqueryAnswersKept) while the table it reads stands as it was: its rows
// must be SQLite's right after rows of that table are added, changed and deleted, after the
// table is made anew with other rows, and where the same text reads outer columns of other
// tables, types and levels, and after the date settings change; every statement with the switch
// off and on.

#include <gtest/gtest.h>

#include <string>

#include "engine/query/testing/sql_differential_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class SqlSubqueryAnswersKeptTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    // tm's k is a float whose values meet tk's integers, and p's ids point at tk's rows.
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE tk (id INTEGER PRIMARY KEY, k INTEGER, a INTEGER)",
        "CREATE TABLE tm (id INTEGER PRIMARY KEY, k FLOAT, a INTEGER)",
        "INSERT INTO tk VALUES (1, 10, 5), (2, 20, 3), (3, 30, 8), (4, 40, 1), (5, 20, 3), (6, NULL, 2)",
        "INSERT INTO tm VALUES (1, 10.0, 7), (2, 25.5, 3), (3, 40.0, NULL), (4, NULL, 1)",
    }));
  }

  // SQLite's rows with the switch off and on, the answers kept before used where they serve.
  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.SubqueryAnswersKept}});
  }

  static bool AnswersKept(const std::string& plan) { return plan.find("answers kept") != std::string::npos; }
};

const char* const kTexts[] = {
    "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tk o",
    "SELECT id FROM tk o WHERE EXISTS (SELECT 1 FROM tk x WHERE x.a < o.a AND x.k > o.k)",
    "SELECT id, (SELECT MAX(x.a) FROM tk x WHERE x.k < o.k) FROM tk o",
};

TEST_F(SqlSubqueryAnswersKeptTest, TheNextStatementAnswersFromTheKeptAnswersWhileTheTableStandsAsItWas) {
  // Under WHERE, where the plan text shows the subquery.
  const std::string text = "SELECT id FROM tk o WHERE (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) > 0";
  const std::string first = RowsAndPlanOnceRead(text);
  EXPECT_FALSE(AnswersKept(first)) << first;
  const std::string second = RowsAndPlanOnceRead(text);
  EXPECT_TRUE(AnswersKept(second)) << second;
  // The same rows, and fewer runs: only the first outer row builds and runs the tree.
  EXPECT_EQ(first.substr(0, first.find('\n')), second.substr(0, second.find('\n')));
  EXPECT_NE(second.find("runs 1)"), std::string::npos) << second;
  options_.SubqueryAnswersKept = false;
  const std::string off = RowsAndPlanOnceRead(text);
  EXPECT_FALSE(AnswersKept(off)) << off;
  options_.SubqueryAnswersKept = true;

  // Each change to the subquery's table moves its records on: the answers kept before go. A
  // change to the outer table alone keeps them.
  for (const char* change : {"INSERT INTO tk VALUES (7, 35, 9), (8, 15, 0)",
                             "UPDATE tk SET k = k + 5 WHERE a < 4", "DELETE FROM tk WHERE id IN (1, 7)",
                             "UPDATE tk SET a = NULL WHERE id = 3", "INSERT INTO tm VALUES (5, 30.0, 2)"}) {
    SCOPED_TRACE(change);
    for (const char* kept : kTexts) ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(kept));
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({change}));
    for (const char* kept : kTexts) {
      ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(kept));
      ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(kept));
    }
  }
}

TEST_F(SqlSubqueryAnswersKeptTest, ATableMadeAnewWithOtherRowsIsReadAnew) {
  for (const char* text : kTexts) ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(text));
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"DROP TABLE tk", "CREATE TABLE tk (id INTEGER PRIMARY KEY, k INTEGER, a INTEGER)",
                  "INSERT INTO tk VALUES (1, 10, 1), (2, 50, 9), (3, 5, 4), (6, 30, 2)"}));
  for (const char* text : kTexts) ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(text));
}

TEST_F(SqlSubqueryAnswersKeptTest, TheSameTextOverOtherOuterColumnsAnswersForThem) {
  // Subquery texts over outer columns of another table, type, level and name, one statement
  // after the other, so that each meets the answers the ones before kept.
  for (const char* text : {
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tk o",
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tm o",
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.a) FROM tk o",
           "SELECT p.id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tm p JOIN tk o ON o.id = p.id",
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tk o",
           "SELECT id, (SELECT COUNT(*) FROM tk AS x WHERE x.k > tk.k) FROM tk",
           "SELECT id, (SELECT COUNT(*) FROM tk AS x WHERE x.k > tk.k) FROM tm AS tk",
           "SELECT id, (SELECT COUNT(*) FROM tk AS x WHERE x.k > tk.k) FROM tk",
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > k) FROM tm",
           "SELECT id FROM tm o WHERE EXISTS (SELECT 1 FROM tk x WHERE x.a < o.a AND x.k > o.k)",
           "SELECT id FROM tk o WHERE EXISTS (SELECT 1 FROM tk x WHERE x.a < o.a AND x.k > o.k)",
           "SELECT id, (SELECT MAX(x.a) FROM tk x WHERE x.k < o.k) FROM tm o",
           "SELECT id, (SELECT MAX(x.a) FROM tk x WHERE x.k < o.k) FROM tk o",
           "SELECT id FROM tm o WHERE EXISTS (SELECT 1 FROM tk q WHERE q.id = o.id AND (SELECT COUNT(*) FROM "
           "tk x "
           "WHERE x.k > o.k) > 1)",
       })
    ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows(text));
}

TEST_F(SqlSubqueryAnswersKeptTest, AnswersReadUnderOtherDateSettingsAreReadAnew) {
  // The text's dates read as February 1 and January 3 under "m/d/yyyy", as January 2 and March 1
  // under "d/m/yyyy": the subquery finds rows only under the second.
  const std::string text =
      "SELECT id FROM tk o WHERE (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND "
      "CAST('02/01/2020' AS DATE) < CAST('01/03/2020' AS DATE)) > 0";
  const auto rows = [&] {
    const std::string read = RowsAndPlanOnceRead(text);
    return read.substr(0, read.find('\n'));
  };
  const std::string month_first = rows();
  EXPECT_EQ(month_first, "");
  const std::string again = RowsAndPlanOnceRead(text);
  EXPECT_TRUE(AnswersKept(again)) << again;
  rtl::ChangeDefaultFormatSettings(
      [](rtl::FormatSettings& settings) { settings.ShortDateFormat = "d/m/yyyy"; });
  EXPECT_EQ(rows(), "1;2;3;5;");
  rtl::ChangeDefaultFormatSettings(
      [](rtl::FormatSettings& settings) { settings.ShortDateFormat = "m/d/yyyy"; });
  EXPECT_EQ(rows(), month_first);
}

}  // namespace
}  // namespace qvx::testing
