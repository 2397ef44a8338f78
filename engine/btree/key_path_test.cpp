// Key paths: order of two paths, relative and approximate positions, and the 32-level bound.
#include "engine/btree/key_path.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/core/testing/engine_error_test_support.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

// Levels are pushed root first, so each literal's entry and count land on the level they are
// written for; page numbers matter here only to ComparePaths and ContainsPage.
TQVXKeyPath PathOf(std::initializer_list<TQVXKeyPathLevel> levels) {
  TQVXKeyPath path;
  for (const TQVXKeyPathLevel& level : levels) path.PushLevel(level.PageNo, level.EntryNo, level.EntryCount);
  return path;
}

TEST(KeyPathTest, PathsCompareByTheFirstLevelWhoseEntryDiffers) {
  const TQVXKeyPath a = PathOf({{7, 1, 3}, {12, 4, 10}});
  const TQVXKeyPath b = PathOf({{7, 2, 3}, {15, 0, 10}});  // another leaf of the same tree
  // Both paths take root page 7 and differ at entry 1 versus 2, which decides -1 even though their
  // leaves (12, 15) differ below.
  EXPECT_EQ(TQVXKeyPath::ComparePaths(a, b), -1);
  EXPECT_EQ(TQVXKeyPath::ComparePaths(b, a), 1);
  EXPECT_EQ(TQVXKeyPath::ComparePaths(a, a), 0);
  // A one-level path against a two-level one raises 20051.
  EXPECT_EQ(EngineErrorOf([&] { TQVXKeyPath::ComparePaths(a, PathOf({{7, 1, 3}})); }).NativeError(), 20051);
  // Same level count, but root page 8 against 7 differs before any entry does: 20052.
  EXPECT_EQ(EngineErrorOf([&] {
              TQVXKeyPath::ComparePaths(a, PathOf({{8, 1, 3}, {12, 4, 10}}));
            }).NativeError(),
            20052);
}

TEST(KeyPathTest, RelativePositionCountsTheEntriesBefore) {
  EXPECT_DOUBLE_EQ(PathOf({{1, 0, 4}, {2, 0, 10}}).GetRelativePosition(), 0.0);
  // Root entry 2 of 4 gives 20/40, leaf entry 5 of 10 adds 5/40: 25/40.
  EXPECT_DOUBLE_EQ(PathOf({{1, 2, 4}, {2, 5, 10}}).GetRelativePosition(), 25.0 / 40.0);
  // The last entry gives 30/40 + 9/40, still below 1.
  EXPECT_DOUBLE_EQ(PathOf({{1, 3, 4}, {2, 9, 10}}).GetRelativePosition(), 39.0 / 40.0);
}

TEST(KeyPathTest, ApproximatePositionsAndTheirInverse) {
  // One level at entry 0 is the single digit 0 + 1, so position 1.
  EXPECT_EQ(PathOf({{1, 0, 5}}).GetApproxPosition(10), 1);
  TQVXKeyPath path;
  path.SetApproxPosition(1, 10);
  ASSERT_EQ(path.LevelCount(), 1);
  EXPECT_EQ(path.Level(0).EntryNo, 0);
  EXPECT_EQ(path.Level(0).PageNo, -1);

  // Entry numbers stay below per_page, so every digit entry + 1 fits base per_page + 1 and the
  // round trip must be exact.
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const int32_t per_page = 1 + static_cast<int32_t>(random() % 400);
    TQVXKeyPath original;
    const int32_t levels = 1 + static_cast<int32_t>(random() % 5);
    for (int32_t l = 0; l < levels; ++l) {
      original.PushLevel(l, static_cast<int32_t>(random() % static_cast<unsigned>(per_page)), per_page);
    }
    const int64_t position = original.GetApproxPosition(per_page);
    TQVXKeyPath back;
    back.SetApproxPosition(position, per_page);
    ASSERT_EQ(back.LevelCount(), levels);
    for (int32_t l = 0; l < levels; ++l) ASSERT_EQ(back.Level(l).EntryNo, original.Level(l).EntryNo);
    ASSERT_EQ(back.GetApproxPosition(per_page), position);
  }
  // Positions past the 32-bit range: a large tree's positions are 64-bit.
  const TQVXKeyPath deep = PathOf({{1, 499, 500}, {2, 499, 500}, {3, 499, 500}, {4, 499, 500}});
  // Four digits of 500 in base 501 give 501^4 - 1 = 63,001,502,000.
  EXPECT_GT(deep.GetApproxPosition(500), int64_t{INT32_MAX});
  path.SetApproxPosition(deep.GetApproxPosition(500), 500);
  EXPECT_EQ(path.LevelCount(), 4);
  EXPECT_EQ(path.Level(3).EntryNo, 499);
}

TEST(KeyPathTest, APathHoldsAtMost32Levels) {
  TQVXKeyPath path;
  for (int32_t i = 0; i < TQVXKeyPath::kMaxLevels; ++i) path.PushLevel(i, 0, 1);
  EXPECT_TRUE(path.ContainsPage(31));
  EXPECT_FALSE(path.ContainsPage(32));
  // The 33rd push raises 20310.
  EXPECT_EQ(EngineErrorOf([&] { path.PushLevel(32, 0, 1); }).NativeError(), 20310);
  path.PopLevel();
  EXPECT_EQ(path.LevelCount(), 31);
  // Deepest on a cleared path raises whatever code the caller passes.
  EXPECT_EQ(EngineErrorOf([&] {
              path.Clear();
              path.Deepest(20069);
            }).NativeError(),
            20069);
}

}  // namespace
}  // namespace qvx
