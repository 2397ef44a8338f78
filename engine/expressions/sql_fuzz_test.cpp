// Random and mutated SQL texts through the lexer, the grammar and evaluation: each ends in a
// parse or an engine error, never in a crash, a hang or another exception. The sanitizers catch
// the rest.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_keywords.h"
#include "engine/expressions/testing/sql_command_exercise.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// Starting texts for Mutated. They mix functions with keyword arguments, LIKE with ESCAPE, typed
// literals, three styles of quoted name, a named and a positional parameter, and a doubled quote
// inside a string, so small edits land near many parts of the grammar.
const char* const kSeeds[] = {
    "a = 1 AND (b LIKE 'x%' OR c IN (1, 2, 3))",
    "CASE WHEN x > 1 THEN 'a' ELSE 'b' END = 'a'",
    "COALESCE(NULL, 2, 3) + ROUND(2.675, 2, HALFUP) * -4",
    "SUBSTRING('abcdef' FROM 2 FOR 3) || UPPER('x') = TRIM(' y ')",
    "EXTRACT(YEAR FROM DATE '2024-01-31') BETWEEN 2000 AND 2100",
    "CAST(12.5 AS CHAR(2)) = TOSTRING(NOW, 'YYYY') OR TODATE('2024', 'YYYY') IS NULL",
    "POSITION('c' IN 'abc') + LENGTH('abc') + POWER(2, 3) + MIMETOBIN('SGVsbG8=')",
    "NOT x IS TRUE AND y NOT LIKE '%a_b%' ESCAPE '!' AND z IS NOT NULL",
    "CURRENT_DATE - 3 > TIMESTAMP '2024-01-01 10:00:00'",
    "[a b] = `c` AND :p = ? AND t.count <> 'x'''",
};

// Joins 0 to 39 tokens, each followed by a space so that neighbours do not merge. One draw in four
// is a keyword, one in four is a single random byte, and the rest are pieces, whose quotes,
// brackets and comment marks are often left unclosed.
std::string RandomText(std::mt19937& random) {
  static const char* const pieces[] = {"(",  ")",   ",",    ".",     "'",  "\"", "[",    "]",  "`",
                                       "=",  "<",   ">",    "<=",    "<>", "+",  "-",    "*",  "/",
                                       "||", "?",   ":",    ";",     " ",  "\n", "--",   "/*", "*/",
                                       "1",  "2.5", "1e-3", "'txt'", "x",  "t.", "NULL", "%",  "_"};
  const auto keywords = KeywordTable();
  std::string text;
  const int length = static_cast<int>(random() % 40);
  for (int i = 0; i < length; ++i) {
    switch (random() % 4) {
      case 0:
        text += keywords[random() % keywords.size()];
        break;
      case 1:
        text += static_cast<char>(random() % 256);
        break;
      default:
        text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        break;
    }
    text += ' ';
  }
  return text;
}

// Edits a random seed one to four times. An edit erases one to four characters, inserts a random
// byte, overwrites one character, or inserts a copy of up to eleven characters from elsewhere. The
// loop stops once the text is empty, because random() % text.size() would divide by zero.
std::string Mutated(std::mt19937& random) {
  std::string text = kSeeds[random() % (sizeof kSeeds / sizeof *kSeeds)];
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const size_t at = random() % text.size();
    switch (random() % 4) {
      case 0:
        text.erase(at, 1 + random() % 4);
        break;
      case 1:
        text.insert(at, 1, static_cast<char>(random() % 256));
        break;
      case 2:
        // The literal holds 20 marks, so index 20 picks its terminating zero and writes a zero
        // byte into the text.
        text[at] = "()',.=<>+-*/|:?[]`\" "[random() % 21];
        break;
      default:
        text.insert(at, text.substr(random() % text.size(), random() % 12));
        break;
    }
  }
  return text;
}

// One text through every entry; only engine (and run-time) errors may come out.
void Exercise(const std::string& text, const TQVXSQLParams& params) {
  // Each entry has its own try, so a lexer error still lets ParseFilter and TryParseValue run on
  // the text. TryParseValue is outside any try, so any exception from it fails the test.
  try {
    TQVXLexer lexer(text, &params);
    testing::ParseEachCommand(lexer);
  } catch (const rtl::Exception&) {
  }
  TQVXExpression filter;
  try {
    filter.ParseFilter(nullptr, text, true, true);
  } catch (const rtl::Exception&) {
  }
  filter.TryParseValue(text);
}

// The fixed seed draws the same 3000 texts on every run, so a failing text comes back when the
// test is rerun. The named and unnamed parameters give :p and ? values.
TEST(SqlFuzz, RandomAndMutatedTexts) {
  TQVXSQLParams params;
  TQVXSQLParam& p = params.Add();
  p.SetName("p");
  p.SetAsInteger(3);
  params.Add().SetAsString("q");
  std::mt19937 random(0x51EEDu);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = round % 2 ? RandomText(random) : Mutated(random);
    Exercise(text, params);
  }
}

// Each unit opens one level of nesting, and 5000 of them before 1 leave the text unclosed. The
// balanced text is the same for every unit and must be refused with native error 30606. It reuses
// the expression after that expression has thrown.
TEST(SqlFuzz, DeepNestingIsRefused) {
  for (const char* unit : {"(", "NOT (", "UPPER(", "CASE WHEN (", "COALESCE(", "- ("}) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += unit;
    text += "1";
    TQVXExpression expression;
    // Unbalanced parentheses or a nesting error; never a stack overflow.
    EXPECT_THROW(expression.ParseFilter(nullptr, text, false, false), EQVXException) << unit;
    std::string balanced(5000, '(');
    balanced += "1 = 1" + std::string(5000, ')');
    try {
      expression.ParseFilter(nullptr, balanced, false, false);
      ADD_FAILURE() << "5000 levels accepted";
    } catch (const EQVXException& error) {
      EXPECT_EQ(error.NativeError(), 30606);
    }
  }
}

}  // namespace
}  // namespace qvx
