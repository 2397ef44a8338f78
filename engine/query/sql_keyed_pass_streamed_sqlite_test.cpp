// A correlated EXISTS or COUNT(*) subquery answered from its one run's rows hashed by key takes
// those rows as its operator tree makes them (SubqueryKeyedPassStreamed, the plan text's
// "keyed answers, streamed"), against the run storing them in a result table first (off): the
// same rows in the same order, and SQLite's. The keys are integers, floats, two at once and
// nulls on both sides; a text key is answered from the stored rows; a row that only the dropped
// equality keeps from failing makes no pass either way. Keys read off the table's records in one
// search (SubqueryKeyedPassSearched) give what stepping the tree gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlKeyedPassStreamedTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE o (id INTEGER PRIMARY KEY, k INTEGER, f FLOAT, s VARCHAR(10))",
        "CREATE TABLE i (id INTEGER PRIMARY KEY, k INTEGER, f FLOAT, s VARCHAR(10), v INTEGER)",
        "INSERT INTO o VALUES (1, 1, 1.0, 'abc'), (2, 2, 2.5, 'ABC'), (3, 3, 3.0, 'x'), (4, NULL, NULL, "
        "NULL), "
        "(5, 5, 5.5, 'abc'), (6, 2, 2.0, 'abc'), (7, 9, 9.0, 'q')",
        "INSERT INTO i VALUES (1, 1, 1.0, 'abc', 10), (2, 1, 2.5, 'ABC', 3), (3, 2, 2.0, 'abc', 20), "
        "(4, 2, 2.5, 'abc', 30), (5, 3, NULL, 'x', 40), (6, NULL, 1.0, 'abc', 10), (7, NULL, NULL, NULL, "
        "NULL), "
        "(8, 5, 5.5, NULL, 50), (9, 5, 5.0, 'q', NULL), (10, 8, 8.0, 'z', 7)",
    }));
  }

  // The rows of the query as options_ stand, in the order the engine gives them, and its plan.
  std::vector<std::string> Rows(const std::string& text, std::string& plan) {
    return RowsOfShipData(text, plan);
  }
};

TEST_F(SqlKeyedPassStreamedTest, TheRowsHashedAsTheTreeMakesThemGiveTheStoredRowsAnswers) {
  const struct {
    const char* text;
    const char* subquery_note;
  } cases[] = {
      {"SELECT o.id FROM o WHERE EXISTS (SELECT * FROM i WHERE i.k = o.k)", "keyed answers, streamed"},
      {"SELECT o.id FROM o WHERE NOT EXISTS (SELECT * FROM i WHERE i.k = o.k AND i.v > 15)",
       "keyed answers, streamed"},
      {"SELECT o.id FROM o WHERE (SELECT COUNT(*) FROM i WHERE i.k = o.k) = 2", "keyed answers, streamed"},
      {"SELECT o.id FROM o WHERE (SELECT COUNT(*) FROM i WHERE o.f = i.f AND i.v > 5) > 0",
       "keyed answers, streamed"},
      // The plan text shows no select list's subqueries.
      {"SELECT o.id, (SELECT COUNT(*) FROM i WHERE i.k = o.k) FROM o", ""},
      {"SELECT o.id FROM o WHERE EXISTS (SELECT 1 FROM i WHERE i.k = o.k AND i.f = o.f)",
       "keyed answers, streamed"},
      {"SELECT o.id FROM o WHERE o.id > 1 AND EXISTS (SELECT * FROM i WHERE i.k = o.k + 1)",
       "keyed answers, streamed"},
      // Keyed by a text: stored and read back.
      {"SELECT o.id FROM o WHERE EXISTS (SELECT * FROM i WHERE i.s = o.s)", "keyed answers, runs"},
      // i's row 10 (key 8, which no outer row has) divides by zero: no pass, a run per outer value.
      {"SELECT o.id FROM o WHERE EXISTS (SELECT * FROM i WHERE i.k = o.k AND 70 / (i.v - 7) > 1)",
       "correlated, cache"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    SCOPED_TRACE(text);
    std::string streamed_plan;
    std::string stored_plan;
    options_.SubqueryKeyedPassStreamed = true;
    const std::vector<std::string> streamed = Rows(text, streamed_plan);
    options_.SubqueryKeyedPassStreamed = false;
    const std::vector<std::string> stored = Rows(text, stored_plan);
    EXPECT_NE(streamed_plan.find(c.subquery_note), std::string::npos) << streamed_plan;
    EXPECT_EQ(stored_plan.find("keyed answers, streamed"), std::string::npos) << stored_plan;
    EXPECT_EQ(streamed, stored);
    options_.SubqueryKeyedPassStreamed = true;
    options_.SubqueryKeyedPassSearched = false;
    std::string stepped_plan;
    EXPECT_EQ(Rows(text, stepped_plan), streamed);
    EXPECT_EQ(stepped_plan, streamed_plan);
    options_.SubqueryKeyedPassSearched = true;
    ExpectSameRowSetAsOracle(text);
  }
}

}  // namespace
}  // namespace qvx::testing
