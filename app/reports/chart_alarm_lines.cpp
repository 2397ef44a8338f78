/*
 * Paints the alarm level lines and their legend over a chart frame. PaintAlarmLines compares each
 * axis title with the BN and iron titles and calls PaintBN or PaintIron for each match, with
 * on_bottom saying which axis carries the quantity. Each level text is parsed by Level, mapped to
 * pixels by Pixel and drawn as a vertical or horizontal line clipped to the plot. The legend
 * entries are drawn at fixed coordinates after the lines.
 */
#include "app/reports/chart_alarm_lines.h"

#include <QtGui/QPainter>
#include <cmath>
#include <optional>

#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

constexpr const char* kIronTitle = "Iron (ppm)";
constexpr const char* kBNTitle = "BN (mg KOH/g)";
const QColor kAlarmBlue(0, 0, 255);
const QColor kAlarmRed(255, 0, 0);

struct TLegendEntry {
  int LineStart;
  int LineEnd;
  const char* Caption;
};
// The legend entries stand on one row, measured from the view's top left corner.
constexpr int kLegendLineY = 325;
// The text box starts 5 pixels above the legend line and is 16 high, so the line runs through the
// caption's height.
constexpr int kLegendTextY = 320;
constexpr TLegendEntry kLowerBNEntry{10, 50, "Lower BN Alarm Level"};
constexpr TLegendEntry kUpperBNEntry{175, 225, "Upper BN Alarm Level"};
constexpr TLegendEntry kWarningEntry{350, 400, "Warning Level"};
constexpr TLegendEntry kAlarmEntry{525, 575, "Alarm Level"};

QPen BNPen() {
  return QPen(kAlarmBlue, 2, Qt::SolidLine);
}
QPen IronPen(Qt::PenStyle style) {
  return QPen(kAlarmRed, 1, style);
}

// Text that is not a number, or that parses to infinity or NaN, gives no level, and the caller
// then draws nothing.
std::optional<double> Level(const std::string& text) {
  double value = 0;
  if (!rtl::TryStrToFloat(text, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The pixel of an axis value, counted from low_pixel toward high_pixel across the axis range.
std::optional<int> Pixel(double value, double minimum, double maximum, double low_pixel, double high_pixel) {
  // A zero or inverted range gives no pixel, and so does a NaN bound, because the comparison is
  // then false. Example: value 50 on 0 to 100 with low_pixel 300 and high_pixel 100 gives 300 +
  // 0.5 × (−200) = 200.
  if (!(maximum > minimum)) return std::nullopt;
  double pixel = low_pixel + (value - minimum) / (maximum - minimum) * (high_pixel - low_pixel);
  // Values far outside the plot are refused before they are rounded to int, so lround and the cast
  // cannot overflow.
  if (!std::isfinite(pixel) || std::fabs(pixel) > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(pixel));
}

// The lines stay inside the plot; a level beyond the axis range shows none.
void DrawVerticalLine(QPainter& painter, const TChartFrame& frame, std::optional<double> level,
                      double from_y) {
  if (!level) return;
  const QRectF& plot = frame.PlotArea;
  std::optional<int> x = Pixel(*level, frame.BottomMinimum, frame.BottomMaximum, plot.left(), plot.right());
  // The vertical line runs from from_y on the left axis up to the axis maximum, which is the
  // plot's top.
  std::optional<int> y1 = Pixel(from_y, frame.LeftMinimum, frame.LeftMaximum, plot.bottom(), plot.top());
  std::optional<int> y2 =
      Pixel(frame.LeftMaximum, frame.LeftMinimum, frame.LeftMaximum, plot.bottom(), plot.top());
  if (!x || !y1 || !y2) return;
  painter.save();
  // The clip is one pixel wider than the plot on each side, so a line lying on the plot's edge
  // still shows. save/restore keeps this clip from reaching later drawing.
  painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
  painter.drawLine(*x, *y1, *x, *y2);
  painter.restore();
}

void DrawHorizontalLine(QPainter& painter, const TChartFrame& frame, std::optional<double> level) {
  if (!level) return;
  const QRectF& plot = frame.PlotArea;
  std::optional<int> y = Pixel(*level, frame.LeftMinimum, frame.LeftMaximum, plot.bottom(), plot.top());
  // The line spans the bottom axis from its minimum to its maximum, that is, from the plot's left
  // edge to its right edge.
  std::optional<int> x1 =
      Pixel(frame.BottomMinimum, frame.BottomMinimum, frame.BottomMaximum, plot.left(), plot.right());
  std::optional<int> x2 =
      Pixel(frame.BottomMaximum, frame.BottomMinimum, frame.BottomMaximum, plot.left(), plot.right());
  if (!y || !x1 || !x2) return;
  painter.save();
  painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
  painter.drawLine(*x1, *y, *x2, *y);
  painter.restore();
}

void DrawLegendEntry(QPainter& painter, const TLegendEntry& entry, const QPen& pen) {
  painter.setPen(pen);
  painter.drawLine(entry.LineStart, kLegendLineY, entry.LineEnd, kLegendLineY);
  // The pen is left black here, so any line drawn after a legend entry must set its pen again;
  // this is why each painter draws its lines before its legend.
  painter.setPen(Qt::black);
  QFont font = painter.font();
  font.setPointSize(8);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(entry.LineEnd + 5, kLegendTextY, 170, 16), Qt::AlignLeft | Qt::AlignTop,
                   entry.Caption);
}

void PaintBN(QPainter& painter, const TChartFrame& frame, const TAlarmLevelTexts& levels, bool on_bottom) {
  // Both BN levels use the same solid blue pen, so it is set once before the loop.
  painter.setPen(BNPen());
  painter.setBrush(Qt::NoBrush);
  for (const std::string* text : {&levels.BNLowAlarm, &levels.BNHighAlarm}) {
    if (on_bottom)
      DrawVerticalLine(painter, frame, Level(*text), frame.LeftMinimum);
    else
      DrawHorizontalLine(painter, frame, Level(*text));
  }
  DrawLegendEntry(painter, kLowerBNEntry, BNPen());
  DrawLegendEntry(painter, kUpperBNEntry, BNPen());
}

void PaintIron(QPainter& painter, const TChartFrame& frame, const TAlarmLevelTexts& levels, bool on_bottom) {
  painter.setBrush(Qt::NoBrush);
  const std::pair<const std::string*, Qt::PenStyle> lines[] = {{&levels.FELowAlarm, Qt::DotLine},
                                                               {&levels.FEHighAlarm, Qt::SolidLine}};
  for (const auto& [text, style] : lines) {
    // The pen is set for each line: the low iron level is the dotted warning line and the high one
    // is the solid alarm line, matching the two legend entries below.
    painter.setPen(IronPen(style));
    if (on_bottom)
      DrawVerticalLine(painter, frame, Level(*text), 0);
    else
      DrawHorizontalLine(painter, frame, Level(*text));
  }
  DrawLegendEntry(painter, kWarningEntry, IronPen(Qt::DotLine));
  DrawLegendEntry(painter, kAlarmEntry, IronPen(Qt::SolidLine));
}

}  // namespace

// The four checks are independent, so a chart with BN on one axis and iron on the other gets both
// sets of lines and legends.
void PaintAlarmLines(QPainter& painter, const TChartFrame& frame, const TAlarmLevelTexts& levels) {
  if (frame.BottomTitle == kBNTitle) PaintBN(painter, frame, levels, true);
  if (frame.LeftTitle == kBNTitle) PaintBN(painter, frame, levels, false);
  if (frame.BottomTitle == kIronTitle) PaintIron(painter, frame, levels, true);
  if (frame.LeftTitle == kIronTitle) PaintIron(painter, frame, levels, false);
}

}  // namespace app
