// The main window's samples on a vessel database: the Data Entry grid and feed rate, adding a
// sample, loading one into the Historical Data page through the search dialog, Reset, Update,
// Delete and the measured-data popup's button, with the statuses of failed writes.

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/date_picker.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/drop_down_list.h"
#include "app/main/main_form.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/string_grid.h"
#include "app/testing/ship_data_rows.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"

namespace app {
namespace {

// Copies every column of one grid row, left to right, into a vector so that a whole row can be
// compared in one EXPECT_EQ. The tests read rows from 1 upward, and a six-unit engine gives a
// RowCount of 7.
std::vector<std::string> SampleGridRow(const TStringGrid& grid, int row) {
  std::vector<std::string> cells;
  for (int column = 0; column < grid.ColCount(); ++column) cells.push_back(grid.Cell(column, row));
  return cells;
}

// Collects the item texts of a combo box in list order, including any "Select One" entry, so that
// a list's contents can be compared as one vector.
std::vector<std::string> ListTexts(const QComboBox& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count(); ++i) texts.push_back(list.itemText(i).toStdString());
  return texts;
}

// Each test starts with one oil and two engines that share it: six units on MAIN ENGINE and three
// on AUX ENGINE. The main form has been shown and the Data Entry page is open. The ids kept in the
// fields let the expectations name the rows they created.
class MainFormSamplesTest : public testing::TMainFormFixture {
 protected:
  // The oil and engines are written before FormShow, so they exist when the form is first
  // displayed. An engine added later (BOILER below) needs a page round trip before it is chosen.
  MainFormSamplesTest() {
    Main();
    oil_ = testing::AddOil("KORVEX CL 70");
    main_engine_ = testing::AddEngine("MAIN ENGINE", oil_, 6);
    aux_engine_ = testing::AddEngine("AUX ENGINE", oil_, 3);
    // The first display hands the dialogs the database.
    Main().FormShow();
    ChoosePage(pgDataEntry);
  }

  // Fields comes back const, so the cast gives the tests write access to the page's controls. Data
  // Entry and Historical Data share the TSamplePageControls type, so the same setters and checks
  // work on either page.
  TSamplePageControls& Entry() { return const_cast<TSamplePageControls&>(Main().Entry().Fields); }
  TSamplePageControls& History() { return const_cast<TSamplePageControls&>(Main().History().Fields); }
  // Returns the status label's text colour as a "#rrggbb" name. The tests expect "#ff0000" after
  // Update and Delete, whether they succeed or fail.
  std::string StatusColour() {
    return Main()
        .findChild<QLabel*>("StatusBar1Text")
        ->palette()
        .color(QPalette::WindowText)
        .name()
        .toStdString();
  }

  // Chooses the engine in SystemList as the user does.
  void ChooseEngine(const char* designation) {
    QComboBox& list = *Entry().EngineCombo;
    // A designation that is not in the list makes findText return -1, which clears the selection.
    list.setCurrentIndex(list.findText(designation));
    // Qt emits activated only on user interaction, not on setCurrentIndex, so it is emitted here
    // by hand to run the form's engine handler.
    emit list.activated(list.currentIndex());
  }

  // A valid Data Entry page for the main engine; units 3 and 5 without readings.
  void FillEntryPage(const char* running_hours = "12500") {
    // The engine comes first because choosing it rebuilds the grid rows. Cells set before the
    // choice would land in the wrong rows.
    ChooseEngine("MAIN ENGINE");
    TSamplePageControls& c = Entry();
    // The extra 0.75 of a day adds a time of day. The Add test checks that the stored DateSampled
    // keeps only the date.
    c.DateSampled->SetDate(rtl::EncodeDate(2009, 3, 7) + 0.75);
    c.EngineRunningHours->setText(running_hours);
    // The spaces and lower case are deliberate. Add stores "ROTTERDAM", while the page keeps the
    // text as typed when an add fails.
    c.Port->setText("  rotterdam ");
    c.Humidity->setText("55.5");
    c.ActualSpeed->setText("92");
    c.ActualOutput->setText(" 85 ");
    // Index 3 is the entry that is stored as "% MCR". Index 1 of ComboUnitCOFR below is stored as
    // "g/kWh".
    c.ComboUnitAO->setCurrentIndex(3);
    c.AverageFuelOilConsumption->setText("45");
    c.CylOilFeedConsumption->setText("120");
    c.Viscosity->setText("380");
    c.SulphurInFuel->setText("3.5");
    c.SILevel->setText("12");
    c.ALLevel->setText("8");
    c.VLevel->setText("90");
    c.Sodium->setText("20");
    // The feed rate is set after the engine is chosen, so its text reaches all six rows of grid
    // column 6. The stored readings show 1.2 on every unit.
    c.CylOilFeedRate->setText("1.2");
    c.ComboUnitCOFR->setCurrentIndex(1);
    c.actualLoad->setChecked(true);
    TStringGrid& grid = *c.MeasuredDataGrid;
    for (int unit = 1; unit <= 6; ++unit) {
      if (unit == 3 || unit == 5) continue;
      // Columns 3, 4 and 5 hold Iron, Bn and Water. For unit 1 this gives Iron "41" and Bn "31.5".
      // Units 3 and 5 keep blank readings, which are stored as nulls.
      grid.SetCell(3, unit, std::to_string(40 + unit));
      grid.SetCell(4, unit, std::to_string(30 + unit) + ".5");
      grid.SetCell(5, unit, "0.4");
    }
  }

  // A stored sample of the main engine with three units, one without readings.
  int64_t StoreSample(rtl::TDateTime date, const char* hours, const char* feed_rate_unit = "g/kWh") {
    testing::TSampleValues values;
    values.DateSampled = date;
    values.EngineRunningHours = hours;
    values.CylOilFeedRateUnit = feed_rate_unit;
    // Writes the sample and its readings straight to the database, bypassing the form. It returns
    // the new SampleID, which PickInSearchDialog and the WHERE clauses use.
    const int64_t sample = testing::AddSample(main_engine_, values);
    // Each reading holds the unit number, the oil id, Iron, Bn, Water and the feed rate. Unit 2
    // has only a feed rate, so it shows up as blank cells on the page.
    testing::AddReadings(sample, {{1, oil_, "45", "38.5", "0.4", "1.2"},
                                  {2, oil_, "", "", "", "1.2"},
                                  {3, oil_, "61", "33.125", "0.5", "1.2"}});
    return sample;
  }

  // Picks the sample in the search dialog as the user would: the list drops down, the dialog
  // shows and the row is selected.
  void PickInSearchDialog(int64_t sample_id) {
    // The expectation is registered before the list drops down, because dropping it down is what
    // opens the modal dialog. If no row's first column equals the id, no row is moved to and the
    // grid's current row is the one selected.
    prompts_.ExpectModal("FormSearchEngineData", mrOk, [sample_id](QWidget& form) {
      auto& search = static_cast<TFormSearchEngineData&>(form);
      search.FormShow();
      TDataGridModel& model = search.SearchResultGrid().Model();
      for (int row = 0; row < model.rowCount(); ++row)
        if (model.CellText(row, 0) == std::to_string(sample_id)) model.MoveToRow(row);
      search.cmdSelectClick();
    });
    // The drop-down opens and closes again at once. Opening it runs the dialog above, and on mrOk
    // the chosen sample is loaded.
    Main().History().EngineList->showPopup();
    Main().History().EngineList->hidePopup();
  }

  // The add stored nothing and the page still shows what was typed.
  void ExpectNothingAdded(const std::string& hours) {
    // The counts assume one earlier StoreSample: one sample row and its three reading rows.
    EXPECT_EQ(Main().StatusText(), "Sample has not been added");
    EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM SampleData", "SampleID").size(), 1u);
    EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM MeasuredData", "SampleID").size(), 3u);
    EXPECT_EQ(Entry().EngineRunningHours->text().toStdString(), hours);
    // The untrimmed port shows that a failed add leaves the typed controls untouched.
    EXPECT_EQ(Entry().Port->text().toStdString(), "  rotterdam ");
    EXPECT_EQ(Entry().MeasuredDataGrid->Cell(3, 1), "41");
  }

  int64_t oil_ = 0;
  int64_t main_engine_ = 0;
  int64_t aux_engine_ = 0;
};

// ---- Data Entry ----

TEST_F(MainFormSamplesTest, ChoosingAnEngineFillsItsUnitRowsAndSelectOneLeavesTheGrid) {
  // MAIN ENGINE has six units, so the grid has seven rows. Each unit row holds its number, the
  // oil's name and id, and four blank cells.
  ChooseEngine("MAIN ENGINE");
  TStringGrid& grid = *Entry().MeasuredDataGrid;
  ASSERT_EQ(grid.RowCount(), 7);
  for (int unit = 1; unit <= 6; ++unit)
    EXPECT_EQ(SampleGridRow(grid, unit), (std::vector<std::string>{std::to_string(unit), "KORVEX CL 70",
                                                                   std::to_string(oil_), "", "", "", ""}));
  // A typed reading is placed before switching to "Select One" to show that the refused choice
  // neither rebuilds nor clears the grid.
  grid.SetCell(3, 2, "45");
  prompts_.ExpectMessage("Please select an Engine Description", "Engine value missing");
  ChooseEngine("Select One");
  EXPECT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.Cell(3, 2), "45");
  // The refusal moves focus back to the engine list, whose object name is SystemList.
  EXPECT_EQ(prompts_.FocusMoves().back(), "SystemList");
}

TEST_F(MainFormSamplesTest, FeedRateReachesEveryRowOnEachKeystrokeButNotRowsAddedLater) {
  ChooseEngine("AUX ENGINE");
  // insert adds one character at a time as typing would, so the feed-rate handler runs after "1",
  // after "1." and after "1.4". Each time, every unit row holds the whole text so far.
  for (const char* typed : {"1", ".", "4"}) {
    Entry().CylOilFeedRate->insert(typed);
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(Entry().MeasuredDataGrid->Cell(6, row), Entry().CylOilFeedRate->text().toStdString());
  }
  // Switching to six units keeps rows 1 to 3 with their "1.4" but adds rows 4 to 6 blank. The next
  // keystroke writes "1.45" into every row, including row 6.
  ChooseEngine("MAIN ENGINE");
  EXPECT_EQ(Entry().MeasuredDataGrid->Cell(6, 3), "1.4");
  EXPECT_EQ(Entry().MeasuredDataGrid->Cell(6, 4), "");
  Entry().CylOilFeedRate->insert("5");
  EXPECT_EQ(Entry().MeasuredDataGrid->Cell(6, 6), "1.45");
}

// ---- Add ----

TEST_F(MainFormSamplesTest, AddStoresTheSampleAndItsSixUnitsThenClearsThePage) {
  // The earlier sample makes SampleData hold two records after the add and gives the history list
  // a second, older entry.
  StoreSample(rtl::EncodeDate(2009, 1, 15), "11000");
  FillEntryPage();
  Main().Entry().Add->click();
  EXPECT_EQ(Main().StatusText(), "Sample has been added");

  // SampleData is opened directly, and Last() is read as the record just added.
  qvx::TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  samples.Open();
  ASSERT_EQ(samples.RecordCount(), 2);
  samples.Last();
  EXPECT_EQ(samples.FieldByName("EngineID").AsString(), std::to_string(main_engine_));
  EXPECT_EQ(samples.FieldByName("Port").AsString(), "ROTTERDAM");
  EXPECT_EQ(samples.FieldByName("DateSampled").AsDateTime(), rtl::EncodeDate(2009, 3, 7)) << "no time of day";
  EXPECT_TRUE(samples.FieldByName("DateLanded").IsNull());
  EXPECT_EQ(samples.FieldByName("ActualOutput").AsString(), "85");
  EXPECT_EQ(samples.FieldByName("ActualOutputUnit").AsString(), "% MCR");
  EXPECT_EQ(samples.FieldByName("CylOilFeedRateUnit").AsString(), "g/kWh");
  EXPECT_EQ(samples.FieldByName("MeasuredAt").AsString(), "ACTUALLOAD");
  EXPECT_EQ(samples.FieldByName("Humidity").AsString(), "55.5");
  for (const char* blank : {"WaterDrained", "DripOilDrained", "Pressure", "Temperature"})
    EXPECT_TRUE(samples.FieldByName(blank).IsNull()) << blank;
  // Both checks hold: the field reads as an empty string and is null.
  EXPECT_EQ(samples.FieldByName("Remarks").AsString(), "") << "the remark as typed";
  EXPECT_TRUE(samples.FieldByName("Remarks").IsNull()) << "the engine keeps an empty memo as null";
  const std::string sample_id = samples.FieldByName("SampleID").AsString();

  // All six units are stored, including units 3 and 5, which were left blank. Their Iron and Bn
  // come back empty, while every row still carries the 1.2 feed rate.
  const std::string readings =
      "SELECT UnitNo, Iron, Bn, Water, CylOilFeedRate FROM MeasuredData WHERE SampleID = " + sample_id +
      " ORDER BY UnitNo";
  EXPECT_EQ(testing::SelectShipData(readings, "UnitNo"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(testing::SelectShipData(readings, "Iron"),
            (std::vector<std::string>{"41", "42", "", "44", "", "46"}));
  EXPECT_EQ(testing::SelectShipData(readings, "Bn"),
            (std::vector<std::string>{"31.5", "32.5", "", "34.5", "", "36.5"}));
  EXPECT_EQ(testing::SelectShipData(readings, "CylOilFeedRate"), std::vector<std::string>(6, "1.2"));

  // The page is clear, the list holds every sample, newest first.
  EXPECT_EQ(Entry().EngineCombo->currentIndex(), 0);
  EXPECT_EQ(Entry().EngineRunningHours->text().toStdString(), "");
  EXPECT_EQ(Entry().MeasuredDataGrid->RowCount(), 2);
  EXPECT_TRUE(Entry().actualLoad->isChecked()) << "the radio buttons keep their state";
  // Entries read "<engine> SAMPLE FOR m/d/yyyy", with the newest date first. After "Select One",
  // 3/7/2009 comes before 1/15/2009.
  EXPECT_EQ(ListTexts(*Main().History().EngineList),
            (std::vector<std::string>{"Select One", "MAIN ENGINE SAMPLE FOR 3/7/2009",
                                      "MAIN ENGINE SAMPLE FOR 1/15/2009"}));
  EXPECT_EQ(Main().History().EngineList->currentIndex(), 0);
}

// The unique-running-hours text is shared by the failed Add and the failed Update. The read-only
// text is shared by Add, Update and Delete on a read-only file.
constexpr const char* kUniqueRunningHours =
    "Data sets must have unique Engine Running Hours. Please enter different Engine Running Hours for this "
    "data set.";
constexpr const char* kCannotBeWritten =
    "The vessel database file cannot be written: it is open read-only. Nothing has been saved.";

TEST_F(MainFormSamplesTest, FailedAddStoresNothingKeepsThePageAndTellsTheCause) {
  // The stored 12500 running hours are what the first case repeats.
  StoreSample(rtl::EncodeDate(2009, 1, 15), "12500");
  struct TFailedAdd {
    const char* Name;
    const char* Hours;
    const char* BlankCell;
    const char* Message;
  };
  // Both failures run on the same form, one after another. FillEntryPage refills the page each
  // time, and ExpectNothingAdded checks that the database still holds only the stored sample and
  // its three readings.
  for (const TFailedAdd& failure :
       {TFailedAdd{"SameRunningHours", "12500", nullptr, kUniqueRunningHours},
        TFailedAdd{"ReadingOfBlanks", "12600", "   ", "'   ' is not a valid number"}}) {
    SCOPED_TRACE(failure.Name);
    FillEntryPage(failure.Hours);
    // nullptr marks a case that leaves the grid as FillEntryPage set it.
    if (failure.BlankCell != nullptr) Entry().MeasuredDataGrid->SetCell(5, 3, failure.BlankCell);
    prompts_.ExpectMessage(failure.Message, kNoCaption);
    Main().Entry().Add->click();
    ExpectNothingAdded(failure.Hours);
  }
}

// The disk fills up: Add shows the disk's message and stores nothing, neither the sample nor a
// row of it, and once there is room again the same Add goes through without a restart.
TEST_F(MainFormSamplesTest, AddOnAFullDiskTellsTheDisksMessageStoresNothingAndWorksOnceThereIsRoom) {
  StoreSample(rtl::EncodeDate(2009, 1, 15), "11000");
  FillEntryPage("12500");
  // A remark of many pages, of letters that do not compress away: the file grows for them, and
  // the disk has no room for the pages it grew by.
  std::string remark(60000, ' ');
  // A fixed seed makes the same remark every run. Each step advances the state and takes letters
  // from its upper bits, so the text has no long repeats.
  uint32_t state = 4711;
  for (char& c : remark) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  Entry().Remarks->setPlainText(QString::fromStdString(remark));
  // The disk is full only around the first click, so the second click of the same page runs with
  // room again.
  disk_.SetFull(true);
  // Only part of the message is matched, the disk's own text, because the rest of the shown
  // message comes from the form.
  prompts_.ExpectMessageHolding("No space left on device", kNoCaption);
  Main().Entry().Add->click();
  disk_.SetFull(false);
  ExpectNothingAdded("12500");

  Main().Entry().Add->click();
  EXPECT_EQ(Main().StatusText(), "Sample has been added");
  EXPECT_EQ(testing::SelectShipData("SELECT EngineRunningHours FROM SampleData ORDER BY SampleID",
                                    "EngineRunningHours"),
            (std::vector<std::string>{"11000", "12500"}));
  EXPECT_EQ(
      testing::SelectShipData("SELECT Remarks FROM SampleData WHERE EngineRunningHours = 12500", "Remarks"),
      std::vector<std::string>{remark});
  // Nine reading rows: the three stored first plus the six units of the add that went through.
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM MeasuredData", "SampleID").size(), 3u + 6u);
}

// A vessel database that cannot be written: every change says so, never that running hours are
// taken.
TEST_F(MainFormSamplesTest, AReadOnlyVesselFileIsToldAsSuchOnAddUpdateAndDelete) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  // The read-only flag is set while the database is closed, and it takes effect on reopening.
  Main().ShipDB()->Close();
  Main().ShipDB()->SetReadOnly(true);
  Main().ShipDB()->Open();
  // The hours repeat the stored 12000 on purpose. A uniqueness clash would also apply, yet the
  // read-only message is what must appear.
  FillEntryPage("12000");
  prompts_.ExpectMessage(kCannotBeWritten, kNoCaption);
  Main().Entry().Add->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been added");

  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  History().EngineRunningHours->setText("12050");
  prompts_.ExpectMessage(kCannotBeWritten, kNoCaption);
  Main().History().Update->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been updated");

  // Delete asks first. The read-only message comes only after the confirmation is answered OK.
  prompts_.ExpectMessage("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                         TMessageButtons::OkCancel, mrOk);
  prompts_.ExpectMessage(kCannotBeWritten, kNoCaption);
  Main().History().Delete->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been deleted");
  // The single stored sample keeps its original hours after all three refused writes.
  EXPECT_EQ(testing::SelectShipData("SELECT EngineRunningHours FROM SampleData", "EngineRunningHours"),
            std::vector<std::string>{"12000"});
}

TEST_F(MainFormSamplesTest, AnEngineWithoutUnitsStoresOneRowWithoutUnitAndOil) {
  // An engine with zero units is created after the form was shown. The round trip through Engine
  // Detail comes before it is chosen.
  testing::AddEngine("BOILER", oil_, 0);
  ChoosePage(pgEngineDetail);
  ChoosePage(pgDataEntry);
  FillEntryPage();
  // Choosing BOILER after FillEntryPage replaces the main engine's unit rows. One reading row is
  // stored, with UnitNo and ProductID null.
  ChooseEngine("BOILER");
  Main().Entry().Add->click();
  EXPECT_EQ(Main().StatusText(), "Sample has been added");
  EXPECT_EQ(testing::SelectShipData("SELECT UnitNo FROM MeasuredData", "UnitNo"),
            std::vector<std::string>{""});
  EXPECT_EQ(testing::SelectShipData("SELECT ProductID FROM MeasuredData", "ProductID"),
            std::vector<std::string>{""});
}

// ---- Historical Data ----

TEST_F(MainFormSamplesTest, PickInTheSearchDialogLoadsEveryFieldTheListTheGridAndThePopup) {
  StoreSample(rtl::EncodeDate(2009, 1, 15), "11000");
  // Two samples with different units. The picked one uses "g/bhph", so the combo has to show
  // something other than the default.
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000", "g/bhph");
  // Sets fields that StoreSample leaves out. MeasuredAt is lower case here, yet the MCR radio
  // button ends up checked.
  testing::ExecShipData(
      "UPDATE SampleData SET Port = 'ROTTERDAM', Humidity = 55.5, Pressure = -0.3, "
      "Remarks = 'Liner wear normal.', DateLanded = '3/9/2009', MeasuredAt = 'mcr' "
      "WHERE SampleID = " +
      std::to_string(sample));
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);

  TSamplePageControls& c = History();
  // The picked sample's ids land in the hidden id fields of the Entry page.
  EXPECT_EQ(Main().Entry().txtSampleID->text().toStdString(), std::to_string(sample));
  EXPECT_EQ(Main().Entry().txtEngineID->text().toStdString(), std::to_string(main_engine_));
  EXPECT_EQ(c.Port->text().toStdString(), "ROTTERDAM");
  EXPECT_EQ(c.DateSampled->Date(), rtl::EncodeDate(2009, 3, 2));
  EXPECT_EQ(c.DateLanded->Text(), "3/9/2009");
  EXPECT_EQ(c.EngineRunningHours->text().toStdString(), "12000");
  EXPECT_EQ(c.ActualSpeed->text().toStdString(), "92");
  EXPECT_EQ(c.ActualOutput->text().toStdString(), "85");
  EXPECT_EQ(c.ComboUnitAO->currentText().toStdString(), "% MCR");
  EXPECT_EQ(c.SulphurInFuel->text().toStdString(), "3.5");
  EXPECT_EQ(c.Viscosity->text().toStdString(), "380");
  EXPECT_EQ(c.AverageFuelOilConsumption->text().toStdString(), "45");
  EXPECT_EQ(c.CylOilFeedConsumption->text().toStdString(), "120");
  EXPECT_EQ(c.Humidity->text().toStdString(), "55.5");
  EXPECT_EQ(c.Pressure->text().toStdString(), "-0.3");
  // Temperature was never set, so the null shows as an empty field.
  EXPECT_EQ(c.Temperature->text().toStdString(), "");
  EXPECT_EQ(c.Remarks->toPlainText().toStdString(), "Liner wear normal.");
  EXPECT_TRUE(c.MCR->isChecked());
  EXPECT_EQ(c.CylOilFeedRate->text().toStdString(), "1.2");
  EXPECT_EQ(c.ComboUnitCOFR->currentText().toStdString(), "g/bhph");
  // After a pick, the history list holds only the engine's designation, and its item data is the
  // picked SampleID.
  EXPECT_EQ(ListTexts(*Main().History().EngineList), std::vector<std::string>{"MAIN ENGINE"});
  EXPECT_EQ(Main().History().EngineList->currentData().toLongLong(), sample);
  // Three stored units give four rows. Unit 2's readings are empty but its feed rate is filled.
  ASSERT_EQ(c.MeasuredDataGrid->RowCount(), 4);
  EXPECT_EQ(
      SampleGridRow(*c.MeasuredDataGrid, 1),
      (std::vector<std::string>{"1", "KORVEX CL 70", std::to_string(oil_), "45", "38.5", "0.4", "1.2"}));
  EXPECT_EQ(SampleGridRow(*c.MeasuredDataGrid, 2),
            (std::vector<std::string>{"2", "KORVEX CL 70", std::to_string(oil_), "", "", "", "1.2"}));

  // The pick also hands the measured-data popup the sample id, the engine id and the engine
  // selection.
  TFormMeasuredData& popup = Forms().FormMeasuredData();
  EXPECT_EQ(popup.SampleID(), std::to_string(sample));
  EXPECT_EQ(popup.EngineID(), std::to_string(main_engine_));
  EXPECT_EQ(popup.SystemList().currentText().toStdString(), "MAIN ENGINE");
}

TEST_F(MainFormSamplesTest, ResetReloadsTheStoredSampleAndCancelledSearchDropsTheListDown) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  History().EngineRunningHours->setText("99999");
  History().MeasuredDataGrid->SetCell(3, 1, "7");
  // Reset reads the stored sample again, discarding edits to both the fields and the grid.
  Main().History().ResetHistory->click();
  EXPECT_EQ(History().EngineRunningHours->text().toStdString(), "12000");
  EXPECT_EQ(History().MeasuredDataGrid->Cell(3, 1), "45");

  // Cancel: the list drops down as usual, and picking its entry reloads the last pick.
  prompts_.ExpectModal("FormSearchEngineData", mrCancel);
  Main().History().EngineList->showPopup();
  Main().History().EngineList->hidePopup();
  History().Port->setText("CHANGED");
  // activated(0) reloads the last pick from the database. The stored sample has no port, so
  // "CHANGED" becomes "".
  emit Main().History().EngineList->activated(0);
  EXPECT_EQ(History().Port->text().toStdString(), "");
}

TEST_F(MainFormSamplesTest, UnknownFeedRateUnitShowsNoUnitAndUpdateStopsAtTheUnit) {
  // "g/kW" is not one of the combo's entries, so after the pick the combo shows an empty
  // selection.
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000", "g/kW");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  EXPECT_EQ(History().ComboUnitCOFR->currentText().toStdString(), "");
  prompts_.ExpectMessage("Please enter the Unit for Cyl Oil Feedrate", "Unit required");
  Main().History().Update->click();
  // The unit check stops the update before anything is written and puts focus on the unit combo.
  EXPECT_EQ(prompts_.FocusMoves().back(), "HistoryComboUnitCOFR");
}

TEST_F(MainFormSamplesTest, UpdateRewritesTheFieldsAndReplacesTheUnitRowsKeepingTheEngine) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  History().EngineRunningHours->setText("12050");
  History().Port->setText("hamburg");
  History().actualLoad->setChecked(true);
  TStringGrid& grid = *History().MeasuredDataGrid;
  // Emptying all four reading cells of unit 1 stores nulls. Unit 2 gets a Bn of 35, and unit 3 is
  // left alone.
  for (int column = 3; column <= 6; ++column) grid.SetCell(column, 1, "");
  grid.SetCell(4, 2, "35");
  Main().History().Update->click();
  EXPECT_EQ(Main().StatusText(), "Sample has been updated");
  // Success is also shown in red.
  EXPECT_EQ(StatusColour(), "#ff0000");

  const std::string where = " WHERE SampleID = " + std::to_string(sample);
  EXPECT_EQ(
      testing::SelectShipData("SELECT EngineRunningHours FROM SampleData" + where, "EngineRunningHours"),
      std::vector<std::string>{"12050"});
  EXPECT_EQ(testing::SelectShipData("SELECT Port FROM SampleData" + where, "Port"),
            std::vector<std::string>{"HAMBURG"});
  EXPECT_EQ(testing::SelectShipData("SELECT MeasuredAt FROM SampleData" + where, "MeasuredAt"),
            std::vector<std::string>{"ACTUALLOAD"});
  // The engine of the sample stays the same through the update.
  EXPECT_EQ(testing::SelectShipData("SELECT EngineID FROM SampleData" + where, "EngineID"),
            std::vector<std::string>{std::to_string(main_engine_)});
  const std::string readings = "SELECT UnitNo, Iron, Bn FROM MeasuredData" + where + " ORDER BY UnitNo";
  // The reading rows are replaced by the grid's rows: units 1 to 3 are still there, with the
  // edited values.
  EXPECT_EQ(testing::SelectShipData(readings, "UnitNo"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(testing::SelectShipData(readings, "Iron"), (std::vector<std::string>{"", "", "61"}));
  EXPECT_EQ(testing::SelectShipData(readings, "Bn"), (std::vector<std::string>{"", "35", "33.125"}));
  // Unlike Add, Update does not clear the page.
  EXPECT_EQ(History().EngineRunningHours->text().toStdString(), "12050") << "the page keeps what was typed";
}

TEST_F(MainFormSamplesTest, UpdateThatStoresNothingSaysSoInRed) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  const int64_t other = StoreSample(rtl::EncodeDate(2009, 2, 2), "11000");
  const std::string where = " WHERE SampleID = " + std::to_string(sample);
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);

  // The running hours of another sample: the database refuses them and the update rolls back.
  History().EngineRunningHours->setText("11000");
  // The grid edit shows the rollback covers readings too: unit 1's Iron stays 45, not 99.
  History().MeasuredDataGrid->SetCell(3, 1, "99");
  prompts_.ExpectMessage(kUniqueRunningHours, kNoCaption);
  Main().History().Update->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been updated");
  EXPECT_EQ(StatusColour(), "#ff0000");
  EXPECT_EQ(testing::SelectShipData("SELECT Iron FROM MeasuredData" + where + " ORDER BY UnitNo", "Iron"),
            (std::vector<std::string>{"45", "", "61"}));

  // The sample is gone behind the page's back: the scan finds no record and nothing is written,
  // in particular not over the last record of the table.
  History().EngineRunningHours->setText("12100");
  testing::ExecShipData("DELETE FROM MeasuredData" + where);
  testing::ExecShipData("DELETE FROM SampleData" + where);
  // The page still holds the deleted SampleID when Update is clicked.
  Main().History().Update->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been updated");
  // The other sample keeps its hours and its three readings, so nothing was written over it.
  EXPECT_EQ(testing::SelectShipData("SELECT EngineRunningHours FROM SampleData", "EngineRunningHours"),
            std::vector<std::string>{"11000"});
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM MeasuredData", "SampleID"),
            std::vector<std::string>(3, std::to_string(other)));
}

TEST_F(MainFormSamplesTest, DeleteAsksThenRemovesTheSampleRefillsTheListAndResetsThePage) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  const int64_t other = StoreSample(rtl::EncodeDate(2009, 2, 2), "11000");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);

  // Answering Cancel leaves both samples in place.
  prompts_.ExpectMessage("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                         TMessageButtons::OkCancel, mrCancel);
  Main().History().Delete->click();
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM SampleData", "SampleID").size(), 2u);

  prompts_.ExpectMessage("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                         TMessageButtons::OkCancel, mrOk);
  Main().History().Delete->click();
  EXPECT_EQ(Main().StatusText(), "Sample has been deleted");
  EXPECT_EQ(StatusColour(), "#ff0000");
  // The picked sample and its readings are gone, and only the other sample's rows remain.
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM SampleData", "SampleID"),
            std::vector<std::string>{std::to_string(other)});
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM MeasuredData", "SampleID"),
            std::vector<std::string>(3, std::to_string(other)));
  // The list is refilled from the database with only the remaining sample, and the page is cleared
  // to a two-row grid.
  EXPECT_EQ(ListTexts(*Main().History().EngineList),
            (std::vector<std::string>{"Select One", "MAIN ENGINE SAMPLE FOR 2/2/2009"}));
  EXPECT_EQ(History().EngineRunningHours->text().toStdString(), "");
  EXPECT_EQ(History().MeasuredDataGrid->RowCount(), 2);

  // After the refill the page shows no sample: Delete refuses and removes nothing.
  prompts_.ExpectMessage("Please select an Engine Designation", "Value Missing");
  Main().History().Delete->click();
  // Focus moves to the history engine list, and the remaining sample stays.
  EXPECT_EQ(prompts_.FocusMoves().back(), "EngineList");
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM SampleData", "SampleID").size(), 1u);
}

TEST_F(MainFormSamplesTest, DeleteThatFailsIsRolledBackAndSaysSoInRed) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  // The second statement fails: the first one's removal is rolled back.
  testing::ExecShipData("DROP TABLE SampleData");
  prompts_.ExpectMessage("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                         TMessageButtons::OkCancel, mrOk);
  // The prompts are expected in order: the confirmation, the database's error, then the exception
  // raised while refilling the list.
  prompts_.ExpectMessage("Table not found, table name = SampleData - Native error: 10028", kNoCaption);
  // The refill of the sample list after it finds no SampleData either.
  prompts_.ExpectException(
      "Error on opening table \"SampleData\" (InMemory = 0) in SQL query: Table not found, table name = "
      "SampleData - Native error: 10028 - Native error: 10303");
  Main().History().Delete->click();
  EXPECT_EQ(Main().StatusText(), "Sample has not been deleted");
  EXPECT_EQ(StatusColour(), "#ff0000");
  EXPECT_EQ(testing::SelectShipData("SELECT SampleID FROM MeasuredData", "SampleID").size(), 3u);
}

TEST_F(MainFormSamplesTest, PopupLeftWithCancelReloadsTheStoredReadingsOfTheShownSample) {
  const int64_t sample = StoreSample(rtl::EncodeDate(2009, 3, 2), "12000");
  ChoosePage(pgHistoricalData);
  PickInSearchDialog(sample);
  // The popup reference is taken before it is shown. The checks after the click read the same
  // popup object.
  TFormMeasuredData& popup = Forms().FormMeasuredData();
  // The lambda edits the popup's grid and leaves with Cancel. The edit must not survive, because
  // the stored readings are loaded again.
  prompts_.ExpectModal("FormMeasuredData", mrCancel, [](QWidget& form) {
    auto& shown = static_cast<TFormMeasuredData&>(form);
    shown.FormShow();
    shown.MeasuredDataGrid().SetCell(3, 1, "77");
    shown.cmdCancelClick();
  });
  Main().cmdMeasuredDataClick();
  // The reload gives four rows for three units, and unit 1's Iron is back at 45.
  ASSERT_EQ(popup.MeasuredDataGrid().RowCount(), 4);
  EXPECT_EQ(popup.MeasuredDataGrid().Cell(3, 1), "45");
  EXPECT_EQ(popup.SystemList().currentText().toStdString(), "MAIN ENGINE");

  // After an add the popup holds no sample.
  ChoosePage(pgDataEntry);
  FillEntryPage("13000");
  // A successful add clears the popup's sample id, so it no longer points at the sample shown
  // earlier.
  Main().Entry().Add->click();
  EXPECT_EQ(popup.SampleID(), "");
}

}  // namespace
}  // namespace app
