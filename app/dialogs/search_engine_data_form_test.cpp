// The sample search dialog over a vessel database: the list newest first with its composed
// columns and titles, the pick by Select and by double click, Close and Esc, an empty database.

#include "app/dialogs/search_engine_data_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/ship_data_rows.h"
#include "app/testing/test_application.h"
#include "engine/query/query_component.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

using testing::TScriptedPrompts;

// Gathers one column's cell texts from the top row down, so a whole column is compared against a
// vector in a single check.
std::vector<std::string> SearchColumn(const TDataGridModel& model, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < model.rowCount(); ++row) texts.push_back(model.CellText(row, column));
  return texts;
}

// Each test gets a fresh ShipData file, invariant format settings and scripted prompts. The dialog
// is pointed at "ShipData" before any show.
class SearchEngineDataTest : public ::testing::Test {
 protected:
  SearchEngineDataTest() { form_.SetDatabaseName("ShipData"); }

  // Two engines; the auxiliary engine's sample is the newest.
  void AddTwoEnginesSamples() {
    // The samples are added in the order first, newest, middle. Because that order differs from
    // the date order, the list's order must come from DateSampled and not from the SampleID.
    const int64_t oil = testing::AddOil("KORVEX CL 70");
    const int64_t main_engine = testing::AddEngine("MAIN ENGINE", oil, 6);
    const int64_t aux_engine = testing::AddEngine("AUX ENGINE", oil, 3);
    testing::TSampleValues values;
    values.DateSampled = rtl::EncodeDate(2009, 3, 7);
    first_ = testing::AddSample(main_engine, values);
    // values is reused, so the middle sample keeps the newest sample's output, output unit and
    // feed rate unit and changes only its date and running hours. The first sample takes
    // TSampleValues as built, apart from its date.
    values.DateSampled = rtl::EncodeDate(2009, 5, 2);
    values.EngineRunningHours = "13100.5";
    values.ActualOutput = "9800";
    values.ActualOutputUnit = "KW";
    values.CylOilFeedRateUnit = "g/bhph";
    newest_ = testing::AddSample(aux_engine, values);
    values.DateSampled = rtl::EncodeDate(2009, 4, 11);
    values.EngineRunningHours = "12900";
    middle_ = testing::AddSample(main_engine, values);
  }

  // Members are built in declaration order, so the QApplication exists before the dialog widget in
  // form_ is made.
  QApplication& application_ = testing::TestApplication();
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  testing::TShipDataFile ship_data_;
  TScriptedPrompts prompts_;
  TFormSearchEngineData form_{prompts_};
  int64_t first_ = 0, middle_ = 0, newest_ = 0;
};

TEST_F(SearchEngineDataTest, ListsSamplesNewestFirstWithComposedColumnsAndAliasTitles) {
  AddTwoEnginesSamples();
  form_.FormShow();
  const TDataGridModel& model = form_.SearchResultGrid().Model();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(SearchColumn(model, 1), (std::vector<std::string>{"AUX ENGINE", "MAIN ENGINE", "MAIN ENGINE"}));
  // Under the invariant settings, EncodeDate(2009, 5, 2) shows as "5/2/2009", and the dates run
  // newest first.
  EXPECT_EQ(SearchColumn(model, 2), (std::vector<std::string>{"5/2/2009", "4/11/2009", "3/7/2009"}));
  // Column 0 holds the SampleIDs in the same order as the dates; it is hidden further down.
  EXPECT_EQ(
      SearchColumn(model, 0),
      (std::vector<std::string>{std::to_string(newest_), std::to_string(middle_), std::to_string(first_)}));
  const std::vector<std::string> oldest_row{model.CellText(2, 3), model.CellText(2, 4), model.CellText(2, 5),
                                            model.CellText(2, 6), model.CellText(2, 7)};
  // Columns 3 to 7 join each value to its unit with a space, for example "12500 Hrs" and "1.2
  // g/kWh".
  EXPECT_EQ(oldest_row,
            (std::vector<std::string>{"12500 Hrs", "85 % MCR", "3.5 %wt", "45 MT/24h", "1.2 g/kWh"}));
  EXPECT_EQ(model.CellText(0, 3), "13100.5 Hrs");
  EXPECT_EQ(model.CellText(0, 4), "9800 KW");
  // The newest sample's feed rate unit takes the place of g/kWh while its value stays 1.2.
  EXPECT_EQ(model.CellText(0, 7), "1.2 g/bhph");

  std::vector<std::string> titles;
  for (int column = 1; column <= 7; ++column)
    titles.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Equipment", "Date Sampled", "Engine Running Hours", "Actual Output",
                                      "Sulphur In Fuel", "Avg Fuel Oil Consumption", "Cyl Oil Feed Rate"}));
  EXPECT_TRUE(form_.SearchResultGrid().isColumnHidden(0));
  // The columns alike, at least as wide as drawn, every title whole, and the dialog wide enough for
  // all of them.
  const TDataGrid& grid = form_.SearchResultGrid();
  // Column 1 sets the reference width, and all seven shown columns must match it and hold their
  // whole header.
  const int width = grid.columnWidth(1);
  EXPECT_GE(width, 125);
  for (int column = 1; column <= 7; ++column) {
    EXPECT_EQ(grid.columnWidth(column), width) << titles[static_cast<size_t>(column - 1)];
    EXPECT_GE(width, grid.horizontalHeader()->sectionSizeHint(column))
        << titles[static_cast<size_t>(column - 1)];
  }
  EXPECT_GE(grid.minimumWidth(), 7 * width);
  EXPECT_GE(form_.width(), form_.minimumSizeHint().width());
  EXPECT_EQ(form_.minimumWidth(), form_.maximumWidth());
  // The list's query is expected to be opened as live.
  EXPECT_TRUE(form_.SearchQuery().RequestLive());
  EXPECT_TRUE(form_.cmdSelect().isEnabled());
}

TEST_F(SearchEngineDataTest, SelectAndDoubleClickPickTheCurrentRowCloseAndEscKeepTheLastPick) {
  AddTwoEnginesSamples();
  form_.FormShow();
  // Newest first puts the middle sample at row 1.
  form_.SearchResultGrid().Model().MoveToRow(1);
  form_.cmdSelectClick();
  EXPECT_EQ(form_.result(), mrOk);
  EXPECT_EQ(form_.GetSampleID(), middle_);
  // Ending the dialog closes the query, so the next FormShow builds the list again.
  EXPECT_FALSE(form_.SearchQuery().Active()) << "the list closes with the dialog";

  form_.FormShow();
  form_.SearchResultGrid().Model().MoveToRow(2);
  const QModelIndex cell = form_.SearchResultGrid().Model().index(2, 1);
  // A double click on any cell picks the current row just as Select does.
  emit form_.SearchResultGrid().doubleClicked(cell);
  EXPECT_EQ(form_.result(), mrOk);
  EXPECT_EQ(form_.GetSampleID(), first_);

  form_.FormShow();
  form_.SearchResultGrid().Model().MoveToRow(0);
  // Close keeps first_, the pick made by the double click.
  form_.cmdClose().click();
  EXPECT_EQ(form_.result(), mrCancel);
  EXPECT_EQ(form_.GetSampleID(), first_);
  form_.FormShow();
  // reject is the path Esc takes.
  form_.reject();
  EXPECT_EQ(form_.result(), mrCancel);
  EXPECT_EQ(form_.GetSampleID(), first_);
}

// With no rows, Select still ends with OK and leaves the SampleID at 0.
TEST_F(SearchEngineDataTest, EmptyDatabaseListsNothingAndSelectKeepsZero) {
  form_.FormShow();
  EXPECT_EQ(form_.SearchResultGrid().Model().rowCount(), 0);
  form_.cmdSelectClick();
  EXPECT_EQ(form_.result(), mrOk);
  EXPECT_EQ(form_.GetSampleID(), 0);
}

TEST_F(SearchEngineDataTest, SampleWhoseEngineIsGoneIsNotListed) {
  AddTwoEnginesSamples();
  testing::TSampleValues values;
  values.DateSampled = rtl::EncodeDate(2010, 1, 1);
  // The test takes 77 as an EngineID with no engine row. The newest-dated sample is left out, and
  // only the three earlier samples remain.
  testing::AddSample(77, values);
  form_.FormShow();
  EXPECT_EQ(form_.SearchResultGrid().Model().rowCount(), 3);
}

TEST_F(SearchEngineDataTest, SelectedRowsHoldAtMostTheCurrentRow) {
  AddTwoEnginesSamples();
  form_.FormShow();
  EXPECT_TRUE(form_.SelectedRows().empty());
  // A second cmdSelectOneClick on the same row takes it back out of the list.
  form_.cmdSelectOneClick();
  ASSERT_EQ(form_.SelectedRows().size(), 1u);
  EXPECT_EQ(form_.SelectedRows()[0], form_.SearchQuery().GetBookmark());
  form_.cmdSelectOneClick();
  EXPECT_TRUE(form_.SelectedRows().empty());
  // Select all moves to the first record (RecNo 1), and with single-row selection only that row
  // ends up selected.
  form_.cmdSelectAllClick();
  EXPECT_EQ(form_.SearchQuery().RecNo(), 1);
  EXPECT_EQ(form_.SelectedRows().size(), 1u);
  form_.cmdClearAllClick();
  EXPECT_TRUE(form_.SelectedRows().empty());
}

}  // namespace
}  // namespace app
