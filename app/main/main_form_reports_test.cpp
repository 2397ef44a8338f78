// The history page's reports over a vessel database: the engine data sheet of the sample picked in
// the search dialog and the workbook extract of every sample, through the prompts.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <filesystem>
#include <memory>
#include <string>

#include "app/dialogs/search_engine_data_form.h"
#include "app/drop_down_list.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/reports/data_sheet_form.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/ship_data_rows.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

using testing::TScriptedPrompts;

class MainFormReportsTest : public testing::TMainFormFixture {
 protected:
  TDropDownList& SampleList() { return *Main().History().EngineList; }
  // A sample shows in the history page's list.
  void ShowASample() {
    SampleList().addItem("ME1 - 3/7/2009");
    SampleList().setCurrentIndex(SampleList().count() - 1);
  }
  // A vessel database open as "ShipData".
  void OpenShipData() { Forms(); }
  // The vessel, one engine of 10000 BHP with two units, and one sample with readings on unit 1.
  int64_t AddVesselEngineAndSample(const std::string& designation = "ME1") {
    testing::ExecShipData("INSERT INTO ShipDetails VALUES ('NORDIC MARINER','9321483','')");
    const int64_t oil = testing::AddOil("TALVENA XT 70");
    const int64_t engine = testing::AddEngine(designation, oil, 2);
    testing::ExecShipData(
        "UPDATE ShipEngine SET MaxOutput = 10000, MaxOutputUnit = 'BHP', PistonClearingRing = 'YES', "
        "LubricatorType = 'LOAD,,RPM,~ALPHA' WHERE EngineID = " +
        std::to_string(engine));
    testing::TSampleValues values;
    values.DateSampled = rtl::EncodeDate(2009, 3, 7);
    values.ActualOutput = "85";
    values.ActualOutputUnit = "% MCR";
    const int64_t sample = testing::AddSample(engine, values);
    testing::AddReadings(sample, {{1, oil, "12", "55", "0.3", "1.2"}, {2, oil, "", "", "", "1.2"}});
    return sample;
  }
  // Picks the newest sample in the search dialog, as the user does.
  void PickNewestSample() {
    TFormSearchEngineData& search = Forms().FormSearchEngineData();
    search.SetDatabaseName("ShipData");
    search.FormShow();
    search.cmdSelectClick();
  }
};

TEST_F(MainFormReportsTest, TheDataSheetAsksForASampleFirst) {
  // The list as the page shows it before a sample is chosen.
  SampleList().clear();
  SampleList().addItem(" Select One ");
  prompts_.ExpectMessage("Please select an Engine Designation", "Value Missing", TMessageButtons::Ok, mrOk);
  Main().History().EngineDataSheet->click();
  EXPECT_TRUE(prompts_.AllShown());
  ASSERT_FALSE(prompts_.FocusMoves().empty());
  EXPECT_EQ(prompts_.FocusMoves().back(), "EngineList");
}

TEST_F(MainFormReportsTest, TheDataSheetOfTheLastPickIsPreviewed) {
  OpenShipData();
  AddVesselEngineAndSample();
  ShowASample();
  // Before any pick the SampleID is 0: the reset sheet with the vessel, still previewed.
  prompts_.ExpectPrintPreview("FormDataSheet");
  Main().History().EngineDataSheet->click();
  const TFormDataSheet& sheet = Forms().FormDataSheet();
  EXPECT_EQ(sheet.Caption("NoOfSamples"), "0");
  EXPECT_EQ(sheet.Caption("ShipName"), "NORDIC MARINER");
  EXPECT_EQ(sheet.Caption("System"), "");

  PickNewestSample();
  prompts_.ExpectPrintPreview("FormDataSheet");
  Main().History().EngineDataSheet->click();
  EXPECT_EQ(sheet.Caption("System"), "ME1-NORDHAV-6S60MC-C");
  EXPECT_EQ(sheet.Caption("ActualOutput"), "8500");
  EXPECT_EQ(sheet.Caption("ActualOutputMCR"), "85");
  EXPECT_EQ(sheet.Caption("MaxOutputBhp"), "Bhp  X");
  EXPECT_EQ(sheet.Caption("LoadDependent"), "Load dependent   X");
  EXPECT_EQ(sheet.Caption("PistonRingsYes"), "Yes  X");
  // Unit 2 has no reading: it does not count.
  EXPECT_EQ(sheet.Caption("NoOfSamples"), "1");
  EXPECT_TRUE(sheet.MemoLines("Remarks2").empty());

  // A decimal maximum output goes to the exception display; no preview.
  testing::ExecShipData("UPDATE ShipEngine SET MaxOutput = 10000.5");
  prompts_.ExpectException("'10000.5' is not a valid integer value");
  Main().History().EngineDataSheet->click();
  EXPECT_TRUE(prompts_.AllShown());
}

TEST_F(MainFormReportsTest, TheExportWritesOnlyWhenANameIsChosen) {
  OpenShipData();
  AddVesselEngineAndSample();
  TFileDialogRequest save_excel;
  save_excel.Filter = "XLS (*.xls)|*.xls";
  save_excel.DefaultExtension = "xls";
  save_excel.AskBeforeReplace = false;
  const std::filesystem::path target = std::filesystem::path(folder_.Path()) / "extract.xls";
  prompts_.ExpectSaveFile(save_excel, std::nullopt);
  Main().History().Export->click();
  EXPECT_FALSE(std::filesystem::exists(target));
  prompts_.ExpectSaveFile(save_excel, target.string());
  Main().History().Export->click();
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(prompts_.AllShown());
}

TEST_F(MainFormReportsTest, AnEngineNamedSheet1StopsTheExport) {
  OpenShipData();
  AddVesselEngineAndSample("SHEET1");
  prompts_.ExpectException("Sheet name \"SHEET1\" allready exists");
  Main().History().Export->click();
  EXPECT_TRUE(prompts_.AllShown());
}

}  // namespace
}  // namespace app
