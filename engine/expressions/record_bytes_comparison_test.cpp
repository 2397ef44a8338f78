// Conditions tested on a record's bytes (TQVXRecordBytesComparison, through
// TQVXExpression::TestRecordBytes) against the same conditions evaluated through their nodes, over
// every row of a small grid of values: numbers of the three types it reads, texts that differ
// in case and order, nulls on both sides, an outer row's columns and constants of other types,
// alone and in trees of AND, OR, NOT, IN, BETWEEN and LIKE.

#include "engine/expressions/record_bytes_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/testing/expression_test_support.h"

namespace qvx {
namespace {

using qvx::testing::TestColumnSource;

// Marks the column references bound to outer as outer ones, as placing a subquery's condition
// does.
void MarkOuterColumns(TQVXExprNode& node, const TQVXColumnSource& outer) {
  if (auto* column = dynamic_cast<TQVXExprNodeField*>(&node)) column->SetIsOuter(column->Source() == &outer);
  for (int32_t i = 0; i < node.OperandCount(); ++i) MarkOuterColumns(node.Operand(i), outer);
}

class RecordBytesComparisonTest : public ::testing::Test {
 protected:
  RecordBytesComparisonTest()
      : inner_({{"I", qftInteger}, {"L", qftLargeInt}, {"F", qftFloat}, {"S", qftString, 10}}),
        outer_({{"OUTI", qftInteger}, {"OUTF", qftFloat}, {"OUTS", qftString, 10}}) {}

  void Set(TestColumnSource& source, int32_t field, const TQVXVariant* value) {
    if (value == nullptr) {
      source.SetNull(field);
    } else {
      source.Set(field, *value);
    }
  }

  // Runs check(row_has_no_null) for every row of the grid, the sources holding that row.
  template <class Check>
  void ForEachRow(Check check) {
    TQVXVariant ints[3];
    ints[0].SetAsInteger(-3);
    ints[1].SetAsInteger(2);
    ints[2].SetAsInteger(7);
    TQVXVariant larges[2];
    larges[0].SetAsLargeInt(2);
    larges[1].SetAsLargeInt(5000000000);
    TQVXVariant floats[2];
    floats[0].SetAsDouble(2.0);
    floats[1].SetAsDouble(2.5);
    const std::vector<const TQVXVariant*> i_values = {nullptr, &ints[0], &ints[1], &ints[2]};
    const std::vector<const TQVXVariant*> l_values = {nullptr, &larges[0], &larges[1]};
    const std::vector<const TQVXVariant*> f_values = {nullptr, &floats[0], &floats[1]};
    const std::vector<const TQVXVariant*> oi_values = {nullptr, &ints[1]};
    const std::vector<const TQVXVariant*> of_values = {nullptr, &floats[1]};
    TQVXVariant texts[3];
    texts[0].SetAsString("abc");
    texts[1].SetAsString("ABC");
    texts[2].SetAsString("b");
    const std::vector<const TQVXVariant*> s_values = {nullptr, &texts[0], &texts[1], &texts[2]};
    const std::vector<const TQVXVariant*> os_values = {nullptr, &texts[0]};
    // The outer row stands while the inner rows go by, as it does for a subquery's walk.
    outer_row_ = 0;
    for (const TQVXVariant* oi : oi_values)
      for (const TQVXVariant* of : of_values)
        for (const TQVXVariant* os : os_values) {
          ++outer_row_;
          Set(outer_, 0, oi);
          Set(outer_, 1, of);
          Set(outer_, 2, os);
          for (const TQVXVariant* i : i_values)
            for (const TQVXVariant* l : l_values)
              for (const TQVXVariant* f : f_values)
                for (const TQVXVariant* text : s_values) {
                  Set(inner_, 0, i);
                  Set(inner_, 1, l);
                  Set(inner_, 2, f);
                  Set(inner_, 3, text);
                  check(i && l && f && text && oi && of && os);
                }
        }
  }

  // The condition over the inner row, its unknown names read from the outer row.
  void Parse(TQVXExpression& expression, const std::string& text, bool texts = false) {
    TQVXLexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.NextCommand());
    expression.ParseCondition(lexer);
    expression.Bind(&inner_, &outer_);
    MarkOuterColumns(*expression.Root(), outer_);
    expression.SetRecordBytesTested(true, texts);
  }

  TestColumnSource inner_;
  TestColumnSource outer_;
  // Counts the outer rows ForEachRow set.
  int outer_row_ = 0;
};

// Which of the rows without nulls are answered on their bytes.
enum Answered { kNone, kAll, kSome };
struct Case {
  const char* text;
  Answered full_rows;
};
const Case kCases[] = {
    {"I > 2", kAll},
    {"2 < I", kAll},
    {"I >= F", kAll},
    {"I <> OUTI", kAll},
    {"I = OUTI AND OUTI = 2", kAll},
    {"L < 5000000000 AND I <> 3", kAll},
    {"F = 2.5 AND I <= L", kAll},
    {"I < OUTF AND F > OUTI AND L >= I", kAll},
    {"F <= 2", kAll},
    {"I > 2.5", kAll},
    // Trees of OR and NOT, IN lists and BETWEEN, nested.
    {"I > 2 OR F < 2.25", kAll},
    {"NOT I > 2", kAll},
    {"NOT (I > 2 AND F = 2.5)", kAll},
    {"I IN (7, 2)", kAll},
    {"I IN (2.5, OUTI, 7)", kAll},
    {"I NOT IN (2, 7)", kAll},
    {"F IN (2, 3)", kAll},
    {"L IN (2, 5000000000)", kAll},
    // Integer constants alone are searched as the IN node searches them, as a sorted list: a
    // double equals a 64-bit item where it is that whole number.
    {"F IN (5000000000, 2)", kAll},
    {"F NOT IN (2, 5000000000, 3)", kAll},
    {"L IN (5000000000, 3) OR I NOT IN (7)", kAll},
    {"I BETWEEN 1 AND 3", kAll},
    {"F NOT BETWEEN OUTI AND 2.25", kAll},
    {"I BETWEEN L AND 7", kAll},
    {"L BETWEEN 3 AND 2", kAll},
    {"(I > 2 OR F = 2.5) AND NOT (L < 3 OR I IN (2)) OR OUTF BETWEEN I AND F", kAll},
    // A 64-bit integer against a double is left to the general comparison, also as an item
    // or a bound, and so is the whole tree that reaches it.
    {"L > F", kNone},
    {"L = 2.5", kNone},
    {"L IN (1, 2.5)", kNone},
    {"F BETWEEN 1 AND L", kNone},
    {"NOT (I > 5 OR L < F)", kSome},
    {"I = 2 OR L > F", kSome},
};

// Made with texts: text columns against texts by the collation, in case and out of it, and LIKE.
const Case kTextCases[] = {
    {"S = 'abc'", kAll},
    {"S <> 'ABC'", kAll},
    {"S > 'abd' OR S <= 'ABC'", kAll},
    {"S = OUTS", kAll},
    {"OUTS < S AND I > 2", kAll},
    {"S IN ('ABC', 'b')", kAll},
    {"S NOT IN ('abc', OUTS)", kAll},
    {"S BETWEEN 'abc' AND 'b'", kAll},
    // LIKE 'prefix%' is a comparison of the leading characters (a partial key).
    {"S LIKE 'a%'", kAll},
    {"S NOT LIKE 'AB%'", kAll},
    {"OUTS LIKE 'ab%' AND S LIKE 'b%'", kAll},
    {"S LIKE 'A_c'", kAll},
    {"S NOT LIKE '%b%'", kAll},
    {"S LIKE OUTS", kAll},
    {"NOT (S LIKE 'b' OR I IN (2, 7)) AND F > 2", kAll},
    // LIKE with ESCAPE is the node's.
    {"S LIKE 'a!%' ESCAPE '!'", kNone},
    {"I > 2 AND S LIKE 'a!%' ESCAPE '!'", kNone},
};

TEST_F(RecordBytesComparisonTest, AnswersWhatTheNodesAnswer) {
  const auto check = [this](const Case& c, bool texts) {
    SCOPED_TRACE(c.text);
    TQVXExpression expression;
    Parse(expression, c.text, texts);
    int answered = 0;
    int full_answered = 0;
    int full_left = 0;
    ForEachRow([&](bool full) {
      const uint8_t* record = inner_.CurrentRecordBuffer();
      const int tested = expression.TestRecordBytes(record);
      expression.SetRecordBuffer(record, false);
      const int evaluated = expression.GetBooleanValue() ? 1 : 0;
      if (tested >= 0) {
        ++answered;
        EXPECT_EQ(tested, evaluated);
      }
      if (full) ++(tested >= 0 ? full_answered : full_left);
    });
    EXPECT_EQ(full_answered > 0, c.full_rows != kNone);
    EXPECT_EQ(full_left > 0, c.full_rows != kAll);
    if (c.full_rows == kNone) {
      EXPECT_EQ(answered, 0);
    }
  };
  for (const Case& c : kCases) check(c, false);
  for (const Case& c : kTextCases) check(c, true);
}

// A walk holds each value that is no column of the record from the first record that reads it:
// with the outer row standing still, it answers every record as Test does, and a new walk reads
// the outer row as it stands then.
TEST_F(RecordBytesComparisonTest, AWalkAnswersWhatTestAnswers) {
  const auto check = [this](const Case& c, bool texts) {
    SCOPED_TRACE(c.text);
    TQVXExpression expression;
    Parse(expression, c.text, texts);
    // A tree no test fits (an ESCAPE) has no walk either.
    if (expression.BeginRecordWalk() == nullptr) {
      EXPECT_EQ(c.full_rows, kNone);
      return;
    }
    TQVXRecordWalkTest* walk = nullptr;
    int walked_row = 0;
    int answered = 0;
    ForEachRow([&](bool) {
      if (outer_row_ != walked_row) {
        walk = expression.BeginRecordWalk();
        walked_row = outer_row_;
      }
      ASSERT_NE(walk, nullptr);
      const uint8_t* record = inner_.CurrentRecordBuffer();
      const int walked = walk->Test(record);
      EXPECT_EQ(walked, expression.TestRecordBytes(record));
      expression.SetRecordBuffer(record, false);
      if (walked >= 0) {
        ++answered;
        EXPECT_EQ(walked, expression.GetBooleanValue() ? 1 : 0);
      }
    });
    EXPECT_EQ(answered > 0, c.full_rows != kNone);
  };
  for (const Case& c : kCases) check(c, false);
  for (const Case& c : kTextCases) check(c, true);
}

TEST_F(RecordBytesComparisonTest, AWalkHoldsTheOuterValuesItRead) {
  TQVXExpression expression;
  Parse(expression, "I > OUTI AND F < OUTF");
  outer_.SetInteger(0, 2);
  TQVXVariant half;
  half.SetAsDouble(2.5);
  outer_.Set(1, half);
  inner_.SetInteger(0, 5);
  inner_.Set(2, half);
  TQVXRecordWalkTest* walk = expression.BeginRecordWalk();
  ASSERT_NE(walk, nullptr);
  // F < 2.5 fails: OUTF is read, OUTI too.
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), 0);
  // The outer row moves under the walk: the walk goes on with what it read.
  outer_.SetInteger(0, 9);
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), 0);
  inner_.SetInteger(2, 1);
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), 1);
  // The next walk reads it anew.
  walk = expression.BeginRecordWalk();
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), 0);
  // A null read by a walk leaves every record of the walk to the nodes, and a new walk reads on.
  outer_.SetNull(0);
  walk = expression.BeginRecordWalk();
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), -1);
  outer_.SetInteger(0, 2);
  EXPECT_EQ(walk->Test(inner_.CurrentRecordBuffer()), -1);
  EXPECT_EQ(expression.BeginRecordWalk()->Test(inner_.CurrentRecordBuffer()), 1);
}

// Without texts, a text term leaves the whole tree to the nodes.
TEST_F(RecordBytesComparisonTest, OtherConditionsAreLeftToTheNodes) {
  for (const char* text : {"I + 1 > 2", "S = 'abc'", "I > 2 AND S = 'abc'", "I > 2 OR S = 'abc'",
                           "NOT (S LIKE 'a%')", "I IN (1, I + 1)", "I BETWEEN 1 AND I * 2", "I IS NULL"}) {
    SCOPED_TRACE(text);
    TQVXExpression expression;
    Parse(expression, text);
    ForEachRow([&](bool) { EXPECT_EQ(expression.TestRecordBytes(inner_.CurrentRecordBuffer()), -1); });
  }
}

TEST_F(RecordBytesComparisonTest, OffUntilAllowed) {
  TQVXExpression expression;
  Parse(expression, "I > 2");
  expression.SetRecordBytesTested(false);
  inner_.SetInteger(0, 5);
  EXPECT_EQ(expression.TestRecordBytes(inner_.CurrentRecordBuffer()), -1);
  expression.SetRecordBytesTested(true);
  EXPECT_EQ(expression.TestRecordBytes(inner_.CurrentRecordBuffer()), 1);
}

}  // namespace
}  // namespace qvx
