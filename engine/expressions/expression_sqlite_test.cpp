// Differential test: expressions in the subset where this dialect and SQLite's agree (integer
// arithmetic within 32 bits, CASE, COALESCE, comparisons without nulls, case-sensitive LIKE,
// string functions on ASCII, BETWEEN, IN lists) give the same values in both engines.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/expressions/expression.h"
#include "engine/expressions/testing/expression_test_support.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// One expression as each engine spells it. Most entries carry the same text twice; SUBSTRING and
// POSITION have SQLite forms (substr, instr) that take the same arguments.
struct Dialects {
  std::string ours;
  std::string sqlite;
  // When true, our engine reads the text through ParseFilter as a condition. Otherwise it reads it
  // through the lexer and ParseValue. SQLite always gets it as a SELECT column.
  bool condition = false;
};

// Writes one of our values in the text SqliteOracle::Evaluate gives for the same value, so each
// pair compares as two strings. Null becomes "NULL" and a logical becomes "1" or "0", as SQLite
// returns booleans as integers. Double and single values use the same "%.15g" as the oracle's
// SQLITE_FLOAT branch, so 2.5 reads "2.5" on both sides. Other numbers print as 64-bit integers;
// everything else as its string.
std::string Normalized(const TQVXVariant* value) {
  // A null pointer counts as a null value.
  if (!value || value->IsNull()) return "NULL";
  if (value->BaseType() == bdtLogical) return value->GetAsBoolean() ? "1" : "0";
  if (value->IsNumeric() && (value->BaseType() == bdtDouble || value->BaseType() == bdtSingle)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value->GetAsDouble());
    return text;
  }
  if (value->IsNumeric()) return std::to_string(value->GetAsLargeInt());
  return value->GetAsString();
}

// An in-memory SQLite database holding one table t of one row. Evaluate selects an expression over
// that row and returns it as text comparable with Normalized.
class SqliteOracle {
 public:
  // Matches the row SameValuesAsSqlite builds for our engine: n1 7, n2 -3, s1 'delta', s2 'echo',
  // z null.
  SqliteOracle()
      : SqliteOracle("CREATE TABLE t (n1 INTEGER, n2 INTEGER, s1 TEXT, s2 TEXT, z INTEGER)",
                     "INSERT INTO t VALUES (7, -3, 'delta', 'echo', NULL)") {}
  // One table t of one row.
  SqliteOracle(const char* create, const char* insert) {
    sqlite3_open(":memory:", &db_);
    Exec("PRAGMA case_sensitive_like = ON");
    Exec(create);
    Exec(insert);
  }
  ~SqliteOracle() { sqlite3_close(db_); }

  // A failing prepare returns SQLite's message and a statement without a row returns "no row".
  // Either way the difference shows in the test's output as a plain mismatch. A float goes through
  // "%.15g". Integers and text go through sqlite3_column_text, which writes an integer as decimal
  // text: 7 / 2 gives "3".
  std::string Evaluate(const std::string& expression) {
    sqlite3_stmt* statement = nullptr;
    // The FROM clause lets column names in the expression refer to t's single row.
    const std::string sql = "SELECT " + expression + " FROM t";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return std::string("sqlite error: ") + sqlite3_errmsg(db_);
    }
    std::string result = "no row";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_NULL:
          result = "NULL";
          break;
        case SQLITE_FLOAT: {
          char text[40];
          std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(statement, 0));
          result = text;
          break;
        }
        default:
          result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
          break;
      }
    }
    // Reached on every path after a successful prepare, so each statement is finalized before the
    // next one is prepared.
    sqlite3_finalize(statement);
    return result;
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3* db_ = nullptr;
};

// The fixed seed makes every run build the same list, so a failing expression can be run again as
// printed.
std::vector<Dialects> Expressions() {
  std::vector<Dialects> list;
  auto both = [&](std::string text, bool condition = false) { list.push_back({text, text, condition}); };
  std::mt19937 random(20261212);
  // A uniform integer from low to high inclusive, as decimal text.
  auto number = [&](int low, int high) {
    return std::to_string(std::uniform_int_distribution<int>(low, high)(random));
  };
  const char* columns[] = {"n1", "n2"};
  // Half the time a literal from 0 to 999, a quarter n1 or n2, and a quarter a signed literal from
  // -50 to 50. The signed one is parenthesized so it stays one operand after any operator.
  auto operand = [&]() -> std::string {
    switch (random() % 4) {
      case 0:
        return columns[random() % 2];
      case 1:
        return "(" + number(-50, 50) + ")";
      default:
        return number(0, 999);
    }
  };
  const char* operators[] = {"+", "-", "*", "/"};
  // Fifty arithmetic expressions with one to three further terms. A "/" always takes a literal
  // divisor from 1 to 9, so no division is by zero.
  for (int i = 0; i < 50; ++i) {
    std::string text = operand();
    const int terms = 1 + static_cast<int>(random() % 3);
    for (int t = 0; t < terms; ++t) {
      const char* op = operators[random() % 4];
      text += std::string(" ") + op + " " + (std::string(op) == "/" ? number(1, 9) : operand());
    }
    // One in three is wrapped in parentheses and multiplied, so the grouping overrides precedence:
    // with "(n1 - 2) * 3" and n1 7 both engines must give 15.
    if (random() % 3 == 0) text = "(" + text + ") * " + number(1, 5);
    both(text);
  }
  const char* comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
  // Neither n1 nor n2 is null, so every comparison is 0 or 1 in both engines.
  for (int i = 0; i < 40; ++i) {
    std::string left = operand() + " + " + operand();
    std::string text = left + " " + comparisons[random() % 6] + " " + operand();
    if (random() % 2)
      text += std::string(random() % 2 ? " AND " : " OR ") + operand() + " " + comparisons[random() % 6] +
              " " + operand();
    // About a quarter are negated as a whole.
    if (random() % 4 == 0) text = "NOT (" + text + ")";
    both(text, true);
  }
  for (int i = 0; i < 20; ++i) {
    const std::string x = operand();
    // The same operand x feeds both WHENs: a value above the first bound takes the first THEN even
    // when it is negative.
    both("CASE WHEN " + x + " > " + number(-10, 10) + " THEN " + number(0, 9) + " WHEN " + x + " < 0 THEN " +
         number(10, 19) + " ELSE " + operand() + " END");
    // WHEN 7 can only be reached when x is 7 and the first literal drawn was not 7.
    both("CASE " + x + " WHEN " + number(-3, 7) + " THEN 'hit' WHEN 7 THEN 'seven' ELSE 'miss' END");
  }
  for (int i = 0; i < 10; ++i) {
    // z is null in both rows, so the value is the first operand, which is never null.
    both("COALESCE(z, " + operand() + ", " + operand() + ")");
    both(operand() + " BETWEEN " + number(-20, 0) + " AND " + number(0, 20), true);
    both(operand() + " NOT BETWEEN " + number(-20, 0) + " AND " + number(0, 20), true);
    // The list holds 7 and -3, the values of n1 and n2, so a column operand can match.
    both(operand() + " IN (" + number(-5, 5) + ", " + number(-5, 5) + ", 7, -3)", true);
    both(operand() + " NOT IN (" + number(-5, 5) + ", 7)", true);
  }
  // 'Delta' differs from s1 only in case, so patterns like 'de%' and 'D%' check case-sensitive
  // matching.
  const char* subjects[] = {"s1", "s2", "'alpha'", "'mississippi'", "'Delta'"};
  const char* patterns[] = {"'%e%'", "'d_lta'", "'%ta'", "'de%'",   "'D%'",  "'_c%o'", "'%ss%pp%'", "'m%i'",
                            "'%'",   "'_'",     "'e%o'", "'%lph_'", "'ab%'", "'a%'",   "'%A%'"};
  for (const char* subject : subjects) {
    for (int i = 0; i < 5; ++i) {
      // The sizeof ratio is the element count, 15, so every pattern can be drawn.
      const char* pattern = patterns[random() % (sizeof patterns / sizeof *patterns)];
      // Two in three use LIKE, one in three NOT LIKE.
      both(std::string(subject) + (random() % 3 ? " LIKE " : " NOT LIKE ") + pattern, true);
    }
  }
  for (const char* s : {"s1", "s2", "'  padded  '", "'MiXeD'", "'x'"}) {
    both(std::string("UPPER(") + s + ")");
    both(std::string("LOWER(") + s + ")");
    both(std::string("TRIM(") + s + ")");
    // The appended '|' keeps the spaces LTRIM leaves at the end inside the compared text, not at
    // its end.
    both(std::string("LTRIM(") + s + ") || '|'");
    both(std::string("RTRIM(") + s + ") || '|'");
    both(std::string("LENGTH(") + s + ")");
    both(std::string(s) + " || '-' || " + s);
    // An empty text is a null here (SQLite keeps ''), so the cut stays inside the text.
    if (std::string(s) != "'x'")
      list.push_back({std::string("SUBSTRING(") + s + ", 2, 3)", std::string("substr(") + s + ", 2, 3)"});
    // Both give the 1-based place of the first 'e', or 0: POSITION('e' IN 'delta') is 2, in 'x' it
    // is 0.
    list.push_back({std::string("POSITION('e' IN ") + s + ")", std::string("instr(") + s + ", 'e')"});
  }
  // With s1 'delta' and s2 'echo', "<" and "<=" are true and "=" false, byte by byte in both
  // engines.
  for (const char* comparison : comparisons) {
    both(std::string("s1 ") + comparison + " s2", true);
    both(std::string("s1 ") + comparison + " 'delta'", true);
    both(std::string("'abc' ") + comparison + " 'abd'", true);
  }
  // ABS(-3) + ABS(-5) is 8.
  both("ABS(n2) + ABS(-5)");
  both("z IS NULL", true);
  both("n1 IS NOT NULL", true);
  return list;
}

TEST(ExpressionSqlite, SameValuesAsSqlite) {
  // The same five columns and values as the oracle's default row. z is not set, matching the NULL
  // SQLite holds for it.
  qvx::testing::TestColumnSource row({{"n1", qftInteger},
                                      {"n2", qftInteger},
                                      {"s1", qftString, 20},
                                      {"s2", qftString, 20},
                                      {"z", qftInteger}});
  row.SetInteger(0, 7);
  row.SetInteger(1, -3);
  row.SetString(2, "delta");
  row.SetString(3, "echo");
  SqliteOracle oracle;
  const std::vector<Dialects> expressions = Expressions();
  // The generator gives 270 expressions: 50 arithmetic, 40 comparisons, 40 CASE, 50 COALESCE,
  // BETWEEN and IN, 25 LIKE, 44 string functions, 18 string comparisons and 3 more. The check
  // keeps the list from shrinking unnoticed.
  EXPECT_GE(expressions.size(), 200u);
  for (const Dialects& expression : expressions) {
    TQVXExpression ours;
    std::string value;
    try {
      if (expression.condition) {
        ours.ParseFilter(&row, expression.ours, false, false);
      } else {
        TQVXLexer lexer(expression.ours, nullptr);
        // Moves the lexer onto the first command; ParseValue reads tokens from there.
        lexer.NextCommand();
        ours.SetCursor(&row);
        ours.ParseValue(lexer);
        TToken next;
        // A value read that stops before the end of the text fails here rather than being compared
        // on a prefix.
        ASSERT_FALSE(lexer.GetToken(next)) << expression.ours << ": left " << next.Text;
      }
      value = Normalized(ours.GetValue(true));
    } catch (const rtl::Exception& error) {
      value = std::string("error: ") + error.what();
    }
    EXPECT_EQ(value, oracle.Evaluate(expression.sqlite)) << expression.ours;
  }
}

// The value of a condition parsed over row, as Normalized writes it, or the error raised.
std::string OwnCondition(qvx::testing::TestColumnSource& row, TQVXExpression& ours, const std::string& text) {
  try {
    // Parses only into an empty expression. Called again with the same expression, it reuses the
    // tree and evaluates it against the row's current values.
    if (ours.IsEmpty()) ours.ParseFilter(&row, text, false, false);
    return Normalized(ours.GetValue(true));
  } catch (const rtl::Exception& error) {
    return std::string("error: ") + error.what();
  }
}

// IN lists, BETWEEN and comparisons whose operands mix integer and float types, reach past 2^53
// or hold nulls: each number is compared by its exact value, as SQLite compares it.
TEST(ExpressionSqlite, MixedNumbersInListsAndRangesAsSqlite) {
  // One column per numeric type. z is never set, so it stays null, as SQLite's z does.
  qvx::testing::TestColumnSource row({{"n", qftInteger},
                                      {"big", qftLargeInt},
                                      {"f", qftFloat},
                                      {"g", qftFloat},
                                      {"z", qftInteger},
                                      {"sm", qftSmallInt}});
  row.SetInteger(0, 7);
  // A variant keeps the type it has: each column's value is a variant of its own.
  TQVXVariant big, f, g, sm;
  // Two to the 53rd plus one, which a double cannot hold. Compared through doubles it would equal
  // 9007199254740992, but SQLite says it does not.
  big.SetAsLargeInt(9007199254740993);
  f.SetAsDouble(2.0);
  g.SetAsDouble(2.5);
  sm.SetAsSmallInt(3);
  // Set with a variant keeps the variant's type. SetInteger is used only for n, whose type is
  // plain INTEGER.
  row.Set(1, big);
  row.Set(2, f);
  row.Set(3, g);
  row.Set(5, sm);
  SqliteOracle oracle("CREATE TABLE t (n INTEGER, big INTEGER, f REAL, g REAL, z INTEGER, sm INTEGER)",
                      "INSERT INTO t VALUES (7, 9007199254740993, 2.0, 2.5, NULL, 3)");
  const char* const conditions[] = {
      "n IN (1, 7, 3)",
      "n IN (1, 2)",
      "n NOT IN (1, 2)",
      "n IN (1, NULL)",
      "n IN (7, NULL)",
      "n NOT IN (1, NULL)",
      "z IN (1, 2)",
      "z NOT IN (1, 2)",
      "f IN (1, 2, 3)",
      "g IN (2, 3)",
      "g NOT IN (2, 3)",
      "f IN (2.0, 4.5)",
      "n IN (7.0, 8.5)",
      "n IN (6.5, 7.5)",
      "sm IN (3, 4)",
      "big IN (9007199254740992, 9007199254740993)",
      "big IN (9007199254740992)",
      "big IN (9007199254740992.0)",
      "(9007199254740993.0) IN (9007199254740992)",
      "(-0.0) IN (0)",
      "(9223372036854775807) IN (1, 9223372036854775807)",
      "(9223372036854775808.0) IN (9223372036854775807)",
      "f BETWEEN 2 AND 3",
      "g BETWEEN 1 AND 2",
      "n BETWEEN 6.5 AND 7",
      "n BETWEEN 7.5 AND 8",
      "big BETWEEN 9007199254740992 AND 9007199254740993",
      "z BETWEEN 1 AND 2",
      "n BETWEEN NULL AND 8",
      "f = 2",
      "g > 2",
      "n < 7.5",
      "big > 9007199254740992",
      "big = 9007199254740992.0",
  };
  // A fresh expression per condition, so OwnCondition parses each text before evaluating it.
  for (const char* condition : conditions) {
    TQVXExpression ours;
    EXPECT_EQ(OwnCondition(row, ours, condition), oracle.Evaluate(condition)) << condition;
  }
}

// One parsed IN list asked row after row answers each row's value.
TEST(ExpressionSqlite, InListAnswersEachRow) {
  qvx::testing::TestColumnSource row({{"n", qftInteger}});
  // The SQLite row is unused beyond giving one row. Each value is written as a literal instead,
  // parenthesized so -2147483648 and NULL each read as one operand before IN.
  SqliteOracle oracle("CREATE TABLE t (n INTEGER)", "INSERT INTO t VALUES (NULL)");
  // The list holds the smallest 32-bit integer, so the lowest value a row can hold is also matched
  // exactly.
  const std::string list = " IN (5, 7, 3, -2147483648)";
  // Both expressions live across the loop: parsed on the first row, then only evaluated. Any value
  // kept from one row would show as a wrong answer on the next.
  TQVXExpression in_list;
  TQVXExpression not_in_list;
  for (const char* n : {"3", "4", "5", "7", "-1", "-2147483648", "NULL"}) {
    if (std::string(n) == "NULL") {
      row.SetNull(0);
    } else {
      // std::stoi reads each text as an int; "-2147483648" fits.
      row.SetInteger(0, std::stoi(n));
    }
    EXPECT_EQ(OwnCondition(row, in_list, "n" + list), oracle.Evaluate(std::string("(") + n + ")" + list))
        << n;
    EXPECT_EQ(OwnCondition(row, not_in_list, "n NOT" + list),
              oracle.Evaluate(std::string("(") + n + ") NOT" + list))
        << n;
  }
}

}  // namespace
}  // namespace qvx
