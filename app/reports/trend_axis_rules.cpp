/*
 * Maps the axis lists' item indexes to quantities and result columns, gathers whole-number
 * extremes of plotted points, and turns the quantities and extremes into a scale for each axis.
 * TrendAxisRules fixes the iron, BN and running-hours axes and leaves the rest automatic;
 * ResolveAutomaticScale then makes automatic axes concrete and gives fixed ones without an
 * increment round ticks, both through RoundTickStep. Iron scales depend on the engine's alarm
 * level, running-hours scales on the smallest and largest X kept.
 */
#include "app/reports/trend_axis_rules.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// Readings beyond this are no engine's; clamping keeps the whole-number extremes and the
// running-hours margin of 2000 clear of overflow.
constexpr double kLargestWholeValue = 1e15;

// Clamping comes before the cast because converting a double outside the int64 range is undefined;
// 1e300 becomes 1e15.
int64_t TruncatedWhole(double value) {
  return static_cast<int64_t>(std::trunc(std::clamp(value, -kLargestWholeValue, kLargestWholeValue)));
}

// A default scale: automatic, from 0, increment 0.
TAxisScale AutomaticFromZero() {
  return TAxisScale{};
}

TAxisScale Fixed(double minimum, double maximum, double increment = 0) {
  return TAxisScale{false, minimum, maximum, increment};
}

// Iron ends at 210, 310 or 410 by its largest value (exactly 300 belongs to the last band), and
// never below the alarm level; above 400 it follows the data.
TAxisScale IronScale(int64_t largest, int64_t fe_high_alarm) {
  // Examples: largest 150 gives 210, 250 gives 310, 300 and 400 give 410; largest 150 with alarm
  // 250 gives 250.
  if (largest > 400) return AutomaticFromZero();
  int64_t maximum = largest < 200 ? 210 : largest < 300 ? 310 : 410;
  return Fixed(0, static_cast<double>(std::max(maximum, fe_high_alarm)));
}

}  // namespace

TChartQuantity XAxisQuantity(int item_index) {
  switch (item_index) {
    case 1:
      return TChartQuantity::RunningHours;
    case 2:
      return TChartQuantity::Iron;
    case 3:
      return TChartQuantity::BN;
    case 4:
      return TChartQuantity::Water;
    default:
      return TChartQuantity::None;
  }
}

TChartQuantity YAxisQuantity(int item_index) {
  switch (item_index) {
    case 1:
      return TChartQuantity::Iron;
    case 2:
      return TChartQuantity::BN;
    case 3:
      return TChartQuantity::Water;
    default:
      return TChartQuantity::None;
  }
}

const char* QuantityColumn(TChartQuantity quantity) {
  switch (quantity) {
    case TChartQuantity::RunningHours:
      return "EngineRunningHours";
    case TChartQuantity::Iron:
      return "Iron";
    case TChartQuantity::BN:
      return "BN";
    case TChartQuantity::Water:
      return "Water";
    case TChartQuantity::None:
      break;
  }
  return "";
}

void TTrendExtremes::Add(double x, double y, bool keep_smallest_x) {
  // Comparison is in double against the stored whole value; 15800.9 stores 15800 and -3.7 would
  // store -3. SmallestX keeps its start of 999999 when keep_smallest_x is false.
  if (x > static_cast<double>(LargestX)) LargestX = TruncatedWhole(x);
  if (keep_smallest_x && x < static_cast<double>(SmallestX)) SmallestX = TruncatedWhole(x);
  if (y > static_cast<double>(LargestY)) LargestY = TruncatedWhole(y);
  PointPlotted = true;
}

TTrendAxes TrendAxisRules(TChartQuantity x, TChartQuantity y, const TTrendExtremes& extremes,
                          int64_t fe_high_alarm) {
  TTrendAxes axes{AutomaticFromZero(), AutomaticFromZero()};
  // Only iron and BN get fixed left scales; BN always runs 0 to 85 with ticks of 2.
  if (y == TChartQuantity::Iron) axes.Left = IronScale(extremes.LargestY, fe_high_alarm);
  if (y == TChartQuantity::BN) axes.Left = Fixed(0, 85, 2);
  switch (x) {
    case TChartQuantity::BN:
      // No increment here, so ResolveAutomaticScale picks the ticks.
      axes.Bottom = Fixed(0, 85);
      break;
    // A margin of 2000 either side: hours 12500 to 15800 give 10500 to 17800.
    case TChartQuantity::RunningHours:
      // Before the first point there is no span of hours to frame: the axis follows the data.
      if (extremes.PointPlotted)
        axes.Bottom = Fixed(static_cast<double>(extremes.SmallestX - 2000),
                            static_cast<double>(extremes.LargestX + 2000));
      break;
    case TChartQuantity::Iron:
      // Iron on X uses the same bands and alarm stretch on LargestX.
      axes.Bottom = IronScale(extremes.LargestX, fe_high_alarm);
      break;
    default:
      break;
  }
  return axes;
}

double RoundTickStep(double span) {
  // The negated test also catches NaN; such spans and infinite ones get step 1.
  if (!(span > 0) || !std::isfinite(span)) return 1;
  // Starts from the power of ten at or below span/10 and takes the first multiple by 1, 2, 5 or 10
  // giving at most ten parts; span 401: base 10, 40.1 and 20.05 parts are too many, 50 gives 8.02.
  // The 1e-9 lets span 1 take 0.1 at exactly ten parts.
  double step = std::pow(10.0, std::floor(std::log10(span / 10)));
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (span / (step * factor) <= 10 + 1e-9) return step * factor;
  }
  return step * 10;
}

TAxisScale ResolveAutomaticScale(const TAxisScale& scale, bool any_point, double largest_plotted) {
  if (!scale.Automatic) {
    TAxisScale fixed = scale;
    // Span 210: base 10, parts 21, 10.5, then 4.2 at step 50.
    if (fixed.Increment <= 0) fixed.Increment = RoundTickStep(fixed.Maximum - fixed.Minimum);
    return fixed;
  }
  double minimum = scale.Minimum;
  // Nothing plotted, a largest value not above the minimum, or a non-finite one gives minimum to
  // minimum+1 with step 0.1.
  if (!any_point || !(largest_plotted > minimum) || !std::isfinite(largest_plotted))
    return TAxisScale{true, minimum, minimum + 1, RoundTickStep(1)};
  double step = RoundTickStep(largest_plotted - minimum);
  // The maximum is the first multiple of the step at or above the largest value: 1.7 takes step
  // 0.2 and ceil(8.5)=9 gives 1.8; the 1e-9 keeps an exact multiple such as 400 with step 50 at
  // 400.
  double maximum = minimum + std::ceil((largest_plotted - minimum) / step - 1e-9) * step;
  return TAxisScale{true, minimum, maximum, step};
}

}  // namespace app
