// The key comparator against the value comparison it replaces on the hot path: every column
// type in both orders, nulls, descending and case-insensitive columns, prefixes and cut columns.
#include "engine/btree/key_comparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/btree/testing/btree_test_support.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/values/value_comparison.h"

namespace qvx {
namespace {

using testing::ColumnKeyRef;
using testing::KeyWriter;

// Builds a key of one column and writes the value into column 0.
template <class T>
std::vector<uint8_t> OneKey(const ColumnKeyRef& ref, T value) {
  return KeyWriter(ref).Set<T>(0, value).Bytes();
}

// Every pair of the values compares like CompareValuesSign of the same typed buffers.
template <class T>
void ExpectLikeValueComparison(TQVXBaseDataType type, const std::vector<T>& values) {
  // A single column sized to the type, so the key holds exactly one value of T after its null
  // flag.
  ColumnKeyRef ref({{type, static_cast<int32_t>(sizeof(T))}});
  TQVXKeyComparator comparator(ref.Columns());
  for (const T& a : values) {
    for (const T& b : values) {
      const auto ka = OneKey(ref, a), kb = OneKey(ref, b);
      // The reference is the value comparison on the raw typed values, with no nulls and whole
      // values.
      ASSERT_EQ(comparator.Compare(ka.data(), kb.data(), 1),
                CompareValuesSign(&a, &b, type, type, false, false, -1, false))
          << "type " << int(type);
    }
  }
}

TEST(KeyComparatorTest, NumbersOrderLikeTheValueComparison) {
  ExpectLikeValueComparison<int32_t>(bdtInt32, {INT32_MIN, -7, 0, 1, INT32_MAX});
  ExpectLikeValueComparison<int64_t>(bdtInt64, {INT64_MIN, -1, 0, 5, INT64_MAX});
  // -0.0 and 0.0 must compare equal, and NaN must sort after infinity and 1e300.
  ExpectLikeValueComparison<double>(
      bdtDouble, {-std::numeric_limits<double>::infinity(), -2.5, -0.0, 0.0, 1e300, std::nan("")});
  ExpectLikeValueComparison<float>(bdtSingle, {-1.5f, 0.0f, 3.0f, std::nanf("")});
  ExpectLikeValueComparison<int16_t>(bdtInt16, {-300, 0, 300});
  ExpectLikeValueComparison<uint32_t>(bdtUInt32, {0u, 1u, 0xFFFFFFFFu});
  // 1 and -1 are both true, so they must compare equal, and both sort after 0.
  ExpectLikeValueComparison<int16_t>(bdtLogical, {0, 1, -1});
  // The values are built from two 32-bit halves, so some pairs are decided by the first half and
  // others only by the second.
  ExpectLikeValueComparison<int64_t>(bdtDateTime, {int64_t{5} << 32 | 1, int64_t{1} << 32 | 5, 7, -1});
}

TEST(KeyComparatorTest, TextsOrderByTheCollatorAndNeverReadPastTheColumn) {
  ColumnKeyRef exact({{bdtString, 8}});
  ColumnKeyRef folded({{bdtString, 8, false, true}});
  const std::vector<std::string> texts = {"", "a", "A", "ab", "Ab", "b", "résumé", "resume", "z-1", "z 1"};
  for (const auto* ref : {&exact, &folded}) {
    TQVXKeyComparator comparator(ref->Columns());
    const bool ignore_case = ref == &folded;
    for (const auto& a : texts) {
      for (const auto& b : texts) {
        const auto ka = KeyWriter(*ref).SetText(0, a).Bytes(), kb = KeyWriter(*ref).SetText(0, b).Bytes();
        // The reference compares only the first 7 characters, because that is what the key holds
        // for these texts.
        const std::string ta = a.substr(0, 7), tb = b.substr(0, 7);
        ASSERT_EQ(
            comparator.Compare(ka.data(), kb.data(), 1),
            CompareValuesSign(ta.c_str(), tb.c_str(), bdtString, bdtString, false, false, -1, ignore_case))
            << a << " / " << b;
      }
    }
  }
  // A text that fills its column to the last byte has no terminator in the key.
  std::vector<uint8_t> full(9, 'x'), shorter(9, 'x');
  // Clearing byte 0 makes both values non-null. The shorter text ends at a zero in its last byte
  // and holds 7 characters, while the full one has 8, so the full one sorts after it.
  full[0] = shorter[0] = 0;
  shorter[8] = 0;
  TQVXKeyComparator comparator(exact.Columns());
  EXPECT_EQ(comparator.Compare(full.data(), shorter.data(), 1), 1);
}

TEST(KeyComparatorTest, WideTextsAtOddOffsetsCompareByTheCollator) {
  ColumnKeyRef ref({{bdtWideString, 16, false, true}});
  const auto key = [&](std::u16string text) {
    // A null flag followed by 16 data bytes, with the text at offset 1, which is misaligned for
    // char16_t. At most 14 bytes are copied, so the last unit stays zero.
    std::vector<uint8_t> bytes(17, 0);
    std::memcpy(bytes.data() + 1, text.data(), std::min<size_t>(14, text.size() * 2));
    return bytes;
  };
  TQVXKeyComparator comparator(ref.Columns());
  // The column ignores case, so "Ship" equals "ship". A prefix sorts before its extension, and
  // "Öl" sorts after "Ol" under the collator.
  EXPECT_EQ(comparator.Compare(key(u"Ship").data(), key(u"ship").data(), 1), 0);
  EXPECT_EQ(comparator.Compare(key(u"ship").data(), key(u"shipx").data(), 1), -1);
  EXPECT_EQ(comparator.Compare(key(u"Öl").data(), key(u"Ol").data(), 1), 1);
}

TEST(KeyComparatorTest, NullsComeFirstDescendingColumnsTurnAndPrefixesStop) {
  // An ascending Int32 column, a descending Double column and a String column, so the general
  // column loop is used.
  ColumnKeyRef ref({{bdtInt32, 4}, {bdtDouble, 8, true}, {bdtString, 6}});
  TQVXKeyComparator comparator(ref.Columns());
  const auto key = [&](std::optional<int32_t> a, std::optional<double> b, std::string c) {
    KeyWriter w(ref);
    if (a)
      w.Set<int32_t>(0, *a);
    else
      w.SetNull(0);
    if (b)
      w.Set<double>(1, *b);
    else
      w.SetNull(1);
    w.SetText(2, c);
    return w.Bytes();
  };
  // Column counts of 2, 1 and 0 show that later columns are ignored even when they differ; a count
  // of 0 compares nothing.
  struct Case {
    std::vector<uint8_t> a, b;
    int32_t columns;
    int32_t expected;
  } cases[] = {
      {key(std::nullopt, 1, "x"), key(-5, 1, "x"), 3, -1},  // null before every value
      {key(std::nullopt, 1, "x"), key(std::nullopt, 1, "x"), 3, 0},
      {key(1, 2.0, "x"), key(1, 1.0, "x"), 3, -1},          // descending
      {key(1, std::nullopt, "x"), key(1, 1.0, "x"), 3, 1},  // descending: null last
      {key(1, 2.0, "a"), key(1, 2.0, "b"), 3, -1},
      {key(1, 2.0, "a"), key(1, 2.0, "b"), 2, 0},  // a prefix of two columns
      {key(1, 9.0, "a"), key(1, 2.0, "b"), 1, 0},
      {key(1, 9.0, "a"), key(1, 2.0, "b"), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comparator.Compare(c.a.data(), c.b.data(), c.columns), c.expected);
  }
}

// A key of whole 32-bit numbers only (SampleID;UnitNo, a date, a descending column) compares
// as the column routines compare it, nulls, prefixes and negative numbers included.
TEST(KeyComparatorTest, KeysOfWholeNumbersOnlyCompareColumnByColumn) {
  // Three uncut 32-bit columns, one of them a date, so the constructor chooses
  // CompareInt32Columns.
  ColumnKeyRef ref({{bdtInt32, 4}, {bdtDate, 4}, {bdtInt32, 4, true}});
  TQVXKeyComparator comparator(ref.Columns());
  const auto key = [&](std::optional<int32_t> a, std::optional<int32_t> b, std::optional<int32_t> c) {
    KeyWriter w(ref);
    const std::optional<int32_t> values[] = {a, b, c};
    for (int32_t i = 0; i < 3; ++i) {
      if (values[i])
        w.Set<int32_t>(i, *values[i]);
      else
        w.SetNull(i);
    }
    return w.Bytes();
  };
  struct Case {
    std::vector<uint8_t> a, b;
    int32_t columns;
    int32_t expected;
  } cases[] = {
      {key(7, 3, 1), key(7, 3, 1), 3, 0},
      {key(-7, 3, 1), key(7, 3, 1), 3, -1},
      {key(INT32_MAX, 0, 0), key(INT32_MIN, 0, 0), 3, 1},
      {key(7, 2, 1), key(7, 3, 0), 3, -1},
      {key(7, 3, 2), key(7, 3, 1), 3, -1},  // descending
      {key(7, std::nullopt, 9), key(7, -100, 0), 3, -1},
      {key(7, 3, std::nullopt), key(7, 3, 1), 3, 1},  // descending: null last
      {key(std::nullopt, 3, 1), key(std::nullopt, 3, 1), 3, 0},
      {key(7, 3, 1), key(7, 4, 0), 1, 0},  // a prefix of one column
      {key(7, 3, 1), key(8, 4, 0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comparator.Compare(c.a.data(), c.b.data(), c.columns), c.expected);
    // Swapping the two keys must negate every result.
    EXPECT_EQ(comparator.Compare(c.b.data(), c.a.data(), c.columns), -c.expected);
  }
}

TEST(KeyComparatorTest, ACutColumnThatAgreesEndsTheComparisonAndSaysWhere) {
  std::vector<TQVXKeyColumn> columns(2);
  // The first column is a cut String; the second is an Int32 whose null flag is at byte 6, with
  // its data starting at byte 7.
  columns[0] = TQVXKeyColumn{0, 0, 0, 0, 6, 11, 2, bdtString, 0, 0};  // 3 bytes kept of 10, 2 zero bytes
  columns[1] = TQVXKeyColumn{6, 11, 0, 1, 5, 5, 0, bdtInt32, 0, 0};
  TQVXKeyComparator comparator(columns);
  std::vector<uint8_t> a(11, 0), b(11, 0);
  std::memcpy(a.data() + 1, "abc", 3);
  std::memcpy(b.data() + 1, "abc", 3);
  a[7] = 1;
  b[7] = 2;
  // The value -2 is seeded so the test can see the comparator overwrite it.
  int32_t cut = -2;
  // Both keys hold "abc" in the cut column, so the comparison stops at column 0 even though the
  // values at byte 7 differ.
  EXPECT_EQ(comparator.Compare(a.data(), b.data(), 2, &cut), 0);
  EXPECT_EQ(cut, 0);
  // This turns b's third character into 'd', so "abc" sorts before "abd", and no cut column is
  // reported.
  b[3] = 'd';
  EXPECT_EQ(comparator.Compare(a.data(), b.data(), 2, &cut), -1);
  EXPECT_EQ(cut, -1);
  // A partial length compares the first characters only.
  EXPECT_EQ(comparator.CompareColumn(0, a.data(), b.data(), 2), 0);
  EXPECT_EQ(comparator.CompareColumn(0, a.data(), b.data(), -1), -1);
}

TEST(KeyComparatorTest, BlobColumnsAreRefused) {
  std::vector<TQVXKeyColumn> columns(1);
  columns[0].KeyLength = 7;
  columns[0].DataType = bdtBlob;
  // A BLOB column makes the constructor raise error 30047.
  EXPECT_EQ(testing::EngineErrorOf([&] { TQVXKeyComparator comparator(columns); }).NativeError(), 30047);
}

}  // namespace
}  // namespace qvx
