#pragma once
// The scaling of the trend chart's two axes. After every cylinder unit the chart asks these rules
// for both axes with the extremes plotted so far; what the last unit leaves is what the chart
// shows. No Qt: the rules are plain arithmetic on the extremes and the engine's iron alarm level.

#include <cstdint>

namespace app {

// What an axis list offers. The numbers are not list indexes: the X and Y lists order them
// differently (see XAxisQuantity and YAxisQuantity).
enum class TChartQuantity { None, RunningHours, Iron, BN, Water };

// ComboXAxis: "Select One", "Engine Running Hours", "Iron (ppm)", "BN (mg KOH/g)", "Water (%wt)".
TChartQuantity XAxisQuantity(int item_index);
// ComboYAxis: "Select One", "Iron (ppm)", "BN (mg KOH/g)", "Water (%wt)".
TChartQuantity YAxisQuantity(int item_index);
// The result column that holds the quantity ("EngineRunningHours", "Iron", "BN", "Water").
const char* QuantityColumn(TChartQuantity quantity);

// The whole-number extremes of the points plotted so far in one drawing. A value enters them
// truncated toward zero; the smallest X is kept only when running hours are on X.
struct TTrendExtremes {
  int64_t LargestX = 0;
  int64_t SmallestX = 999999;
  int64_t LargestY = 0;
  bool PointPlotted = false;

  // Takes in one plotted point.
  void Add(double x, double y, bool keep_smallest_x);
};

// One axis as the rules leave it. An automatic axis runs from Minimum to what the plotted values
// need (ResolveAutomaticScale); a fixed one from Minimum to Maximum. Increment 0 lets the chart
// choose its ticks.
struct TAxisScale {
  bool Automatic = true;
  double Minimum = 0;
  double Maximum = 0;
  double Increment = 0;

  bool operator==(const TAxisScale&) const = default;
};

struct TTrendAxes {
  TAxisScale Left;
  TAxisScale Bottom;
};

// The rules for the quantities on X and Y with the extremes so far. fe_high_alarm is the engine's
// iron alarm level, whole: an iron axis that ends below it is stretched to it.
TTrendAxes TrendAxisRules(TChartQuantity x, TChartQuantity y, const TTrendExtremes& extremes,
                          int64_t fe_high_alarm);

// An automatic axis made concrete: from its minimum to the largest value plotted on it, rounded
// up to a round number, with round ticks; 0 to 1 while nothing is plotted on it. A fixed scale
// without an increment gets round ticks; any other scale comes back as it is.
TAxisScale ResolveAutomaticScale(const TAxisScale& scale, bool any_point, double largest_plotted);

// A round tick step (1, 2 or 5 times a power of ten) that cuts span into about five to ten parts.
double RoundTickStep(double span);

}  // namespace app
