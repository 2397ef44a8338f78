// The search dialog's data sheet and extract over a vessel database.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/dialogs/search_engine_data_form.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/testing/sample_workbook_reader.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/ship_data_rows.h"
#include "app/testing/test_application.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

// Each test gets a fresh dialog and data sheet form, its own scripted prompts and temporary
// folder; members are built in declaration order, so the Qt application and format settings exist
// before either form.
class SearchDialogReportsTest : public ::testing::Test {
 protected:
  SearchDialogReportsTest() {
    search_.SetDatabaseName("ShipData");
    // The dialog fills this form when it generates a data sheet, so the test reads the sheet's
    // captions from sheet_.
    search_.SetDataSheet(&sheet_);
  }

  // Two samples of ME1, listed in the dialog.
  void ShowTwoSamples() {
    // Both samples belong to one engine ME1 on this oil; the second is sampled later and alone
    // carries running hours, a g/bhph feed rate unit, MCR and one reading for unit 2.
    const int64_t oil = testing::AddOil("TALVENA XT 70");
    const int64_t engine = testing::AddEngine("ME1", oil, 2);
    testing::TSampleValues values;
    values.DateSampled = rtl::EncodeDate(2009, 3, 7);
    first_ = testing::AddSample(engine, values);
    values.DateSampled = rtl::EncodeDate(2009, 5, 2);
    values.EngineRunningHours = "13100";
    values.CylOilFeedRateUnit = "g/bhph";
    values.MeasuredAt = "MCR";
    newest_ = testing::AddSample(engine, values);
    testing::AddReadings(newest_, {{2, oil, "18", "52", "0.4", ""}});
    // Listing the samples makes the newest one the current row, as the next test relies on.
    search_.FormShow();
  }

  QApplication& application_ = testing::TestApplication();
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-search-reports-"};
  testing::TShipDataFile ship_data_;
  testing::TScriptedPrompts prompts_;
  // prompts_ is declared above search_, which takes it by reference when it is built.
  TFormSearchEngineData search_{prompts_};
  TFormDataSheet sheet_;
  int64_t first_ = 0;
  int64_t newest_ = 0;
};

// Each text, the empty one included, fails the whole-number conversion and throws EConvertError
// before any statement is built.
TEST_F(SearchDialogReportsTest, ASampleIdThatIsNoWholeNumberReachesNoStatement) {
  for (const char* sample_id : {"42 OR 1=1", "42) UNION SELECT ShipName FROM ShipDetails --", ""}) {
    EXPECT_THROW(search_.GenerateSampleDataSheet(sample_id), rtl::EConvertError) << sample_id;
  }
  // The caption keeps its default text, so nothing was filled into the sheet.
  EXPECT_EQ(sheet_.Caption("System"), "System");
}

// With no selection the current row alone is used; the captions checked are the newest sample's
// values as the sheet fill writes them.
TEST_F(SearchDialogReportsTest, TheDataSheetOfOneRowOnly) {
  ShowTwoSamples();
  // The current row is the newest sample.
  EXPECT_EQ(search_.SelectedSampleIdList(), std::to_string(newest_));
  prompts_.ExpectPrintPreview("FormDataSheet");
  search_.cmdGenEngSheetClick();
  EXPECT_EQ(sheet_.Caption("System"), "ME1");
  EXPECT_EQ(sheet_.Caption("CylOilFeedRateKw"), "2");
  EXPECT_EQ(sheet_.Caption("CylOilFeedRateBph"), "1.2");
  EXPECT_EQ(sheet_.Caption("MCR"), "X   %MCR");
  EXPECT_EQ(sheet_.Caption("NoOfSamples"), "1");

  // After select-all the list holds both ids in listing order, newest first; with two rows the
  // click only shows the message, and AllShown confirms every scripted prompt, the earlier preview
  // included, was met.
  search_.SetMultiSelect(true);
  search_.cmdSelectAllClick();
  EXPECT_EQ(search_.SelectedSampleIdList(), std::to_string(newest_) + "," + std::to_string(first_));
  prompts_.ExpectMessage("Please select only 1 Sample when Generating an Engine Data Sheet", kNoCaption);
  search_.cmdGenEngSheetClick();
  EXPECT_TRUE(prompts_.AllShown());
}

TEST_F(SearchDialogReportsTest, TheExtractOfTheSelectedRow) {
  ShowTwoSamples();
  // The scripted save dialog expects exactly the request the dialog builds and answers with a path
  // inside the temporary folder.
  TFileDialogRequest save_dialog;
  save_dialog.Filter = "Microsoft Excel (*.xls)|*.xls";
  save_dialog.DefaultExtension = "xls";
  save_dialog.AskBeforeReplace = false;
  const std::string path = (std::filesystem::path(folder_.Path()) / "selected.xls").string();
  prompts_.ExpectSaveFile(save_dialog, path);
  search_.cmdExtractDataClick();
  const testing::TReadWorkbook book = testing::ReadSampleWorkbook(path);
  // The reader's full output goes into the failure message, so a script error shows when no sheet
  // was read.
  ASSERT_EQ(book.Sheets.size(), 1u) << book.Output;
  const testing::TReadSheet& sheet = book.Sheets[0];
  EXPECT_EQ(sheet.Name, "ME1");
  EXPECT_EQ(sheet.Text(0, 0), "System");
  EXPECT_EQ(sheet.Text(0, 1), "ME1");
  EXPECT_EQ(sheet.Text(11, 0), "Cyl. Oil FeedRate");
  EXPECT_EQ(sheet.Text(11, 1), "1.2");
  EXPECT_EQ(sheet.Text(19, 0), "Unit 2");
  EXPECT_EQ(sheet.Text(19, 1), "18");
  // Only the current sample is extracted, so values fill column 1 and column 2 stays empty.
  EXPECT_FALSE(sheet.Has(0, 2));
}

}  // namespace
}  // namespace app
