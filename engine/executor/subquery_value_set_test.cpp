// The value set of uncorrelated IN subqueries: a probe it answers must get the answer the
// engine's `=` gives, as the search of the result compares (the probe through its platform
// variant, the column's value on the left), for every pair of value types it answers; the pairs
// it cannot answer surely are Unsure.

#include "engine/executor/subquery_value_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/date_time_encoding.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

struct TValueCase {
  std::string name;
  std::function<void(TQVXVariant&)> set;
};

std::vector<TValueCase> Values() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"int8 2", [](TQVXVariant& v) { v.SetAsShortInt(2); }},
      {"int16 -1", [](TQVXVariant& v) { v.SetAsSmallInt(-1); }},
      {"int32 2", [](TQVXVariant& v) { v.SetAsInteger(2); }},
      {"int32 3", [](TQVXVariant& v) { v.SetAsInteger(3); }},
      {"int64 2^53+1", [](TQVXVariant& v) { v.SetAsLargeInt((int64_t{1} << 53) + 1); }},
      {"int64 min", [](TQVXVariant& v) { v.SetAsLargeInt(std::numeric_limits<int64_t>::min()); }},
      {"uint32 4e9", [](TQVXVariant& v) { v.SetAsCardinal(4000000000u); }},
      {"uint8 255", [](TQVXVariant& v) { v.SetAsByte(255); }},
      {"double 2.0", [](TQVXVariant& v) { v.SetAsDouble(2.0); }},
      {"double 2.5", [](TQVXVariant& v) { v.SetAsDouble(2.5); }},
      {"double -0.0", [](TQVXVariant& v) { v.SetAsDouble(-0.0); }},
      {"int32 0", [](TQVXVariant& v) { v.SetAsInteger(0); }},
      {"double 2^53", [](TQVXVariant& v) { v.SetAsDouble(9007199254740992.0); }},
      {"double -2^63", [](TQVXVariant& v) { v.SetAsDouble(-9223372036854775808.0); }},
      {"double 2^63", [](TQVXVariant& v) { v.SetAsDouble(9223372036854775808.0); }},
      {"double 4e9", [](TQVXVariant& v) { v.SetAsDouble(4e9); }},
      {"double NaN", [nan](TQVXVariant& v) { v.SetAsDouble(nan); }},
      {"double -NaN", [nan](TQVXVariant& v) { v.SetAsDouble(-nan); }},
      {"double 1e300", [](TQVXVariant& v) { v.SetAsDouble(1e300); }},
      {"single 2.5", [](TQVXVariant& v) { v.SetAsSingle(2.5f); }},
      {"single 0.1", [](TQVXVariant& v) { v.SetAsSingle(0.1f); }},
      {"double 0.1", [](TQVXVariant& v) { v.SetAsDouble(0.1); }},
      {"currency 2.5", [](TQVXVariant& v) { v.SetAsCurrency(2.5); }},
      {"extended 2", [](TQVXVariant& v) { v.SetAsExtended(2.0L); }},
      {"logical true", [](TQVXVariant& v) { v.SetAsBoolean(true); }},
      {"text abc", [](TQVXVariant& v) { v.SetAsString("abc"); }},
      {"text ABC", [](TQVXVariant& v) { v.SetAsString("ABC"); }},
      {"text a<ctrl>bc",
       [](TQVXVariant& v) {
         v.SetAsString(
             "a\x01"
             "bc");
       }},
      {"text e+acute", [](TQVXVariant& v) { v.SetAsString("e\xCC\x81"); }},
      {"text e-acute", [](TQVXVariant& v) { v.SetAsString("\xC3\xA9"); }},
      {"text empty", [](TQVXVariant& v) { v.SetAsString(""); }},
      {"text 2", [](TQVXVariant& v) { v.SetAsString("2"); }},
      {"wide abc", [](TQVXVariant& v) { v.SetAsWideString(u"abc"); }},
      {"wide e-acute", [](TQVXVariant& v) { v.SetAsWideString(u"\u00E9"); }},
      {"wide e+acute", [](TQVXVariant& v) { v.SetAsWideString(u"e\u0301"); }},
      {"date 40000", [](TQVXVariant& v) { v.SetAsDateNumber(730000); }},
      {"date 40001", [](TQVXVariant& v) { v.SetAsDateNumber(730001); }},
      {"date early", [](TQVXVariant& v) { v.SetAsDateNumber(1000); }},
      {"timestamp",
       [](TQVXVariant& v) {
         v.SetAsDateTimeRec(TQVXDateTimeRec{730000, 0});
       }},
      {"time", [](TQVXVariant& v) { v.SetAsTimeMs(1000); }},
  };
}

// What the search of the result decides for column value and probe: the probe goes through its
// platform variant, as Locate passes it; -1 where the comparison refuses.
int LocateEquals(const TQVXVariant& column, const TQVXVariant& probe) {
  try {
    TQVXVariant passed;
    passed.SetAsVariant(probe.GetAsVariant());
    return column.Compare(passed, false, false, false) == crEqual ? 1 : 0;
  } catch (const std::exception&) {
    return -1;
  }
}

TEST(SubqueryValueSetTest, AnswersEveryProbeAsTheEnginesEqualityOrNotAtAll) {
  const std::vector<TValueCase> values = Values();
  std::vector<std::unique_ptr<TQVXVariant>> made;
  for (const TValueCase& c : values) {
    made.push_back(std::make_unique<TQVXVariant>());
    c.set(*made.back());
  }
  int answered = 0;
  // Sets of one value, and the set of every value of one kind that the set accepts in a row.
  std::vector<std::vector<size_t>> sets;
  for (size_t i = 0; i < values.size(); ++i) sets.push_back({i});
  for (size_t first = 0; first < values.size(); ++first) {
    std::vector<size_t> group;
    TQVXSubqueryValueSet probe_kind(1 << 20);
    for (size_t i = first; i < values.size() && probe_kind.Add(*made[i]); ++i) group.push_back(i);
    if (group.size() > 1) sets.push_back(group);
  }
  for (const std::vector<size_t>& members : sets) {
    TQVXSubqueryValueSet set(1 << 20);
    bool accepted = true;
    for (size_t i : members) accepted = accepted && set.Add(*made[i]);
    if (!accepted) continue;
    for (size_t p = 0; p < values.size(); ++p) {
      // A null probe is answered before the set is asked (an empty text is a null).
      if (made[p]->IsNull()) continue;
      const TQVXSubqueryValueSet::TMatch match = set.Match(*made[p]);
      if (match == TQVXSubqueryValueSet::TMatch::Unsure) continue;
      int expected = 0;
      bool sure = true;
      for (size_t i : members) {
        const int equal = LocateEquals(*made[i], *made[p]);
        sure = sure && equal >= 0;
        // = ANY compares the probe as it is.
        EXPECT_EQ(equal == 1, made[i]->Compare(*made[p], false, false, false) == crEqual)
            << values[i].name << " = " << values[p].name;
        expected = expected == 1 || equal == 1 ? 1 : 0;
      }
      SCOPED_TRACE("set of " + values[members.front()].name + " (" + std::to_string(members.size()) +
                   " values), probe " + values[p].name);
      ASSERT_TRUE(sure) << "the set answered a probe the comparison refuses";
      EXPECT_EQ(match == TQVXSubqueryValueSet::TMatch::Found, expected == 1);
      ++answered;
    }
  }
  EXPECT_GT(answered, 500);
}

TEST(SubqueryValueSetTest, KeysOnlyTypesItMatchesSurelyAndOneKindAtATime) {
  const auto refused = [](const std::function<void(TQVXVariant&)>& set) {
    TQVXVariant value;
    set(value);
    TQVXSubqueryValueSet values(1 << 20);
    return !values.Add(value);
  };
  EXPECT_TRUE(refused([](TQVXVariant& v) { v.SetAsExtended(2.0L); }));
  EXPECT_TRUE(refused([](TQVXVariant& v) { v.SetAsBoolean(true); }));
  EXPECT_TRUE(refused([](TQVXVariant& v) { v.SetAsTimeMs(5); }));
  EXPECT_TRUE(refused([](TQVXVariant& v) { v.SetAsDateTimeRec(TQVXDateTimeRec{1, 2}); }));
  TQVXVariant value;
  TQVXSubqueryValueSet mixed(1 << 20);
  value.Clear();
  value.SetAsInteger(1);
  EXPECT_TRUE(mixed.Add(value));
  value.Clear();
  value.SetAsString("1");
  EXPECT_FALSE(mixed.Add(value)) << "a text after numbers";
  TQVXSubqueryValueSet texts(1 << 20);
  EXPECT_TRUE(texts.Add(value));
  value.Clear();
  value.SetAsWideString(u"1");
  EXPECT_FALSE(texts.Add(value)) << "a wide text after 8-bit ones";
  EXPECT_EQ(texts.Match(value), TQVXSubqueryValueSet::TMatch::Unsure);
  value.Clear();
  value.SetAsInteger(1);
  EXPECT_EQ(texts.Match(value), TQVXSubqueryValueSet::TMatch::Unsure) << "a number probing texts";
}

TEST(SubqueryValueSetTest, NullsEmptinessAndTheLimit) {
  TQVXVariant value;
  TQVXSubqueryValueSet set(4 * TQVXSubqueryValueSet::kKeyOverhead);
  EXPECT_TRUE(set.Empty());
  value.Clear(bdtInt32);
  EXPECT_TRUE(set.Add(value));
  EXPECT_FALSE(set.Empty());
  EXPECT_TRUE(set.HasNull());
  // Only nulls: a probe of any type finds nothing (and the comparison never meets its type).
  value.Clear();
  value.SetAsString("x");
  EXPECT_EQ(set.Match(value), TQVXSubqueryValueSet::TMatch::NotFound);
  // Duplicates take no more room; new keys do, up to the limit.
  int32_t added = 0;
  for (int32_t i = 0; i < 10; ++i) {
    value.Clear();
    value.SetAsInteger(7);
    ASSERT_TRUE(set.Add(value));
  }
  for (int32_t i = 0; i < 10; ++i) {
    value.Clear();
    value.SetAsInteger(i);
    if (!set.Add(value)) break;
    ++added;
  }
  EXPECT_EQ(added, 2) << "7 and two more keys fill four keys' room less their bytes";
  EXPECT_LE(set.Bytes(), 4 * TQVXSubqueryValueSet::kKeyOverhead);
}

}  // namespace
}  // namespace qvx
