// The Charting page: the trend chart of one engine's cylinder units, the engine's alarm levels
// painted over it, and the chart saved as a bitmap.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/current_time.h"
#include "app/date_picker.h"
#include "app/handler_guard.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/reports/chart_alarm_lines.h"
#include "app/reports/chart_bitmap.h"
#include "app/reports/trend_axis_rules.h"
#include "app/reports/trend_chart.h"
#include "app/reports/trend_statement.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

// Returns the trimmed text as an owned std::string, so the result can be compared with empty() and
// passed on as a string.
std::string Trimmed(const std::string& text) {
  return std::string(data::TrimText(text));
}

// Reads the named field of the row the data set's cursor is on, so every caller depends on where
// the last First, Next or LocateEngine left that cursor.
std::string FieldText(qvx::TQVXDataSet& data_set, const char* field_name) {
  return data_set.FieldByName(field_name).AsString();
}

// The engine's iron alarm level as the iron axis uses it: whole, cut toward zero.
int64_t WholeAlarmLevel(const std::string& text) {
  // A text such as "200.9" gives 200 and "-3.7" gives -3; a level that does not fit an int64 makes
  // the try fail, and the axis then gets 0.
  double level = rtl::StrToFloat(text);
  int64_t whole = 0;
  return rtl::TryTruncToInt64(level, whole) ? whole : 0;
}

}  // namespace

// Both buttons run through Guard with prompts_. The chart calls ChartAfterDraw after each of its
// paints, so the alarm lines are painted over the unit series.
void TFormMain::ConnectChartHandlers() {
  connect(charting_.DrawChart, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdDrawChartClick(); }));
  connect(charting_.SaveChart, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdPrintChartClick(); }));
  charting_.Chart->SetOnAfterDraw([this](QPainter& painter) { ChartAfterDraw(painter); });
  // The alarm lines follow the chosen engine's levels without a new drawing.
  connect(charting_.ComboEquip, &QComboBox::currentIndexChanged, this,
          [this] { charting_.Chart->RefreshAfterDraw(); });
}

// Walks ShipEngine from its first row and stops on the first row whose EngineID parses to
// engine_id, leaving the cursor there; the first of any duplicate IDs wins. With no match the
// cursor ends at Eof and the result is false.
bool TFormMain::LocateEngine(int engine_id) {
  qvx::TQVXTable& engines = ShipEngine();
  for (engines.First(); !engines.Eof(); engines.Next()) {
    if (rtl::StrToInt(FieldText(engines, "EngineID")) == engine_id) return true;
  }
  return false;
}

// Runs seven checks in a fixed order, and the first one that fails decides the message. refuse
// shows the text, moves focus to the control at fault and returns false. An index of 0 in any
// combo counts as no choice.
bool TFormMain::CheckChartChoices() {
  const TChartingControls& c = charting_;
  auto refuse = [this](const char* text, const std::optional<std::string>& caption, QWidget* focus) {
    prompts_.ShowMessage(text, caption);
    MoveFocus(focus);
    return false;
  };
  if (c.ComboEquip->currentIndex() <= 0)
    return refuse("Please select the Engine Description", "Missing Equipment", c.ComboEquip);
  const std::string from = Trimmed(c.ChartDateFrom->Text());
  const std::string to = Trimmed(c.ChartDateTo->Text());
  // Only non-blank texts must look like dates; a blank text means no limit on that side.
  if (!from.empty() && !IsDateText(from)) return refuse("Invalid Date!", kNoCaption, c.ChartDateFrom);
  if (!to.empty() && !IsDateText(to)) return refuse("Invalid Date!", kNoCaption, c.ChartDateTo);
  // Exactly one blank side is refused: "3/1/2009" with " " trims to one empty side and stops here.
  if (from.empty() != to.empty())
    return refuse("Please make sure that Date From and Date To both have values or both blank", kNoCaption,
                  c.ChartDateFrom);
  // Compares the pickers' Date values, not their texts, so this check runs even when both texts
  // are blank and can refuse on dates left in the pickers.
  if (c.ChartDateFrom->Date() > c.ChartDateTo->Date())
    return refuse("Please make sure that Date To is greater than or equal (>=) to Date From", kNoCaption,
                  c.ChartDateTo);
  if (c.ComboXAxis->currentIndex() <= 0)
    return refuse("Please select the X-AXIS value to plot", "Missing X-AXIS", c.ComboXAxis);
  if (c.ComboYAxis->currentIndex() <= 0)
    return refuse("Please select the Y-AXIS value to plot", "Missing Y-AXIS", c.ComboYAxis);
  return true;
}

// Clears the chart, checks the choices, then draws one series per cylinder of the chosen engine.
// The axes are recomputed after each unit from the extremes gathered so far.
void TFormMain::cmdDrawChartClick() {
  const TChartingControls& c = charting_;
  TTrendChart& chart = *c.Chart;
  // A refused draw leaves the chart empty.
  chart.Clear();
  if (!CheckChartChoices()) return;

  // The chosen engine's units and iron alarm level; ShipEngine stays on the engine it was on.
  const int engine_id = c.ComboEquip->currentData().toInt();
  qvx::TQVXTable& engines = ShipEngine();
  // Remembers the current engine before LocateEngine moves the cursor. On an empty table the text
  // is empty, TryStrToInt fails below, and no move back is made.
  const std::string kept_engine_id = engines.IsEmpty() ? std::string() : FieldText(engines, "EngineID");
  int32_t cylinders = 0;
  int64_t fe_high_alarm = 0;
  // If the engine is not found, cylinders stays 0, so the loop adds no series, and the alarm level
  // is 0.
  if (LocateEngine(engine_id)) {
    cylinders = rtl::StrToInt(FieldText(engines, "NoOfCylinders"));
    fe_high_alarm = WholeAlarmLevel(FieldText(engines, "FEHighAlarm"));
  }
  int32_t kept_id = 0;
  // The search above moved the ShipEngine cursor, and this returns it to the remembered engine.
  if (rtl::TryStrToInt(kept_engine_id, kept_id)) LocateEngine(kept_id);

  qvx::TQVXQuery query;
  query.SetDatabaseName(ship_database_name_);
  const TChartQuantity x = XAxisQuantity(c.ComboXAxis->currentIndex());
  const TChartQuantity y = YAxisQuantity(c.ComboYAxis->currentIndex());
  // Running hours on X gives a joined line per unit. The extremes are told which kind of series it
  // is.
  const bool line = x == TChartQuantity::RunningHours;
  // The Y text comes first, as in the title "Iron (ppm) vs Engine Running Hours".
  chart.BeginDrawing(c.ComboYAxis->currentText().toStdString(), c.ComboXAxis->currentText().toStdString());
  // The date texts passed the checks: both dates or neither.
  const std::string from = Trimmed(c.ChartDateFrom->Text());
  const std::string to = Trimmed(c.ChartDateTo->Text());

  TTrendExtremes extremes;
  // Units run from 1 to NoOfCylinders, and each one gets a series even when its query returns no
  // usable row.
  for (int32_t unit = 1; unit <= cylinders; ++unit) {
    PrepareTrendQuery(query, engine_id, from, to, unit);
    query.Open();
    TUnitPoints points;
    for (; !query.Eof(); query.Next()) {
      const std::string x_text = FieldText(query, QuantityColumn(x));
      const std::string y_text = FieldText(query, QuantityColumn(y));
      // A row with either reading blank is skipped, so a unit whose iron is null in every sample
      // ends with no points.
      if (data::TrimText(x_text).empty() || data::TrimText(y_text).empty()) continue;
      const double x_value = rtl::StrToFloat(x_text);
      const double y_value = rtl::StrToFloat(y_text);
      extremes.Add(x_value, y_value, line);
      // The title is set only from kept rows, so a unit with no points keeps the Title default.
      points.Title = "Unit " + FieldText(query, "UnitNo");
      points.Points.emplace_back(x_value, y_value);
    }
    chart.AddUnitSeries(points, line);
    // Applied after every unit, so the axes left after the last unit cover all the units' points
    // and the engine's iron alarm level.
    chart.ApplyAxes(TrendAxisRules(x, y, extremes, fe_high_alarm));
    // Closed before the next unit's PrepareTrendQuery reuses the same query.
    query.Close();
  }
}

// Reads the levels of the engine chosen at paint time, not at the last draw. The LocateEngine call
// leaves the ShipEngine cursor on that engine. With no engine chosen or found, levels keeps its
// defaults.
void TFormMain::ChartAfterDraw(QPainter& painter) {
  const QComboBox& engines_list = *charting_.ComboEquip;
  TAlarmLevelTexts levels;
  if (engines_list.currentIndex() > 0 && LocateEngine(engines_list.currentData().toInt())) {
    qvx::TQVXTable& engine = ShipEngine();
    levels = {FieldText(engine, "BNLowAlarm"), FieldText(engine, "BNHighAlarm"),
              FieldText(engine, "FELowAlarm"), FieldText(engine, "FEHighAlarm")};
  }
  // The chart frame gives the plot area and axis ranges the lines are placed against.
  PaintAlarmLines(painter, charting_.Chart->Frame(), levels);
}

// Only the engine choice is checked. An engine ID not found in ShipEngine leaves the designation
// empty, and the save still goes ahead.
void TFormMain::cmdPrintChartClick() {
  QComboBox& engines_list = *charting_.ComboEquip;
  if (engines_list.currentIndex() <= 0) {
    prompts_.ShowMessage("Please select the Engine Description", "Missing Equipment");
    MoveFocus(&engines_list);
    return;
  }
  std::string designation;
  if (LocateEngine(engines_list.currentData().toInt()))
    designation = FieldText(ShipEngine(), "EngineDesignation");
  // The proposed name comes from the designation and the current time: ME1 at 7 March 2009
  // 14:05:09 gives "ME1-3-7-09-14-5-9". A cancelled dialog gives no path, and nothing is written.
  std::optional<std::string> path = prompts_.SaveFileName(TFileDialogRequest{
      "BMP (*.bmp)|*.bmp", "bmp", "", ProposedChartFileName(designation, CurrentDateTime())});
  if (path) SaveChartBitmap(*charting_.Chart, *path);
}

}  // namespace app
