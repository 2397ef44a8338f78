#pragma once
// The engine's alarm levels painted over the trend chart: the lower and upper BN alarm levels in
// blue, the iron warning and alarm levels in red, each with a short legend line and caption in
// the band under the chart. What is painted follows the axis titles of the last drawing.

#include <string>

#include "app/reports/trend_chart.h"

class QPainter;

namespace app {

// The four levels as the engine's record gives them, as text.
struct TAlarmLevelTexts {
  std::string BNLowAlarm;
  std::string BNHighAlarm;
  std::string FELowAlarm;
  std::string FEHighAlarm;
};

// Paints the lines of the quantities that the axis titles name (BN or iron, on either axis) and
// their legend entries. A level that is not a number draws no line; nothing here raises.
void PaintAlarmLines(QPainter& painter, const TChartFrame& frame, const TAlarmLevelTexts& levels);

}  // namespace app
