// The comparison, IN and BETWEEN nodes take common pairs of values (numbers, whole 8-bit texts,
// integer constant lists) without the general comparison. Their answers are checked here against
// the general comparison itself over every pair of a table of values: mixed integer and float
// types, values past 2^53 and 2^63, NaN, infinities, -0.0, nulls, texts that differ by case or
// accent only, and fixed-size texts.
#include "engine/expressions/expr_node_logical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace qvx {
namespace {

struct ComparedValue {
  std::string name;
  std::function<void(TQVXVariant&)> set;
};

std::vector<ComparedValue> NumberValues() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto i32 = [](int32_t v) { return [v](TQVXVariant& x) { x.SetAsInteger(v); }; };
  auto i64 = [](int64_t v) { return [v](TQVXVariant& x) { x.SetAsLargeInt(v); }; };
  auto f64 = [](double v) { return [v](TQVXVariant& x) { x.SetAsDouble(v); }; };
  return {
      {"i32 7", i32(7)},
      {"i32 -5", i32(-5)},
      {"i32 0", i32(0)},
      {"i32 min", i32(INT32_MIN)},
      {"i64 7", i64(7)},
      {"i64 2^53+1", i64(9007199254740993)},
      {"i64 max", i64(INT64_MAX)},
      {"i64 min", i64(INT64_MIN)},
      {"f64 7", f64(7.0)},
      {"f64 7.5", f64(7.5)},
      {"f64 -0", f64(-0.0)},
      {"f64 2^53", f64(9007199254740992.0)},
      {"f64 2^63", f64(9223372036854775808.0)},
      {"f64 -2^63", f64(-9223372036854775808.0)},
      {"f64 nan", f64(nan)},
      {"f64 inf", f64(inf)},
      {"f64 -inf", f64(-inf)},
      {"i16 7", [](TQVXVariant& x) { x.SetAsSmallInt(7); }},
      {"null i32", [](TQVXVariant& x) { x.Clear(bdtInt32); }},
      {"null f64", [](TQVXVariant& x) { x.Clear(bdtDouble); }},
  };
}

std::vector<ComparedValue> TextValues() {
  auto text = [](std::string v) { return [v](TQVXVariant& x) { x.SetAsString(v); }; };
  // A fixed-size text as a record holds it: zero-padded to its size.
  auto fixed = [](std::string v) {
    return [v](TQVXVariant& x) {
      std::string bytes = v;
      bytes.resize(8, '\0');
      x.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bdtFixedChar, true);
    };
  };
  return {
      {"abc", text("abc")},
      {"ABC", text("ABC")},
      {"abd", text("abd")},
      {"Abc", text("Abc")},
      {"ab", text("ab")},
      {"a-b", text("a-b")},
      {"e", text("e")},
      {"\xC3\xA9", text("\xC3\xA9")},  // é
      {"E", text("E")},
      {"f", text("f")},
      {"Stra\xC3\x9F"
       "e",
       text("Stra\xC3\x9F"
            "e")},
      {"strasse", text("strasse")},
      {"null text", [](TQVXVariant& x) { x.Clear(bdtString); }},
      {"fixed abc", fixed("abc")},
      {"fixed ABC", fixed("ABC")},
      {"fixed \xC3\xA9", fixed("\xC3\xA9")},
  };
}

TQVXExprNodePtr ConstantOf(const ComparedValue& value) {
  auto node = std::make_unique<TQVXExprNodeConst>();
  value.set(node->Value());
  return node;
}

// The truth or the engine error's text.
template <class F>
std::string TruthOrError(F evaluate) {
  try {
    return std::to_string(evaluate());
  } catch (const rtl::Exception& error) {
    return std::string("error: ") + error.what();
  }
}

// The general comparison's answer for "left op right".
int GeneralComparisonTruth(uint8_t op, const TQVXVariant& left, const TQVXVariant& right, bool keep_null,
                           bool ignore_case) {
  const TQVXCompareResult c = left.Compare(right, keep_null, ignore_case, false);
  switch (op) {
    case opEqual:
      return c == crEqual;
    case opNotEqual:
      return keep_null ? (c == crLess || c == crGreater) : c != crEqual;
    case opGreater:
      return c == crGreater;
    case opLess:
      return c == crLess;
    case opGreaterOrEqual:
      return c == crEqual || c == crGreater;
    default:
      return c == crEqual || c == crLess;
  }
}

void CheckComparisonsOverPairs(const std::vector<ComparedValue>& values) {
  for (const ComparedValue& a : values) {
    for (const ComparedValue& b : values) {
      for (uint8_t op : {opEqual, opNotEqual, opGreater, opLess, opGreaterOrEqual, opLessOrEqual}) {
        for (bool keep_null : {true, false}) {
          for (bool ignore_case : {true, false}) {
            TQVXExprNodeComparison node(op, ConstantOf(a), ConstantOf(b), keep_null, ignore_case, false);
            TQVXVariant left, right;
            a.set(left);
            b.set(right);
            EXPECT_EQ(TruthOrError([&] { return node.EvaluateTruth(); }), TruthOrError([&] {
                        return GeneralComparisonTruth(op, left, right, keep_null, ignore_case);
                      }))
                << a.name << " " << GetOperatorName(op) << " " << b.name << " keep_null " << keep_null
                << " ignore_case " << ignore_case;
          }
        }
      }
    }
  }
}

TEST(ComparisonNode, NumbersAsTheGeneralComparison) {
  CheckComparisonsOverPairs(NumberValues());
}

TEST(ComparisonNode, TextsAsTheGeneralComparison) {
  CheckComparisonsOverPairs(TextValues());
}

// The general comparison's answer for "v IN (items)": equal to one item, else unknown where a
// null item or v is null.
int GeneralInTruth(const TQVXVariant& v, const std::vector<const ComparedValue*>& items) {
  if (v.IsNull()) return -1;
  int result = 0;
  for (const ComparedValue* item : items) {
    TQVXVariant value;
    item->set(value);
    const TQVXCompareResult c = v.Compare(value, true, true, false);
    if (c == crEqual) return 1;
    if (c == crSecondNull) result = -1;
  }
  return result;
}

TEST(InNode, ListsAsTheGeneralComparison) {
  const std::vector<ComparedValue> numbers = NumberValues();
  auto named = [&](const std::string& name) -> const ComparedValue* {
    for (const ComparedValue& value : numbers)
      if (value.name == name) return &value;
    ADD_FAILURE() << name;
    return &numbers.front();
  };
  // Integer lists (read once into a sorted array), lists with a null, a float or a small integer
  // item (compared item by item), in an order other than sorted.
  const std::vector<std::vector<const ComparedValue*>> lists = {
      {named("i32 7"), named("i32 -5")},
      {named("i64 2^53+1"), named("i32 0"), named("i64 min")},
      {named("i64 max"), named("i32 min")},
      {named("i32 7"), named("null i32")},
      {named("i32 -5"), named("null i32")},
      {named("f64 7.5"), named("i32 0")},
      {named("i16 7")},
      {named("i32 0")},
  };
  for (const ComparedValue& subject : numbers) {
    for (const auto& list : lists) {
      for (uint8_t op : {opIn, opNotIn}) {
        TQVXExprNodeBoolean node(op, true, false);
        node.AddOperand(ConstantOf(subject));
        std::string text = subject.name + (op == opIn ? " IN (" : " NOT IN (");
        for (const ComparedValue* item : list) {
          node.AddOperand(ConstantOf(*item));
          text += item->name + ", ";
        }
        TQVXVariant v;
        subject.set(v);
        const int in = GeneralInTruth(v, list);
        const int expected = op == opIn || in < 0 ? in : 1 - in;
        // Twice: the first row reads the list, the second answers from what it read.
        EXPECT_EQ(node.EvaluateTruth(), expected) << text;
        EXPECT_EQ(node.EvaluateTruth(), expected) << text;
      }
    }
  }
}

TEST(BetweenNode, RangesAsTheGeneralComparison) {
  const std::vector<ComparedValue> numbers = NumberValues();
  const ComparedValue& low = numbers[1];  // i32 -5
  for (const ComparedValue& v : numbers) {
    for (const ComparedValue& high : numbers) {
      TQVXExprNodeBoolean node(opBetween, true, false);
      node.AddOperand(ConstantOf(v));
      node.AddOperand(ConstantOf(low));
      node.AddOperand(ConstantOf(high));
      TQVXVariant value, low_value, high_value;
      v.set(value);
      low.set(low_value);
      high.set(high_value);
      int expected = -1;
      if (!value.IsNull() && !high_value.IsNull()) {
        const TQVXCompareResult a = value.Compare(low_value, true, true, false);
        const TQVXCompareResult b = value.Compare(high_value, true, true, false);
        expected = (a == crEqual || a == crGreater) && (b == crEqual || b == crLess) ? 1 : 0;
      }
      EXPECT_EQ(node.EvaluateTruth(), expected) << v.name << " BETWEEN -5 AND " << high.name;
    }
  }
}

}  // namespace
}  // namespace qvx
