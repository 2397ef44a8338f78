/*
 * Checks the axis rules as a table of quantity pairs, extremes and alarm levels against expected
 * bottom and left scales, then the truncation and clamping in TTrendExtremes, the resolution of
 * automatic and fixed scales into ranges and ticks, and the mapping from list items to quantities
 * and columns. Expected scales are TAxisScale literals, compared with the defaulted operator==
 * where values are exact and field by field with double tolerance where the rules compute them.
 */
#include "app/reports/trend_axis_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Q = TChartQuantity;

// Extremes as after at least one point; a smallest_x of 999999 is the starting value, as when the
// smallest X was never kept.
TTrendExtremes Plotted(int64_t largest_x, int64_t smallest_x, int64_t largest_y) {
  return TTrendExtremes{largest_x, smallest_x, largest_y, true};
}

TAxisScale FixedScale(double minimum, double maximum, double increment = 0) {
  return TAxisScale{false, minimum, maximum, increment};
}

// The scale TrendAxisRules leaves on an axis with no fixed rule.
const TAxisScale kAutomaticFromZero{};

// EXPECT_DOUBLE_EQ allows a few units of rounding, needed for steps like 0.1 and 0.2 that come out
// of pow and multiplication.
void ExpectScale(const TAxisScale& actual, const TAxisScale& expected) {
  EXPECT_EQ(actual.Automatic, expected.Automatic);
  EXPECT_DOUBLE_EQ(actual.Minimum, expected.Minimum);
  EXPECT_DOUBLE_EQ(actual.Maximum, expected.Maximum);
  EXPECT_DOUBLE_EQ(actual.Increment, expected.Increment);
}

// One table row: the quantities on X and Y, the extremes and alarm level given, and the expected
// bottom and left scales.
struct TAxisRuleCase {
  std::string Name;
  Q X;
  Q Y;
  TTrendExtremes Extremes;
  int64_t FEHighAlarm;
  TAxisScale Bottom;
  TAxisScale Left;
};

// The cases reach each iron band edge (199, 200, 300, 400, 401), the alarm stretch, no point yet,
// the running-hours margins, BN on either axis and water, which has no rule.
TEST(TrendAxisRulesTest, EachQuantityGetsItsScale) {
  const std::vector<TAxisRuleCase> cases = {
      {"iron 150 under alarm 200", Q::Water, Q::Iron, Plotted(3, 999999, 150), 200, kAutomaticFromZero,
       FixedScale(0, 210)},
      {"iron 150 under alarm 250", Q::Water, Q::Iron, Plotted(3, 999999, 150), 250, kAutomaticFromZero,
       FixedScale(0, 250)},
      {"iron 199", Q::Water, Q::Iron, Plotted(3, 999999, 199), 200, kAutomaticFromZero, FixedScale(0, 210)},
      {"iron 200", Q::Water, Q::Iron, Plotted(3, 999999, 200), 200, kAutomaticFromZero, FixedScale(0, 310)},
      {"iron 250", Q::Water, Q::Iron, Plotted(3, 999999, 250), 200, kAutomaticFromZero, FixedScale(0, 310)},
      {"iron 300 takes the last band", Q::Water, Q::Iron, Plotted(3, 999999, 300), 200, kAutomaticFromZero,
       FixedScale(0, 410)},
      {"iron 400", Q::Water, Q::Iron, Plotted(3, 999999, 400), 200, kAutomaticFromZero, FixedScale(0, 410)},
      {"iron 400 under alarm 450", Q::Water, Q::Iron, Plotted(3, 999999, 400), 450, kAutomaticFromZero,
       FixedScale(0, 450)},
      {"iron 401 follows the data", Q::Water, Q::Iron, Plotted(3, 999999, 401), 200, kAutomaticFromZero,
       kAutomaticFromZero},
      {"no point yet under iron", Q::Water, Q::Iron, TTrendExtremes{}, 200, kAutomaticFromZero,
       FixedScale(0, 210)},
      {"running hours 12500 to 15800", Q::RunningHours, Q::Water, Plotted(15800, 12500, 3), 200,
       FixedScale(10500, 17800), kAutomaticFromZero},
      {"running hours before the first point", Q::RunningHours, Q::Iron, TTrendExtremes{}, 200,
       kAutomaticFromZero, FixedScale(0, 210)},
      {"BN on X", Q::BN, Q::Water, Plotted(70, 999999, 1), 200, FixedScale(0, 85), kAutomaticFromZero},
      {"BN on Y", Q::RunningHours, Q::BN, Plotted(15800, 12500, 70), 200, FixedScale(10500, 17800),
       FixedScale(0, 85, 2)},
      {"iron against iron", Q::Iron, Q::Iron, Plotted(250, 999999, 150), 200, FixedScale(0, 310),
       FixedScale(0, 210)},
      {"iron on X above 400", Q::Iron, Q::BN, Plotted(420, 999999, 60), 200, kAutomaticFromZero,
       FixedScale(0, 85, 2)},
      {"water on both", Q::Water, Q::Water, Plotted(5, 999999, 5), 200, kAutomaticFromZero,
       kAutomaticFromZero},
  };
  // SCOPED_TRACE puts the case name into every failure inside the loop.
  for (const TAxisRuleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrendAxes axes = TrendAxisRules(c.X, c.Y, c.Extremes, c.FEHighAlarm);
    // Exact equality works here because every fixed scale the rules set carries an increment of 0
    // or 2, never a computed one.
    EXPECT_EQ(axes.Bottom, c.Bottom);
    EXPECT_EQ(axes.Left, c.Left);
  }
}

// 15800.9 and 12500.4 truncate to 15800 and 12500, and 149.7 to 149.
TEST(TrendAxisRulesTest, ExtremesTakeTruncatedValuesAndKeepTheSmallestXOnlyForRunningHours) {
  TTrendExtremes extremes;
  extremes.Add(15800.9, 149.7, true);
  extremes.Add(12500.4, 12.2, true);
  EXPECT_EQ(extremes.LargestX, 15800);
  EXPECT_EQ(extremes.SmallestX, 12500);
  EXPECT_EQ(extremes.LargestY, 149);
  EXPECT_TRUE(extremes.PointPlotted);

  // With keep_smallest_x false SmallestX stays at 999999; y 0.4 is above 0 but truncates to 0.
  TTrendExtremes scatter;
  scatter.Add(3.5, 0.4, false);
  EXPECT_EQ(scatter.SmallestX, 999999);
  EXPECT_EQ(scatter.LargestX, 3);
  EXPECT_EQ(scatter.LargestY, 0);

  // Values far beyond any reading are held without overflow.
  TTrendExtremes huge;
  // ±1e300 are clamped to ±1e15 first, so the extremes keep their signs and the running-hours axis
  // from -1e15-2000 to 1e15+2000 still has its minimum below its maximum.
  huge.Add(1e300, 1e300, true);
  huge.Add(-1e300, 0, true);
  EXPECT_GT(huge.LargestX, 0);
  EXPECT_LT(huge.SmallestX, 0);
  EXPECT_GT(huge.LargestY, 0);
  TTrendAxes axes = TrendAxisRules(Q::RunningHours, Q::Water, huge, 200);
  EXPECT_LT(axes.Bottom.Minimum, axes.Bottom.Maximum);
}

TEST(TrendAxisRulesTest, AutomaticAxesRunFromZeroToARoundValueAboveTheData) {
  // No point at all and a largest value of 0, which is not above the minimum, both give 0 to 1
  // with step 0.1.
  ExpectScale(ResolveAutomaticScale(kAutomaticFromZero, false, 0), TAxisScale{true, 0, 1, 0.1});
  ExpectScale(ResolveAutomaticScale(kAutomaticFromZero, true, 0), TAxisScale{true, 0, 1, 0.1});
  // 1.7 takes step 0.2 and ends at 1.8; 401 takes step 50 and ends at 450, while 400, an exact
  // multiple, stays at 400.
  ExpectScale(ResolveAutomaticScale(kAutomaticFromZero, true, 1.7), TAxisScale{true, 0, 1.8, 0.2});
  ExpectScale(ResolveAutomaticScale(kAutomaticFromZero, true, 401), TAxisScale{true, 0, 450, 50});
  ExpectScale(ResolveAutomaticScale(kAutomaticFromZero, true, 400), TAxisScale{true, 0, 400, 50});
  // Fixed scales keep their range and get round ticks unless they carry their own.
  ExpectScale(ResolveAutomaticScale(FixedScale(0, 210), true, 150), FixedScale(0, 210, 50));
  ExpectScale(ResolveAutomaticScale(FixedScale(10500, 17800), true, 15800), FixedScale(10500, 17800, 1000));
  ExpectScale(ResolveAutomaticScale(FixedScale(0, 85, 2), true, 70), FixedScale(0, 85, 2));
}

TEST(TrendAxisRulesTest, ListItemsNameTheirQuantityAndColumn) {
  // Item 0, "Select One", and an index outside the list give None; running hours lead only the X
  // list, so iron is item 2 on X but item 1 on Y.
  EXPECT_EQ(XAxisQuantity(0), Q::None);
  EXPECT_EQ(XAxisQuantity(1), Q::RunningHours);
  EXPECT_EQ(XAxisQuantity(2), Q::Iron);
  EXPECT_EQ(XAxisQuantity(3), Q::BN);
  EXPECT_EQ(XAxisQuantity(4), Q::Water);
  EXPECT_EQ(YAxisQuantity(1), Q::Iron);
  EXPECT_EQ(YAxisQuantity(2), Q::BN);
  EXPECT_EQ(YAxisQuantity(3), Q::Water);
  EXPECT_EQ(YAxisQuantity(-1), Q::None);
  EXPECT_STREQ(QuantityColumn(Q::RunningHours), "EngineRunningHours");
  EXPECT_STREQ(QuantityColumn(Q::BN), "BN");
}

}  // namespace
}  // namespace app
