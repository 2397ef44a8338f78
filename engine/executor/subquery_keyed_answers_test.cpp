// The keyed rows of a correlated subquery: a look-up must find exactly the rows whose key columns
// `=` the probes (the pairs of types the value set answers, tested there), keys of several
// columns must stay apart however their bytes run together, nulls match nothing, and what is not
// sure is Unsure or refused.

#include "engine/executor/subquery_keyed_answers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using TLookup = TQVXSubqueryKeyedAnswers::TLookup;
using TMatch = TQVXSubqueryValueSet::TMatch;

// A value as a way to set one (variants do not copy).
using TValue = std::function<void(TQVXVariant&)>;

TValue Text(const std::string& text) {
  return [text](TQVXVariant& value) { value.SetAsString(text); };
}
TValue Integer(int32_t number) {
  return [number](TQVXVariant& value) { value.SetAsInteger(number); };
}
TValue Real(double number) {
  return [number](TQVXVariant& value) { value.SetAsDouble(number); };
}
TValue Null(TQVXBaseDataType type) {
  return [type](TQVXVariant& value) { value.Clear(type); };
}

// Variants made from values, and pointers to them.
struct TVariants {
  explicit TVariants(const std::vector<TValue>& values) {
    for (const TValue& value : values) {
      owned.push_back(std::make_unique<TQVXVariant>());
      value(*owned.back());
      pointers.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<TQVXVariant>> owned;
  std::vector<const TQVXVariant*> pointers;
};

TLookup Find(TQVXSubqueryKeyedAnswers& answers, const std::vector<TValue>& probes) {
  return answers.Find(TVariants(probes).pointers);
}

bool Add(TQVXSubqueryKeyedAnswers& answers, const std::vector<TValue>& keys, const TValue& value = nullptr) {
  const TVariants values(value ? std::vector<TValue>{value} : std::vector<TValue>{});
  return answers.Add(TVariants(keys).pointers, value ? values.pointers[0] : nullptr);
}

TMatch Contains(TQVXSubqueryKeyedAnswers& answers, const TValue& value) {
  return answers.Contains(*TVariants({value}).pointers[0]);
}

// A probe of the whole key, what the lookup says, and how many rows a found key has.
struct TKeyCase {
  const char* name;
  std::vector<TValue> probes;
  TLookup lookup;
  int64_t rows;
};

void ExpectLookups(TQVXSubqueryKeyedAnswers& answers, const std::vector<TKeyCase>& cases) {
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TLookup lookup = Find(answers, c.probes);
    EXPECT_EQ(lookup, c.lookup);
    if (lookup == TLookup::Found) {
      EXPECT_EQ(answers.Rows(), c.rows);
    }
  }
}

TEST(SubqueryKeyedAnswersTest, FindsTheRowsOfEqualKeysOnly) {
  const std::vector<TQVXBaseDataType> types = {bdtString, bdtInt32};
  TQVXSubqueryKeyedAnswers answers(types, false, 1 << 20);
  ASSERT_TRUE(answers.KeysSurely());
  ASSERT_TRUE(Add(answers, {Text("ab"), Integer(1)}));
  ASSERT_TRUE(Add(answers, {Text("ab"), Integer(1)}));
  ASSERT_TRUE(Add(answers, {Text("a"), Integer(2)}));
  // A null key column: the row answers no probe, not even a null one.
  ASSERT_TRUE(Add(answers, {Null(bdtString), Integer(1)}));
  ASSERT_TRUE(Add(answers, {Text("b"), Null(bdtInt32)}));
  const std::vector<TKeyCase> cases = {
      {"ab 1", {Text("ab"), Integer(1)}, TLookup::Found, 2},
      {"ab 1.0", {Text("ab"), Real(1.0)}, TLookup::Found, 2},
      {"a 2.0", {Text("a"), Real(2.0)}, TLookup::Found, 1},
      {"ab 1.5", {Text("ab"), Real(1.5)}, TLookup::Missing, 0},
      {"AB 1", {Text("AB"), Integer(1)}, TLookup::Missing, 0},
      {"a 1", {Text("a"), Integer(1)}, TLookup::Missing, 0},
      {"null 1", {Null(bdtString), Integer(1)}, TLookup::Missing, 0},
      {"b null", {Text("b"), Null(bdtInt32)}, TLookup::Missing, 0},
      // A number against a text column, a text against a number column.
      {"1 1", {Integer(1), Integer(1)}, TLookup::Unsure, 0},
      {"ab '1'", {Text("ab"), Text("1")}, TLookup::Unsure, 0},
  };
  ExpectLookups(answers, cases);
}

TEST(SubqueryKeyedAnswersTest, KeysOfTextsThatRunTogetherStayApart) {
  const std::vector<TQVXBaseDataType> types = {bdtString, bdtString};
  TQVXSubqueryKeyedAnswers answers(types, false, 1 << 20);
  ASSERT_TRUE(Add(answers, {Text("ab"), Text("c")}));
  EXPECT_EQ(Find(answers, {Text("a"), Text("bc")}), TLookup::Missing);
  EXPECT_EQ(Find(answers, {Text("abc"), Text("")}), TLookup::Missing);
  EXPECT_EQ(Find(answers, {Text("ab"), Text("c")}), TLookup::Found);
}

TEST(SubqueryKeyedAnswersTest, ValuesPerKeyWithTheirNulls) {
  const std::vector<TQVXBaseDataType> types = {bdtInt32};
  TQVXSubqueryKeyedAnswers answers(types, true, 1 << 20);
  ASSERT_TRUE(Add(answers, {Integer(1)}, Integer(10)));
  ASSERT_TRUE(Add(answers, {Integer(1)}, Null(bdtInt32)));
  ASSERT_TRUE(Add(answers, {Integer(2)}, Integer(20)));
  ASSERT_EQ(Find(answers, {Integer(1)}), TLookup::Found);
  EXPECT_TRUE(answers.HasNullValue());
  EXPECT_EQ(Contains(answers, Real(10.0)), TMatch::Found);
  // Another key's value is no value of this one.
  EXPECT_EQ(Contains(answers, Integer(20)), TMatch::NotFound);
  EXPECT_EQ(Contains(answers, Text("10")), TMatch::Unsure);
  ASSERT_EQ(Find(answers, {Integer(2)}), TLookup::Found);
  EXPECT_FALSE(answers.HasNullValue());
  EXPECT_EQ(Contains(answers, Integer(20)), TMatch::Found);
  EXPECT_EQ(Contains(answers, Integer(10)), TMatch::NotFound);
  // A value of another kind than the first, or of a kind not keyed surely, is refused.
  EXPECT_FALSE(Add(answers, {Integer(3)}, Text("x")));
}

TValue LargeInt(int64_t number) {
  return [number](TQVXVariant& value) { value.SetAsLargeInt(number); };
}

// One number column whose keys are whole numbers and fractions of several types: a probe whose
// key is a whole number is looked up by that number, any other by its key's bytes; both must
// find what `=` finds, and the values of a key likewise.
TEST(SubqueryKeyedAnswersTest, WholeAndFractionalNumberKeysFindTheSameRows) {
  const std::vector<TQVXBaseDataType> types = {bdtDouble};
  TQVXSubqueryKeyedAnswers answers(types, true, 1 << 20);
  ASSERT_TRUE(Add(answers, {Real(2.0)}, Integer(7)));
  ASSERT_TRUE(Add(answers, {Real(2.0)}, Real(7.5)));
  ASSERT_TRUE(Add(answers, {Real(2.5)}, Integer(7)));
  ASSERT_TRUE(Add(answers, {Real(-0.0)}, Real(1e300)));
  ASSERT_TRUE(Add(answers, {Real(9.0e18)}, Integer(-3)));
  ASSERT_TRUE(Add(answers, {Real(1e19)}, Integer(4)));
  struct TCase {
    const char* name;
    TValue probe;
    TLookup lookup;
    int64_t rows;
    // The value asked of the key found, and the answer.
    TValue value;
    TMatch match;
  };
  const std::vector<TCase> cases = {
      {"2", Integer(2), TLookup::Found, 2, Real(7.0), TMatch::Found},
      {"2 as 64 bits", LargeInt(2), TLookup::Found, 2, Real(7.5), TMatch::Found},
      {"2.0", Real(2.0), TLookup::Found, 2, Integer(8), TMatch::NotFound},
      {"2.5", Real(2.5), TLookup::Found, 1, Integer(7), TMatch::Found},
      {"2.5 then 7.5", Real(2.5), TLookup::Found, 1, Real(7.5), TMatch::NotFound},
      {"0 meets -0", Integer(0), TLookup::Found, 1, Real(1e300), TMatch::Found},
      {"a whole float past 32 bits", LargeInt(9000000000000000000), TLookup::Found, 1, LargeInt(-3),
       TMatch::Found},
      {"a negative value of 32 bits", LargeInt(9000000000000000000), TLookup::Found, 1, Integer(-3),
       TMatch::Found},
      {"a float past 64 bits", Real(1e19), TLookup::Found, 1, Integer(4), TMatch::Found},
      {"the largest 64-bit number", LargeInt(INT64_MAX), TLookup::Missing, 0, nullptr, TMatch::NotFound},
      {"3", Integer(3), TLookup::Missing, 0, nullptr, TMatch::NotFound},
      {"2.25", Real(2.25), TLookup::Missing, 0, nullptr, TMatch::NotFound},
      {"a text", Text("2"), TLookup::Unsure, 0, nullptr, TMatch::NotFound},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TLookup lookup = Find(answers, {c.probe});
    ASSERT_EQ(lookup, c.lookup);
    if (lookup != TLookup::Found) continue;
    EXPECT_EQ(answers.Rows(), c.rows);
    EXPECT_EQ(Contains(answers, c.value), c.match);
  }
}

// IN as Find and then Contains answer it: 1, 0, -1, or nothing where either is unsure.
std::optional<int> InByFindAndContains(TQVXSubqueryKeyedAnswers& answers, const TValue& probe,
                                       const TValue& value) {
  switch (Find(answers, {probe})) {
    case TLookup::Missing:
      return 0;
    case TLookup::Unsure:
      return std::nullopt;
    case TLookup::Found:
      break;
  }
  const TVariants asked({value});
  if (asked.pointers[0]->IsNull()) return -1;
  switch (answers.Contains(*asked.pointers[0])) {
    case TMatch::Found:
      return 1;
    case TMatch::NotFound:
      return answers.HasNullValue() ? -1 : 0;
    case TMatch::Unsure:
      break;
  }
  return std::nullopt;
}

// The one look-up of a whole key and value must answer IN as the look-up of the key and then of
// the value would, wherever it answers at all: over keys with and without null values, values of
// whole numbers, fractions and texts, and probes of every number type, null and text.
TEST(SubqueryKeyedAnswersTest, InOfAWholeKeyAnswersAsFindThenContains) {
  const std::vector<TValue> probes = {Integer(1),     Integer(2),  LargeInt(2), Real(2.0),
                                      Real(2.5),      Integer(-4), Integer(0),  LargeInt(1LL << 40),
                                      Null(bdtInt32), Text("1"),   Integer(99)};
  const std::vector<TValue> values = {Integer(10), LargeInt(10),        Real(10.0),  Real(10.5),
                                      Integer(0),  LargeInt(1LL << 40), Integer(-7), Null(bdtInt32),
                                      Text("10"),  Integer(11)};
  struct TRows {
    const char* name;
    TQVXBaseDataType key_type;
    std::vector<std::pair<TValue, TValue>> rows;
  };
  const std::vector<TRows> tables = {
      {"integers, a null value beside one",
       bdtInt32,
       {{Integer(1), Integer(10)},
        {Integer(1), Integer(11)},
        {Integer(2), Null(bdtInt32)},
        {Integer(2), Integer(10)},
        {Integer(-4), Integer(-7)},
        {Integer(0), Integer(0)},
        {Null(bdtInt32), Integer(10)}}},
      {"no null value", bdtInt64, {{LargeInt(1), LargeInt(10)}, {LargeInt(1LL << 40), LargeInt(1LL << 40)}}},
      {"fractional values and keys",
       bdtDouble,
       {{Real(1.0), Real(10.5)}, {Real(2.5), Real(10.0)}, {Real(2.0), Integer(10)}}},
      {"only null values", bdtInt32, {{Integer(1), Null(bdtInt32)}, {Integer(2), Null(bdtInt32)}}},
      {"texts", bdtInt32, {{Integer(1), Text("10")}, {Integer(2), Null(bdtString)}}},
  };
  for (const TRows& table : tables) {
    SCOPED_TRACE(table.name);
    const std::vector<TQVXBaseDataType> types = {table.key_type};
    TQVXSubqueryKeyedAnswers answers(types, true, 1 << 20);
    for (const auto& [key, value] : table.rows) ASSERT_TRUE(Add(answers, {key}, value));
    int answered = 0;
    for (size_t p = 0; p < probes.size(); ++p) {
      for (size_t v = 0; v < values.size(); ++v) {
        SCOPED_TRACE("probe " + std::to_string(p) + ", value " + std::to_string(v));
        const TVariants probe({probes[p]});
        const TVariants value({values[v]});
        const std::optional<int> fused = answers.InAnswer(probe.pointers, *value.pointers[0]);
        if (!fused) continue;
        ++answered;
        EXPECT_EQ(fused, InByFindAndContains(answers, probes[p], values[v]));
      }
    }
    // Whole keys and values are answered by the one look-up.
    EXPECT_GT(answered, 0);
  }
}

TEST(SubqueryKeyedAnswersTest, KeysOfTwoNumberColumnsWholeOrNot) {
  const std::vector<TQVXBaseDataType> types = {bdtInt32, bdtDouble};
  TQVXSubqueryKeyedAnswers answers(types, false, 1 << 20);
  ASSERT_TRUE(Add(answers, {Integer(1), Real(2.0)}));
  ASSERT_TRUE(Add(answers, {Integer(1), Real(2.0)}));
  ASSERT_TRUE(Add(answers, {Integer(1), Real(2.5)}));
  ASSERT_TRUE(Add(answers, {Integer(2), Real(1.0)}));
  const std::vector<TKeyCase> cases = {
      {"1 2", {Integer(1), Integer(2)}, TLookup::Found, 2},
      {"1.0 2 as 64 bits", {Real(1.0), LargeInt(2)}, TLookup::Found, 2},
      {"1 2.5", {LargeInt(1), Real(2.5)}, TLookup::Found, 1},
      {"2 1", {Integer(2), Integer(1)}, TLookup::Found, 1},
      {"1 1, the other key's numbers crossed", {Integer(1), Integer(1)}, TLookup::Missing, 0},
      {"2 2", {Integer(2), Integer(2)}, TLookup::Missing, 0},
      {"1 null", {Integer(1), Null(bdtDouble)}, TLookup::Missing, 0},
      {"1 '2'", {Integer(1), Text("2")}, TLookup::Unsure, 0},
      // A null probe finds no key, whatever the probe before it.
      {"'1' null", {Text("1"), Null(bdtDouble)}, TLookup::Missing, 0},
      {"1.5 null", {Real(1.5), Null(bdtDouble)}, TLookup::Missing, 0},
  };
  ExpectLookups(answers, cases);
}

TEST(SubqueryKeyedAnswersTest, RefusesWhatIsNotSureAndWhatPassesTheLimit) {
  const std::vector<TQVXBaseDataType> times = {bdtTime};
  EXPECT_FALSE(TQVXSubqueryKeyedAnswers(times, false, 1 << 20).KeysSurely());
  const std::vector<TQVXBaseDataType> fixed_texts = {bdtFixedChar};
  EXPECT_FALSE(TQVXSubqueryKeyedAnswers(fixed_texts, false, 1 << 20).KeysSurely());
  // A stored value of another type than its column's.
  const std::vector<TQVXBaseDataType> numbers = {bdtInt32};
  TQVXSubqueryKeyedAnswers typed(numbers, false, 1 << 20);
  EXPECT_FALSE(Add(typed, {Text("1")}));
  // Room for one key: the same key again takes nothing, another passes the limit.
  TQVXSubqueryKeyedAnswers limited(numbers, false, TQVXSubqueryKeyedAnswers::kEntryOverhead + 9);
  EXPECT_TRUE(Add(limited, {Integer(1)}));
  EXPECT_TRUE(Add(limited, {Integer(1)}));
  EXPECT_FALSE(Add(limited, {Integer(2)}));
}

}  // namespace
}  // namespace qvx
