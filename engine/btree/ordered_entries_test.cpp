#include "engine/btree/ordered_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/btree/testing/btree_test_support.h"
#include "engine/storage/record_id.h"

namespace qvx {
namespace {

using testing::ColumnKeyRef;
using testing::ColumnSpec;

// Gathers the same entries for two key references of one layout and gives each one's order as
// the entries' bytes (with numbers_drawn, sorted by the numbers drawn out of them).
std::vector<std::vector<uint8_t>> SortedBytes(TQVXBTreeKeyRef& key_ref, const std::vector<uint8_t>& gathered,
                                              bool numbers_drawn = false) {
  const size_t entry_size = static_cast<size_t>(key_ref.KeySize() + key_ref.ValueSize());
  TQVXOrderedEntries entries(key_ref.KeySize(), key_ref.ValueSize());
  for (size_t at = 0; at < gathered.size(); at += entry_size)
    std::memcpy(entries.Append(), gathered.data() + at, entry_size);
  std::vector<std::vector<uint8_t>> order;
  for (const uint8_t* entry : entries.Sorted(key_ref, 0, numbers_drawn))
    order.emplace_back(entry, entry + entry_size);
  return order;
}

// A key of one whole number is put in order from the numbers read out of the entries, compared
// in place or drawn out once: the order must be the one the key's own comparison gives, nulls,
// extremes, repeated keys (told apart by their records, negative pages among them) and entries
// already in order included.
TEST(OrderedEntriesTest, WholeNumberKeysSortAsTheirComparisonOrdersThem) {
  const struct {
    TQVXBaseDataType type;
    int32_t size;
  } kinds[] = {{bdtInt32, 4}, {bdtDate, 4}, {bdtInt64, 8}};
  std::mt19937 random(20091);
  for (const auto& kind : kinds) {
    for (const bool descending : {false, true}) {
      for (const bool presorted : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << static_cast<int>(kind.type) << (descending ? " descending" : "")
                     << (presorted ? " presorted" : ""));
        const std::vector<ColumnSpec> layout{{kind.type, kind.size, descending}};
        ColumnKeyRef by_compare(layout);
        ColumnKeyRef by_number(layout);
        by_number.SetTellsWholeNumberOrder(true);
        ASSERT_EQ(by_number.WholeNumberOrder().Width, kind.size);
        const int64_t extremes[] = {
            kind.size == 4 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min(),
            kind.size == 4 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int64_t>::max(), -1, 0,
            1};
        std::vector<uint8_t> gathered;
        for (int32_t n = 0; n < 3000; ++n) {
          std::vector<uint8_t> entry(static_cast<size_t>(by_compare.KeySize() + by_compare.ValueSize()), 0);
          const uint32_t pick = random() % 10;
          int64_t number = pick < 2 ? extremes[random() % 5] : static_cast<int64_t>(random() % 200) - 100;
          if (presorted) number = n / 3;
          if (pick == 9 && !presorted) {
            entry[0] = 1;  // null
          } else if (kind.size == 4) {
            const auto value = static_cast<int32_t>(number);
            std::memcpy(entry.data() + 1, &value, sizeof value);
          } else {
            std::memcpy(entry.data() + 1, &number, sizeof number);
          }
          // Slots past 32767 are stored as the unsigned 16-bit numbers they are.
          TQVXRecordID{static_cast<int32_t>(random() % 50) - 5,
                       static_cast<int16_t>(random() % 4 == 0 ? -2 : static_cast<int32_t>(random() % 4))}
              .Store(entry.data() + by_compare.KeySize());
          gathered.insert(gathered.end(), entry.begin(), entry.end());
        }
        const std::vector<std::vector<uint8_t>> compared = SortedBytes(by_compare, gathered);
        EXPECT_EQ(SortedBytes(by_number, gathered), compared);
        EXPECT_EQ(SortedBytes(by_number, gathered, true), compared);
      }
    }
  }
}

// A key of a few whole 32-bit number columns is put in order column by column without calling
// Compare: the order must be Compare's, for columns of either direction, nulls, extremes and
// keys repeated in some columns or all (told apart by their records).
TEST(OrderedEntriesTest, Int32ColumnKeysSortAsTheirComparisonOrdersThem) {
  const std::vector<std::vector<ColumnSpec>> layouts = {
      {{bdtInt32, 4}, {bdtInt32, 4}},
      {{bdtInt32, 4, true}, {bdtDate, 4}},
      {{bdtTime, 4}, {bdtInt32, 4, true}, {bdtInt32, 4}},
      {{bdtInt32, 4}, {bdtInt32, 4}, {bdtInt32, 4}, {bdtInt32, 4}},
  };
  std::mt19937 random(20092);
  for (const std::vector<ColumnSpec>& layout : layouts) {
    for (const bool presorted : {false, true}) {
      SCOPED_TRACE(::testing::Message() << layout.size() << " columns" << (presorted ? " presorted" : ""));
      ColumnKeyRef by_compare(layout);
      ColumnKeyRef by_columns(layout);
      by_columns.SetTellsInt32ColumnsOrder(true);
      ASSERT_EQ(by_columns.Int32ColumnsOrder().Count, static_cast<int32_t>(layout.size()));
      const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                  -1, 0, 1};
      std::vector<uint8_t> gathered;
      for (int32_t n = 0; n < 2000; ++n) {
        std::vector<uint8_t> entry(static_cast<size_t>(by_compare.KeySize() + by_compare.ValueSize()), 0);
        for (size_t c = 0; c < layout.size(); ++c) {
          uint8_t* at = entry.data() + by_compare.Columns()[c].KeyOffset;
          const uint32_t pick = random() % 10;
          int32_t number = pick < 2 ? extremes[random() % 5] : static_cast<int32_t>(random() % 6) - 3;
          if (presorted) number = c == 0 ? n / 7 : n % 7;
          if (pick == 9 && !presorted) {
            at[0] = 1;  // null
          } else {
            std::memcpy(at + 1, &number, sizeof number);
          }
        }
        TQVXRecordID{static_cast<int32_t>(random() % 50) - 5, static_cast<int16_t>(random() % 4)}.Store(
            entry.data() + by_compare.KeySize());
        gathered.insert(gathered.end(), entry.begin(), entry.end());
      }
      EXPECT_EQ(SortedBytes(by_columns, gathered), SortedBytes(by_compare, gathered));
    }
  }
  // Past the columns the key holds, and where one column is of another type, the key tells none.
  std::vector<ColumnSpec> five(5, ColumnSpec{bdtInt32, 4});
  ColumnKeyRef too_many(five);
  too_many.SetTellsInt32ColumnsOrder(true);
  EXPECT_EQ(too_many.Int32ColumnsOrder().Count, 0);
  ColumnKeyRef mixed({{bdtInt32, 4}, {bdtDouble, 8}});
  mixed.SetTellsInt32ColumnsOrder(true);
  EXPECT_EQ(mixed.Int32ColumnsOrder().Count, 0);
}

// Entries over many blocks come back whole and in order; a cleared list takes new entries in
// the room of the old ones, zeroed, and gives back only the new ones.
TEST(OrderedEntriesTest, EntriesOverManyBlocksAndAfterAClear) {
  ColumnKeyRef key_ref({{bdtInt32, 4}});
  const size_t entry_size = static_cast<size_t>(key_ref.KeySize() + key_ref.ValueSize());
  TQVXOrderedEntries entries(key_ref.KeySize(), key_ref.ValueSize());
  const auto fill = [&](int32_t count, int32_t step) {
    for (int32_t n = 0; n < count; ++n) {
      uint8_t* entry = entries.Append();
      ASSERT_TRUE(std::all_of(entry, entry + entry_size, [](uint8_t byte) { return byte == 0; }));
      // Every byte set, so that room taken again after a clear shows whether it was zeroed.
      std::memset(entry, 0xEE, entry_size);
      entry[0] = 0;
      const int32_t number = (n * step) % count;
      std::memcpy(entry + 1, &number, sizeof number);
      TQVXRecordID{number, 0}.Store(entry + key_ref.KeySize());
    }
  };
  const auto numbers = [&] {
    std::vector<int32_t> order;
    for (const uint8_t* entry : entries.Sorted(key_ref, 0)) {
      int32_t number = 0;
      std::memcpy(&number, entry + 1, sizeof number);
      order.push_back(number);
    }
    return order;
  };
  const auto counting = [](int32_t count) {
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) order[static_cast<size_t>(n)] = n;
    return order;
  };
  constexpr int32_t kMany = 40009;  // a prime: the step below visits every number once
  fill(kMany, 7919);
  EXPECT_EQ(entries.Bytes(), static_cast<size_t>(kMany) * entry_size);
  EXPECT_EQ(numbers(), counting(kMany));
  entries.Clear();
  EXPECT_EQ(entries.Bytes(), 0u);
  EXPECT_TRUE(numbers().empty());
  fill(101, 13);
  EXPECT_EQ(numbers(), counting(101));
  // Whether the entries came in order is told over all the blocks: one step back, at a block's
  // end (blocks of 64 KiB of entries) or inside one, is found, and without it they are in order.
  const int32_t per_block = static_cast<int32_t>(64 * 1024 / entry_size);
  for (const int32_t back_at :
       {-1, 1, per_block - 1, per_block, per_block + 1, 2 * per_block, 3 * per_block - 1}) {
    SCOPED_TRACE(back_at);
    entries.Clear();
    for (int32_t n = 0; n < 3 * per_block; ++n) {
      uint8_t* entry = entries.Append();
      const int32_t number = n == back_at ? n - 2 : n;
      std::memcpy(entry + 1, &number, sizeof number);
      TQVXRecordID{number, 0}.Store(entry + key_ref.KeySize());
    }
    EXPECT_EQ(entries.AppendedInOrder(key_ref, 0), back_at < 0);
  }
}

// A suggested order spares the sort only where it is the tree's order: a wrong one, one that
// is no order of the entries, or one that an Append made stale still gives the entries sorted;
// and the answer to whether the entries came in order does not outlive an Append.
TEST(OrderedEntriesTest, ASuggestedOrderIsCheckedAndAnAppendForgetsIt) {
  ColumnKeyRef key_ref({{bdtInt32, 4}, {bdtInt32, 4}});
  const size_t entry_size = static_cast<size_t>(key_ref.KeySize() + key_ref.ValueSize());
  TQVXOrderedEntries entries(key_ref.KeySize(), key_ref.ValueSize());
  const auto append = [&](int32_t number) {
    uint8_t* entry = entries.Append();
    std::memcpy(entry + 1, &number, sizeof number);
    std::memcpy(entry + 6, &number, sizeof number);
    TQVXRecordID{number, 0}.Store(entry + key_ref.KeySize());
  };
  const auto numbers = [&] {
    std::vector<int32_t> order;
    for (const uint8_t* entry : entries.Sorted(key_ref, 0)) {
      int32_t number = 0;
      std::memcpy(&number, entry + 1, sizeof number);
      order.push_back(number);
    }
    return order;
  };
  ASSERT_EQ(entry_size, 16u);
  // Appended as 30, 10, 40, 20.
  for (const int32_t number : {30, 10, 40, 20}) append(number);
  EXPECT_FALSE(entries.AppendedInOrder(key_ref, 0));
  const std::vector<int32_t> sorted{10, 20, 30, 40};
  const std::vector<std::vector<uint32_t>> suggestions{
      {1, 3, 0, 2},     // right
      {2, 3, 0, 1},     // an order, but the wrong one
      {1, 3, 0, 0},     // a place twice
      {1, 3, 0, 4},     // a place past the end
      {1, 3, 0},        // too few
      {1, 3, 0, 2, 2},  // too many
  };
  for (const std::vector<uint32_t>& places : suggestions) {
    SCOPED_TRACE(::testing::PrintToString(places));
    entries.SuggestOrder(places);
    EXPECT_EQ(numbers(), sorted);
  }
  // Stale: the entry appended after the suggestion has no place in it.
  entries.SuggestOrder({1, 3, 0, 2});
  append(5);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{5, 10, 20, 30, 40}));

  entries.Clear();
  for (const int32_t number : {10, 20, 30}) append(number);
  EXPECT_TRUE(entries.AppendedInOrder(key_ref, 0));
  append(15);
  EXPECT_FALSE(entries.AppendedInOrder(key_ref, 0));
  EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 15, 20, 30}));
  entries.Clear();
  for (const int32_t number : {10, 20}) append(number);
  EXPECT_TRUE(entries.AppendedInOrder(key_ref, 0));
  append(5);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{5, 10, 20}));
}

// Keys of other kinds are not whole numbers: they keep the comparison's order.
TEST(OrderedEntriesTest, OnlyOneWholeNumberColumnTellsItsOrder) {
  const std::vector<std::vector<ColumnSpec>> layouts{
      {{bdtDouble, 8}}, {{bdtInt32, 4}, {bdtInt32, 4}}, {{bdtString, 10}}, {{bdtInt16, 2}}};
  for (const auto& layout : layouts) {
    ColumnKeyRef key_ref(layout);
    key_ref.SetTellsWholeNumberOrder(true);
    EXPECT_EQ(key_ref.WholeNumberOrder().Width, 0);
  }
}

}  // namespace
}  // namespace qvx
