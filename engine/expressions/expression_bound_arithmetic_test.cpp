// A bound condition evaluated row after row reads its columns in place and keeps its numbers
// inside its nodes' values: nothing is allocated per row, and the results are those of plain
// C++ arithmetic on the same numbers and of the values' own arithmetic, faults included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/testing/allocation_count_test_support.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/testing/expression_test_support.h"

namespace qvx {
namespace {

using qvx::testing::Describe;
using qvx::testing::TestColumnSource;

struct Reading {
  int32_t code;
  int16_t small;
  int64_t big;
  double price;
  bool code_null;
};

// The condition of the test, computed the plain way.
bool ExpectedTruth(const Reading& r) {
  return (r.code * 2 + r.small > 9 && r.price / 2 < 40.0 && r.big - r.code * 3 != 0) ||
         std::sqrt(r.price) - r.code > std::fabs(r.price - r.code);
}

constexpr const char* kCondition =
    "(Code * 2 + Small > 9 AND Price / 2 < 40.0 AND Big - Code * 3 <> 0) OR -Code + SQRT(Price) > ABS(Price "
    "- Code)";

class BoundArithmetic : public ::testing::Test {
 protected:
  BoundArithmetic()
      : source_({{"Code", qftInteger}, {"Small", qftSmallInt}, {"Big", qftLargeInt}, {"Price", qftFloat}}) {
    for (int i = 0; i < 400; ++i) {
      const Reading r{(i * 37) % 101 - 20, static_cast<int16_t>(i % 7 - 3),
                      int64_t{3} * ((i * 37) % 101 - 20) + i % 2, (i * 13 % 200) / 2.5, i % 50 == 0};
      source_.SetInteger(0, r.code);
      if (r.code_null) source_.SetNull(0);
      TQVXVariant small, big, price;
      small.SetAsSmallInt(r.small);
      big.SetAsLargeInt(r.big);
      price.SetAsDouble(r.price);
      source_.Set(1, small);
      source_.Set(2, big);
      source_.Set(3, price);
      const uint8_t* record = source_.CurrentRecordBuffer();
      records_.emplace_back(record, record + source_.RecordSize());
      readings_.push_back(r);
    }
  }

  TestColumnSource source_;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<Reading> readings_;
};

TEST_F(BoundArithmetic, GivesThePlainResults) {
  TQVXExpression expression;
  expression.ParseFilter(&source_, kCondition, false, false);
  int true_rows = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (readings_[i].code_null) continue;
    expression.SetRecordBuffer(records_[i].data(), false);
    const bool truth = expression.GetBooleanValue();
    ASSERT_EQ(truth, ExpectedTruth(readings_[i])) << "row " << i;
    true_rows += truth;
  }
  // Both outcomes occur, so the comparison above has teeth.
  EXPECT_GT(true_rows, 20);
  EXPECT_LT(true_rows, static_cast<int>(records_.size()) - 20);
}

// "I32 5", "null" or the error's text.
template <class Evaluate>
std::string Outcome(Evaluate evaluate) {
  try {
    return Describe(evaluate());
  } catch (const std::exception& error) {
    return std::string("error ") + error.what();
  }
}

// Every pair of numeric column types under +, -, *, / and the comparisons, over values at the
// edges of their ranges, gives what TQVXVariant's arithmetic and comparison give for the same two
// values: the typed evaluation of bound expressions hands nulls, NaN, wrap-around, division by
// zero and overflow over correctly.
TEST(BoundArithmeticTypes, AgreeWithTheValuesArithmetic) {
  const std::vector<TestColumnSource::Column> columns = {
      {"I8", qftShortInt}, {"I16", qftSmallInt}, {"I32", qftInteger},  {"I64", qftLargeInt},
      {"U8", qftByte},     {"U16", qftWord},     {"U32", qftCardinal}, {"F32", qftSingle},
      {"F64", qftFloat},   {"CUR", qftCurrency}};
  TestColumnSource source(columns);
  std::vector<TQVXVariant> seeds(13);
  seeds[0].SetAsLargeInt(0);
  seeds[1].SetAsLargeInt(-1);
  seeds[2].SetAsLargeInt(7);
  seeds[3].SetAsLargeInt(std::numeric_limits<int32_t>::max());
  seeds[4].SetAsLargeInt(std::numeric_limits<int32_t>::min());
  seeds[5].SetAsLargeInt(std::numeric_limits<int64_t>::min());
  seeds[6].SetAsLargeInt(std::numeric_limits<int64_t>::max());
  seeds[7].SetAsDouble(2.5);
  seeds[8].SetAsDouble(1e308);
  seeds[9].SetAsDouble(-3.75);
  seeds[10].SetAsDouble(std::numeric_limits<double>::quiet_NaN());
  seeds[11].SetAsDouble(-0.0);
  // seeds[12] stays null.

  // The column's value for a seed; null where the seed does not fit the column.
  const auto column_value = [&](size_t column, const TQVXVariant& seed, TQVXVariant& value) {
    value.Clear(FieldTypeToBaseType(columns[column].type));
    if (seed.IsNull()) return;
    try {
      TQVXVariant converted;
      converted.Assign(seed, true);
      converted.ConvertTo(FieldTypeToBaseType(columns[column].type));
      value.Assign(converted, true);
    } catch (const std::exception&) {
    }
  };
  const char* const operators[] = {"+", "-", "*", "/", "<", "=", ">"};
  int compared = 0;
  for (size_t a = 0; a < columns.size(); ++a) {
    for (size_t b = 0; b < columns.size(); ++b) {
      if (a == b) continue;
      for (const char* op : operators) {
        const std::string text = columns[a].name + " " + op + " " + columns[b].name;
        TQVXLexer lexer(text, nullptr);
        ASSERT_TRUE(lexer.NextCommand());
        TQVXExpression expression;
        expression.SetCursor(&source);
        const bool comparison = *op == '<' || *op == '=' || *op == '>';
        if (comparison) {
          expression.ParseCondition(lexer);
        } else {
          expression.ParseValue(lexer);
        }
        expression.Bind(&source, nullptr);
        for (const TQVXVariant& seed_a : seeds) {
          for (const TQVXVariant& seed_b : seeds) {
            TQVXVariant left, right;
            column_value(a, seed_a, left);
            column_value(b, seed_b, right);
            if (left.IsNull())
              source.SetNull(static_cast<int32_t>(a));
            else
              source.Set(static_cast<int32_t>(a), left);
            if (right.IsNull())
              source.SetNull(static_cast<int32_t>(b));
            else
              source.Set(static_cast<int32_t>(b), right);
            // Comparisons of nulls depend on the null mode, which is not what this test is about.
            if (comparison && (left.IsNull() || right.IsNull())) continue;
            const std::string expected = Outcome([&]() -> const TQVXVariant* {
              static TQVXVariant result;
              TQVXVariant other;
              result.Assign(left, true);
              other.Assign(right, true);
              switch (*op) {
                case '+':
                  result.Add(other);
                  break;
                case '-':
                  other.Negate();
                  result.Add(other);
                  break;
                case '*':
                  result.Multiply(other);
                  break;
                case '/':
                  result.Divide(other);
                  break;
                default: {
                  const TQVXCompareResult c = left.Compare(right, false, false, false);
                  result.Clear(bdtNone);
                  result.SetAsBoolean(*op == '<' ? c == crLess : *op == '=' ? c == crEqual : c == crGreater);
                }
              }
              return &result;
            });
            ASSERT_EQ(Outcome([&] { return expression.GetValue(true); }), expected)
                << text << " with " << Describe(&left) << ", " << Describe(&right);
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 90 * 4 * 144);

  // Negation and ABS of every column type: the smallest integers raise, a negative zero and NaN
  // keep their sign under ABS.
  for (size_t a = 0; a < columns.size(); ++a) {
    for (const bool absolute : {false, true}) {
      const std::string text = absolute ? "ABS(" + columns[a].name + ")" : "-" + columns[a].name;
      TQVXLexer lexer(text, nullptr);
      ASSERT_TRUE(lexer.NextCommand());
      TQVXExpression expression;
      expression.SetCursor(&source);
      expression.ParseValue(lexer);
      expression.Bind(&source, nullptr);
      for (const TQVXVariant& seed : seeds) {
        TQVXVariant operand;
        column_value(a, seed, operand);
        if (operand.IsNull())
          source.SetNull(static_cast<int32_t>(a));
        else
          source.Set(static_cast<int32_t>(a), operand);
        const std::string expected = Outcome([&]() -> const TQVXVariant* {
          static TQVXVariant result;
          result.Assign(operand, true);
          if (!result.IsNull() && (!absolute || result.GetAsDouble() < 0)) result.Negate();
          return &result;
        });
        const std::string actual = Outcome([&] { return expression.GetValue(true); });
        ASSERT_EQ(actual, expected) << text << " with " << Describe(&operand);
        if (operand.IsNull() || operand.BaseType() != bdtDouble || operand.GetAsDouble() != 0) continue;
        // The sign of a zero does not show in the text.
        EXPECT_EQ(std::signbit(expression.GetValue(true)->GetAsDouble()),
                  absolute ? std::signbit(operand.GetAsDouble()) : !std::signbit(operand.GetAsDouble()))
            << text << " with " << Describe(&operand);
      }
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(BoundArithmetic, EvaluationAllocatesNothing) {
  ASSERT_TRUE(testing::CountAllocations());
  TQVXExpression expression;
  expression.ParseFilter(&source_, kCondition, false, false);
  int matches = 0;
  expression.SetRecordBuffer(records_[0].data(), false);
  matches += expression.GetBooleanValue();
  const int64_t before = testing::AllocationsCounted();
  for (int pass = 0; pass < 5; ++pass) {
    for (const auto& record : records_) {
      expression.SetRecordBuffer(record.data(), false);
      matches += expression.GetBooleanValue();
    }
  }
  EXPECT_EQ(testing::AllocationsCounted() - before, 0);
  EXPECT_GT(matches, 0);
}
#endif

}  // namespace
}  // namespace qvx
