/*
 * Checks the condition merge in two ways. First, every cell of the intersection table is compared
 * by brute force against the records that each pair of conditions lets through, over a 4 by 4
 * domain of two-column keys. Second, MergeIndexConditions is run on small lists of one-column int
 * keys, and the list that comes back is read as index:kind:key strings. The first part needs only
 * the kinds and key field counts, because CanIntersectConditions and IntersectOutcome never see
 * the key bytes. The second part needs real key buffers and a comparer.
 */
#include "engine/table/scan_condition_merge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/schema/scan_search_conditions.h"

namespace qvx {
namespace {

// Keys of two columns over a small domain: every cell of the intersection table is checked by
// brute force against the keys each condition lets through.
using Key = std::array<int, 2>;

// Compares only the first key_fields columns. This models a partial key: over one field, {1,2} and
// {1,3} compare equal.
int CompareKeys(const Key& a, const Key& b, int key_fields) {
  for (int i = 0; i < key_fields; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Works out the record's order against the condition key over the condition's own field count, and
// reads the kind from that order. The default branch stands for sckGreaterOrEqual and for any kind
// not listed.
bool Passes(uint8_t kind, const Key& condition_key, int key_fields, const Key& record) {
  const int c = CompareKeys(record, condition_key, key_fields);
  switch (kind) {
    case sckEqual:
      return c == 0;
    case sckLess:
      return c < 0;
    case sckGreater:
      return c > 0;
    case sckLessOrEqual:
      return c <= 0;
    default:
      return c >= 0;
  }
}

// One condition under test: its kind, its key, and how many of the key's columns it binds.
struct Bound {
  uint8_t kind;
  Key key;
  int key_fields;
};

// Brute force: collects every record with both columns in 0..3 that passes all the given bounds.
// An empty list of bounds selects all 16 records.
std::set<Key> Selected(const std::vector<Bound>& bounds) {
  std::set<Key> result;
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      const Key record{x, y};
      bool all = true;
      for (const Bound& bound : bounds) all = all && Passes(bound.kind, bound.key, bound.key_fields, record);
      if (all) result.insert(record);
    }
  }
  return result;
}

// Failure message that names both conditions, so a wrong cell of the table can be found.
std::string Describe(const Bound& a, const Bound& b) {
  return "A kind " + std::to_string(a.kind) + " key " + std::to_string(a.key[0]) + "," +
         std::to_string(a.key[1]) + " over " + std::to_string(a.key_fields) + "; B kind " +
         std::to_string(b.kind) + " key " + std::to_string(b.key[0]) + "," + std::to_string(b.key[1]) +
         " over " + std::to_string(b.key_fields);
}

// Condition keys use only the values 1 and 2 in each column, inside the 0..3 domain. Every key
// therefore has records strictly below and strictly above it, so each strict or inclusive edge is
// really tested.
TEST(ScanConditionIntersectionTest, EveryCellMeansWhatBothConditionsMean) {
  std::vector<Bound> bounds;
  // Steps through every kind between sckEqual and sckGreaterOrEqual by their numeric values, with
  // one and with two key fields.
  for (uint8_t kind = sckEqual; kind <= sckGreaterOrEqual; ++kind) {
    for (int key_fields = 1; key_fields <= 2; ++key_fields) {
      for (int x = 1; x < 3; ++x) {
        for (int y = 1; y < 3; ++y) bounds.push_back(Bound{kind, Key{x, y}, key_fields});
      }
    }
  }
  // Counts the cells that replace two conditions with one.
  int merged = 0;
  for (const Bound& a : bounds) {
    for (const Bound& b : bounds) {
      TQVXScanSearchCondition ca(true);
      TQVXScanSearchCondition cb(true);
      ca.Kind = a.kind;
      ca.KeyFieldCount = a.key_fields;
      cb.Kind = b.kind;
      cb.KeyFieldCount = b.key_fields;
      // Pairs that the merge never intersects are skipped, so the table is not held to any meaning
      // for them.
      if (!CanIntersectConditions(ca, cb)) continue;
      // The order is taken over the shorter key, which is the same order IntersectOutcome is
      // defined on.
      const int order = CompareKeys(a.key, b.key, std::min(a.key_fields, b.key_fields));
      const std::set<Key> both = Selected({a, b});
      switch (IntersectOutcome(a.kind, b.kind, order, a.key_fields, b.key_fields)) {
        case TQVXIntersectOutcome::KeepA:
          EXPECT_EQ(Selected({a}), both) << Describe(a, b);
          ++merged;
          break;
        case TQVXIntersectOutcome::TakeB:
          EXPECT_EQ(Selected({b}), both) << Describe(a, b);
          ++merged;
          break;
        case TQVXIntersectOutcome::MakeEqual:
          // MakeEqual keeps A's key and field count and only changes A's kind, so the expected set
          // is an equality on A's key.
          EXPECT_EQ(Selected({Bound{sckEqual, a.key, a.key_fields}}), both) << Describe(a, b);
          ++merged;
          break;
        case TQVXIntersectOutcome::Empty:
          EXPECT_TRUE(both.empty()) << Describe(a, b);
          break;
        // Both conditions stay and each is applied on its own, so there is no claim to check.
        case TQVXIntersectOutcome::Both:
          break;
      }
    }
  }
  // Guards against a table that answers Both everywhere; such a table would pass every cell
  // without merging anything.
  EXPECT_GT(merged, 0);
}

// A one-field equality and a two-field strict bound are refused in either order. Once the equality
// also covers two fields, the pair may be intersected.
TEST(ScanConditionIntersectionTest, EqualityAndStrictBoundIntersectOnlyWithTheLongerEquality) {
  TQVXScanSearchCondition equal(true);
  TQVXScanSearchCondition less(true);
  equal.Kind = sckEqual;
  less.Kind = sckLess;
  equal.KeyFieldCount = 1;
  less.KeyFieldCount = 2;
  EXPECT_FALSE(CanIntersectConditions(equal, less));
  EXPECT_FALSE(CanIntersectConditions(less, equal));
  equal.KeyFieldCount = 2;
  EXPECT_TRUE(CanIntersectConditions(equal, less));
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// One-column keys held as int32 values; the comparer reads them.
int32_t CompareIntKeys(int32_t, const uint8_t* key1, const uint8_t* key2, int32_t) {
  // Ignores the index id and the field count. The key bytes are copied into ints so that the
  // buffers need not be aligned.
  int32_t a = 0;
  int32_t b = 0;
  std::memcpy(&a, key1, sizeof a);
  std::memcpy(&b, key2, sizeof b);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Builds a one-field condition whose key buffer holds the four bytes of key.
void AddIntCondition(TQVXScanSearchConditionArray& conditions, int32_t index_id, uint8_t kind, int32_t key,
                     bool index_order = false) {
  TQVXScanSearchCondition condition(true);
  condition.IndexOrder = index_order ? 1 : 0;
  condition.Kind = kind;
  condition.KeyBuffer = reinterpret_cast<uint8_t*>(&key);
  condition.KeySize = sizeof key;
  condition.KeyFieldCount = 1;
  condition.IndexID = index_id;
  conditions.AddCondition(condition);
}

// Reads the first four key bytes of each condition as an int and renders the condition as
// index:kind:key.
std::vector<std::string> Describe(const TQVXScanSearchConditionArray& conditions) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions.Item(i);
    int32_t key = 0;
    std::memcpy(&key, condition.KeyBuffer, sizeof key);
    result.push_back(std::to_string(condition.IndexID) + ":" + std::to_string(condition.Kind) + ":" +
                     std::to_string(key));
  }
  return result;
}

TEST(MergeIndexConditionsTest, BoundsThatStaySideBySideAreKeptAndIndexesGroupTogether) {
  TQVXScanSearchConditionArray conditions;
  AddIntCondition(conditions, 7, sckGreaterOrEqual, 1);
  AddIntCondition(conditions, 8, sckEqual, 4);
  // Forms a range with the lower bound: nothing merges it, so it must stay.
  AddIntCondition(conditions, 7, sckLessOrEqual, 9);
  // Narrows the upper bound.
  AddIntCondition(conditions, 7, sckLess, 5);
  // Expected result: index 7 keeps the >= 1 and the < 5, and the <= 9 falls because < 5 alone
  // means both. Index 8's equality comes after them, since index 7 appeared first.
  ASSERT_FALSE(MergeIndexConditions(conditions, CompareIntKeys));
  EXPECT_EQ(Describe(conditions), (std::vector<std::string>{"7:5:1", "7:2:5", "8:1:4"}));
}

TEST(MergeIndexConditionsTest, ContradictionsLeaveTheListAndReportEmpty) {
  TQVXScanSearchConditionArray conditions;
  AddIntCondition(conditions, 7, sckGreater, 8);
  AddIntCondition(conditions, 7, sckLess, 3);
  // > 8 and < 3 cannot both hold. The merge reports this, and the array keeps both of its original
  // entries.
  EXPECT_TRUE(MergeIndexConditions(conditions, CompareIntKeys));
  EXPECT_EQ(conditions.Count(), 2);
}

TEST(MergeIndexConditionsTest, GreaterOrEqualAndLessOrEqualOnOneKeyBecomeOneEquality) {
  TQVXScanSearchConditionArray conditions;
  AddIntCondition(conditions, 7, sckGreaterOrEqual, 4);
  AddIntCondition(conditions, 7, sckLessOrEqual, 4);
  ASSERT_FALSE(MergeIndexConditions(conditions, CompareIntKeys));
  // >= 4 and <= 4 on the same key become a single equality on 4.
  EXPECT_EQ(Describe(conditions), (std::vector<std::string>{"7:1:4"}));
}

// A key in the index's own order (distinct stepping over a cut text) and a key of full values
// neither bound nor repeat each other: both stay, even when they look the same.
TEST(MergeIndexConditionsTest, KeysInTheIndexOrderStayApartFromKeysOfFullValues) {
  // Within each kind, > 4 and > 6 merge into > 6, and the repeated full-value > 6 is dropped. One
  // > 6 of each kind is left, which the IndexOrder check at the end confirms.
  TQVXScanSearchConditionArray conditions;
  AddIntCondition(conditions, 7, sckGreater, 4, true);
  AddIntCondition(conditions, 7, sckGreater, 6);
  AddIntCondition(conditions, 7, sckGreater, 6, true);
  AddIntCondition(conditions, 7, sckGreater, 6);
  ASSERT_FALSE(MergeIndexConditions(conditions, CompareIntKeys));
  EXPECT_EQ(Describe(conditions), (std::vector<std::string>{"7:3:6", "7:3:6"}));
  EXPECT_NE(conditions.Item(0)->IndexOrder, conditions.Item(1)->IndexOrder);
}

}  // namespace
}  // namespace qvx
