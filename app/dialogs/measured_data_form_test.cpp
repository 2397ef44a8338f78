// The measured-data popup: the Save checks, the feed rate copied on every keystroke, the test
// units of an engine, the stored readings of a sample, Reset and a show without a sample.

#include "app/dialogs/measured_data_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/string_grid.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/ship_data_rows.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

using testing::TScriptedPrompts;

// Reads one row's cells from column 0 across all ColCount columns, so a whole row, header row 0
// included, can be compared in one expectation.
std::vector<std::string> PopupGridRow(const TStringGrid& grid, int row) {
  std::vector<std::string> cells;
  for (int column = 0; column < grid.ColCount(); ++column) cells.push_back(grid.Cell(column, row));
  return cells;
}

// The popup over a form without a database: the engine list is filled by hand.
class MeasuredDataSaveTest : public ::testing::Test {
 protected:
  // Sets up a form on which every Save check passes: engine item 1 selected, a header row and two
  // unit rows, feed rate 1.2 and a unit chosen. Each test then breaks or uses one thing.
  MeasuredDataSaveTest() {
    form_.SystemList().addItem("");
    form_.SystemList().addItem("MAIN ENGINE", 1);
    form_.SystemList().setCurrentIndex(1);
    form_.ResetGrid();
    form_.MeasuredDataGrid().SetRowCount(3);
    for (int row = 1; row <= 2; ++row) {
      form_.MeasuredDataGrid().SetCell(0, row, std::to_string(row));
      form_.MeasuredDataGrid().SetCell(1, row, "KORVEX CL 70");
    }
    form_.CylOilFeedRate().setText("1.2");
    form_.ComboUnitCOFR().setCurrentIndex(1);
  }

  QApplication& application_ = testing::TestApplication();
  // Fixes the format settings for the fixture's lifetime, so the numeric checks do not depend on
  // the machine's settings.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TScriptedPrompts prompts_;
  // Members are built in declaration order, so prompts_ exists before form_ takes its reference to
  // it.
  TFormMeasuredData form_{prompts_};
};

// Each case breaks a single check on an otherwise valid form. It expects that check's message and
// caption, a result still at mrNone, and exactly one focus move, to the widget with the named
// objectName.
TEST_F(MeasuredDataSaveTest, EachCheckStopsSaveWithItsTextCaptionAndFocus) {
  struct TSaveCase {
    const char* Name;
    std::function<void(TFormMeasuredData&)> Change;
    const char* Message;
    const char* Caption;
    const char* Focus;
  };
  const TSaveCase cases[] = {
      {"NoEngine", [](TFormMeasuredData& f) { f.SystemList().setCurrentIndex(0); },
       "Please enter the engine where the cylinders you are measuring are located", "Engine value missing",
       "SystemList"},
      {"FeedRateBlank", [](TFormMeasuredData& f) { f.CylOilFeedRate().setText("  "); },
       "Please enter a value for Cyl Oil Feedrate", "Value Missing", "CylOilFeedRate"},
      {"FeedRateText", [](TFormMeasuredData& f) { f.CylOilFeedRate().setText("1,2"); },
       "Please enter a numeric value for Cyl Oil Feedrate", "Number required", "CylOilFeedRate"},
      {"NoUnit", [](TFormMeasuredData& f) { f.ComboUnitCOFR().setCurrentIndex(0); },
       "Please enter the Unit for Cyl Oil Feedrate", "Unit required", "ComboUnitCOFR"},
      {"ReadingText", [](TFormMeasuredData& f) { f.MeasuredDataGrid().SetCell(4, 2, "abc"); },
       "Numeric value required for all Units", "Numeric Required", "MeasuredDataGrid"},
  };
  // A fresh prompts object and form are built for each case, so one case's change cannot carry
  // into the next.
  for (const TSaveCase& save_case : cases) {
    SCOPED_TRACE(save_case.Name);
    TScriptedPrompts prompts;
    TFormMeasuredData form(prompts);
    form.SystemList().addItem("");
    form.SystemList().addItem("MAIN ENGINE", 1);
    form.SystemList().setCurrentIndex(1);
    form.ResetGrid();
    form.MeasuredDataGrid().SetRowCount(3);
    form.CylOilFeedRate().setText("1.2");
    form.ComboUnitCOFR().setCurrentIndex(2);
    save_case.Change(form);
    prompts.ExpectMessage(save_case.Message, save_case.Caption);
    // The result is set to mrNone first, so any done call from cmdSaveClick would show up as a
    // change.
    form.setResult(mrNone);
    form.cmdSaveClick();
    EXPECT_EQ(form.result(), mrNone);
    EXPECT_EQ(prompts.FocusMoves(), std::vector<std::string>{save_case.Focus});
  }
}

TEST_F(MeasuredDataSaveTest, FailingReadingIsMadeCurrentAndEmptyOrBlankCellsPass) {
  TStringGrid& grid = form_.MeasuredDataGrid();
  grid.SetCell(3, 1, "");
  grid.SetCell(5, 1, "   ");
  grid.SetCell(4, 2, "abc");
  prompts_.ExpectMessage("Numeric value required for all Units", "Numeric Required");
  form_.cmdSaveClick();
  // currentRow() is one below the grid row given to SetCurrentCell, so adding 1 maps it back to
  // grid row 2.
  EXPECT_EQ(grid.currentRow() + 1, 2);
  EXPECT_EQ(grid.currentColumn(), 4);

  // With the one bad cell fixed, the empty and blank cells of row 1 no longer stop Save, and it
  // ends with mrOk.
  grid.SetCell(4, 2, "36.5");
  form_.cmdSaveClick();
  EXPECT_EQ(form_.result(), mrOk);
}

TEST_F(MeasuredDataSaveTest, EveryKeystrokeOfTheFeedRateReachesEveryUnitRow) {
  form_.CylOilFeedRate().clear();
  // insert() adds one character at a time and each insert fires textChanged, so both unit rows
  // must follow every intermediate text.
  for (const char* typed : {"1", ".", "3"}) {
    form_.CylOilFeedRate().insert(typed);
    const std::string expected = form_.CylOilFeedRate().text().toStdString();
    EXPECT_EQ(form_.MeasuredDataGrid().Cell(6, 1), expected);
    EXPECT_EQ(form_.MeasuredDataGrid().Cell(6, 2), expected);
  }
  EXPECT_EQ(form_.MeasuredDataGrid().Cell(6, 2), "1.3");
}

// Cancel and reject both end with mrCancel, and the window flags must leave out the close button
// hint.
TEST_F(MeasuredDataSaveTest, CancelAndEscEndWithCancel) {
  form_.cmdCancelClick();
  EXPECT_EQ(form_.result(), mrCancel);
  form_.setResult(mrNone);
  form_.reject();
  EXPECT_EQ(form_.result(), mrCancel);
  EXPECT_FALSE(form_.windowFlags().testFlag(Qt::WindowCloseButtonHint)) << "no close box";
}

// The popup over a vessel database: two engines, the second with units whose oil was set apart.
class MeasuredDataOnShipDataTest : public ::testing::Test {
 protected:
  // Two engines share one oil: the main engine with six units and the auxiliary engine with three.
  // The update sets the oil and an empty TestUnit on unit 2 of the auxiliary engine, so only its
  // units 1 and 3 appear below.
  MeasuredDataOnShipDataTest() {
    const int64_t korvex_oil = testing::AddOil("KORVEX CL 70");
    main_engine_ = testing::AddEngine("MAIN ENGINE", korvex_oil, 6);
    aux_engine_ = testing::AddEngine("AUX ENGINE", korvex_oil, 3);
    // The unit oils dialog set the oil of units 2 and 3 of the auxiliary engine.
    testing::ExecShipData("UPDATE Cylinder SET ProductId = " + std::to_string(korvex_oil) +
                          ",TestUnit = '' WHERE EngineID = " + std::to_string(aux_engine_) +
                          " AND UnitNo = 2");
    form_.SetDatabaseName("ShipData");
  }

  QApplication& application_ = testing::TestApplication();
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  testing::TShipDataFile ship_data_;
  TScriptedPrompts prompts_;
  TFormMeasuredData form_{prompts_};
  int64_t main_engine_ = 0;
  int64_t aux_engine_ = 0;
};

// The list has three items: the empty entry and the two engines. SystemListChange is called by
// hand because setCurrentIndex does not emit activated. The auxiliary engine gives a header and
// rows for units 1 and 3; item 0 gives EngineID "0" and a single empty row.
TEST_F(MeasuredDataOnShipDataTest, OnlyTestUnitsAreListedAndTheEmptyItemGivesOneEmptyRow) {
  form_.RefillEngineList();
  ASSERT_EQ(form_.SystemList().count(), 3);
  EXPECT_EQ(form_.SystemList().itemText(1).toStdString(), "AUX ENGINE");
  form_.SystemList().setCurrentIndex(1);
  form_.SystemListChange();
  EXPECT_EQ(form_.EngineID(), std::to_string(aux_engine_));
  ASSERT_EQ(form_.MeasuredDataGrid().RowCount(), 3);
  EXPECT_EQ(form_.MeasuredDataGrid().Cell(0, 1), "1");
  EXPECT_EQ(form_.MeasuredDataGrid().Cell(0, 2), "3");
  EXPECT_EQ(form_.MeasuredDataGrid().Cell(1, 2), "KORVEX CL 70");

  form_.SystemList().setCurrentIndex(0);
  form_.SystemListChange();
  EXPECT_EQ(form_.EngineID(), "0");
  ASSERT_EQ(form_.MeasuredDataGrid().RowCount(), 2);
  EXPECT_EQ(PopupGridRow(form_.MeasuredDataGrid(), 1), std::vector<std::string>(7, ""));
}

// SelectEngine("999") matches no item and keeps the main engine. The show without a sample then
// rebuilds the list, reselects that engine and loads its six units as seven rows. Reset forgets
// the engine, empties the feed rate and unit, and leaves the headers with one empty row.
TEST_F(MeasuredDataOnShipDataTest, ShowWithoutSampleReloadsTheKeptEngineAndResetForgetsIt) {
  form_.RefillEngineList();
  form_.SelectEngine(std::to_string(main_engine_));
  EXPECT_EQ(form_.SystemList().currentText().toStdString(), "MAIN ENGINE");
  form_.SelectEngine("999");
  EXPECT_EQ(form_.EngineID(), std::to_string(main_engine_));

  form_.FormShow();
  EXPECT_EQ(form_.SystemList().currentText().toStdString(), "MAIN ENGINE");
  EXPECT_EQ(form_.MeasuredDataGrid().RowCount(), 7);

  form_.CylOilFeedRate().setText("1.1");
  form_.ComboUnitCOFR().setCurrentIndex(2);
  form_.cmdResetClick();
  EXPECT_EQ(form_.EngineID(), "");
  EXPECT_EQ(form_.SystemList().currentIndex(), 0);
  EXPECT_EQ(form_.SystemList().count(), 3);
  EXPECT_EQ(form_.CylOilFeedRate().text().toStdString(), "");
  EXPECT_EQ(form_.ComboUnitCOFR().currentIndex(), 0);
  ASSERT_EQ(form_.MeasuredDataGrid().RowCount(), 2);
  // The header titles are expected in column order, even though ResetGrid sets Product Id before
  // Cylinder Oil.
  EXPECT_EQ(PopupGridRow(form_.MeasuredDataGrid(), 0),
            (std::vector<std::string>{"Unit", "Cylinder Oil", "Product Id", "Iron (ppm)", "Bn (mgKOH/g)",
                                      "Water (%wt)", "Cyl Oil Feed Rate"}));
  EXPECT_EQ(PopupGridRow(form_.MeasuredDataGrid(), 1), std::vector<std::string>(7, ""));

  // With nothing kept, a show gives the empty grid.
  form_.FormShow();
  EXPECT_EQ(form_.MeasuredDataGrid().RowCount(), 2);
}

// Readings for unit 2 are added before unit 1, yet unit 1 comes first in the grid; the empty Bn
// and Water of unit 1 show as empty cells.
TEST_F(MeasuredDataOnShipDataTest, SampleGridShowsTheStoredReadingsAndAShowLeavesThemAlone) {
  testing::TSampleValues values;
  values.DateSampled = rtl::EncodeDate(2009, 3, 7);
  const int64_t sample = testing::AddSample(main_engine_, values);
  testing::AddReadings(sample, {{2, 1, "52.25", "36", "0.35", "1.2"}, {1, 1, "45", "", "", "1.2"}});
  form_.SetSampleID(std::to_string(sample));
  form_.LoadSampleGrid();
  ASSERT_EQ(form_.MeasuredDataGrid().RowCount(), 3);
  EXPECT_EQ(PopupGridRow(form_.MeasuredDataGrid(), 1),
            (std::vector<std::string>{"1", "KORVEX CL 70", "1", "45", "", "", "1.2"}));
  EXPECT_EQ(PopupGridRow(form_.MeasuredDataGrid(), 2),
            (std::vector<std::string>{"2", "KORVEX CL 70", "1", "52.25", "36", "0.35", "1.2"}));
  form_.MeasuredDataGrid().SetCell(3, 1, "99");
  // With a sample set, FormShow returns at once, so the hand-edited 99 survives.
  form_.FormShow();
  EXPECT_EQ(form_.MeasuredDataGrid().Cell(3, 1), "99");
}

}  // namespace
}  // namespace app
