/*
 * Checks the exact capacities that the doubling growth and shrink steps produce, the exact size
 * taken when more is asked than one step gives, and that Delete and Contains look only at items
 * below Count.
 */
#include "engine/core/integer_array.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(IntegerArrayTest, GrowthStepsDoubleUpToTheMaximum) {
  TQVXIntegerArray array(0, 10, 100);
  // The capacity after appending each item up to 341: steps of 20, 40, 80, then 100.
  const struct {
    int32_t count;
    int32_t capacity;
  } steps[] = {{1, 20}, {20, 20}, {21, 60}, {60, 60}, {61, 140}, {141, 240}, {241, 340}, {341, 440}};
  int32_t appended = 0;
  for (const auto& step : steps) {
    while (appended < step.count) array.Append(appended++);
    EXPECT_EQ(array.Capacity(), step.capacity) << "count " << step.count;
  }
  for (int32_t i = 0; i < array.Count(); ++i) ASSERT_EQ(array[i], i);
}

TEST(IntegerArrayTest, SetSizeBeyondTheStepTakesExactlyWhatIsAsked) {
  TQVXIntegerArray array(0, 10, 100);
  // One step of 20 would give 20, but 50 is larger, so exactly 50 is taken.
  array.SetSize(50);
  EXPECT_EQ(array.Capacity(), 50);
  EXPECT_EQ(array.Count(), 50);
}

TEST(IntegerArrayTest, ShrinkingReleasesOnlyWhenMuchLiesUnused) {
  TQVXIntegerArray array(0, 10, 100);
  for (int i = 0; i < 20; ++i) array.Append(i);
  ASSERT_EQ(array.Capacity(), 20);
  array.SetSize(5);  // 15 unused > 10: released, next shrink step 20
  EXPECT_EQ(array.Capacity(), 5);
  EXPECT_EQ(array.ShrinkDelta(), 20);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i], i);
  // The shrink step is now 20, and only 2 slots lie unused, so the storage is kept.
  array.SetSize(3);  // 2 unused, not above 20: kept
  EXPECT_EQ(array.Capacity(), 5);
  EXPECT_EQ(array.Count(), 3);
  // Size 0 releases all storage, whatever the step.
  array.SetSize(0);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Count(), 0);
}

TEST(IntegerArrayTest, DeleteClosesTheGapAndContainsSearchesOnlyTheItems) {
  TQVXIntegerArray array(0, 1, 100);
  for (int v : {5, 6, 7, 8}) array.Append(v);
  array.Delete(1);
  ASSERT_EQ(array.Count(), 3);
  EXPECT_EQ(array[0], 5);
  EXPECT_EQ(array[1], 7);
  EXPECT_EQ(array[2], 8);
  EXPECT_FALSE(array.Contains(6));
  // Deleting the last item only lowers the count; its value stays in the spare slot.
  array.Delete(2);
  // 8 still sits in the spare capacity but is no item any more.
  EXPECT_FALSE(array.Contains(8));
  EXPECT_TRUE(array.Contains(7));
}

}  // namespace
}  // namespace qvx
