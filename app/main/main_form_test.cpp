/*
 * Tests of the main window built by TMainFormFixture: its first layout and captions, the unique
 * names of its controls, edit length limits, centring on screen, what the first show sets up, the
 * page-change flow and the reset helpers for the entry, history and chart pages. Each test drives
 * Main() through clicks, ChoosePage or direct calls and then checks widget state, while prompts_
 * holds the messages, modal dialogs and focus moves a test expects. ExpectMeasuredGridReset is the
 * shared check of a reset measured grid, used after the first show and after each explicit reset.
 * The expected date "3/7/2009" comes from the fixture, not from these tests.
 */
#include "app/main/main_form.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/date_picker.h"
#include "app/dialogs/cylinder_oil_form.h"
#include "app/dialogs/engine_details_form.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/dialogs/unit_oils_form.h"
#include "app/drop_down_list.h"
#include "app/main/application_forms.h"
#include "app/main/page_control.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/string_grid.h"
#include "app/window_placement.h"
#include "app/window_style.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

using MainFormTest = testing::TMainFormFixture;

// Checks the state a measured-data grid must have after a reset: seven columns of which three are
// fixed, a header row plus one empty data row, a hidden Product Id column and 16-pixel rows.
// SCOPED_TRACE tags each failure with the grid's object name, so the entry and history grids can
// be told apart.
void ExpectMeasuredGridReset(const TStringGrid& grid) {
  SCOPED_TRACE(grid.objectName().toStdString());
  const std::vector<std::string> headers{"Unit",         "Cylinder Oil", "Product Id",       "Iron (ppm)",
                                         "BN (mgKOH/g)", "Water (%wt)",  "Cyl Oil Feed Rate"};
  // Design widths before scaling. Product Id has width 0, which scales to 0 at any factor, so that
  // column stays hidden.
  const std::vector<int> widths{50, 150, 0, 70, 70, 70, 90};
  // ASSERT rather than EXPECT, because the loop below reads seven columns and would step past a
  // shorter grid.
  ASSERT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.FixedCols(), 3);
  EXPECT_EQ(grid.RowCount(), 2);
  // The widths keep their proportions, grown by one factor as far as the font in use needs.
  const double scale = grid.ColWidthScale();
  // A factor of at least 1 means no column ever falls below its design width.
  EXPECT_GE(scale, 1.0);
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(grid.Cell(column, 0), headers[column]);
    // The expected width is the ceiling of the scaled width. The 1e-9 keeps an exact product from
    // rounding up through floating-point error: with scale 1.2 and width 70, a product of
    // 84.0000000001 still gives 84, not 85.
    EXPECT_EQ(grid.ColWidth(column), static_cast<int>(std::ceil(widths[column] * scale - 1e-9)));
    if (widths[column] > 0) {
      // Only visible columns must fit their header text; the zero-width hidden column is skipped.
      EXPECT_GE(grid.ColWidth(column), grid.horizontalHeader()->sectionSizeHint(column));
    }
    EXPECT_EQ(grid.Cell(column, 1), "");
  }
  EXPECT_TRUE(grid.isColumnHidden(2));
  EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 16);
}

// With no vessel record, the window opens on Engine Detail with Add shown and Save hidden. The
// status is empty and the ship database is Data/ShipData.qvx in the test folder. The size is fixed
// at 1022x721: minimum equals maximum, so the window cannot be resized.
TEST_F(MainFormTest, StartsOnEngineDetailWithAddWithoutAVesselRecord) {
  EXPECT_EQ(Main().PageIndex(), pgEngineDetail);
  EXPECT_FALSE(Main().ShipDetails().cmdShipDetailsAdd->isHidden());
  EXPECT_TRUE(Main().ShipDetails().cmdShipDetailsSave->isHidden());
  EXPECT_EQ(Main().StatusText(), "");
  EXPECT_EQ(Main().ShipDatabaseFile(), std::filesystem::path(folder_.Path()) / "Data/ShipData.qvx");
  EXPECT_EQ(Main().windowTitle().toStdString(), "KORVEX Onboard Software");
  EXPECT_EQ(Main().size(), QSize(1022, 721));
  EXPECT_EQ(Main().minimumSize(), Main().maximumSize());

  // The double space in "Historical  Data" and the leading space of " Contacts" are part of the
  // expected captions.
  const char* const captions[] = {"Engine Detail", "Data Entry",           "Historical  Data",
                                  "Charting",      "Terms and Conditions", " Contacts"};
  const char* const names[] = {"ShipDetails", "InputData", "HistoryData", "Charting", "Terms", "Contact"};
  ASSERT_EQ(Main().PageControl1().count(), 6);
  for (int page = 0; page < 6; ++page) {
    EXPECT_EQ(Main().PageControl1().tabText(page).toStdString(), captions[page]);
    EXPECT_EQ(Main().PageControl1().widget(page)->objectName().toStdString(), names[page]);
  }
  // The hidden edits hold their own names until a sample is loaded; the IMO number takes 7 characters.
  for (const char* name : {"txtSampleID", "txtEngineID", "txtCylOilFeedRate", "txtCOFRUnit"}) {
    auto* edit = Main().findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    // Each hidden edit shows its own object name as its text.
    EXPECT_EQ(edit->text().toStdString(), name);
    EXPECT_TRUE(edit->isHidden());
  }
  QLineEdit& imo_number = *Main().ShipDetails().LloydsNo;
  imo_number.clear();
  // Nine digits go in, but only the first seven stay, which proves the edit's length limit.
  imo_number.insert("123456789");
  EXPECT_EQ(imo_number.text().toStdString(), "1234567");
  // The first check allows the button to be hidden or disabled; the second requires it to be
  // disabled in any case.
  EXPECT_TRUE(Main().Entry().cmdMeasuredData->isHidden() || !Main().Entry().cmdMeasuredData->isEnabled());
  EXPECT_FALSE(Main().Entry().cmdMeasuredData->isEnabled());
  // The history and entry MCR captions differ by one trailing space, and each is checked exactly.
  EXPECT_EQ(Main().History().Fields.MCR->text().toStdString(), "100%MCR  ");
  EXPECT_EQ(Main().Entry().Fields.MCR->text().toStdString(), "100%MCR ");
}

// Each design name must match exactly one widget, so findChild by name is unambiguous. This is why
// the history page's copies carry the History prefix.
TEST_F(MainFormTest, ControlsCarryTheirDesignNames) {
  for (const char* name : {"ShipName",
                           "LloydsNo",
                           "BackupDate",
                           "ChangeVesselDatabase",
                           "CylinderOil",
                           "EngineSpecification",
                           "ConfigureCylinderOil",
                           "SystemList",
                           "DateSampled",
                           "EngineRunningHours",
                           "DateLanded",
                           "Port",
                           "Humidity",
                           "DripDrained",
                           "WaterDrained",
                           "ActualSpeed",
                           "ActualOutput",
                           "ComboUnitAO",
                           "AverageFuelOilConsumption",
                           "CylOilFeedConsumption",
                           "Temperature",
                           "Pressure",
                           "Viscosity",
                           "SulphurInFuel",
                           "SILevel",
                           "ALLevel",
                           "VLevel",
                           "Sodium",
                           "CylOilFeedRate",
                           "ComboUnitCOFR",
                           "actualLoad",
                           "MCR",
                           "MeasuredDataGrid",
                           "Remarks",
                           "Add",
                           "cmdSearch",
                           "cmdExtract",
                           "EngineList",
                           "HistoryDateSampled",
                           "HistoryEngineRunningHours",
                           "HistoryComboUnitAO",
                           "HistoryComboUnitCOFR",
                           "HistoryactualLoad",
                           "HistoryMCR",
                           "HistoryMeasuredDataGrid",
                           "HistoryRemarks",
                           "Update",
                           "Delete",
                           "ResetHistory",
                           "EngineDataSheet",
                           "Export",
                           "ComboEquip",
                           "ComboXAxis",
                           "ComboYAxis",
                           "ChartDateFrom",
                           "ChartDateTo",
                           "Chart",
                           "DrawChart",
                           "SaveChart",
                           "Memo1",
                           "StatusBar1",
                           "PageControl1"}) {
    EXPECT_EQ(Main().findChildren<QWidget*>(name).size(), 1) << name;
  }
  // Each unit list starts with an empty item. A reset selects that item by setting index 0.
  const std::vector<std::string> units{"", "KW", "BHP", "% MCR"};
  for (QComboBox* list : {Main().Entry().Fields.ComboUnitAO, Main().History().Fields.ComboUnitAO}) {
    ASSERT_EQ(list->count(), 4);
    for (int item = 0; item < 4; ++item) EXPECT_EQ(list->itemText(item).toStdString(), units[item]);
  }
  // Only items 1 and 2 of the feed-rate unit list are checked here.
  EXPECT_EQ(Main().Entry().Fields.ComboUnitCOFR->itemText(1).toStdString(), "g/kWh");
  EXPECT_EQ(Main().Entry().Fields.ComboUnitCOFR->itemText(2).toStdString(), "g/bhph");
}

// Both Port edits stop at 40 characters: inserting 50 leaves 40.
TEST_F(MainFormTest, ThePortEditsOfBothSamplePagesTakeNoMoreThanTheirColumnHolds) {
  for (QLineEdit* port : {Main().Entry().Fields.Port, Main().History().Fields.Port}) {
    SCOPED_TRACE(port->objectName().toStdString());
    port->clear();
    port->insert(QString(50, QChar('p')));
    EXPECT_EQ(port->text().size(), 40);
  }
}

// After show and one pass of the event loop, the frame sits where CentredTopLeft places a frame of
// its size in the screen's available area.
TEST_F(MainFormTest, TheWindowOpensCentredOnItsScreen) {
  Main().show();
  QApplication::processEvents();
  const QRect frame = Main().frameGeometry();
  const QRect available = Main().screen()->availableGeometry();
  EXPECT_EQ(frame.topLeft(), CentredTopLeft(frame.size(), available));
  // Where the screen is high enough, the space above the window is the space below it.
  if (frame.height() <= available.height()) {
    // A one-pixel difference is allowed for an odd leftover height. For example, 11 spare pixels
    // split into 5 above and 6 below.
    EXPECT_LE(std::abs((frame.top() - available.top()) - (available.bottom() - frame.bottom())), 1);
  }
}

// The first show gives each of the five vessel dialogs the database name "ShipData". It also sets
// both sample dates to the current date, cuts the three engine lists down to "Select One" and
// resets both measured grids.
TEST_F(MainFormTest, FirstShowHandsOverTheDatabaseNameAndClearsTheLists) {
  Main().show();
  for (TVesselForm* form : std::initializer_list<TVesselForm*>{
           &Forms().FormSearchEngineData(), &Forms().FormEngineDetails(), &Forms().FormCylinderOil(),
           &Forms().FormMeasuredData(), &Forms().FormUnitOils()}) {
    EXPECT_EQ(form->DatabaseName(), "ShipData") << form->objectName().toStdString();
  }
  EXPECT_EQ(Main().Entry().Fields.DateSampled->Text(), "3/7/2009");
  EXPECT_EQ(Main().History().Fields.DateSampled->Text(), "3/7/2009");
  // EngineList is cast to its QComboBox base, so all three lists fit in one initializer list.
  for (QComboBox* list : {Main().Entry().Fields.EngineCombo, Main().Charting().ComboEquip,
                          static_cast<QComboBox*>(Main().History().EngineList)}) {
    ASSERT_EQ(list->count(), 1) << list->objectName().toStdString();
    EXPECT_EQ(list->currentText().toStdString(), "Select One");
  }
  ExpectMeasuredGridReset(*Main().Entry().Fields.MeasuredDataGrid);
  ExpectMeasuredGridReset(*Main().History().Fields.MeasuredDataGrid);

  // FormShow runs once: showing the window again keeps what the lists hold.
  Main().History().EngineList->addItem("ME1 SAMPLE FOR 3/7/2009");
  Main().hide();
  Main().show();
  // A count of 2 shows that the second show did not clear or refill the list.
  EXPECT_EQ(Main().History().EngineList->count(), 2);
  Main().hide();
}

// A five-row grid filled in every cell, headers included, must get back its headers, widths and
// two rows from ResetMeasuredGrid.
TEST_F(MainFormTest, ResetMeasuredGridEmptiesEveryCellAndLeavesTwoRows) {
  TStringGrid& grid = *Main().Entry().Fields.MeasuredDataGrid;
  grid.SetRowCount(5);
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 7; ++column) grid.SetCell(column, row, "KORVEX CL 70");
  Main().ResetMeasuredGrid(grid);
  ExpectMeasuredGridReset(grid);
  // Rows that come back start empty.
  grid.SetRowCount(4);
  // Row 3 was dropped by the reset, so after growing the grid again it is empty rather than
  // holding its old text.
  EXPECT_EQ(grid.Cell(3, 3), "");
}

// SelectPage from code only changes the page. ChoosePage, as a user would, also runs the page
// handler, which may clear the status, reset the entry page and move focus.
TEST_F(MainFormTest, PageFlowRunsOnlyWhenTheUserChoosesAPage) {
  Main().show();
  Main().Entry().Fields.Port->setText("ROTTERDAM");
  Main().SetStatusText("Sample has been added");
  Main().SelectPage(pgDataEntry);  // by code: no handler
  EXPECT_EQ(Main().PageIndex(), pgDataEntry);
  EXPECT_EQ(Main().Entry().Fields.Port->text().toStdString(), "ROTTERDAM");
  EXPECT_EQ(Main().StatusText(), "Sample has been added");
  // No focus move was recorded, which shows the handler did not run.
  EXPECT_TRUE(prompts_.FocusMoves().empty());

  ChoosePage(pgEngineDetail);
  // Choosing Engine Detail keeps the status text.
  EXPECT_EQ(Main().StatusText(), "Sample has been added");
  ChoosePage(pgDataEntry);
  // Choosing Data Entry clears the status and resets the entry page, so Port is emptied and the
  // engine list shows "Select One" again.
  EXPECT_EQ(Main().StatusText(), "");
  EXPECT_EQ(Main().Entry().Fields.Port->text().toStdString(), "");
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->currentText().toStdString(), "Select One");
  for (int page : {pgHistoricalData, pgCharting, pgTerms, pgContacts}) {
    Main().SetStatusText("Sample has been updated");
    ChoosePage(page);
    // History and Charting clear the status, while Terms and Contacts keep it. The ternary relies
    // on pgHistoricalData and pgCharting being no greater than pgCharting, and pgTerms and
    // pgContacts being greater.
    EXPECT_EQ(Main().StatusText(), page <= pgCharting ? "" : "Sample has been updated") << page;
  }
  // Six page choices give five focus moves, one per page that moves focus, in the order the pages
  // were chosen.
  EXPECT_EQ(prompts_.FocusMoves(),
            (std::vector<std::string>{"ShipName", "SystemList", "EngineList", "ComboEquip", "Memo1"}));
  Main().hide();
}

// ResetEntryPage empties every sample edit, including the hidden feed-rate edits, and the remarks.
// It sets the unit and engine lists to index 0, sets the sample date back to the current date and
// clears the landed date. It leaves txtSampleID as it was and resets the grid.
TEST_F(MainFormTest, ResetEntryPageClearsTheSampleButKeepsMeasuredAt) {
  Main().show();
  const TEntryPageControls& page = Main().Entry();
  const TSamplePageControls& f = page.Fields;
  for (QLineEdit* edit : {f.Port,
                          f.EngineRunningHours,
                          f.ActualSpeed,
                          f.ActualOutput,
                          f.SulphurInFuel,
                          f.ALLevel,
                          f.SILevel,
                          f.VLevel,
                          f.Viscosity,
                          f.Sodium,
                          f.AverageFuelOilConsumption,
                          f.CylOilFeedConsumption,
                          f.Pressure,
                          f.Temperature,
                          f.Humidity,
                          f.WaterDrained,
                          f.DripDrained,
                          f.CylOilFeedRate,
                          page.txtCylOilFeedRate,
                          page.txtCOFRUnit})
    edit->setText("12500");
  f.Remarks->setPlainText("Liner lacquering on unit 3");
  f.ComboUnitAO->setCurrentIndex(2);
  f.ComboUnitCOFR->setCurrentIndex(1);
  // A different sample date, so the reset must write the current date back.
  f.DateSampled->SetDate(rtl::EncodeDate(2008, 11, 30));
  f.DateLanded->SetText("12/2/2008");
  f.MCR->setChecked(true);
  f.MeasuredDataGrid->SetRowCount(7);
  // A value in row 6 of a seven-row grid, which the reset must drop along with the row.
  f.MeasuredDataGrid->SetCell(3, 6, "45");

  Main().ResetEntryPage();
  for (QLineEdit* edit : {f.Port,
                          f.EngineRunningHours,
                          f.ActualSpeed,
                          f.ActualOutput,
                          f.SulphurInFuel,
                          f.ALLevel,
                          f.SILevel,
                          f.VLevel,
                          f.Viscosity,
                          f.Sodium,
                          f.AverageFuelOilConsumption,
                          f.CylOilFeedConsumption,
                          f.Pressure,
                          f.Temperature,
                          f.Humidity,
                          f.WaterDrained,
                          f.DripDrained,
                          f.CylOilFeedRate,
                          page.txtCylOilFeedRate,
                          page.txtCOFRUnit})
    EXPECT_EQ(edit->text().toStdString(), "") << edit->objectName().toStdString();
  EXPECT_EQ(f.Remarks->toPlainText().toStdString(), "");
  EXPECT_EQ(f.ComboUnitAO->currentIndex(), 0);
  EXPECT_EQ(f.ComboUnitCOFR->currentIndex(), 0);
  EXPECT_EQ(f.EngineCombo->currentIndex(), 0);
  EXPECT_EQ(f.DateSampled->Text(), "3/7/2009");
  EXPECT_EQ(f.DateLanded->Text(), "");
  EXPECT_TRUE(f.MCR->isChecked());
  // txtSampleID still holds its own name, so the reset does not touch it.
  EXPECT_EQ(page.txtSampleID->text().toStdString(), "txtSampleID");
  ExpectMeasuredGridReset(*f.MeasuredDataGrid);
  Main().hide();
}

// ResetHistoryPage clears the history page's sample fields but keeps its engine list, its checked
// actualLoad radio and the entry page's txtSampleID.
TEST_F(MainFormTest, ResetHistoryPageKeepsTheSampleIdentityAndTheList) {
  Main().show();
  const THistoryPageControls& page = Main().History();
  const TSamplePageControls& f = page.Fields;
  for (QLineEdit* edit :
       {f.Port, f.EngineRunningHours, f.ActualSpeed, f.ActualOutput, f.SulphurInFuel, f.ALLevel, f.SILevel,
        f.VLevel, f.Viscosity, f.Sodium, f.AverageFuelOilConsumption, f.CylOilFeedConsumption, f.Pressure,
        f.Temperature, f.Humidity, f.WaterDrained, f.DripDrained, f.CylOilFeedRate})
    edit->setText("7.5");
  f.Remarks->setPlainText("Sample landed late");
  f.ComboUnitAO->setCurrentIndex(3);
  f.ComboUnitCOFR->setCurrentIndex(2);
  f.DateLanded->SetText("3/9/2009");
  f.actualLoad->setChecked(true);
  page.EngineList->clear();
  // The single list item carries data 12, and txtSampleID gets the same "12", which shows that
  // neither is reset.
  page.EngineList->addItem("ME1", 12);
  Main().Entry().txtSampleID->setText("12");

  Main().ResetHistoryPage();
  for (QLineEdit* edit :
       {f.Port, f.EngineRunningHours, f.ActualSpeed, f.ActualOutput, f.SulphurInFuel, f.ALLevel, f.SILevel,
        f.VLevel, f.Viscosity, f.Sodium, f.AverageFuelOilConsumption, f.CylOilFeedConsumption, f.Pressure,
        f.Temperature, f.Humidity, f.WaterDrained, f.DripDrained, f.CylOilFeedRate})
    EXPECT_EQ(edit->text().toStdString(), "") << edit->objectName().toStdString();
  EXPECT_EQ(f.Remarks->toPlainText().toStdString(), "");
  EXPECT_EQ(f.ComboUnitAO->currentIndex(), 0);
  EXPECT_EQ(f.ComboUnitCOFR->currentIndex(), 0);
  EXPECT_EQ(f.DateSampled->Text(), "3/7/2009");
  EXPECT_EQ(f.DateLanded->Text(), "");
  // Unlike the entry reset, this reset leaves the load radio on actualLoad.
  EXPECT_TRUE(f.actualLoad->isChecked());
  EXPECT_EQ(page.EngineList->currentText().toStdString(), "ME1");
  EXPECT_EQ(Main().Entry().txtSampleID->text().toStdString(), "12");
  ExpectMeasuredGridReset(*f.MeasuredDataGrid);
  Main().hide();
}

// ResetChartCombos puts both axis lists back on "Select One" and keeps their five items.
TEST_F(MainFormTest, ResetChartCombosSelectsSelectOne) {
  const TChartingControls& chart = Main().Charting();
  chart.ComboXAxis->setCurrentIndex(2);
  chart.ComboYAxis->setCurrentIndex(3);
  Main().ResetChartCombos();
  EXPECT_EQ(chart.ComboXAxis->currentText().toStdString(), "Select One");
  EXPECT_EQ(chart.ComboYAxis->currentText().toStdString(), "Select One");
  EXPECT_EQ(chart.ComboXAxis->count(), 5);
  EXPECT_EQ(chart.ComboYAxis->itemText(1).toStdString(), "Iron (ppm)");
  EXPECT_EQ(chart.ComboXAxis->itemText(3).toStdString(), "BN (mg KOH/g)");
}

TEST_F(MainFormTest, MasterDataButtonsShowTheirDialogsModally) {
  // The three modal expectations are queued in the order of the clicks, and each dialog answers
  // mrCancel.
  prompts_.ExpectModal("FormCylinderOil", mrCancel)
      .ExpectModal("FormEngineDetails", mrCancel)
      .ExpectModal("FormUnitOils", mrCancel);
  Main().ShipDetails().CylinderOil->click();
  Main().ShipDetails().EngineSpecification->click();
  Main().ShipDetails().ConfigureCylinderOil->click();
}

TEST_F(MainFormTest, PublishedHandlersShowTheirMessages) {
  // Button1Click shows "ShipData" with no caption; FormHelp shows "HELP" with the caption
  // "Message".
  prompts_.ExpectMessage("ShipData", kNoCaption).ExpectMessage("HELP", "Message");
  Main().Button1Click();
  Main().FormHelp();
}

TEST_F(MainFormTest, TabsAreDrawnAlikeInTheFormColour) {
  Main().show();
  QTabBar& tabs = *Main().PageControl1().tabBar();
  // grab renders the tab bar into an image, so single pixels can be read back.
  QImage image = tabs.grab().toImage();
  for (int index : {0, 1, 5}) {
    QRect rect = tabs.tabRect(index);
    // Tabs 0, 1 and 5 stand for all of them: each is 160 pixels wide.
    EXPECT_EQ(rect.width(), 160);
    // The caption starts at left + 4, top + 4: the corner and the bottom edge are background.
    for (QPoint point : {rect.topLeft() + QPoint(1, 1), rect.bottomRight() - QPoint(1, 1)})
      EXPECT_EQ(QColor(image.pixel(point)), kFormBackground) << index;
  }
  EXPECT_TRUE(tabs.font().bold());
  EXPECT_EQ(tabs.font().pixelSize(), 13);
  Main().hide();
}

TEST_F(MainFormTest, StatusTextTurnsRedAndDatesFollowTheShortFormat) {
  auto* status = Main().findChild<QLabel*>("StatusBar1Text");
  ASSERT_NE(status, nullptr);
  Main().SetStatusText("Sample has been deleted");
  // SetStatusTextRed changes only the colour of the label's text, not the text itself.
  Main().SetStatusTextRed();
  EXPECT_EQ(status->text().toStdString(), "Sample has been deleted");
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // IsDateText accepts the slash-separated short date and rejects a dot-separated one.
  EXPECT_TRUE(TFormMain::IsDateText("3/7/2009"));
  EXPECT_FALSE(TFormMain::IsDateText("7.3.2009"));
}

}  // namespace
}  // namespace app
