// The main window on the vessel database: the first start builds the default database, a vessel
// record decides the start page, the engine and sample lists come ordered with their ids, and the
// Charting page refills its engine list.

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "app/drop_down_list.h"
#include "app/main/main_form.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/schema/vocabularies.h"
#include "engine/components/table_component.h"

namespace app {
namespace {

using MainFormDataTest = testing::TMainFormFixture;

// The items of a list with their item objects; "Select One" carries none (-1 here).
std::vector<std::pair<std::string, int>> ItemsOf(const QComboBox& list) {
  // Items without data, such as the placeholder, become -1, so a whole list can be compared with
  // one vector.
  std::vector<std::pair<std::string, int>> items;
  for (int i = 0; i < list.count(); ++i)
    items.emplace_back(list.itemText(i).toStdString(),
                       list.itemData(i).isValid() ? list.itemData(i).toInt() : -1);
  return items;
}

// Each engine gets six cylinders. Its id comes from the table, so in a fresh database the n-th
// insert gets id n, which the expected lists below assume.
std::string EngineInsert(const char* designation) {
  return std::string("INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders) VALUES ('") + designation +
         "', 6)";
}

// The file is absent before the form exists, so building the form must create the default database
// with every vessel table empty.
TEST_F(MainFormDataTest, FirstStartBuildsTheDefaultDatabaseAndStartsOnEngineDetail) {
  ASSERT_FALSE(std::filesystem::exists(ShipDataFile()));
  // Calling Main() alone runs the form's start-up that opens or builds the database.
  Main();
  EXPECT_TRUE(std::filesystem::is_regular_file(ShipDataFile()));
  EXPECT_EQ(Main().ShipDB()->DatabaseName(), "ShipData");
  EXPECT_TRUE(Main().ShipDB()->Connected());
  EXPECT_TRUE(Main().ShipEngine().Active());
  EXPECT_FALSE(Main().DBTable().Active());
  // Each table is opened through its own object on the database name, so the counts do not depend
  // on the form's components.
  for (std::string_view table_name : kVesselTables) {
    qvx::TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(std::string(table_name));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0) << table_name;
  }
  EXPECT_EQ(Main().PageIndex(), pgEngineDetail);
  EXPECT_FALSE(Main().ShipDetails().cmdShipDetailsAdd->isHidden());
  EXPECT_TRUE(Main().ShipDetails().cmdShipDetailsSave->isHidden());
  EXPECT_EQ(Main().StatusText(), "");
  // The expected message is queued before the click, so the scripted prompts can match the one
  // Button1Click shows.
  prompts_.ExpectMessage("ShipData", kNoCaption);
  Main().Button1Click();
}

// A ShipDetails row switches the start page to Data Entry and shows Update in place of Add, with
// the row's values in the vessel fields.
TEST_F(MainFormDataTest, VesselRecordStartsOnDataEntryWithUpdateAndTheVesselShown) {
  PrepareShipData(
      {"INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', "
       "'9321483', '07-Mar-2009')"});
  EXPECT_EQ(Main().PageIndex(), pgDataEntry);
  EXPECT_FALSE(Main().ShipDetails().cmdShipDetailsSave->isHidden());
  EXPECT_TRUE(Main().ShipDetails().cmdShipDetailsAdd->isHidden());
  EXPECT_EQ(Main().ShipDetails().ShipName->text().toStdString(), "NORDIC STAR");
  EXPECT_EQ(Main().ShipDetails().LloydsNo->text().toStdString(), "9321483");
  EXPECT_EQ(Main().ShipDetails().BackupDate->text().toStdString(), "07-Mar-2009");
  EXPECT_EQ(Main().StatusText(), "");
  EXPECT_FALSE(Main().DBTable().Active());
  // Selected by code: the entry page's flow did not run.
  EXPECT_TRUE(prompts_.FocusMoves().empty());
}

// Only the exact default path is built on demand. Opening any other missing file throws and leaves
// no file behind.
TEST_F(MainFormDataTest, MissingFileOtherThanTheDefaultIsNotBuilt) {
  Main();
  const std::filesystem::path other = DataFolder() / "Data" / "Vessel.qvx";
  Main().ShipDB()->Close();
  Main().ShipDB()->SetDatabaseFileName(other.string());
  EXPECT_THROW(Main().ShipDB()->Open(), std::exception);
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(MainFormDataTest, EngineListsComeOrderedByDesignationCarryingTheirIds) {
  PrepareShipData({EngineInsert("ME PORT"), EngineInsert("AUX ENGINE 2"), EngineInsert("ME STBD"),
                   EngineInsert("AUX ENGINE 1")});
  Main().show();
  // The ids follow insert order while the text follows designation order. For example, AUX ENGINE
  // 1 was inserted fourth and is listed first with id 4, which shows the list is sorted and each
  // item keeps its own EngineID.
  const std::vector<std::pair<std::string, int>> expected{
      {"Select One", -1}, {"AUX ENGINE 1", 4}, {"AUX ENGINE 2", 2}, {"ME PORT", 1}, {"ME STBD", 3}};
  EXPECT_EQ(ItemsOf(*Main().Entry().Fields.EngineCombo), expected);
  EXPECT_EQ(ItemsOf(*Main().Charting().ComboEquip), expected);
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->currentIndex(), 0);
  EXPECT_EQ(Main().Charting().ComboEquip->currentIndex(), 0);

  // Entering Data Entry refills its list: an engine added meanwhile is there.
  Main().Query().SetSQL(EngineInsert("BOILER FEED"));
  Main().Query().ExecSQL();
  ChoosePage(pgDataEntry);
  // BOILER FEED was inserted fifth, sorts third among the engines at index 3, and keeps id 5.
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->itemText(1).toStdString(), "AUX ENGINE 1");
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->itemText(3).toStdString(), "BOILER FEED");
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->itemData(3).toInt(), 5);
  Main().hide();
}

TEST_F(MainFormDataTest, ChartingRefillsItsEngineListAndKeepsTheChosenEngineWhileListed) {
  PrepareShipData({EngineInsert("ME PORT"), EngineInsert("ME STBD")});
  Main().show();
  QComboBox& equip = *Main().Charting().ComboEquip;
  // Selects by text, so the check after the refill shows the choice was kept by engine rather than
  // by index.
  equip.setCurrentIndex(equip.findText("ME STBD"));
  Main().Query().SetSQL(EngineInsert("AUX ENGINE 1"));
  Main().Query().ExecSQL();
  ChoosePage(pgCharting);
  EXPECT_EQ(ItemsOf(equip), (std::vector<std::pair<std::string, int>>{
                                {"Select One", -1}, {"AUX ENGINE 1", 3}, {"ME PORT", 1}, {"ME STBD", 2}}));
  EXPECT_EQ(equip.currentText().toStdString(), "ME STBD");

  // The chosen engine is gone: the list falls back to "Select One".
  ChoosePage(pgEngineDetail);
  qvx::TQVXTable& engines = Main().ShipEngine();
  // Deletes through the form's own ShipEngine table, so the next refill reads the changed rows.
  for (engines.First(); !engines.Eof(); engines.Next()) {
    if (engines.FieldByName("EngineDesignation").AsString() == "ME STBD") {
      engines.Delete();
      break;
    }
  }
  ChoosePage(pgCharting);
  // Three items remain, the placeholder and two engines, and the selection falls back to index 0.
  EXPECT_EQ(equip.count(), 3);
  EXPECT_EQ(equip.currentIndex(), 0);
  Main().hide();
}

TEST_F(MainFormDataTest, SampleListShowsTheNewestSampleFirstWithItsId) {
  PrepareShipData({
      EngineInsert("ME PORT"),
      EngineInsert("AUX ENGINE 1"),
      "INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (1, 12500, '3/7/2009')",
      "INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (2, 800, '11/30/2008')",
      "INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (1, 13100, '4/2/2009')",
      // A sample whose engine is gone is not listed.
      "INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (9, 400, '5/1/2009')",
  });
  Main().show();
  Main().RefillSampleList();
  // The order follows the sample dates, not the ids. Sample 3 (4/2/2009) comes before 1 (3/7/2009)
  // and 2 (11/30/2008), and sample 4 is missing because its EngineID 9 has no engine.
  EXPECT_EQ(ItemsOf(*Main().History().EngineList),
            (std::vector<std::pair<std::string, int>>{{"Select One", -1},
                                                      {"ME PORT SAMPLE FOR 4/2/2009", 3},
                                                      {"ME PORT SAMPLE FOR 3/7/2009", 1},
                                                      {"AUX ENGINE 1 SAMPLE FOR 11/30/2008", 2}}));
  EXPECT_EQ(Main().History().EngineList->currentIndex(), 0);
  // Filling the list by code moves no focus.
  EXPECT_TRUE(prompts_.FocusMoves().empty());
  Main().hide();
}

}  // namespace
}  // namespace app
