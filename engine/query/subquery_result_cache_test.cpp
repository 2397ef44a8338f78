// The cache of a correlated subquery's answers: the subquery runs once per distinct value of the
// outer columns it reads, and answers as it does without the cache, across nulls, repeated
// values, texts that compare equal only ignoring case or by the collator, and numbers; where the
// cache must keep nothing (a statement that changes tables, a function whose value changes, a
// limit too small) the subquery runs for every evaluation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/query/query_component.h"
#include "engine/statements/expr_node_subquery.h"
#include "engine/statements/query_nodes.h"
#include "engine/statements/statement_nodes.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// One outer row "o" with an integer n, a text t and a float f, each of which may be null.
struct TOuterValues {
  std::optional<int32_t> n;
  std::optional<std::string> t;
  std::optional<double> f;
};

class TOuterRow final : public TQVXColumnSource {
 public:
  TOuterValues Values;
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool,
                  TQVXColumnInfo& info) override {
    if (table_name != "o") return false;
    static constexpr struct {
      std::string_view name;
      TQVXFieldType type;
      int32_t size;
    } kColumns[] = {{"n", qftInteger, 4}, {"t", qftString, 21}, {"f", qftFloat, 8}};
    for (int32_t i = 0; i < 3; ++i) {
      if (field_name != kColumns[i].name) continue;
      info.FieldNo = i;
      info.OutputName = kColumns[i].name;
      info.FieldType = kColumns[i].type;
      info.DataSize = kColumns[i].size;
      return true;
    }
    return false;
  }
  const uint8_t* CurrentRecordBuffer() override { return nullptr; }
  // A null leaves the value as the column reference cleared it.
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
    if (field_no == 0 && Values.n) value.SetAsInteger(*Values.n);
    if (field_no == 1 && Values.t) value.SetAsString(*Values.t);
    if (field_no == 2 && Values.f) value.SetAsDouble(*Values.f);
  }
  std::string ReadBlob(int32_t, const uint8_t*) override { return {}; }
};

TQVXExprNodeSubquery* SubqueryIn(TQVXExprNode& node) {
  if (auto* subquery = dynamic_cast<TQVXExprNodeSubquery*>(&node)) return subquery;
  for (int32_t i = 0; i < node.OperandCount(); ++i)
    if (TQVXExprNodeSubquery* subquery = SubqueryIn(node.Operand(i))) return subquery;
  return nullptr;
}

class SubqueryResultCacheTest : public ShipDataTest {
 protected:
  SubqueryResultCacheTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    // The cache's own runs are counted: no keyed pass answers for it (a test turns it on).
    options_.SubqueryKeyedAnswers = false;
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    Exec("CREATE TABLE Probe (id INTEGER, n INTEGER, t VARCHAR(20), f FLOAT)");
    // Nulls in every column, repeated values, texts that differ only in case and a text written
    // composed and decomposed (equal for the collator, not in bytes).
    Exec(
        "INSERT INTO Probe VALUES (1, 1, 'abc', 1.5), (2, 1, 'ABC', 2.5), (3, 2, 'abc', null), "
        "(4, null, 'Abc', 0.5), (5, 0, '\xC3\xA9', 3), (6, 2, null, 1.5), (7, 0, 'e\xCC\x81', 2.5), "
        "(8, 3, 'abc', 1.5)");
  }

  void Exec(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  std::vector<std::string> Rows(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.Fields().Count(); ++i) {
        const data::TField& field = query.Fields()[i];
        row += (i ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The answers of the expression over the outer rows in turn, and how often its subquery ran.
  struct TAnswers {
    std::vector<std::string> values;
    int32_t runs = 0;
    bool cached = false;
    bool keyed = false;
  };
  TAnswers Evaluate(const std::string& text, bool condition, const std::vector<TOuterValues>& rows) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    TQVXStatementNodes nodes(query, 0);
    TOuterRow row;
    TQVXLexer lexer(text, nullptr);
    lexer.NextCommand();
    std::unique_ptr<TQVXExpression> expression = nodes.NewExpression();
    if (condition) {
      expression->ParseCondition(lexer);
    } else {
      expression->ParseValue(lexer);
    }
    expression->Bind(&row, nullptr);
    TQVXExprNodeSubquery* subquery = SubqueryIn(*expression->Root());
    EXPECT_NE(subquery, nullptr) << text;
    TAnswers answers;
    if (subquery == nullptr) return answers;
    for (const TOuterValues& values : rows) {
      row.Values = values;
      const TQVXVariant* value = expression->GetValue(true);
      answers.values.push_back(value == nullptr || value->IsNull() ? "NULL" : value->GetAsString());
    }
    answers.runs = subquery->RunCount();
    answers.cached = subquery->ResultCache() != nullptr;
    answers.keyed = subquery->RunNote().KeyedAnswers;
    return answers;
  }

  TQVXEngineOptions options_;
  rtl::ScopedFormatSettings settings_;
};

// The outer rows of the cases: nulls, repeats, case and composition of texts, -0 beside 0.
const std::vector<TOuterValues>& OuterRows() {
  static const std::vector<TOuterValues> rows = {
      {1, "abc", 1.5},       {1, "abc", 1.5},
      {2, "ABC", 2.5},       {std::nullopt, "abc", std::nullopt},
      {0, "Abc", 0.0},       {std::nullopt, std::nullopt, std::nullopt},
      {1, "abc", 2.5},       {0, "\xC3\xA9", 1.5},
      {2, "e\xCC\x81", 2.5}, {std::nullopt, std::nullopt, std::nullopt},
      {0, "abc", -0.0},      {3, "zz", 1.5},
      {1, "ABC", 1.5},       {0, "e\xCC\x81", 0.0},
      {2, "\xC3\xA9", 2.5},  {1, "abc", 1.5},
  };
  return rows;
}

// The key of an outer row over the columns a case reads: exact values (a double's bits).
std::string KeyOf(const TOuterValues& values, const std::string& reads) {
  std::string key;
  for (char column : reads) {
    key += column;
    if (column == 'n') key += values.n ? "=" + std::to_string(*values.n) : "null";
    if (column == 't') key += values.t ? "=" + *values.t : "null";
    if (column == 'f') {
      uint64_t bits = 0;
      if (values.f) std::memcpy(&bits, &*values.f, sizeof bits);
      key += values.f ? "=" + std::to_string(bits) : "null";
    }
    key += ';';
  }
  return key;
}

TEST_F(SubqueryResultCacheTest, RunsOncePerDistinctOuterValueWithTheAnswersOfEveryRun) {
  struct TCase {
    const char* text;
    bool condition;
    // The outer columns the subquery reads (n, t, f). A null left value of IN asks the
    // subquery as well: without rows IN is false even for a null.
    const char* reads;
  };
  const TCase cases[] = {
      {"EXISTS (SELECT * FROM Probe p WHERE p.n = o.n)", true, "n"},
      {"NOT EXISTS (SELECT * FROM Probe p WHERE p.t = o.t AND p.n > 0)", true, "t"},
      // IN and NOT IN whose results hold nulls; the value asked is not the key.
      {"o.n IN (SELECT p.n FROM Probe p WHERE p.t = o.t)", true, "t"},
      {"o.n NOT IN (SELECT p.n FROM Probe p WHERE p.t <> o.t)", true, "t"},
      {"o.n IN (SELECT p.n + 1 FROM Probe p WHERE p.f >= o.f)", true, "f"},
      // ALL and ANY over results with nulls and empty results.
      {"o.f > ALL (SELECT p.f FROM Probe p WHERE p.n = o.n)", true, "n"},
      {"o.f <= ANY (SELECT p.f FROM Probe p WHERE p.t = o.t)", true, "t"},
      {"o.n = ANY (SELECT p.n FROM Probe p WHERE p.f < o.f)", true, "f"},
      // Scalars: texts equal ignoring case count differently, a text composed and decomposed
      // counts alike and is given back as it is, a null outer value is not 0.
      {"(SELECT COUNT(*) FROM Probe p WHERE p.t = o.t)", false, "t"},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.t = o.t AND LENGTH(o.t) = 1)", false, "t"},
      {"(SELECT COUNT(*) FROM Probe p WHERE o.n IS NULL OR p.n = o.n)", false, "n"},
      {"(SELECT MAX(p.id) FROM Probe p WHERE p.n = o.n)", false, "n"},
      {"(SELECT SUM(p.id) FROM Probe p WHERE p.f = o.f AND p.n >= o.n)", false, "fn"},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.f > o.f)", false, "f"},
      // A subquery inside the subquery reads the outer row.
      {"(SELECT COUNT(*) FROM Probe p WHERE EXISTS (SELECT * FROM Probe q WHERE q.id = p.id AND q.t = o.t))",
       false, "t"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TAnswers general;
    TAnswers cached;
    try {
      options_.SubqueryResultCache = false;
      general = Evaluate(c.text, c.condition, OuterRows());
      options_.SubqueryResultCache = true;
      cached = Evaluate(c.text, c.condition, OuterRows());
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_FALSE(general.cached);
    EXPECT_TRUE(cached.cached);
    EXPECT_EQ(cached.values, general.values);
    std::set<std::string> keys;
    int32_t asked = 0;
    for (const TOuterValues& values : OuterRows()) {
      ++asked;
      keys.insert(KeyOf(values, c.reads));
    }
    EXPECT_EQ(general.runs, asked);
    EXPECT_EQ(cached.runs, static_cast<int32_t>(keys.size()));
  }
  // A text composed and decomposed, equal for the collator, is answered apart.
  options_.SubqueryResultCache = true;
  const TAnswers texts = Evaluate("(SELECT COUNT(*) FROM Probe p WHERE p.t = o.t AND LENGTH(o.t) = 1)", false,
                                  {{0, "\xC3\xA9", 0}, {0, "e\xCC\x81", 0}, {0, "\xC3\xA9", 0}});
  EXPECT_EQ(texts.values, (std::vector<std::string>{"2", "0", "2"}));
  EXPECT_EQ(texts.runs, 2);
}

TEST_F(SubqueryResultCacheTest, KeepsNothingWhereTheAnswerMayChangeOrTheLimitIsReached) {
  const std::vector<TOuterValues> repeated = {
      {1, "abc", 1.5}, {1, "abc", 1.5}, {2, "abc", 1.5}, {2, "abc", 1.5}, {1, "abc", 1.5}};
  // A function whose value changes from call to call: neither cached nor keyed.
  for (const char* text : {"(SELECT COUNT(*) + RAND(1) FROM Probe p WHERE p.n = o.n)",
                           "(SELECT COUNT(*) FROM Probe p WHERE p.n = o.n AND CURRENT_DATE IS NOT NULL)"}) {
    SCOPED_TRACE(text);
    for (const bool keyed : {false, true}) {
      options_.SubqueryKeyedAnswers = keyed;
      const TAnswers answers = Evaluate(text, false, repeated);
      EXPECT_FALSE(answers.cached);
      EXPECT_FALSE(answers.keyed);
      EXPECT_EQ(answers.runs, 5);
    }
  }
  options_.SubqueryKeyedAnswers = false;
  // A limit that holds no entry: every evaluation runs, with the same answers.
  options_.SubqueryResultCacheBytes = 0;
  const TAnswers limited = Evaluate("(SELECT MAX(p.id) FROM Probe p WHERE p.n = o.n)", false, repeated);
  EXPECT_EQ(limited.runs, 5);
  EXPECT_EQ(limited.values, (std::vector<std::string>{"2", "2", "6", "6", "2"}));
  // Room for about one key: the other runs at each of its evaluations.
  options_.SubqueryResultCacheBytes = 250;
  const TAnswers some = Evaluate("(SELECT MAX(p.id) FROM Probe p WHERE p.n = o.n)", false, repeated);
  EXPECT_EQ(some.values, limited.values);
  EXPECT_GT(some.runs, 2);
  EXPECT_LT(some.runs, 5);
}

// A subquery tied to the outer row by equalities only answers every outer row from one run
// keyed by its columns, as the runs per outer value answer: nulls on either side of a key, texts
// that differ in case or in composition, -0 beside 0, a float column keyed by integers, two keys,
// an outer expression. Where the statement reads the outer row elsewhere, or its run fails on a
// row that no run per outer value meets, it runs per outer value instead.
TEST_F(SubqueryResultCacheTest, KeyedAnswersGiveWhatTheRunsPerOuterValueGive) {
  struct TCase {
    const char* text;
    bool condition;
    bool keyed;
  };
  const TCase cases[] = {
      {"EXISTS (SELECT * FROM Probe p WHERE p.n = o.n)", true, true},
      {"NOT EXISTS (SELECT p.id, 7 FROM Probe p WHERE p.t = o.t AND p.n > 0)", true, true},
      {"EXISTS (SELECT * FROM Probe p WHERE o.n + 1 = p.n AND p.f = o.f)", true, true},
      {"o.n IN (SELECT p.n FROM Probe p WHERE p.t = o.t)", true, true},
      {"o.n NOT IN (SELECT p.n FROM Probe p WHERE p.t = o.t)", true, true},
      {"o.t IN (SELECT p.t FROM Probe p WHERE p.n = o.n)", true, true},
      {"o.f = ANY (SELECT p.f FROM Probe p WHERE p.n = o.n)", true, true},
      {"o.f <> ALL (SELECT p.f FROM Probe p WHERE p.n = o.n)", true, true},
      {"o.n IN (SELECT p.n * 2 FROM Probe p WHERE p.f = o.f)", true, true},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.t = o.t)", false, true},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.f = o.f)", false, true},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.f = o.n AND p.n = o.n)", false, true},
      // The outer row read elsewhere, or answers that are no presence, count or values.
      {"(SELECT COUNT(*) FROM Probe p WHERE p.t = o.t AND LENGTH(o.t) = 1)", false, false},
      {"EXISTS (SELECT o.n FROM Probe p WHERE p.n = o.n)", true, true},
      {"EXISTS (SELECT p.id * o.n FROM Probe p WHERE p.n = o.n)", true, false},
      {"(SELECT MAX(p.id) FROM Probe p WHERE p.n = o.n)", false, false},
      {"(SELECT COUNT(p.f) FROM Probe p WHERE p.n = o.n)", false, false},
      {"EXISTS (SELECT * FROM Probe p WHERE p.n = o.n OR p.t = o.t)", true, false},
      {"EXISTS (SELECT * FROM Probe p WHERE p.n + 0 = o.n)", true, false},
      {"o.n IN (SELECT TOP 1 p.n FROM Probe p WHERE p.t = o.t)", true, false},
      {"(SELECT COUNT(*) FROM Probe p WHERE p.n = o.n GROUP BY p.t HAVING COUNT(*) > 0)", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TAnswers general;
    TAnswers keyed;
    try {
      options_.SubqueryKeyedAnswers = false;
      general = Evaluate(c.text, c.condition, OuterRows());
      options_.SubqueryKeyedAnswers = true;
      keyed = Evaluate(c.text, c.condition, OuterRows());
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_EQ(keyed.values, general.values);
    EXPECT_EQ(keyed.keyed, c.keyed);
    if (c.keyed) {
      EXPECT_EQ(keyed.runs, 1);
    }
  }
  // 10 / p.n fails on the rows of 0 (texts \xC3\xA9 and e\xCC\x81), which the runs for the outer
  // rows of 'abc' and 'ABC' never meet: the run for all of them would.
  const std::vector<TOuterValues> rows = {{1, "abc", 1.5}, {2, "ABC", 2.5}, {1, "abc", 0.0}};
  const char* dividing = "EXISTS (SELECT * FROM Probe p WHERE p.t = o.t AND 10 / p.n > 5)";
  options_.SubqueryKeyedAnswers = true;
  const TAnswers fallen_back = Evaluate(dividing, true, rows);
  EXPECT_FALSE(fallen_back.keyed);
  EXPECT_EQ(fallen_back.values, (std::vector<std::string>{"True", "True", "True"}));
}

// The statements that change the table their subquery reads: UPDATE reads each new value after
// the rows before it changed, and the same outer value must not be answered from before.
TEST_F(SubqueryResultCacheTest, StatementsThatChangeTablesGiveWhatTheyGiveWithoutTheCache) {
  const std::vector<std::string> statements = {
      "UPDATE Probe SET n = (SELECT MAX(q.n) FROM Probe q WHERE q.f = Probe.f) + 1",
      "UPDATE Probe SET n = (SELECT COUNT(*) FROM Probe q WHERE q.t = Probe.t AND q.n > 0) + 1",
      "DELETE FROM Probe WHERE n IN (SELECT q.n FROM Probe q WHERE q.f = Probe.f AND q.id < Probe.id)",
      "INSERT INTO Probe SELECT id + 10, (SELECT COUNT(*) FROM Probe q WHERE q.f = p.f), t, f FROM Probe p",
      "SELECT id, (SELECT COUNT(*) FROM Probe q WHERE q.f = p.f) AS c INTO Counted FROM Probe p",
  };
  const std::string restore =
      "INSERT INTO Probe VALUES (1, 1, 'abc', 1.5), (2, 1, 'ABC', 2.5), (3, 2, 'abc', null), "
      "(4, null, 'Abc', 0.5), (5, 0, '\xC3\xA9', 3), (6, 2, null, 1.5), (7, 0, 'e\xCC\x81', 2.5), "
      "(8, 3, 'abc', 1.5)";
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    std::vector<std::string> tables[2];
    for (const bool cache : {false, true}) {
      Exec("DELETE FROM Probe");
      Exec(restore);
      options_.SubqueryResultCache = cache;
      options_.SubqueryKeyedAnswers = cache;
      Exec(statement);
      tables[cache ? 1 : 0] = Rows("SELECT * FROM Probe ORDER BY id");
      if (statement.find("INTO Counted") != std::string::npos) {
        tables[cache ? 1 : 0] = Rows("SELECT * FROM Counted ORDER BY id");
        Exec("DROP TABLE Counted");
      }
    }
    EXPECT_EQ(tables[1], tables[0]);
  }
}

}  // namespace
}  // namespace qvx::testing
