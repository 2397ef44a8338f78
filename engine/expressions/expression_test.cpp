/*
 * Checks this dialect's expression parser and evaluator on their own: values, conditions, parse
 * trees, parse and evaluation error codes, the locate and field-comparison builders, and result
 * types and sizes. The fixture builds one row of nine typed columns. Value reads text through a
 * lexer and ParseValue; Condition and Tree go through ParseFilter; results are rendered with
 * Describe or DescribeTree, so each case is a pair of texts. FakeQueryNodes and FakeAutoincTables
 * are installed through engine hooks for subqueries, aggregates and LASTAUTOINC. Tests whose text
 * holds dates or decimals install US format settings for their scope.
 */
#include "engine/expressions/expression.h"

#include <gtest/gtest.h>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/expr_node_system.h"
#include "engine/expressions/query_node_factory.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/expressions/sql_message_text.h"
#include "engine/expressions/testing/expression_test_support.h"
#include "engine/schema/default_expression.h"
#include "engine/schema/field_def.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/date_time.h"

namespace qvx {
namespace {

using qvx::testing::Describe;
using qvx::testing::DescribeTree;
using qvx::testing::EngineErrorOf;
using qvx::testing::TestColumnSource;

class ExpressionTest : public ::testing::Test {
 protected:
  // Numbers and dates as text, whatever the machine's locale: "2.5", "1/31/2024".
  static rtl::FormatSettings UsDateSettings() {
    rtl::FormatSettings settings = rtl::DefaultFormatSettings();
    settings.DecimalSeparator = '.';
    settings.DateSeparator = '/';
    settings.ShortDateFormat = "M/d/yyyy";
    return settings;
  }

  // Name and Flag are never set, so they are null; cases such as "Flag IS UNKNOWN" rely on that.
  ExpressionTest()
      : source_({{"Name", qftString, 20},
                 {"Code", qftInteger},
                 {"Price", qftFloat},
                 {"Born", qftDate},
                 {"Flag", qftLogical},
                 {"Title", qftString, 20},
                 {"X", qftInteger},
                 {"Y", qftInteger},
                 {"Memo", qftWideString, 10}}) {
    source_.SetInteger(1, 5);
    TQVXVariant price;
    price.SetAsDouble(2.5);
    source_.Set(2, price);
    TQVXVariant born;
    born.SetAsDate(rtl::EncodeDate(2024, 1, 31));
    source_.Set(3, born);
    source_.SetString(5, "Smith");
    source_.SetInteger(6, 1);
    source_.SetInteger(7, 2);
    source_.SetString(8, "wide");
  }

  // A value expression over the source's row.
  std::string Value(std::string_view text) {
    TQVXLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextCommand()) << text;
    TQVXExpression expression;
    // The cursor lets column names resolve while parsing, so Code reads 5.
    expression.SetCursor(&source_);
    expression.ParseValue(lexer);
    TToken next;
    // Nothing may remain after the value, so a parse that stops early fails here.
    EXPECT_FALSE(lexer.PeekNextToken(next)) << text << ": left " << next.Text;
    // ParseValue can leave no root, as for "- - 2"; that is reported as "no value".
    if (!expression.Root()) return "no value";
    return Describe(expression.GetValue(true));
  }

  // A condition over the source's row (null kept).
  std::string Condition(std::string_view text, bool ignore_case = false) {
    TQVXExpression expression;
    // ignore_case is passed on; the last argument, partial comparison, stays off.
    expression.ParseFilter(&source_, text, ignore_case, false);
    return Describe(expression.GetValue(true));
  }

  std::string Tree(std::string_view text, bool partial_compare = false) {
    TQVXExpression expression;
    // No cursor, so names stay as written and only the tree's shape is checked. partial_compare
    // lets a trailing '*' in a text become a prefix comparison, as the cases at the end of Trees
    // show.
    expression.ParseFilter(nullptr, text, false, partial_compare);
    return DescribeTree(*expression.Root());
  }

  std::string ValueTree(std::string_view text) {
    TQVXExpression expression;
    TQVXLexer lexer(text, nullptr);
    lexer.NextCommand();
    expression.ParseValue(lexer);
    // "none" where ParseValue builds no root.
    return expression.Root() ? DescribeTree(*expression.Root()) : "none";
  }

  TestColumnSource source_;
};

TEST_F(ExpressionTest, Values) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Expected texts are Describe's: a type tag, then the value. Integer literals up to 2147483646
  // are I32, while 2147483647 is already I64. An empty text is null, so '' and TRIM('  ') are null
  // and LENGTH of a null is 0.
  const Case cases[] = {
      {"7 / 2", "I32 3"},
      {"7 / 2.0", "F64 3.5"},
      {"-2", "I32 -2"},
      {"2147483646", "I32 2147483646"},
      {"2147483647", "I64 2147483647"},
      {"2.5", "F64 2.5"},
      {"1E3", "F64 1000"},
      {"1.", "F64 1"},
      {".25", "F64 0.25"},
      {"1.5e-3", "F64 0.0015"},
      {"1 + 2 * 3", "I32 7"},
      {"Code - 1 + Code", "I32 9"},
      {"(1 + 2) * 3", "I32 9"},
      {"'ab' || NULL || 'c'", "STR abc"},
      {"NULL || NULL", "null"},
      {"5 || 'x'", "STR 5x"},
      // A concatenation is text whatever its operands: each joins in its text form.
      {"5 || Born", "STR 51/31/2024"},
      {"Code || Price", "STR 52.5"},
      {"Born || Flag || 7", "STR 1/31/20247"},
      {"1 + 'a'", "STR 1a"},
      {"'a' + 1", "STR a1"},
      {"'x' + 'y'", "STR xy"},
      {"'abc'", "STR abc"},
      {"''", "null"},
      {"TRIM('  ')", "null"},
      {"LENGTH(NULL)", "I32 0"},
      {"LENGTH(TRIM('  '))", "I32 0"},
      {"LTRIM('  a ')", "STR a "},
      {"RTRIM('  a ')", "STR   a"},
      {"UPPER('abc')", "STR ABC"},
      {"LOWER(Title)", "STR smith"},
      {"LENGTH('h\xC3\xA9llo')", "I32 5"},
      {"UPPER(Memo)", "WSTR WIDE"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "STR bcd"},
      {"SUBSTRING('abc', 5)", "null"},
      {"SUBSTRING('abc', 0, 2)", "STR ab"},
      {"SUBSTRING('h\xC3\xA9llo', 2, 2)", "STR \xC3\xA9l"},
      {"POSITION('c' IN 'abc')", "I32 3"},
      {"POS('x', 'abc')", "I32 0"},
      {"POSITION(NULL IN 'abc')", "I32 0"},
      {"ROUND(2.5)", "I32 2"},
      {"ROUND(2.675, 2)", "F64 2.68"},
      {"ROUND(-2.5, 0, HALFUP)", "F64 -3"},
      {"ROUND(1250, -2)", "F64 1200"},
      {"CEIL(-1.5)", "I32 -1"},
      {"FLOOR(-1.5)", "I32 -2"},
      {"SIGN(-0.0)", "I32 0"},
      {"SIGN(-3)", "I32 -1"},
      {"SQR(3)", "I32 9"},
      {"ABS(-4)", "I32 4"},
      {"ABS(-2.5)", "F64 2.5"},
      {"SQRT(16)", "F64 4"},
      {"POWER(2, 10)", "F64 1024"},
      {"CAST(12.5 AS CHAR(2))", "STR 12"},
      {"CAST(NULL AS INTEGER)", "null"},
      {"CAST('42', INTEGER)", "I32 42"},
      {"CAST(Code AS VARCHAR)", "STR 5"},
      {"EXTRACT(MONTH FROM Born)", "W16 1"},
      {"EXTRACT(YEAR FROM Born)", "W16 2024"},
      {"EXTRACT(DAY FROM DATE '2024-02-29')", "W16 29"},
      {"EXTRACT(MONTH FROM Name)", "null"},
      {"EXTRACT(HOUR FROM TIME '13:45:10')", "W16 13"},
      {"CASE NULL WHEN NULL THEN 1 END", "I32 1"},
      {"CASE 'a' WHEN 'A' THEN 1 END", "I32 1"},
      {"CASE Code WHEN 4 THEN 'four' WHEN 5 THEN 'five' ELSE 'other' END", "STR five"},
      {"CASE WHEN Code > 9 THEN 1 ELSE 0 END", "I32 0"},
      // A null condition is not true: the next WHEN is tried.
      {"CASE WHEN Flag THEN 1 WHEN Code = 5 THEN 2 END", "I32 2"},
      {"COALESCE(NULL, NULL)", "null"},
      {"COALESCE(NULL, 2, 3)", "I32 2"},
      {"COALESCE(Name, Title)", "STR Smith"},
      {"COALESCE(NULL 7)", "I32 7"},
      {"MIMETOBIN('SGVsbG8=')", "STR Hello"},
      {"MIMETOBIN('SGV sbG8')", "STR Hello"},
      {"TODATE('2024-01-31', 'YYYY-MM-DD')", "DATE 1/31/2024"},
      // 1899-12-30 is day 0 of the date-time scale and still a date.
      {"TODATE('1899-12-30', 'YYYY-MM-DD')", "DATE 12/30/1899"},
      {"TOSTRING(Born, 'YYYY.MM.DD')", "STR 2024.01.31"},
      {"Born - 1", "DATE 1/30/2024"},
      {"TRUE", "BOOL 1"},
      {"NULL", "null"},
  };
  // Holds for the loop only: Born reads "1/31/2024" and Price "2.5" whatever the machine's locale.
  rtl::ScopedFormatSettings scoped(UsDateSettings());
  for (const Case& c : cases) EXPECT_EQ(Value(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, Conditions) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Flag is null, so the logic has three values. "Code = 5 AND Flag" is null, "Code = 4 AND Flag"
  // false, "Code = 5 OR Flag" true and "Code = 4 OR Flag" null.
  const Case cases[] = {
      {"Code = 5 AND Flag", "null"},
      {"(((Code = 5) OR (Code = 4)) AND NOT ((Code = 6)))", "BOOL 1"},
      {"((Code = 4) OR ((Code)) = 5)", "BOOL 1"},
      {"Code = 4 AND Flag", "BOOL 0"},
      {"Code = 5 OR Flag", "BOOL 1"},
      {"Code = 4 OR Flag", "null"},
      {"NOT Flag", "null"},
      {"NOT Code = 5", "BOOL 0"},
      {"'abc' IN ('ABC', 'x')", "BOOL 1"},
      {"'abc' = 'ABC'", "BOOL 0"},
      {"Code IN (1 2 5)", "BOOL 1"},
      {"Code NOT IN (1, 2)", "BOOL 1"},
      {"Name IN ('a')", "null"},
      {"5 BETWEEN 5 AND 5", "BOOL 1"},
      {"5 BETWEEN NULL AND 9", "null"},
      {"Code NOT BETWEEN 1 AND 4", "BOOL 1"},
      {"NULL LIKE '%'", "BOOL 1"},
      {"NULL LIKE '%a'", "BOOL 0"},
      {"'x' LIKE NULL", "null"},
      {"Title LIKE '%mit%'", "BOOL 1"},
      {"Title NOT LIKE 'S_ith'", "BOOL 0"},
      {"Title LIKE 'sm%'", "BOOL 0"},
      {"Title LIKE '%h' ESCAPE '!'", "BOOL 1"},
      {"'10%' LIKE '10!%' ESCAPE '!'", "BOOL 1"},
      {"NULL = NULL", "BOOL 0"},
      {"NULL <> 1", "BOOL 0"},
      // A column against a text constant folds nulls: null sorts first.
      {"Name < 'a'", "BOOL 1"},
      {"Name <> 'a'", "BOOL 1"},
      {"Name = NULL", "BOOL 1"},
      {"Code = NULL", "BOOL 0"},
      {"Name IS NULL", "BOOL 1"},
      {"Title IS NOT NULL", "BOOL 1"},
      {"Flag IS UNKNOWN", "BOOL 1"},
      {"Code = 5 IS TRUE", "BOOL 1"},
      {"Code = 5 IS NOT TRUE", "BOOL 0"},
      {"Code = 5 IS FALSE", "BOOL 0"},
      {"(Code = 5)", "BOOL 1"},
      {"((((((((((((((((((((((((((((((Code = 5))))))))))))))))))))))))))))))", "BOOL 1"},
      {"Price > 2 AND Price < 3", "BOOL 1"},
      {"Born = DATE '2024-01-31'", "BOOL 1"},
      {"Born > '2024-01-01'", "BOOL 1"},
      {"TRUE", "BOOL 1"},
      {"x", "I32 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Condition(c.text), c.expected) << c.text;
  // With ignore_case the same comparisons match across case: 'SMITH' equals Title's 'Smith'.
  EXPECT_EQ(Condition("Title = 'SMITH'", true), "BOOL 1");
  EXPECT_EQ(Condition("Title LIKE 'SM%H'", true), "BOOL 1");
}

TEST_F(ExpressionTest, Trees) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A column against a constant becomes a "~" node, and a LIKE with one trailing '%' becomes a
  // "~*" prefix node. ANDs flatten into one node with parenthesized groups last, while ORs nest
  // left to right.
  const Case cases[] = {
      {"x IS TRUE AND NOT y > 1", "AND(x,NOT(>(y,1)))"},
      {"a = 1 AND (b = 2 AND c = 3) AND d = 4", "AND(=(a,1),=(d,4),=(b,2),=(c,3))"},
      {"a = 1 OR b = 2 OR c = 3", "OR(OR(=(a,1),=(b,2)),=(c,3))"},
      {"Name = ''", "IS NULL(Name)"},
      {"'' <> Name", "IS NOT NULL(Name)"},
      {"Name = NULL", "=~(Name,NULL)"},
      {"Code = 1", "=(Code,1)"},
      {"Name = 'a'", "=~(Name,'a')"},
      {"Born > DATE '2024-01-01'", ">~(Born,1/1/2024)"},
      {"Name = 'x'", "=~(Name,'x')"},
      {"Name LIKE 'Ab%'", "=~*(Name,'Ab')"},
      {"Name NOT LIKE 'Ab%'", "<>~*(Name,'Ab')"},
      {"Name LIKE '%b'", "LIKE(Name,'%b')"},
      {"Name LIKE 'A%b%'", "LIKE(Name,'A%b%')"},
      {"Name LIKE 'Ab%' ESCAPE '\\'", "LIKE(Name,'Ab%')"},
      // The prefix rewrite never swallows a wildcard.
      {"Name LIKE 'A_%'", "LIKE(Name,'A_%')"},
      {"Code IN (1 2 3)", "op10(Code,1,2,3)"},
      {"t.count = 1", "=(t.count,1)"},
      {"[select] = 1", "=(select,1)"},
      {"t.a * 2 = t.b AND t.c || 'x' = 'y'", "AND(=(*(t.a,2),t.b),=(||(t.c,'x'),'y'))"},
      {"t.a = 5 OR 6 < t.b AND 2 IN (1, 2.5, 3 + 1)", "OR(=(t.a,5),AND(<(6,t.b),op10(2,1,2.5,+(3,1))))"},
      // A "(" opens a condition or a value: a lone operand after it followed by a predicate's
      // word or mark is read as a condition at once, anything else as the rules read it.
      {"(a = 1) AND (t.b IN (1, 2))", "AND(=(a,1),op10(t.b,1,2))"},
      {"((a < 1) OR 2 >= b)", "OR(<(a,1),>=(2,b))"},
      {"(a) = 1", "=(a,1)"},
      {"(t.a) * 2 = 4", "=(*(t.a,2),4)"},
      {"(a + 1) = 2 AND (b || 'x') = 'y'", "AND(=(+(a,1),2),=(||(b,'x'),'y'))"},
      {"(1 < a)", "<(1,a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.text), c.expected) << c.text;
  // With partial comparison a trailing '*' becomes a prefix match on the text before it; without
  // it the '*' is a plain character.
  EXPECT_EQ(Tree("Name = 'Sm*'", true), "=~*(Name,'Sm')");
  EXPECT_EQ(Tree("Name = 'Sm*'", false), "=~(Name,'Sm*')");

  // Subtraction is kept as an addition of a negated operand: "a - b + c" gives +(a,-(b),c). A "||"
  // or a "+" with a text operand builds a concatenation.
  const Case values[] = {
      {"a - b + c", "+(a,-(b),c)"},
      {"a * b / c", "/(*(a,b),c)"},
      {"CURRENT_DATE - 3", "+(op41(),-(3))"},
      {"ROUND(x, 2, HALFUP)", "op61(x,2,287)"},
      {"ROUND(x, 2, ABS)", "op61(x,2,267)"},
      {"'x' || 'y'", "||('x','y')"},
      {"Upper(x)", "UPPER(x)"},
      {"- - 2", "none"},
      // A column reference followed by an operator or "(" is read by the full rules.
      {"t.a * 2", "*(t.a,2)"},
      {"t.a / b", "/(t.a,b)"},
      {"t.a - 1", "+(t.a,-(1))"},
      {"t.a + b", "+(t.a,b)"},
      {"t.a || 'x'", "||(t.a,'x')"},
      {"(t.a)", "t.a"},
      {"Upper(t.a)", "UPPER(t.a)"},
      {"[select]", "select"},
      // So is a number.
      {"2 * t.a", "*(2,t.a)"},
      {"1.5 - t.a", "+(1.5,-(t.a))"},
      {"7 || 'x'", "||(7,'x')"},
      // A text literal alone is its constant; an operator after it carries it on.
      {"'x'", "'x'"},
      {"'x' + t.a", "||('x',t.a)"},
      {"'x' * 2", "'x'"},
      // A parenthesized value that one rule reads and drops is read again by the next: the
      // second reading parses it anew, the third takes a copy, and each gives the same tree.
      {"(a + b) || 'x'", "||(+(a,b),'x')"},
      {"((a + b) || 'x') || (c * 2)", "||(||(+(a,b),'x'),*(c,2))"},
      {"(CASE WHEN a = 1 THEN b ELSE c END) || 'x'", "||(CASE(=(a,1),b,c),'x')"},
  };
  for (const Case& c : values) EXPECT_EQ(ValueTree(c.text), c.expected) << c.text;
}

TEST(ExpressionParse, TryParseValue) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Blank text, comment-only text, two commands and an unterminated text are refused, as are
  // malformed COALESCE, UPPER and CAST calls.
  const Case cases[] = {
      {"NOW", true},
      {"1 + 2", true},
      {"   ", false},
      {"/* only */ -- comment", false},
      {"1; 2", false},
      {"'unterminated", false},
      {"CURRENT_DATE + 3",
       false},  // count is a keyword, not a column; the token after the parsed value is not examined.
      {"count", false},
      {"1 2", true},
      {"1 2 3", false},
      {"COALESCE(, a)", false},
      {"COALESCE(1, 2", false},
      {"UPPER()", false},
      {"CAST(1 AS BLOB)", false},
  };
  for (const Case& c : cases) {
    TQVXExpression expression;
    EXPECT_EQ(expression.TryParseValue(c.text), c.accepted) << c.text;
  }
}

TEST(ExpressionParse, DefaultValueExpressions) {
  // A null char pointer leaves the variant unset, which checks the null case apart from the empty
  // text.
  auto is_expression = [](const char* text) {
    TQVXVariant value;
    if (text) value.SetAsString(text);
    return TQVXExpression::IsDefaultValueExpression(value);
  };
  // Function-like words and arithmetic count as expressions, while a bare number or name is a
  // plain default.
  EXPECT_TRUE(is_expression("NOW"));
  EXPECT_TRUE(is_expression("CURRENT_DATE"));
  EXPECT_TRUE(is_expression("2*3"));
  EXPECT_FALSE(is_expression("5"));
  EXPECT_FALSE(is_expression("Abc"));
  EXPECT_FALSE(is_expression(""));
  EXPECT_FALSE(is_expression(nullptr));
  // Lent to the engine context, the parser gives values.
  TQVXEngineHooks hooks;
  // Fills the hooks with the SQL side's parts, including the default-expression parser checked
  // next.
  InstallSqlEngineHooks(hooks);
  TQVXDefaultExpressionParser* parser = hooks.DefaultExpressionParser;
  ASSERT_NE(parser, nullptr);
  TQVXVariant text;
  text.SetAsString("2*3");
  EXPECT_TRUE(parser->IsDefaultValueExpression(text));
  auto parsed = parser->ParseDefaultExpression(text);
  TQVXVariant result;
  // Evaluate writes into result: 2*3 gives the integer 6.
  parsed->Evaluate(result);
  EXPECT_EQ(result.GetAsInteger(), 6);
  // A column definition with an expression default takes its parsed form.
  TQVXFieldDef field;
  field.DefaultValue().SetAsString("CURRENT_DATE");
  // Called after every change to DefaultValue. DefaultExpression then returns the parsed form, or
  // null for the plain "5" at the end.
  field.PrepareDefaultExpression();
  ASSERT_NE(field.DefaultExpression(parser), nullptr);
  field.DefaultExpression(parser)->Evaluate(result);
  EXPECT_EQ(result.BaseType(), bdtDate);
  field.DefaultValue().SetAsString("5");
  field.PrepareDefaultExpression();
  EXPECT_EQ(field.DefaultExpression(parser), nullptr);
}

TEST(ExpressionParse, Errors) {
  struct Case {
    const char* text;
    int32_t code;
  };
  // Each text goes through ParseFilter and must raise the listed native error code.
  const Case cases[] = {
      {"", 30119},
      {"a = 1 AND", 30069},
      {"a = 1 OR", 30070},
      {"a IS 5", 30067},
      {"+", 30066},
      {"NOT NOT a = 1", 30066},
      {"COUNT(DISTINCT x) = 1", 30102},
      {"COUNT(* x) = 1", 30073},
      {"SUM x", 30074},
      {"EXTRACT(YEAR FROM CURRENT_DATE) = 1", 20281},
      {"EXTRACT(WEEK FROM d) = 1", 20278},
      {"EXTRACT(TIME FROM d) = 1", 20279},
      {"EXTRACT(YEAR d) = 1", 20280},
      {"EXTRACT YEAR = 1", 20277},
      {"ROUND(1, 2, 3) = 1", 30505},
      {"ROUND(1 2) = 1", 30506},
      {"POWER(1 2) = 1", 20267},
      {"SQRT('a') = 1", 20262},
      {"LENGTH() = 1", 30085},
      {"UPPER() = 'a'", 30092},
      {"POS('a' 'b') = 1", 30080},
      {"SUBSTRING('a' FROM 1 x) = 'a'", 30103},
      {"TOSTRING(d, x) = 'a'", 30096},
      {"TODATE('a' 'b') = d", 30108},
      {"MIMETOBIN(x) = 'a'", 30480},
      {"COALESCE() = 1", 20276},
      {"COALESCE 1 = 1", 20275},
      {"COALESCE(, 1) = 1", 30605},
      {"CASE WHEN THEN 1 END = 1", 30474},
      {"CASE WHEN a = 1 THEN 1 = 1", 30478},
      {"CASE a THEN 1 END = 1", 30468},
      {"CASE a WHEN 1 THEN 2 ELSE END = 1", 30471},
      {"CAST(1 AS BLOB) = 1", 30077},
      {"CAST(1 AS INTEGER 5) = 1", 30076},
      {"CAST(1 AS CHAR(2 3)) = '1'", 30465},
      {"CAST(1 AS CHAR(2) 3) = '1'", 30465},
      {"DATE 5 = d", 20283},
      {"DATE '2024-1-1' = d", 20284},
      {"TIME 'x' = t", 20286},
      {"TIMESTAMP 5 = t", 20287},
      {"a LIKE 'x' ESCAPE 'ab'", 20294},
      {"(a = 1 b)", 30607},
      {"((a = 1 b))", 30607},
      {"((a = 1) + 2 > b)", 30607},
      {"((d - NOW = 1))", 30501},
      // A date difference in a "(" is closed there, also where a condition goes on after it.
      {"(d - NOW = 1)", 30501},
      // An IN list holds at least one value, and a "," is followed by one.
      {"a IN ()", 30610},
      {"a NOT IN ()", 30610},
      {"a IN (1,)", 30610},
      {"a IN (1, , 2)", 30610},
      {"a = 1 AMD b = 2", 30610},
      {"TRUE = a", 30610},
      {"a IN (SELECT b FROM t)", 30601},
      {"EXISTS ((SELECT 1 FROM t))", 30601},
      {"a = ANY (SELECT b FROM t)", 30601},
      {"RAND(0) = 1", 0},
      {"LASTAUTOINC(t, f) = 1", 30604},
  };
  for (const Case& c : cases) {
    // RAND(0) parses without error; its error appears only when evaluated, which EvaluationErrors
    // checks.
    if (c.code == 0) continue;
    // EngineErrorOf runs the lambda and hands back the engine exception it raises, so code and
    // message can be checked.
    const EQVXException error = EngineErrorOf([&] {
      TQVXExpression expression;
      expression.ParseFilter(nullptr, c.text, false, false);
    });
    EXPECT_EQ(error.NativeError(), c.code) << c.text << ": " << error.Message();
  }
  EXPECT_EQ(EngineErrorOf([] {
              // Without a query factory, ParseSubquery refuses at SELECT with the same code a
              // filter gives.
              TQVXLexer lexer("(SELECT a, b FROM t)", nullptr);
              lexer.NextCommand();
              TQVXExpression expression;
              expression.ParseSubquery(lexer);
            }).NativeError(),
            30601);
  // Positions and texts in messages.
  const EQVXException error = EngineErrorOf([] {
    TQVXExpression expression;
    expression.ParseFilter(nullptr, "a = 1 AND\n  )", false, false);
  });
  EXPECT_NE(error.Message().find("Unexpected symbol ')' found at line 2, column 3"), std::string::npos)
      << error.Message();
  const EQVXException found = EngineErrorOf([] {
    TQVXExpression expression;
    expression.ParseFilter(nullptr, "a = 1 AND ORDER", false, false);
  });
  // "a = 1 AND " is ten characters, so ORDER starts at column 11.
  EXPECT_NE(found.Message().find("Boolean expression expected, but 'ORDER' found at line 1, column 11"),
            std::string::npos)
      << found.Message();
  // A run of "(" before a condition is read as conditions, and a value after the inner one is
  // refused where the outer one is not closed.
  const EQVXException nested = EngineErrorOf([] {
    TQVXExpression expression;
    expression.ParseFilter(nullptr, "((a = 1) + 2 > b)", false, false);
  });
  // "((a = 1) " is nine characters, so the "+" is at column 10.
  EXPECT_NE(nested.Message().find("Token ')' expected, but '+' found at line 1, column 10"),
            std::string::npos)
      << nested.Message();
}

// Stands in for the SELECT machinery: a subquery moves the lexer to the ")" that closes it and
// is the constant 1; an aggregate is its operand (or 0 for COUNT(*)).
class FakeQueryNodes : public TQVXQueryNodeFactory {
 public:
  // Skips tokens, counting nested parentheses. It stops at the ")" found at depth zero without the
  // NextToken call every other token gets, then returns the constant 1.
  TQVXExprNodePtr CreateSubquery(TQVXLexer& lexer, bool, bool) override {
    TToken token;
    int32_t depth = 0;
    while (lexer.GetToken(token) && !(token.Kind == tktRightParenthesis && depth == 0)) {
      depth += token.Kind == tktLeftParenthesis ? 1 : (token.Kind == tktRightParenthesis ? -1 : 0);
      lexer.NextToken(token);
    }
    TQVXVariant one;
    one.SetAsInteger(1);
    return MakeConstNode(one);
  }
  // COUNT(*) comes with no operand and becomes 0; any other aggregate becomes its operand, so
  // SUM(x) reads as x.
  TQVXExprNodePtr CreateAggregate(uint8_t, bool, TQVXExprNodePtr operand) override {
    if (operand) return operand;
    TQVXVariant zero;
    zero.SetAsInteger(0);
    return MakeConstNode(zero);
  }
};

TEST(ExpressionParse, SubqueriesThroughTheFactory) {
  FakeQueryNodes factory;
  TQVXEngineHooks hooks;
  hooks.QueryNodeFactory = &factory;
  auto tree = [&](const char* text) {
    TQVXExpression expression;
    expression.SetEngineHooks(&hooks);
    expression.ParseFilter(nullptr, text, false, false);
    return DescribeTree(*expression.Root());
  };
  // The doubled parentheses around the subquery still reach the factory, leaving EXISTS over the
  // constant 1.
  EXPECT_EQ(tree("EXISTS ((SELECT 1 FROM t))"), "op12(1)");
  EXPECT_EQ(tree("a IN (SELECT b FROM t)"), "op10(a,1)");
  EXPECT_EQ(tree("(SELECT b FROM t) = 1"), "=(1,1)");
  EXPECT_EQ(tree("COUNT(*) = 0 AND SUM(x) > 1 AND COUNT DISTINCT (y) = 2"), "AND(=(0,0),>(x,1),=(y,2))");
  // Runs of "(" before a value and before a subquery side by side, each read for itself.
  EXPECT_EQ(tree("((a)) = ((SELECT b FROM t))"), "=(a,1)");
  EXPECT_EQ(tree("((a + 1) > 2) AND (((SELECT b FROM t))) = ((1))"), "AND(>(+(a,1),2),=(1,1))");
  EXPECT_EQ(tree("a IN ((SELECT b FROM t)) OR ((b)) IN ((1), 2)"), "OR(op10(a,1),op10(b,1,2))");
  const EQVXException error = EngineErrorOf([&] {
    TQVXExpression expression;
    expression.SetEngineHooks(&hooks);
    expression.ParseFilter(nullptr, "EXISTS ((SELECT 1 FROM t) x)", false, false);
  });
  // A token after the subquery inside EXISTS's own parentheses is refused with this code.
  EXPECT_EQ(error.NativeError(), 30492);
  // Without the context's factory the grammar refuses the subquery at its SELECT.
  EXPECT_EQ(EngineErrorOf([] {
              TQVXExpression expression;
              expression.ParseFilter(nullptr, "EXISTS (SELECT 1 FROM t)", false, false);
            }).NativeError(),
            30601);
}

TEST(ExpressionParse, PasswordsStayOutOfMessages) {
  // The tokens are ALTER, x, PASSWORD, 'Secret1' and y, numbered from 0. The one after PASSWORD is
  // masked, the next is shown as it is, and index 9, past the end, gives empty text.
  TQVXLexer lexer("ALTER x PASSWORD 'Secret1' y", nullptr);
  const TSQLCommand& command = lexer.Command(0);
  EXPECT_EQ(TokenTextForMessage(command, 3), "*****");
  EXPECT_EQ(TokenTextForMessage(command, 4), "y");
  EXPECT_EQ(TokenTextForMessage(command, 9), "");
}

TEST(ExpressionParse, EvaluationErrors) {
  // Each text must parse; the error is expected only from GetValue.
  auto error_of = [](const char* text) {
    return EngineErrorOf([&] {
             TQVXExpression expression;
             ASSERT_TRUE(expression.TryParseValue(text)) << text;
             expression.GetValue(true);
           })
        .NativeError();
  };
  EXPECT_EQ(error_of("RAND(0)"), 30602);
  EXPECT_EQ(error_of("RAND(-5)"), 30602);
  // CEIL, FLOOR and ROUND give I32 values, as the Values cases show, so a result past the 32-bit
  // range raises 30603. 1E10 and 3E9 are both past 2147483647.
  EXPECT_EQ(error_of("CEIL(1E10)"), 30603);
  EXPECT_EQ(error_of("FLOOR(-1E10)"), 30603);
  EXPECT_EQ(error_of("ROUND(3E9)"), 30603);
  EXPECT_EQ(error_of("1 / 0"), 30128);
  EXPECT_EQ(error_of("SQRT(CAST(NULL AS FLOAT))"), 30016);
  TQVXExpression rand;
  ASSERT_TRUE(rand.TryParseValue("RAND(3)"));
  // RAND(3) gives an integer from 0 to 2 on each evaluation.
  for (int i = 0; i < 50; ++i) {
    const int32_t r = rand.GetValue(true)->GetAsInteger();
    EXPECT_TRUE(r >= 0 && r < 3) << r;
  }
  TQVXExpression rownum;
  ASSERT_TRUE(rownum.TryParseValue("ROWNUM"));
  // ROWNUM counts the evaluations of the same expression: 1, then 2.
  EXPECT_EQ(rownum.GetValue(true)->GetAsInteger(), 1);
  EXPECT_EQ(rownum.GetValue(true)->GetAsInteger(), 2);
}

TEST_F(ExpressionTest, BuildingAndCombining) {
  TQVXExpression locate;
  rtl::Variant keys = rtl::VarArrayCreate({rtl::TVarArrayBound{0, 1}}, rtl::varVariant);
  keys.PutElement({0}, rtl::Variant("Smith"));
  keys.PutElement({1}, rtl::Variant(5));
  // Spaces around the ';'-separated names are trimmed and the names uppercased in the tree. Each
  // name takes the key array element at its place.
  locate.BuildLocateCondition(&source_, "Title; Code ", keys, false, false);
  EXPECT_EQ(DescribeTree(*locate.Root()), "AND(=~(TITLE,'Smith'),=~(CODE,5))");
  EXPECT_TRUE(locate.GetBooleanValue());
  // Two fields with a single key that is not an array raise 30112.
  EXPECT_EQ(EngineErrorOf([&] {
              locate.BuildLocateCondition(&source_, "Title;Code", rtl::Variant(5), false, false);
            }).NativeError(),
            30112);
  // A number for a date column is a platform date-time.
  TQVXExpression date;
  date.BuildLocateCondition(&source_, "Born",
                            rtl::Variant(static_cast<int32_t>(rtl::EncodeDate(2024, 1, 31))), false, false);
  EXPECT_TRUE(date.GetBooleanValue());

  TQVXExpression x, ab;
  x.ParseFilter(&source_, "x = 1", false, false);
  ab.ParseFilter(&source_, "Code = 5 AND y = 2", false, false);
  // The added condition is ANDed on and flattened into the existing AND node.
  x.AddExpression(ab);
  EXPECT_EQ(DescribeTree(*x.Root()), "AND(=(x,1),=(Code,5),=(y,2))");
  EXPECT_TRUE(x.GetBooleanValue());

  TQVXExpression null_condition;
  null_condition.ParseFilter(&source_, "Flag", false, false);
  EXPECT_EQ(Describe(null_condition.GetValue(true)), "null");
  // GetValue(true) keeps the null. GetValue(false) and GetBooleanValue turn it into false.
  EXPECT_EQ(Describe(null_condition.GetValue(false)), "BOOL 0");
  EXPECT_FALSE(null_condition.GetBooleanValue());
  // An expression with nothing parsed raises 30110 when asked for a boolean.
  EXPECT_EQ(EngineErrorOf([] { TQVXExpression().GetBooleanValue(); }).NativeError(), 30110);

  TQVXVariant five;
  five.SetAsInteger(5);
  TQVXExpression comparison;
  comparison.BuildFieldComparison(&source_, "Code", opGreaterOrEqual, five);
  EXPECT_TRUE(comparison.GetBooleanValue());
  EXPECT_EQ(EngineErrorOf([&] {
              TQVXExpression e;
              e.ParseFilter(&source_, "Missing = 1", false, false);
            }).NativeError(),
            30115);
  // Names are trimmed and uppercased, and an empty name between ";;" is kept. The ';' at the end
  // adds no empty name.
  EXPECT_EQ(SplitFieldNames(" a ;b;;c;"), (std::vector<std::string>{"A", "B", "", "C"}));
  EXPECT_EQ(TypeNameToFieldType("varchar"), qftString);
  EXPECT_EQ(TypeNameToFieldType("nonsense"), qftNone);
}

// WideClob columns hold UTF-16 text; they read as wide strings, not as bytes taken for 8-bit text.
TEST(ExpressionColumns, WideClobReadsAsUtf16) {
  class ClobSource : public qvx::testing::TestColumnSource {
   public:
    ClobSource() : TestColumnSource({{"Note", qftWideMemo}, {"Text", qftMemo}}) {
      // The stored BLOB references are not read here; only the null flags matter.
      SetPresent(0);
      SetPresent(1);
    }
    // Field 1 returns plain bytes. Field 0 returns the UTF-16 code units of "été" as raw bytes,
    // two per unit in the machine's order, as a WideClob column holds them.
    std::string ReadBlob(int32_t field_no, const uint8_t*) override {
      if (field_no == 1) return "plain";
      const std::u16string text = u"été";
      return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    }
  } source;
  TQVXExpression value;
  value.SetCursor(&source);
  ASSERT_TRUE(value.TryParseValue("Note"));
  // Bind connects the parsed column reference to the source whose BLOBs are read. It is repeated
  // after each new parse.
  value.Bind(&source, nullptr);
  const TQVXVariant* note = value.GetValue(true);
  EXPECT_EQ(note->BaseType(), bdtWideString);
  EXPECT_EQ(note->GetAsWideString(), u"\u00e9t\u00e9");
  ASSERT_TRUE(value.TryParseValue("Text"));
  value.Bind(&source, nullptr);
  EXPECT_EQ(value.GetValue(true)->GetAsString(), "plain");
}

// Records each Open's arguments for the test to check. Only a field named "Id" opens; any other
// throws 30337, as a missing field does.
class FakeAutoincTables : public TQVXAutoincTableOpener {
 public:
  class Table : public TQVXAutoincTable {
   public:
    TQVXFieldType FieldType() const override { return qftAutoInc; }
    // Counts its calls: 42 on the first, 43 on the next.
    int64_t GetLastAutoincValue() override { return 41 + ++calls_; }

   private:
    int calls_ = 0;
  };
  std::unique_ptr<TQVXAutoincTable> Open(const std::string& database_name, const std::string& table_name,
                                         const std::string& field_name, bool in_memory) override {
    last_open = database_name + "/" + table_name + "/" + field_name + (in_memory ? "/memory" : "");
    if (field_name != "Id") throw EQVXException(30337, "Field '%s' not found", {field_name});
    return std::make_unique<Table>();
  }
  std::string last_open;
};

TEST_F(ExpressionTest, LastAutoincSelectListAndReferences) {
  FakeAutoincTables tables;
  TQVXEngineHooks hooks;
  hooks.AutoincTableOpener = &tables;
  TQVXExpression last;
  last.SetEngineHooks(&hooks);
  last.SetDatabaseName("Ships");
  TQVXLexer lexer("LASTAUTOINC(Samples MEMORY, Id) + 0", nullptr);
  lexer.NextCommand();
  last.ParseValue(lexer);
  // The table is opened while parsing. MEMORY after the table name sets in_memory, and the
  // database name comes from SetDatabaseName.
  EXPECT_EQ(tables.last_open, "Ships/Samples/Id/memory");
  // First call: 41 + 1, plus 0, as a 64-bit integer.
  EXPECT_EQ(Describe(last.GetValue(true)), "I64 42");
  EXPECT_EQ(EngineErrorOf([&] {
              TQVXExpression e;
              e.SetEngineHooks(&hooks);
              e.ParseFilter(nullptr, "LASTAUTOINC(Samples, Nope) = 1", false, false);
            }).NativeError(),
            30337);
  // Without an opener in the hooks, LASTAUTOINC is refused at parse time.
  EXPECT_EQ(EngineErrorOf([] {
              TQVXExpression e;
              e.ParseFilter(nullptr, "LASTAUTOINC(Samples, Id) = 1", false, false);
            }).NativeError(),
            30604);

  // A select-list alias of a plain column lets a reference bind to the column.
  TQVXExpression alias;
  alias.ParseFilter(nullptr, "N = 'Smith' AND X = 1", false, false);
  // N is an alias of Title, so it binds to Title. The X entry, with its last member true, leaves X
  // in the tree as written.
  const TQVXSelectListAlias select_list[] = {{"N", "", "Title", false}, {"X", "", "Code", true}};
  alias.CheckSelectList(select_list);
  EXPECT_EQ(DescribeTree(*alias.Root()), "AND(=~(Title,'Smith'),=(X,1))");
  // GROUP BY must name every reference, ignoring case: "title; x" covers both, "title" alone does
  // not.
  EXPECT_TRUE(alias.CheckGroupBy("title; x"));
  EXPECT_FALSE(alias.CheckGroupBy("title"));

  TQVXExpression column;
  ASSERT_TRUE(column.TryParseValue("t.Code"));
  EXPECT_TRUE(column.IsFieldReference());
  std::string table, field;
  column.GetFieldReference(table, field);
  EXPECT_EQ(table + "." + field, "t.Code");
  ASSERT_TRUE(column.TryParseValue("Code + 1"));
  EXPECT_FALSE(column.IsFieldReference());
  EXPECT_TRUE(column.HasFieldReference());
  // GetFieldReference raises 30198 once the expression is more than one column reference.
  EXPECT_EQ(EngineErrorOf([&] { column.GetFieldReference(table, field); }).NativeError(), 30198);
  column.Bind(&source_, nullptr);
  // Bound to the fixture's row, Code + 1 is 6.
  EXPECT_EQ(Describe(column.GetValue(true)), "I32 6");
  // Binding to no source raises 30197.
  EXPECT_EQ(EngineErrorOf([&] { column.Bind(nullptr, nullptr); }).NativeError(), 30197);
}

TEST_F(ExpressionTest, TypesAndSizes) {
  auto type_and_size = [&](const char* text) {
    TQVXExpression expression;
    // Texts holding '=' go through ParseFilter with the source. The rest parse as values and are
    // then bound, so columns have types.
    if (std::string_view(text).find('=') != std::string_view::npos) {
      expression.ParseFilter(&source_, text, false, false);
    } else {
      EXPECT_TRUE(expression.TryParseValue(text)) << text;
      expression.Bind(&source_, nullptr);
    }
    const TQVXFieldType type = expression.GetDataType();
    return std::string(GetFieldTypeName(type)) + " " + std::to_string(expression.GetDataSize());
  };
  EXPECT_EQ(type_and_size("Code = 5"), "LOGICAL 0");
  EXPECT_EQ(type_and_size("Title || 'ab'"), "STRING 23");
  EXPECT_EQ(type_and_size("CAST(Code AS CHAR)"), "CHAR 11");
  EXPECT_EQ(type_and_size("UPPER(Title)"), "STRING 21");
  EXPECT_EQ(type_and_size("TOSTRING(Born, 'YYYY')"), "STRING 4");
  EXPECT_EQ(type_and_size("1 + 2.5"), "FLOAT 0");
  // A concatenation is text sized from its operands' text forms, whatever their types.
  EXPECT_EQ(type_and_size("5 || Born"), "STRING 37");
  EXPECT_EQ(type_and_size("Code || Price || Title"), "STRING 58");
  // The INTEGER result of a CASE is wrapped in a CAST to the promoted type when the size is asked.
  TQVXExpression mixed;
  ASSERT_TRUE(mixed.TryParseValue("CASE WHEN 1 = 1 THEN 5 ELSE 'five' END"));
  // Asking the size wraps the CASE's integer branch in a CAST, so the value below is the text "5".
  mixed.GetDataSize();
  EXPECT_EQ(DescribeTree(*mixed.Root()), "CASE(=(1,1),CAST(5),'five')");
  EXPECT_EQ(Describe(mixed.GetValue(true)), "STR 5");
}

// A CASE, a COALESCE and a concatenation settle their result type before their first value, so
// the value is the same whether the type and size were asked first, asked afterwards, or the
// tree was bound first.
TEST_F(ExpressionTest, ResultTypeIsSettledBeforeTheFirstValue) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Each text is evaluated in three orders: type and size first, value first, and parsed with
  // TryParseValue then bound. All three must give the same expected value.
  const Case cases[] = {
      // NULL + NULL is a concatenation, so the CASE is a text CASE; its null leaves the sum to
      // the other operand.
      {"(CASE WHEN 0 = 0 THEN (NULL + NULL) ELSE 2.5 END) + 1", "I32 1"},
      // An INTEGER-typed result whose value is a text null, beside a FLOAT: a null FLOAT.
      {"(CASE WHEN 0 = 0 THEN SUBSTRING(5 FROM 3) ELSE 2.5 END) + 1", "null"},
      {"CASE WHEN Code = 5 THEN 5 ELSE 2.5 END", "F64 5"},
      {"CASE WHEN Code = 5 THEN Code ELSE 'five' END", "STR 5"},
      {"CASE Code WHEN 5 THEN NULL ELSE 1.5 END", "null"},
      {"CASE WHEN Flag THEN 'x' END", "null"},
      {"CASE WHEN Code > 1 THEN Price ELSE Code END * 2", "F64 5"},
      {"CASE WHEN Code < 1 THEN Price ELSE Code END * 2", "F64 10"},
      {"CASE WHEN 1 = 0 THEN 'a' ELSE NULL END + 1", "I32 1"},
      {"CASE Name WHEN NULL THEN Code ELSE Title END", "STR 5"},
      {"COALESCE(NULL, Code, 2.5)", "F64 5"},
      {"COALESCE(Name, Code)", "STR 5"},
      {"COALESCE(NULL, 'oil', 3)", "STR oil"},
      {"COALESCE(Price, 'n/a') || 'x'", "STR 2.5x"},
      {"COALESCE(NULL, NULL) + 1", "null"},
      {"5 || Born", "STR 51/31/2024"},
      {"Code || CASE WHEN Code = 5 THEN Price ELSE 1 END", "STR 52.5"},
  };
  rtl::ScopedFormatSettings scoped(UsDateSettings());
  const auto parsed = [&](TQVXExpression& expression, const char* text) {
    TQVXLexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.NextCommand()) << text;
    expression.SetCursor(&source_);
    expression.ParseValue(lexer);
    ASSERT_NE(expression.Root(), nullptr) << text;
  };
  for (const Case& c : cases) {
    TQVXExpression size_first;
    parsed(size_first, c.text);
    // The type from this order is the reference that the value-first order must also report.
    const TQVXFieldType type = size_first.GetDataType();
    size_first.GetDataSize();
    const std::string after_size = Describe(size_first.GetValue(true));

    TQVXExpression value_first;
    parsed(value_first, c.text);
    const std::string before_size = Describe(value_first.GetValue(true));
    EXPECT_EQ(value_first.GetDataType(), type) << c.text;
    value_first.GetDataSize();
    // Asking the size after the first value must not change a second evaluation.
    EXPECT_EQ(Describe(value_first.GetValue(true)), before_size) << c.text;

    TQVXExpression bound_first;
    ASSERT_TRUE(bound_first.TryParseValue(c.text)) << c.text;
    // Bind replaces the cursor the other two orders set before parsing.
    bound_first.Bind(&source_, nullptr);

    EXPECT_EQ(before_size, after_size) << c.text;
    EXPECT_EQ(Describe(bound_first.GetValue(true)), after_size) << c.text;
    EXPECT_EQ(after_size, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qvx
