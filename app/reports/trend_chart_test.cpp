/*
 * Tests the trend chart by drawing as the Charting page does and reading back pixels, on screen,
 * in a rendered image and in a saved bitmap. The fixture shows a 760 by 350 chart whose after-draw
 * handler paints alarm lines from levels_ with the chart's current frame, so changing levels_
 * changes what the next paint draws. Draw clears the chart, adds each unit's series, reapplies the
 * axis rules after each unit and lets events run. XPixel and YPixel turn values into view pixels,
 * and the counting helpers count pixels of one exact colour, so a line is checked by how much of a
 * row or column it fills.
 */
#include "app/reports/trend_chart.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/reports/chart_alarm_lines.h"
#include "app/reports/chart_bitmap.h"
#include "app/testing/test_application.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

using Q = TChartQuantity;

// In these tests 10 and 50 show as blue verticals on a BN axis, and 150 and 200 as red horizontals
// on an iron axis.
const TAlarmLevelTexts kEngineAlarmLevels{"10", "50", "150", "200"};
// Opaque pure colours; the counters compare for equality, so only pixels of exactly this colour
// count.
constexpr QRgb kPureBlue = 0xff0000ff;
constexpr QRgb kPureRed = 0xffff0000;

class TrendChartTest : public ::testing::Test {
 protected:
  // The fixed height keeps the alarm legend band where the tests look for it, at row 325 and rows
  // 318 to 334.
  void SetUp() override {
    chart_->resize(760, TTrendChart::kViewHeight);
    chart_->show();
    // The lambda captures this, so levels_ is read at each paint, not when the handler is set.
    chart_->SetOnAfterDraw([this](QPainter& painter) { PaintAlarmLines(painter, chart_->Frame(), levels_); });
  }

  // A drawing as the Charting page makes it: the units' points, then the rules.
  void Draw(Q x, Q y, const std::string& x_title, const std::string& y_title,
            const std::vector<std::vector<QPointF>>& units, int64_t fe_high_alarm = 200) {
    // Title is set only inside the point loop, so a unit without points keeps an empty title and
    // stays out of the legend. ApplyAxes runs after every unit with the extremes gathered so far,
    // so only the last call sees all the data; with no units at all it never runs.
    chart_->Clear();
    chart_->BeginDrawing(y_title, x_title);
    TTrendExtremes extremes;
    int unit_no = 0;
    for (const std::vector<QPointF>& points : units) {
      ++unit_no;
      TUnitPoints unit;
      for (const QPointF& point : points) {
        extremes.Add(point.x(), point.y(), x == Q::RunningHours);
        unit.Title = "Unit " + std::to_string(unit_no);
      }
      unit.Points = points;
      chart_->AddUnitSeries(unit, x == Q::RunningHours);
      chart_->ApplyAxes(TrendAxisRules(x, y, extremes, fe_high_alarm));
    }
    // Lets the queued layout and paints run, so Frame and the images below see the finished
    // drawing.
    QApplication::processEvents();
  }

  // Linear map over the bottom axis: with axis 0 to 85, plot left 60 and width 600, value 10 gives
  // 60 + 10 / 85 * 600 = 130.6, rounded to 131.
  int XPixel(double value) const {
    TChartFrame f = chart_->Frame();
    return static_cast<int>(
        std::lround(f.PlotArea.left() +
                    (value - f.BottomMinimum) / (f.BottomMaximum - f.BottomMinimum) * f.PlotArea.width()));
  }
  // Subtracts from the plot's bottom because view y grows downward: with axis 0 to 210, bottom 280
  // and height 240, value 200 gives 280 - 228.6 = 51.4, rounded to 51.
  int YPixel(double value) const {
    TChartFrame f = chart_->Frame();
    return static_cast<int>(
        std::lround(f.PlotArea.bottom() -
                    (value - f.LeftMinimum) / (f.LeftMaximum - f.LeftMinimum) * f.PlotArea.height()));
  }

  // Both ends are included: x1 10 to x2 50 covers 41 pixels, which is why a legend swatch filled
  // with the colour counts 41.
  static int CountInRow(const QImage& image, int y, int x1, int x2, QRgb colour) {
    int count = 0;
    for (int x = x1; x <= x2; ++x) count += image.pixel(x, y) == colour;
    return count;
  }
  static int CountInColumn(const QImage& image, int x, int y1, int y2, QRgb colour) {
    int count = 0;
    for (int y = y1; y <= y2; ++y) count += image.pixel(x, y) == colour;
    return count;
  }
  static int CountAll(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) count += CountInRow(image, y, 0, image.width() - 1, colour);
    return count;
  }

  // Members initialise in declaration order, so the application exists before chart_ is made, as
  // Qt needs for any widget.
  QApplication& application_ = testing::TestApplication();
  TAlarmLevelTexts levels_ = kEngineAlarmLevels;
  std::unique_ptr<TTrendChart> chart_ = std::make_unique<TTrendChart>();
};

// The equal X of 14000 keeps 25 before 26, so the sort must be stable; the second, empty unit
// still gets a series but no name.
TEST_F(TrendChartTest, UnitSeriesKeepAscendingXAndStayOutOfTheLegendWithoutPoints) {
  // Dates and hours disagree: the second sample has fewer hours than the first.
  Draw(Q::RunningHours, Q::Iron, "Engine Running Hours", "Iron (ppm)",
       {{{15800, 30}, {12500, 20}, {14000, 25}, {14000, 26}}, {}});
  std::vector<QXYSeries*> series = chart_->Series();
  ASSERT_EQ(series.size(), 2u);
  ASSERT_NE(dynamic_cast<QLineSeries*>(series[0]), nullptr);
  EXPECT_TRUE(series[0]->pointsVisible());
  EXPECT_EQ(series[0]->points(), (QList<QPointF>{{12500, 20}, {14000, 25}, {14000, 26}, {15800, 30}}));
  EXPECT_EQ(series[0]->name().toStdString(), "Unit 1");
  EXPECT_TRUE(chart_->InLegend(*series[0]));
  EXPECT_EQ(series[1]->name().toStdString(), "");
  EXPECT_FALSE(chart_->InLegend(*series[1]));
  EXPECT_EQ(chart_->Title(), "Iron (ppm) vs Engine Running Hours");
  EXPECT_TRUE(chart_->LeftAxis().titleFont().bold());
  EXPECT_FALSE(chart_->LeftAxis().isLineVisible());
  EXPECT_FALSE(chart_->LeftAxis().isGridLineVisible());
  EXPECT_TRUE(chart_->BottomAxis().isGridLineVisible());
  EXPECT_EQ(chart_->BottomAxis().gridLinePen().style(), Qt::SolidLine);

  // A BN X axis is not running hours, so the unit is drawn as circles of 7 pixels rather than a
  // line.
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{{40, 100}}});
  ASSERT_EQ(chart_->Series().size(), 1u);
  auto* points = dynamic_cast<QScatterSeries*>(chart_->Series()[0]);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->markerShape(), QScatterSeries::MarkerShapeCircle);
  EXPECT_EQ(points->markerSize(), 7);
  chart_->Clear();
  EXPECT_TRUE(chart_->Series().empty());
  EXPECT_EQ(chart_->Title(), "");
}

TEST_F(TrendChartTest, AxesTakeTheRulesScales) {
  // The expected ends sit 2000 hours either side of the data, and 210 on iron for a highest
  // reading of 150.
  Draw(Q::RunningHours, Q::Iron, "Engine Running Hours", "Iron (ppm)", {{{12500, 150}, {15800, 20}}});
  EXPECT_EQ(chart_->BottomAxis().min(), 10500);
  EXPECT_EQ(chart_->BottomAxis().max(), 17800);
  EXPECT_EQ(chart_->LeftAxis().min(), 0);
  EXPECT_EQ(chart_->LeftAxis().max(), 210);

  Draw(Q::BN, Q::BN, "BN (mg KOH/g)", "BN (mg KOH/g)", {{{40, 60}}});
  EXPECT_EQ(chart_->BottomAxis().max(), 85);
  EXPECT_EQ(chart_->LeftAxis().max(), 85);
  EXPECT_EQ(chart_->LeftAxis().tickType(), QValueAxis::TicksDynamic);
  // A multiple of 2 at which the labels of the 350-pixel view stand clear of each other.
  EXPECT_EQ(std::fmod(chart_->LeftAxis().tickInterval(), 2), 0);
  // The pixel gap between two ticks, interval / 85 * plot height, must be at least one label line
  // high.
  EXPECT_GE(chart_->LeftAxis().tickInterval() / 85 * chart_->Frame().PlotArea.height(),
            QFontMetricsF(chart_->LeftAxis().labelsFont()).height());
  EXPECT_EQ(chart_->LeftAxis().tickAnchor(), 0);

  // Water follows the data from 0, also with readings below 1.
  Draw(Q::Water, Q::Water, "Water (%wt)", "Water (%wt)", {{{0.35, 1.7}}});
  EXPECT_EQ(chart_->BottomAxis().min(), 0);
  EXPECT_GE(chart_->BottomAxis().max(), 0.35);
  EXPECT_LE(chart_->BottomAxis().max(), 0.5);
  EXPECT_GE(chart_->LeftAxis().max(), 1.7);

  // Running hours with a first unit that has no point: the axis follows the data, no error.
  Draw(Q::RunningHours, Q::Iron, "Engine Running Hours", "Iron (ppm)", {{}, {{12500, 150}, {15800, 20}}});
  EXPECT_EQ(chart_->BottomAxis().min(), 10500);
  EXPECT_EQ(chart_->BottomAxis().max(), 17800);
  // With no point at all the bottom axis is expected to fall back to 0 to 1.
  Draw(Q::RunningHours, Q::Iron, "Engine Running Hours", "Iron (ppm)", {{}, {}});
  EXPECT_EQ(chart_->BottomAxis().min(), 0);
  EXPECT_EQ(chart_->BottomAxis().max(), 1);
}

TEST_F(TrendChartTest, BNAgainstIronShowsTwoBlueAndTwoRedLinesWithFourLegendEntries) {
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{{30, 60}, {70, 90}}});
  QImage image = chart_->RenderImage();
  TChartFrame frame = chart_->Frame();
  // Two pixels are trimmed from each side of the plot so the axis lines and the plot border are
  // left out of the counts.
  int top = static_cast<int>(frame.PlotArea.top()) + 2;
  int bottom = static_cast<int>(frame.PlotArea.bottom()) - 2;
  int left = static_cast<int>(frame.PlotArea.left()) + 2;
  int right = static_cast<int>(frame.PlotArea.right()) - 2;
  // Blue verticals at BN 10 and 50 across the plot's height.
  for (double level : {10.0, 50.0}) {
    SCOPED_TRACE(level);
    EXPECT_GT(CountInColumn(image, XPixel(level), top, bottom, kPureBlue), (bottom - top) * 9 / 10);
  }
  // Red horizontals at iron 200 (solid) and 150 (dotted).
  EXPECT_GT(CountInRow(image, YPixel(200), left, right, kPureRed), (right - left) * 8 / 10);
  // A dotted line covers only part of the row, so its count must lie between a quarter and three
  // quarters of the width.
  int dotted = CountInRow(image, YPixel(150), left, right, kPureRed);
  EXPECT_GT(dotted, (right - left) / 4);
  EXPECT_LT(dotted, (right - left) * 3 / 4);
  // The legend entries on the band under the chart.
  EXPECT_EQ(CountInRow(image, 325, 10, 50, kPureBlue), 41);
  EXPECT_EQ(CountInRow(image, 325, 175, 225, kPureBlue), 51);
  EXPECT_GT(CountInRow(image, 325, 350, 400, kPureRed), 10);
  EXPECT_EQ(CountInRow(image, 325, 525, 575, kPureRed), 51);
}

TEST_F(TrendChartTest, LegendBandLiesBelowTheAxisTitleAndWaterDrawsNoLine) {
  Draw(Q::RunningHours, Q::Water, "Engine Running Hours", "Water (%wt)", {{{12500, 0.5}, {15800, 1.2}}});
  QImage image = chart_->RenderImage();
  // Water against running hours has no alarm level, so neither pure colour may appear anywhere in
  // the image.
  EXPECT_EQ(CountAll(image, kPureBlue), 0);
  EXPECT_EQ(CountAll(image, kPureRed), 0);
  // Nothing of the chart stands in the legend's band under the bottom axis title.
  for (int y = 318; y <= 334; ++y) {
    SCOPED_TRACE(y);
    // Columns 0 to 640 inclusive make 641 pixels, each expected white.
    EXPECT_EQ(CountInRow(image, y, 0, 640, 0xffffffff), 641);
  }
  EXPECT_LT(chart_->Frame().PlotArea.bottom(), 290);
}

TEST_F(TrendChartTest, LevelsThatAreNotNumbersDrawNoLineAndFractionsDrawAtTheirValue) {
  // "ten" and the empty text cannot be read as numbers, so only 50.5 and 200 may draw.
  levels_ = {"ten", "50.5", "", "200"};
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{{30, 60}}});
  QImage image = chart_->RenderImage();
  int top = static_cast<int>(chart_->Frame().PlotArea.top()) + 2;
  int bottom = static_cast<int>(chart_->Frame().PlotArea.bottom()) - 2;
  EXPECT_EQ(CountInColumn(image, XPixel(10), top, bottom, kPureBlue), 0);
  EXPECT_GT(CountInColumn(image, XPixel(50.5), top, bottom, kPureBlue), (bottom - top) * 9 / 10);
  // The row runs from value 1 to 84, well inside the BN axis, so a line at iron 150 would have
  // been counted.
  EXPECT_EQ(CountInRow(image, YPixel(150), XPixel(1), XPixel(84), kPureRed), 0);
  // The legend still names all four levels.
  EXPECT_EQ(CountInRow(image, 325, 10, 50, kPureBlue), 41);
  EXPECT_EQ(CountInRow(image, 325, 350, 400, kPureRed) > 0, true);

  // A handler that raises leaves the chart drawn.
  chart_->SetOnAfterDraw(
      [](QPainter&) { throw rtl::EConvertError("'x' is not a valid floating point value"); });
  // The exception from the handler must not escape the render.
  EXPECT_NO_THROW(chart_->RenderImage());
}

// What the screen shows of the chart's window once the paints that its changes asked for are done:
// the window system's copy of those paints, not a fresh render of the whole chart.
QImage ScreenImage(QWidget& widget) {
  // Five passes give queued paints time to finish; the grab returns what the window system holds,
  // so parts a partial repaint skipped keep their old pixels.
  QWidget& window = *widget.window();
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  // Converted to RGB32 so pixel() returns opaque values that compare with the constants.
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(TrendChartTest, ADrawOverAChartOnScreenShowsItsAlarmLinesAndEveryUnitOfTheLegendAtOnce) {
  std::vector<std::vector<QPointF>> sixteen_units;
  for (int unit = 0; unit < 16; ++unit)
    sixteen_units.push_back({{30.0 + unit, 60.0 + 5 * unit}, {70.0 - unit, 90.0}});
  // The drawing before: none, one without alarm lines, the iron lines alone, or the same axes
  // with another engine's levels.
  struct TCase {
    const char* Name;
    std::function<void()> Before;
  };
  const TCase cases[] = {
      {"an empty chart", [] {}},
      {"water against BN",
       [&] {
         Draw(Q::BN, Q::Water, "BN (mg KOH/g)", "Water (%wt)", {{{30, 1}}});
       }},
      {"iron against running hours",
       [&] {
         Draw(Q::RunningHours, Q::Iron, "Engine Running Hours", "Iron (ppm)", {{{12000, 100}}});
       }},
      {"another engine's levels",
       [&] {
         // The levels are restored before the drawing under test, so a stale overlay would still
         // show a blue line at 20 or a red line at 100.
         levels_ = {"20", "60", "100", "250"};
         Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", sixteen_units);
         levels_ = kEngineAlarmLevels;
       }},
  };
  // Each case leaves the chart in a different state and grabs the screen to finish its paints, so
  // the drawing after it must repaint the whole overlay, not just the parts that changed.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    chart_->Clear();
    c.Before();
    ScreenImage(*chart_);
    Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", sixteen_units);
    const QImage image = ScreenImage(*chart_);
    ASSERT_EQ(image.size(), chart_->size());
    const TChartFrame frame = chart_->Frame();
    const int top = static_cast<int>(frame.PlotArea.top()) + 2;
    const int bottom = static_cast<int>(frame.PlotArea.bottom()) - 2;
    const int left = static_cast<int>(frame.PlotArea.left()) + 2;
    const int right = static_cast<int>(frame.PlotArea.right()) - 2;
    for (double level : {10.0, 50.0}) {
      SCOPED_TRACE(level);
      EXPECT_GT(CountInColumn(image, XPixel(level), top, bottom, kPureBlue), (bottom - top) * 9 / 10);
    }
    // A blue line at 20 or a red line at 100 would come from the earlier drawing's levels.
    EXPECT_EQ(CountInColumn(image, XPixel(20), top, bottom, kPureBlue), 0);
    EXPECT_GT(CountInRow(image, YPixel(200), left, right, kPureRed), (right - left) * 8 / 10);
    EXPECT_GT(CountInRow(image, YPixel(150), left, right, kPureRed), (right - left) / 4);
    EXPECT_EQ(CountInRow(image, YPixel(100), left, right, kPureRed), 0);
    EXPECT_EQ(CountInRow(image, 325, 10, 50, kPureBlue), 41);
    EXPECT_EQ(CountInRow(image, 325, 175, 225, kPureBlue), 51);
    EXPECT_GT(CountInRow(image, 325, 350, 400, kPureRed), 10);
    EXPECT_EQ(CountInRow(image, 325, 525, 575, kPureRed), 51);
    // Each unit's colour stands in the legend beside the plot, above the alarm legend's band.
    const std::vector<QXYSeries*> series = chart_->Series();
    ASSERT_EQ(series.size(), 16u);
    for (QXYSeries* unit : series) {
      SCOPED_TRACE(unit->name().toStdString());
      int shown = 0;
      // Each unit's colour is sought right of the plot and above the alarm band; 16 pixels mean
      // its swatch shows, not a stray pixel.
      for (int y = 0; y < TTrendChart::kLegendBandTop; ++y)
        shown += CountInRow(image, y, static_cast<int>(frame.PlotArea.right()) + 4, image.width() - 1,
                            unit->color().rgb());
      EXPECT_GE(shown, 16);
    }
  }
}

TEST_F(TrendChartTest, TheOverlayOnScreenFollowsADrawWithoutPointsAndARefreshOfItsLevels) {
  // Two drawings without a point: the legend and the margins stay as they were, the axes and the
  // alarm lines change.
  Draw(Q::BN, Q::Water, "BN (mg KOH/g)", "Water (%wt)", {{}, {}});
  ScreenImage(*chart_);
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{}, {}});
  QImage image = ScreenImage(*chart_);
  const TChartFrame frame = chart_->Frame();
  const int top = static_cast<int>(frame.PlotArea.top()) + 2;
  const int bottom = static_cast<int>(frame.PlotArea.bottom()) - 2;
  for (double level : {10.0, 50.0}) {
    SCOPED_TRACE(level);
    EXPECT_GT(CountInColumn(image, XPixel(level), top, bottom, kPureBlue), (bottom - top) * 9 / 10);
  }
  EXPECT_EQ(CountInRow(image, 325, 10, 50, kPureBlue), 41);
  EXPECT_EQ(CountInRow(image, 325, 525, 575, kPureRed), 51);

  // New levels with nothing else changed, as when another engine is chosen: the old lines go.
  levels_ = {"20", "60", "100", "250"};
  // Nothing but the handler's input has changed, so this call is what makes the overlay repaint
  // with the new levels.
  chart_->RefreshAfterDraw();
  image = ScreenImage(*chart_);
  EXPECT_EQ(CountInColumn(image, XPixel(10), top, bottom, kPureBlue), 0);
  EXPECT_GT(CountInColumn(image, XPixel(20), top, bottom, kPureBlue), (bottom - top) * 9 / 10);
}

// The CIE 1976 distance of two sRGB colours: about 2.3 is the least difference the eye sees.
double ColourDistance(QColor a, QColor b) {
  // Converts sRGB to linear light, then to XYZ against the D65 white point, then to Lab; black
  // against white gives L 0 and 100 with a and b near 0, a distance of about 100.
  auto lab = [](QColor colour) {
    auto linear = [](double u) { return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4); };
    const double r = linear(colour.redF()), g = linear(colour.greenF()), b = linear(colour.blueF());
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
  };
  const std::array<double, 3> p = lab(a), q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST_F(TrendChartTest, SixteenUnitsTakeColoursThatStandApartAndFromTheAlarmLines) {
  // Sixteen units at the same point, so only their colours differ.
  std::vector<std::vector<QPointF>> units(16, std::vector<QPointF>{{40, 100}});
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", units);
  const std::vector<QXYSeries*> series = chart_->Series();
  ASSERT_EQ(series.size(), 16u);
  for (size_t i = 0; i < series.size(); ++i) {
    for (QRgb alarm : {kPureBlue, kPureRed}) EXPECT_NE(series[i]->color().rgb(), alarm) << "unit " << i + 1;
    for (size_t j = i + 1; j < series.size(); ++j)
      EXPECT_GE(ColourDistance(series[i]->color(), series[j]->color()), 20)
          << "units " << i + 1 << ", " << j + 1;
  }
}

// What PIL reads in the bitmap file.
std::vector<std::string> ReadBitmap(const std::string& path, const std::vector<std::string>& questions) {
  // The path goes in single quotes and each question is a separate argument; the script prints one
  // line per answer.
  std::string command = "/usr/bin/python3 " KORVEX_TESTDATA_DIR "/read_bitmap.py '" + path + "'";
  for (const std::string& question : questions) command += " " + question;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // When the command cannot start, the empty list makes the size check below fail.
  if (pipe == nullptr) return lines;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

TEST_F(TrendChartTest, SavedBitmapHoldsTheChartWithItsAlarmLinesOnWhite) {
  rtl::testing::TempFolder folder{"korvex-trend-bitmap-"};
  std::string path = folder.PathOf("ME1-3-7-09-14-5-9.bmp");
  // The script is copied to the target path first, so the save must replace a file that already
  // exists.
  std::filesystem::copy_file(KORVEX_TESTDATA_DIR "/read_bitmap.py", path);  // overwritten without a question
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{{30, 60}, {70, 90}}});
  SaveChartBitmap(*chart_, path);
  TChartFrame frame = chart_->Frame();
  int top = static_cast<int>(frame.PlotArea.top()) + 2;
  int bottom = static_cast<int>(frame.PlotArea.bottom()) - 2;
  int left = static_cast<int>(frame.PlotArea.left()) + 2;
  int right = static_cast<int>(frame.PlotArea.right()) - 2;
  auto column = [&](int x) {
    return "col:" + std::to_string(x) + ":" + std::to_string(top) + ":" + std::to_string(bottom);
  };
  auto row = [&](int y, int x1, int x2) {
    return "row:" + std::to_string(y) + ":" + std::to_string(x1) + ":" + std::to_string(x2);
  };
  // The first answer is the file's format, mode, bit depth and size; each question then adds one
  // line: an RGB triple for a pixel, or blue and red counts for a column or row.
  std::vector<std::string> answers = ReadBitmap(
      path, {"px:0:0", "px:759:349", column(XPixel(10)), column(XPixel(50)), row(YPixel(200), left, right),
             row(325, 10, 50), row(325, 525, 575), row(325, 350, 400)});
  ASSERT_EQ(answers.size(), 9u);
  EXPECT_EQ(answers[0], "BMP RGB 24 760 350");
  EXPECT_EQ(answers[1], "255 255 255");
  EXPECT_EQ(answers[2], "255 255 255");
  for (int index : {3, 4}) {
    std::istringstream counts(answers[index]);
    int blue = 0, red = 0;
    counts >> blue >> red;
    EXPECT_GT(blue, (bottom - top) * 9 / 10) << answers[index];
  }
  std::istringstream alarm_row(answers[5]);
  int blue = 0, red = 0;
  alarm_row >> blue >> red;
  EXPECT_GT(red, (right - left) * 8 / 10);
  // Swatch rows as in the rendered image: the first blue is fully blue, the fourth fully red, the
  // dotted third partly red.
  EXPECT_EQ(answers[6], "41 0");
  EXPECT_EQ(answers[7], "0 51");
  EXPECT_NE(answers[8], "0 0");
}

TEST_F(TrendChartTest, BitmapThatCannotBeWrittenRaisesTheFileError) {
  rtl::testing::TempFolder folder{"korvex-trend-bitmap-"};
  Draw(Q::BN, Q::Iron, "BN (mg KOH/g)", "Iron (ppm)", {{{30, 60}}});
  // The folder does not exist, so the file cannot be created and the file error must be raised.
  EXPECT_THROW(SaveChartBitmap(*chart_, folder.PathOf("no-such-folder/ME1.bmp")), rtl::EFCreateError);
}

}  // namespace
}  // namespace app
