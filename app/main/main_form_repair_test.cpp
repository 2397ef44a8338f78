// A vessel database left marked by a save that was cut short: starting the program asks whether
// to repair it, and a repair chosen is followed by what it did (records copied per table, and
// that the last interrupted save may be incomplete); the file as it was and the repair's log stay
// in the Data folder.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_dialogs_form.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

// The header's state byte: 1 while a commit writes its pages.
constexpr std::streamoff kStateOffset = 42;

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's engine with its own dialogs over the scripted prompts.
class MainFormRepairTest : public ::testing::Test {
 protected:
  MainFormRepairTest() { std::filesystem::create_directories(ShipDataFile().parent_path()); }
  ~MainFormRepairTest() override { forms_.reset(); }

  std::filesystem::path DataFolder() const { return std::filesystem::path(folder_.Path()); }
  std::filesystem::path ShipDataFile() const { return DataFolder() / "Data" / "ShipData.qvx"; }

  // The vessel, one engine and a sample of three units, then the mark a killed save leaves.
  void PrepareInterruptedShipData() {
    CreateVesselDatabase(ShipDataFile());
    {
      qvx::TQVXDatabase database;
      database.SetDatabaseName("RepairFixture");
      database.SetDatabaseFileName(ShipDataFile().string());
      database.Open();
      for (const std::string statement :
           {"INSERT INTO ShipDetails (ShipName, LloydsNo) VALUES ('NORDIC STAR', '1234567')",
            "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders) VALUES ('ME PORT', 3)",
            "INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (1, '3/1/2009', "
            "21000)",
            "INSERT INTO MeasuredData VALUES (1, 1, 1, 40, 60, null)",
            "INSERT INTO MeasuredData VALUES (1, 2, 1, 42, 61, null)",
            "INSERT INTO MeasuredData VALUES (1, 3, 1, 44, 62, null)"}) {
        qvx::TQVXQuery query;
        query.SetDatabaseName("RepairFixture");
        query.SetSQL(statement);
        query.ExecSQL();
      }
    }
    std::fstream file(ShipDataFile(), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(kStateOffset);
    file.put('\1');
  }

  // First, so that the widgets below find it.
  QApplication& application_ = testing::TestApplication();
  rtl::testing::TempFolder folder_{"korvex-main-repair-"};
  rtl::FakeClock clock_{0, testing::kMainFormNoonMilliseconds};
  rtl::ScopedDefaultClock installed_clock_{clock_};
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  testing::TScriptedPrompts prompts_;
  TEngineDialogsForm engine_dialogs_{prompts_, clock_};
  TProgramEngine engine_{&engine_dialogs_};
  std::unique_ptr<TApplicationForms> forms_;
};

TEST_F(MainFormRepairTest, ARepairChosenAtStartSaysWhatItCopiedAndKeepsTheFileAndItsLog) {
  PrepareInterruptedShipData();
  const std::string before = FileBytes(ShipDataFile());
  const std::string data = (DataFolder() / "Data" / "ShipData.qvx").string();
  const std::string outcome =
      "The database was repaired. The file as it was is kept as \"" + data +
      ".bak\".\r\n\r\nRecords copied:\r\n  ShipDetails: 1 record\r\n  ShipEngine: 1 record\r\n"
      "  SampleData: 1 record\r\n  MeasuredData: 3 records\r\n  Lubricant: 0 records\r\n"
      "  Cylinder: 0 records\r\n\r\nThe work of the last save that was interrupted may be incomplete: "
      "please check the most recent entries.\r\nThe repair's log is in \"" +
      data + ".log\".\r\n";
  prompts_
      .ExpectMessage("Database file was not correctly closed last time. Do you want to repair it?",
                     std::string(kEngineConfirmCaption), TMessageButtons::YesNo, mrYes)
      .ExpectMessage(outcome, std::string(kEngineWarningCaption));
  forms_ = std::make_unique<TApplicationForms>(prompts_, DataFolder());
  EXPECT_TRUE(prompts_.AllShown());
  EXPECT_TRUE(forms_->FormMain().ShipDB()->Connected());
  EXPECT_TRUE(FileBytes(ShipDataFile().string() + ".bak") == before);
  EXPECT_EQ(FileBytes(ShipDataFile().string() + ".log").rfind("The database was repaired.", 0), 0u);
}

}  // namespace
}  // namespace app
