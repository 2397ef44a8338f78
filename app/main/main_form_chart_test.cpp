// The Charting page on a vessel database: the seven checks, the series and axes of a drawing, the
// alarm lines over it and Save Chart.

#include <gtest/gtest.h>
#include <time.h>

#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/date_picker.h"
#include "app/main/main_form.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/reports/trend_chart.h"
#include "engine/components/table_component.h"
#include "platform/rtl/date_time.h"

namespace app {
namespace {

// Opaque pure blue and red, the colours the checks look for in the alarm lines and their legend
// marks.
constexpr QRgb kChartBlue = 0xff0000ff;
constexpr QRgb kChartRed = 0xffff0000;

// ME1: three units, BN levels 10 and 50, iron levels 150 and 200. ME2: BN levels 20 and 70.
const std::vector<std::string> kTwoEngines = {
    "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, BNLowAlarm, BNHighAlarm, FELowAlarm, "
    "FEHighAlarm) "
    "VALUES ('ME1', 3, 10, 50, 150, 200)",
    "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, BNLowAlarm, BNHighAlarm, FELowAlarm, "
    "FEHighAlarm) "
    "VALUES ('ME2', 2, 20, 70, 100, 250)",
};

// One SampleData row. EngineID follows insert order in kTwoEngines, where ME1 is 1 and ME2 is 2.
struct TSampleRow {
  int EngineID;
  const char* DateSampled;
  double RunningHours;
  // Per unit: iron, BN and water; "null" for a missing reading.
  std::vector<std::string> Units;
};

// Drives the main window on a real vessel database and reads the chart back through its series,
// axes and pixels.
class ChartingTest : public testing::TMainFormFixture {
 protected:
  // Builds the database with the engines and samples, shows the window on the Charting page.
  void Open(const std::vector<TSampleRow>& samples) {
    // The engines go in first, so the samples' EngineID values refer to them.
    std::vector<std::string> statements = kTwoEngines;
    // Counts samples in insert order, the id that the MeasuredData rows of each sample point at.
    int sample_id = 0;
    for (const TSampleRow& sample : samples) {
      ++sample_id;
      // std::to_string of a double writes hours such as 15800 as "15800.000000".
      statements.push_back("INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (" +
                           std::to_string(sample.EngineID) + ", '" + sample.DateSampled + "', " +
                           std::to_string(sample.RunningHours) + ")");
      // Each unit text becomes the middle of one row: unit 1 of the first sample, "150, 60, 0.4",
      // gives "(1, 1, 1, 150, 60, 0.4, null)".
      for (size_t unit = 0; unit < sample.Units.size(); ++unit)
        statements.push_back("INSERT INTO MeasuredData VALUES (" + std::to_string(sample_id) + ", " +
                             std::to_string(unit + 1) + ", 1, " + sample.Units[unit] + ", null)");
    }
    PrepareShipData(statements);
    Main().show();
    ChoosePage(pgCharting);
    // Lets the show and the page change paint before any test reads the window.
    QApplication::processEvents();
  }

  const TChartingControls& C() { return Main().Charting(); }
  TTrendChart& Chart() { return *C().Chart; }

  // Chooses the engine by designation and the axes by their texts, and draws.
  void Draw(const char* engine, const char* x, const char* y) {
    // A designation that is not listed gives findText -1, which the draw's first check refuses
    // like no engine.
    C().ComboEquip->setCurrentIndex(C().ComboEquip->findText(engine));
    C().ComboXAxis->setCurrentIndex(C().ComboXAxis->findText(x));
    C().ComboYAxis->setCurrentIndex(C().ComboYAxis->findText(y));
    Main().cmdDrawChartClick();
    QApplication::processEvents();
  }

  std::vector<std::vector<QPointF>> PointsOfSeries() {
    std::vector<std::vector<QPointF>> result;
    for (QXYSeries* series : Chart().Series()) {
      const QList<QPointF> points = series->points();
      result.emplace_back(points.begin(), points.end());
    }
    return result;
  }

  // Maps a value linearly across the plot: with axis 10500 to 17800, the value 14150 lands at the
  // horizontal middle of the plot area.
  int XPixel(double value) {
    TChartFrame f = Chart().Frame();
    return static_cast<int>(
        std::lround(f.PlotArea.left() +
                    (value - f.BottomMinimum) / (f.BottomMaximum - f.BottomMinimum) * f.PlotArea.width()));
  }
  // Screen rows grow downward, so a value is measured up from the plot's bottom edge.
  int YPixel(double value) {
    TChartFrame f = Chart().Frame();
    return static_cast<int>(
        std::lround(f.PlotArea.bottom() -
                    (value - f.LeftMinimum) / (f.LeftMaximum - f.LeftMinimum) * f.PlotArea.height()));
  }
  // Pure blue or red pixels down the plot at column x, or across it on row y.
  int ColumnCount(const QImage& image, int x, QRgb colour) {
    // Skips two pixels at the top and bottom so the plot border is not counted.
    TChartFrame f = Chart().Frame();
    int count = 0;
    for (int y = static_cast<int>(f.PlotArea.top()) + 2; y < static_cast<int>(f.PlotArea.bottom()) - 2; ++y)
      count += image.pixel(x, y) == colour;
    return count;
  }
  // Both ends are included, so the span 10 to 50 has 41 pixels.
  int RowCount(const QImage& image, int y, int x1, int x2, QRgb colour) {
    int count = 0;
    for (int x = x1; x <= x2; ++x) count += image.pixel(x, y) == colour;
    return count;
  }
  // A little less than the rows ColumnCount scans, so a full-height line clears the 9/10
  // threshold.
  int PlotHeight() { return static_cast<int>(Chart().Frame().PlotArea.height()) - 5; }
  int PlotWidth() { return static_cast<int>(Chart().Frame().PlotArea.width()); }
};

// Two samples of ME1 whose dates and hours disagree, one of ME2.
const std::vector<TSampleRow> kMarchSamples = {
    {1, "3/1/2009", 15800, {"150, 60, 0.4", "120, 55, 0.5", "null, null, null"}},
    {1, "3/7/2009", 12500, {"90, 40, 0.6", "100, 45, null"}},
    {1, "3/8/2009", 14000, {"110, 50, 0.7", "130, 52, 0.2"}},
    {2, "3/2/2009", 9000, {"300, 30, 1.5", "410, 35, 1.1"}},
};

// Each case first draws ME1 so that series exist, then sets its choices and draws again. The
// refused draw must show the expected message, move focus to the expected control, and leave no
// series and no title.
TEST_F(ChartingTest, ChecksRunInOrderAndARefusedDrawLeavesTheChartEmpty) {
  Open(kMarchSamples);
  struct TCheckCase {
    const char* Name;
    std::function<void()> Choose;
    const char* Message;
    std::optional<std::string> Caption;
    const char* Focus;
  };
  auto choose = [this](int engine, const std::string& from, const std::string& to, int x, int y) {
    C().ComboEquip->setCurrentIndex(engine);
    C().ChartDateFrom->SetText(from);
    C().ChartDateTo->SetText(to);
    C().ComboXAxis->setCurrentIndex(x);
    C().ComboYAxis->setCurrentIndex(y);
  };
  // Each case fails only its own check and any later ones, so the order is proven. In "From not a
  // date", the both-or-none check would also fail, so the date check must come first.
  const std::vector<TCheckCase> cases = {
      {"no engine", [&] { choose(0, "", "", 1, 1); }, "Please select the Engine Description",
       "Missing Equipment", "ComboEquip"},
      {"From not a date comes before both-or-none", [&] { choose(1, "3/45/2009", "", 1, 1); },
       "Invalid Date!", kNoCaption, "ChartDateFrom"},
      {"To not a date", [&] { choose(1, "", "soon", 1, 1); }, "Invalid Date!", kNoCaption, "ChartDateTo"},
      {"From alone", [&] { choose(1, "3/1/2009", " ", 1, 1); },
       "Please make sure that Date From and Date To both have values or both blank", kNoCaption,
       "ChartDateFrom"},
      {"From later than To with blank texts",
       [&] {
         // The dates are set and the texts then blanked, which shows the From-after-To check reads
         // the pickers' dates.
         choose(1, "", "", 1, 1);
         C().ChartDateFrom->SetDate(rtl::EncodeDate(2009, 3, 8));
         C().ChartDateTo->SetDate(rtl::EncodeDate(2009, 3, 7));
         C().ChartDateFrom->SetText("");
         C().ChartDateTo->SetText("");
       },
       "Please make sure that Date To is greater than or equal (>=) to Date From", kNoCaption, "ChartDateTo"},
      {"no X", [&] { choose(1, "", "", 0, 1); }, "Please select the X-AXIS value to plot", "Missing X-AXIS",
       "ComboXAxis"},
      {"no Y", [&] { choose(1, "", "", 1, 0); }, "Please select the Y-AXIS value to plot", "Missing Y-AXIS",
       "ComboYAxis"},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resets the picker dates so dates left by an earlier case cannot trip the From-after-To
    // check.
    C().ChartDateFrom->SetDate(0);
    C().ChartDateTo->SetDate(0);
    Draw("ME1", "Engine Running Hours", "Iron (ppm)");
    ASSERT_FALSE(Chart().Series().empty());
    c.Choose();
    prompts_.ExpectMessage(c.Message, c.Caption);
    Main().cmdDrawChartClick();
    EXPECT_TRUE(prompts_.AllShown());
    EXPECT_EQ(prompts_.FocusMoves().back(), c.Focus);
    EXPECT_TRUE(Chart().Series().empty());
    EXPECT_EQ(Chart().Title(), "");
  }
}

// The expected points are in ascending hours, not date order: 3/1/2009 carries 15800. The bottom
// axis runs from 12500 - 2000 = 10500 to 15800 + 2000 = 17800. ME1's largest iron of 150 is under
// its alarm of 200, and the left axis ends at 210.
TEST_F(ChartingTest, RunningHoursLineJoinsEachUnitInAscendingHoursOnTheFramedAxis) {
  Open(kMarchSamples);
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_EQ(Chart().Title(), "Iron (ppm) vs Engine Running Hours");
  EXPECT_EQ(PointsOfSeries(), (std::vector<std::vector<QPointF>>{
                                  {{12500, 90}, {14000, 110}, {15800, 150}},
                                  {{12500, 100}, {14000, 130}, {15800, 120}},
                                  {},
                              }));
  std::vector<QXYSeries*> series = Chart().Series();
  EXPECT_EQ(series[0]->name().toStdString(), "Unit 1");
  EXPECT_EQ(series[1]->name().toStdString(), "Unit 2");
  EXPECT_TRUE(Chart().InLegend(*series[1]));
  // Unit 3 has no reading in any sample; its series is empty and not in the legend.
  EXPECT_FALSE(Chart().InLegend(*series[2]));
  EXPECT_EQ(Chart().BottomAxis().min(), 10500);
  EXPECT_EQ(Chart().BottomAxis().max(), 17800);
  EXPECT_EQ(Chart().LeftAxis().min(), 0);
  EXPECT_EQ(Chart().LeftAxis().max(), 210);
  // The draw leaves ShipEngine on the engine it was on (a paint then moves it to the chosen one).
  Main().LocateEngine(2);
  Main().cmdDrawChartClick();
  EXPECT_EQ(Main().ShipEngine().FieldByName("EngineDesignation").AsString(), "ME2");
}

// ME2's irons of 300 and 410 pass 400, so the axis follows the data.
TEST_F(ChartingTest, IronAxisFollowsTheLargestIronAndTheAlarmLevel) {
  Open(kMarchSamples);
  // ME2's iron reaches 410 in unit 2: above 400 the axis follows the data from 0.
  Draw("ME2", "BN (mg KOH/g)", "Iron (ppm)");
  EXPECT_EQ(Chart().LeftAxis().min(), 0);
  EXPECT_GE(Chart().LeftAxis().max(), 410);
  // The BN axis is fixed at 0 to 85 whatever the engine's readings.
  EXPECT_EQ(Chart().BottomAxis().max(), 85);
  // Iron against iron: both axes take the iron rule, ME1's largest 150 under its alarm 200.
  Draw("ME1", "Iron (ppm)", "Iron (ppm)");
  EXPECT_EQ(Chart().LeftAxis().max(), 210);
  EXPECT_EQ(Chart().BottomAxis().max(), 210);
  // BN on Y: 0 to 85 by 2; water stays automatic from 0.
  Draw("ME1", "Water (%wt)", "BN (mg KOH/g)");
  EXPECT_EQ(Chart().LeftAxis().max(), 85);
  // Ticks on multiples of 2 from 0, as many as the labels leave room for.
  EXPECT_EQ(Chart().LeftAxis().tickAnchor(), 0);
  EXPECT_EQ(std::fmod(Chart().LeftAxis().tickInterval(), 2), 0);
  EXPECT_LE(Chart().LeftAxis().tickInterval(), 10);
  // Water readings of 0.4 to 0.7 leave the automatic axis ending between 0.7 and 1.
  EXPECT_EQ(Chart().BottomAxis().min(), 0);
  EXPECT_GE(Chart().BottomAxis().max(), 0.7);
  EXPECT_LE(Chart().BottomAxis().max(), 1);
}

// From 3/1 to 3/7 keeps both end dates and drops 3/8, leaving unit 1 at 12500 hours (iron 90) and
// 15800 hours (iron 150).
TEST_F(ChartingTest, DateRangeIsInclusiveAndBlankDatesChartEverySample) {
  Open(kMarchSamples);
  C().ChartDateFrom->SetText("3/1/2009");
  C().ChartDateTo->SetText("3/7/2009");
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_EQ(PointsOfSeries()[0], (std::vector<QPointF>{{12500, 90}, {15800, 150}}));
  C().ChartDateFrom->SetText("");
  C().ChartDateTo->SetText("");
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_EQ(PointsOfSeries()[0].size(), 3u);
  // Blanks alone are no dates: every sample again.
  C().ChartDateFrom->SetText("  ");
  C().ChartDateTo->SetText(" ");
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_EQ(PointsOfSeries()[0].size(), 3u);
}

// Unit 1's iron is null in both samples. The line draw must still run, and the bottom axis comes
// from unit 2 alone.
TEST_F(ChartingTest, RunningHoursWithAFirstUnitWithoutPointsStillDraws) {
  Open({{1, "3/1/2009", 15800, {"null, 60, 0.4", "120, 55, 0.5"}},
        {1, "3/7/2009", 12500, {"null, 40, 0.6", "100, 45, null"}}});
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_TRUE(prompts_.Calls().empty());
  EXPECT_EQ(PointsOfSeries()[1].size(), 2u);
  EXPECT_EQ(Chart().BottomAxis().min(), 10500);
  EXPECT_EQ(Chart().BottomAxis().max(), 17800);
  // No point at all: an empty chart, no error.
  C().ChartDateFrom->SetText("1/1/2010");
  C().ChartDateTo->SetText("1/2/2010");
  // Texts and pickers are both set, since the checks compare the pickers while the rows are chosen
  // by date.
  C().ChartDateFrom->SetDate(rtl::EncodeDate(2010, 1, 1));
  C().ChartDateTo->SetDate(rtl::EncodeDate(2010, 1, 2));
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  EXPECT_TRUE(prompts_.Calls().empty());
  // The 2010 range matches no sample, but each of the three units still gets a series, and the
  // bottom axis falls back to 0.
  EXPECT_EQ(Chart().Series().size(), 3u);
  EXPECT_EQ(Chart().BottomAxis().min(), 0);
}

// With BN on X and iron on Y, ME1's BN levels 10 and 50 show as blue columns and its iron levels
// as red rows.
TEST_F(ChartingTest, AlarmLinesOverBNAgainstIronAndTheChosenEnginesLevelsAtTheNextPaint) {
  Open(kMarchSamples);
  Draw("ME1", "BN (mg KOH/g)", "Iron (ppm)");
  QImage image = Chart().RenderImage();
  EXPECT_GT(ColumnCount(image, XPixel(10), kChartBlue), PlotHeight() * 9 / 10);
  EXPECT_GT(ColumnCount(image, XPixel(50), kChartBlue), PlotHeight() * 9 / 10);
  int left = static_cast<int>(Chart().Frame().PlotArea.left()) + 2;
  int right = static_cast<int>(Chart().Frame().PlotArea.right()) - 2;
  EXPECT_GT(RowCount(image, YPixel(200), left, right, kChartRed), PlotWidth() * 8 / 10);
  // The 150 row is required only over a quarter of the width.
  EXPECT_GT(RowCount(image, YPixel(150), left, right, kChartRed), PlotWidth() / 4);
  // Row 325 must hold blue runs filling the 41 and 51 pixels of 10–50 and 175–225, more than 10
  // red pixels in 350–400, and red across all 51 of 525–575.
  EXPECT_EQ(RowCount(image, 325, 10, 50, kChartBlue), 41);
  EXPECT_EQ(RowCount(image, 325, 175, 225, kChartBlue), 51);
  EXPECT_GT(RowCount(image, 325, 350, 400, kChartRed), 10);
  EXPECT_EQ(RowCount(image, 325, 525, 575, kChartRed), 51);

  // Another engine chosen without drawing: its BN levels at the next paint, over the old series.
  C().ComboEquip->setCurrentIndex(C().ComboEquip->findText("ME2"));
  image = Chart().RenderImage();
  EXPECT_EQ(ColumnCount(image, XPixel(10), kChartBlue), 0);
  EXPECT_GT(ColumnCount(image, XPixel(20), kChartBlue), PlotHeight() * 9 / 10);
  EXPECT_GT(ColumnCount(image, XPixel(70), kChartBlue), PlotHeight() * 9 / 10);

  // Water against running hours: no line, no legend entry.
  Draw("ME1", "Engine Running Hours", "Water (%wt)");
  image = Chart().RenderImage();
  EXPECT_EQ(RowCount(image, 325, 0, 640, kChartBlue) + RowCount(image, 325, 0, 640, kChartRed), 0);
}

// What the screen shows of the main window once the paints its changes asked for are done, cut to
// the chart: the window system's copy of those paints, not a fresh render.
QImage ChartOnScreen(TTrendChart& chart) {
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  QWidget& window = *chart.window();
  const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
  return screen.copy(QRect(chart.mapTo(&window, QPoint(0, 0)), chart.size()))
      .convertToFormat(QImage::Format_RGB32);
}

// ME16 becomes engine 3 because it is inserted after ME1 and ME2. Its samples go in first with
// Open, and FillEngineLists then adds ME16 to the combo.
TEST_F(ChartingTest, DrawChartOfSixteenUnitsShowsTheAlarmLinesAndEveryUnitOnScreenAtOnce) {
  // ME1 and ME2 of the fixture, and ME16 of sixteen units with two samples.
  std::vector<TSampleRow> samples;
  for (const char* date : {"3/1/2009", "3/7/2009"}) {
    // date[2] tells "3/1/2009" from "3/7/2009", giving 12000 and 12500 hours. Iron is 100 + 3 ×
    // unit, at most 148. BN is 25 + unit + the day's digit, so unit 1 on 3/1 gives 27.
    TSampleRow sample{3, date, date[2] == '1' ? 12000.0 : 12500.0, {}};
    for (int unit = 1; unit <= 16; ++unit)
      sample.Units.push_back(std::to_string(100 + 3 * unit) + ", " +
                             std::to_string(25 + unit + (date[2] - '0')) + ", 0.5");
    samples.push_back(sample);
  }
  Open(samples);
  RunInShipData(ShipDataFile(),
                {"INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, BNLowAlarm, "
                 "BNHighAlarm, FELowAlarm, FEHighAlarm) VALUES ('ME16', 16, 10, 50, 150, 200)"});
  Main().FillEngineLists();
  // The chart on screen before, with ME1's drawing of iron against running hours.
  Draw("ME1", "Engine Running Hours", "Iron (ppm)");
  // A grab of ME1's drawing first, so the later grab must show the window repainted for the new
  // drawing.
  ChartOnScreen(Chart());
  Draw("ME16", "BN (mg KOH/g)", "Iron (ppm)");
  ASSERT_EQ(Chart().Series().size(), 16u);
  QImage image = ChartOnScreen(Chart());
  EXPECT_GT(ColumnCount(image, XPixel(10), kChartBlue), PlotHeight() * 9 / 10);
  EXPECT_GT(ColumnCount(image, XPixel(50), kChartBlue), PlotHeight() * 9 / 10);
  const int left = static_cast<int>(Chart().Frame().PlotArea.left()) + 2;
  const int right = static_cast<int>(Chart().Frame().PlotArea.right()) - 2;
  EXPECT_GT(RowCount(image, YPixel(200), left, right, kChartRed), PlotWidth() * 8 / 10);
  EXPECT_EQ(RowCount(image, 325, 10, 50, kChartBlue), 41);
  EXPECT_EQ(RowCount(image, 325, 175, 225, kChartBlue), 51);
  EXPECT_GT(RowCount(image, 325, 350, 400, kChartRed), 10);
  EXPECT_EQ(RowCount(image, 325, 525, 575, kChartRed), 51);
  // Every unit's colour in the legend beside the plot, above the alarm legend.
  for (QXYSeries* unit : Chart().Series()) {
    SCOPED_TRACE(unit->name().toStdString());
    int shown = 0;
    // Counts each unit's colour right of the plot and above the alarm legend band, requiring at
    // least 16 pixels per unit.
    for (int y = 0; y < TTrendChart::kLegendBandTop; ++y)
      shown += RowCount(image, y, static_cast<int>(Chart().Frame().PlotArea.right()) + 4, image.width() - 1,
                        unit->color().rgb());
    EXPECT_GE(shown, 16);
  }

  // Another engine chosen: its levels on screen at once, without a new drawing.
  C().ComboEquip->setCurrentIndex(C().ComboEquip->findText("ME2"));
  image = ChartOnScreen(Chart());
  EXPECT_EQ(ColumnCount(image, XPixel(10), kChartBlue), 0);
  EXPECT_GT(ColumnCount(image, XPixel(20), kChartBlue), PlotHeight() * 9 / 10);
  EXPECT_GT(ColumnCount(image, XPixel(70), kChartBlue), PlotHeight() * 9 / 10);
}

// AUX1, inserted after the window opened, is engine 3 and must be found; an unknown ID leaves the
// cursor at Eof.
TEST_F(ChartingTest, LocateEngineSeesEnginesAddedAfterTheTableOpened) {
  Open({});
  RunInShipData(ShipDataFile(),
                {"INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders) VALUES ('AUX1', 4)"});
  EXPECT_TRUE(Main().LocateEngine(3));
  EXPECT_EQ(Main().ShipEngine().FieldByName("EngineDesignation").AsString(), "AUX1");
  EXPECT_FALSE(Main().LocateEngine(9));
  EXPECT_TRUE(Main().ShipEngine().Eof());
}

class SaveChartTest : public ChartingTest {
 protected:
  // 7 March 2009, 14:05:09 on the machine's clock.
  static int64_t SavingMoment() {
    // tm_mon 2 is March, and tm_isdst -1 lets mktime decide daylight saving; the seconds are
    // scaled to milliseconds.
    tm local{};
    local.tm_year = 2009 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local)) * 1000;
  }
  void ExpectDateSettingsUnchanged() {
    EXPECT_EQ(rtl::DefaultFormatSettings()->DateSeparator, ".");
    EXPECT_EQ(rtl::DefaultFormatSettings()->ShortDateFormat, "d/m/yyyy");
  }

  // The fake clock is the default clock while the fixture lives, so CurrentDateTime gives the
  // saving moment.
  rtl::FakeClock saving_clock_{0, SavingMoment()};
  rtl::ScopedDefaultClock saving_clock_installed_{saving_clock_};
  rtl::testing::TempFolder bitmaps_{"korvex-save-chart-"};
  // Month, day, two-digit year, hour, minute and second without padding: 7 March 2009 14:05:09
  // gives "3-7-09-14-5-9".
  const TFileDialogRequest kProposal{"BMP (*.bmp)|*.bmp", "bmp", "", "ME1-3-7-09-14-5-9"};
};

TEST_F(SaveChartTest, WithoutAnEngineAsksForOne) {
  Open({});
  prompts_.ExpectMessage("Please select the Engine Description", "Missing Equipment");
  Main().cmdPrintChartClick();
  EXPECT_EQ(prompts_.FocusMoves().back(), "ComboEquip");
}

TEST_F(SaveChartTest, WritesTheDrawnChartUnderTheProposedNameAndLeavesTheDateSettingsAlone) {
  Open(kMarchSamples);
  Draw("ME1", "BN (mg KOH/g)", "Iron (ppm)");
  // A crew whose dates read day first.
  rtl::FormatSettings day_first = rtl::FormatSettings::Invariant();
  day_first.DateSeparator = ".";
  day_first.ShortDateFormat = "d/m/yyyy";
  rtl::ScopedFormatSettings crew_settings{day_first};

  // A cancelled dialog must write no file.
  prompts_.ExpectSaveFile(kProposal, std::nullopt);
  Main().cmdPrintChartClick();
  EXPECT_TRUE(std::filesystem::is_empty(bitmaps_.Path()));
  ExpectDateSettingsUnchanged();

  const std::string path = bitmaps_.PathOf("ME1-3-7-09-14-5-9.bmp");
  prompts_.ExpectSaveFile(kProposal, path);
  Main().cmdPrintChartClick();
  ExpectDateSettingsUnchanged();
  QImage saved(QString::fromStdString(path), "BMP");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), Chart().size());
  // The top-left pixel is white, and the saved file holds the blue BN line and the red legend run.
  EXPECT_EQ(saved.pixel(0, 0), 0xffffffff);
  EXPECT_GT(ColumnCount(saved, XPixel(10), kChartBlue), PlotHeight() * 9 / 10);
  EXPECT_EQ(RowCount(saved, 325, 525, 575, kChartRed), 51);
}

}  // namespace
}  // namespace app
