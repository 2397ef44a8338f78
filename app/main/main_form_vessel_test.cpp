// The vessel record, the backup at close (the clock fixed at 7 March 2009, English month names)
// and Change Vessel Database, on vessel databases in the test's own data folder.

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "app/drop_down_list.h"
#include "app/main/testing/main_form_test_support.h"
#include "app/schema/vocabularies.h"
#include "engine/components/table_component.h"

namespace app {
namespace {

using Rows = std::vector<std::string>;

// The message ChooseBackupTarget shows each time it refuses a target. The save dialog then opens
// again.
const char* const kBackupRefusal =
    "A backup can only replace an earlier backup of the same name. Please choose another file name.";

// The question FormClose asks, built from the backup date the window shows. An empty date gives
// "...was on . Do you...".
std::string BackupQuestion(const std::string& last_backup) {
  return "The last backup of your database was on " + last_backup +
         ". Do you want to backup your database now? ";
}

// Adds helpers to the main-form fixture for preparing vessel data, the expected dialog requests,
// reading file contents and capturing status texts.
class MainFormVesselTest : public testing::TMainFormFixture {
 protected:
  // The default database with a vessel record, an oil, an engine and a sample.
  void PrepareVessel(const std::string& backup_date = "") {
    // One row in each of the six vessel tables, linked through id 1: oil 1, engine 1 and sample 1.
    PrepareShipData({
        "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', '1234567', '" +
            backup_date + "')",
        "INSERT INTO Lubricant (ProductName) VALUES ('AXENOR S6')",
        "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('MAIN ENGINE', 2, 1)",
        "INSERT INTO Cylinder VALUES (1,1,1,'Y')",
        "INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (1, '3/1/2009', 12500)",
        "INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron) VALUES (1, 1, 1, 35.5)",
    });
  }

  TFileDialogRequest BackupRequest() const {
    // The save request FormClose must make: the filter, an extension without a dot, the Data
    // folder and the proposed name. The proposed name is the date, "-" and the IMO number, so the
    // fixed date and IMO 1234567 give "07-Mar-2009-1234567".
    return {"QVX (*.qvx)|*.qvx", "qvx", (DataFolder() / "Data").string(), "07-Mar-2009-1234567"};
  }
  TFileDialogRequest OpenRequest() const {
    // The open request's extension keeps its leading dot, unlike the save request, and each is
    // expected as it is.
    return {"QVX (*.qvx)|*.qvx", ".qvx", (DataFolder() / "Data").string(), ""};
  }
  // The answer the tests give to the save dialog: the proposed name plus ".qvx" in the Data
  // folder.
  std::string BackupFile() const { return (DataFolder() / "Data" / "07-Mar-2009-1234567.qvx").string(); }

  // Every field of every row of the tables of a file (the six by default), as text.
  static Rows Contents(const std::filesystem::path& file, const std::vector<std::string_view>& tables = {
                                                              kVesselTables.begin(), kVesselTables.end()}) {
    // Reads the file through its own connection named "VesselContents", separate from the window's
    // ShipDB.
    qvx::TQVXDatabase database;
    database.SetDatabaseName("VesselContents");
    database.SetDatabaseFileName(file.string());
    database.Open();
    Rows rows;
    for (std::string_view table_name : tables) {
      qvx::TQVXTable table;
      table.SetDatabaseName("VesselContents");
      table.SetTableName(std::string(table_name));
      table.Open();
      for (table.First(); !table.Eof(); table.Next()) {
        std::string row(table_name);
        // Each row becomes the table name followed by "|" and each field as text. For example,
        // "ShipDetails|NORDIC STAR|12345|" ends with the empty BackupDate.
        for (const auto& field : table.Fields()) row += "|" + field->AsString();
        rows.push_back(row);
      }
    }
    return rows;
  }

  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder() / "Data"))
      names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ShortDateFormat() const { return rtl::DefaultFormatSettings()->ShortDateFormat; }
  // Closes the window's ShipDB while it reads the ship file, then opens it again.
  std::string StoredBackupDate() {
    Main().ShipDB()->Close();
    const Rows rows = Contents(ShipDataFile(), {"ShipDetails"});
    Main().ShipDB()->Open();
    for (const std::string& row : rows)
      if (row.rfind("ShipDetails|", 0) == 0) return row.substr(row.rfind('|') + 1);
    return "(none)";
  }

  // The status texts while the handler runs.
  Rows StatusTextsOf(const std::function<void()>& handler) {
    Rows texts;
    // Records every status text set while the handler runs.
    Main().SetOnStatusText([&](const std::string& text) { texts.push_back(text); });
    handler();
    // Removes the hook afterwards, so later status changes cannot write into the local vector once
    // it is gone.
    Main().SetOnStatusText(nullptr);
    return texts;
  }
};

// A blank name and then a blank IMO number each give a message and move focus to the empty edit. A
// valid save stores both values trimmed and in upper case, while the edit keeps the text as typed.
TEST_F(MainFormVesselTest, TheVesselRecordIsCheckedStoredTrimmedInUpperCaseAndTheFirstSaveInserts) {
  const TShipDetailsControls& c = Main().ShipDetails();
  c.ShipName->setText("  ");
  prompts_.ExpectMessage("Please enter a Vessel/Facility Name", std::string("Value Missing"));
  c.cmdShipDetailsAdd->click();
  c.ShipName->setText(" nordic star ");
  c.LloydsNo->setText(" ");
  prompts_.ExpectMessage("Please enter an IMO Number. If you don\u2019t have an IMO Number enter 0",
                         std::string("Value Missing"));
  c.cmdShipDetailsAdd->click();
  EXPECT_EQ(prompts_.FocusMoves(), (Rows{"ShipName", "LloydsNo"}));

  c.LloydsNo->setText(" 12345");
  c.cmdShipDetailsAdd->click();
  EXPECT_EQ(Main().StatusText(), "Ship/Facility Name has been updated");
  EXPECT_TRUE(c.cmdShipDetailsAdd->isHidden());
  EXPECT_FALSE(c.cmdShipDetailsSave->isHidden());
  EXPECT_EQ(c.ShipName->text(), " nordic star ");
  Main().ShipDB()->Close();
  // PrepareVessel is not called here, so the file holds only the record just inserted.
  EXPECT_EQ(Contents(ShipDataFile()), (Rows{"ShipDetails|NORDIC STAR|12345|"}));
  Main().ShipDB()->Open();

  // The next save edits the one record.
  c.ShipName->setText("Nordic Star II");
  // The Save button is visible now, and its click edits the single row instead of adding a second
  // one.
  c.cmdShipDetailsSave->click();
  Main().ShipDB()->Close();
  EXPECT_EQ(Contents(ShipDataFile()), (Rows{"ShipDetails|NORDIC STAR II|12345|"}));
  Main().ShipDB()->Open();
}

TEST_F(MainFormVesselTest, TheEditsTakeNoMoreThanTheirColumnsSoTheStoredRecordIsWhatTheyShow) {
  const TShipDetailsControls& c = Main().ShipDetails();
  // 30 letters of two bytes for a column of 50 bytes, 9 digits for one of 7.
  auto letters = [](const char* letter, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += letter;
    return text;
  };
  c.ShipName->clear();
  c.ShipName->insert(QString::fromStdString(letters("\u00f8", 30)));
  c.LloydsNo->clear();
  c.LloydsNo->insert("123456789");
  // Thirty two-byte letters would take 60 bytes. The edit keeps 25 of them, which is 50 bytes,
  // exactly what the column holds.
  EXPECT_EQ(c.ShipName->text().toStdString(), letters("\u00f8", 25));
  EXPECT_EQ(c.LloydsNo->text().toStdString(), "1234567");
  c.cmdShipDetailsAdd->click();
  EXPECT_EQ(Main().StatusText(), "Ship/Facility Name has been updated");
  Main().ShipDB()->Close();
  // Stored in upper case, which here is also two bytes per letter, so the record matches the 25
  // letters shown.
  EXPECT_EQ(Contents(ShipDataFile()), (Rows{"ShipDetails|" + letters("\u00d8", 25) + "|1234567|"}));
  Main().ShipDB()->Open();
}

// Answering No closes the window, and so does Yes followed by a cancelled save dialog. Neither
// writes anything: ShipData.qvx is the only file and its rows are unchanged.
TEST_F(MainFormVesselTest, NoOrACancelledSaveDialogClosesWithoutWritingAnything) {
  PrepareVessel();
  const Rows before = Contents(ShipDataFile());
  // The question has an empty date because PrepareVessel stores an empty BackupDate by default.
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrNo);
  EXPECT_TRUE(Main().close());
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  prompts_.ExpectSaveFile(BackupRequest(), std::nullopt);
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(DataFiles(), (Rows{"ShipData.qvx"}));
  Main().ShipDB()->Close();
  EXPECT_EQ(Contents(ShipDataFile()), before);
}

// A backup copies the rows into the chosen file and stores the new date both in ShipDetails and in
// the edit. It leaves the short date format as it was and ends with ShipDB connected again.
TEST_F(MainFormVesselTest, ABackupCopiesTheSixTablesRecordsItsDateAndSaysSo) {
  PrepareVessel("01-Feb-2009");
  Main();
  const Rows original = Contents(ShipDataFile());
  prompts_.ExpectMessage(BackupQuestion("01-Feb-2009"), std::string("Backup Database"),
                         TMessageButtons::YesNo, mrYes);
  prompts_.ExpectSaveFile(BackupRequest(), BackupFile());
  prompts_.ExpectMessage("The Backup File has been created.", std::string("Backup Complete"));
  EXPECT_TRUE(Main().close());
  // The backup still holds "01-Feb-2009", because it equals the rows read before the close: the
  // new date is stored only after the copy is made.
  EXPECT_EQ(Contents(BackupFile()), original);
  EXPECT_EQ(StoredBackupDate(), "07-Mar-2009");
  EXPECT_EQ(Main().ShipDetails().BackupDate->text(), "07-Mar-2009");
  EXPECT_EQ(DataFiles(), (Rows{"07-Mar-2009-1234567.qvx", "ShipData.qvx"}));
  // The dates the window shows keep their format.
  EXPECT_EQ(ShortDateFormat(), "m/d/yyyy");
  EXPECT_TRUE(Main().ShipDB()->Connected());

  // A second backup of the day replaces the first; the question names the date just stored.
  prompts_.ExpectMessage(BackupQuestion("07-Mar-2009"), std::string("Backup Database"),
                         TMessageButtons::YesNo, mrYes);
  // The same file is accepted again because its name matches the proposed name. It replaces the
  // first backup, so there are still two files.
  prompts_.ExpectSaveFile(BackupRequest(), BackupFile());
  prompts_.ExpectMessage("The Backup File has been created.", std::string("Backup Complete"));
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(DataFiles(), (Rows{"07-Mar-2009-1234567.qvx", "ShipData.qvx"}));
}

// Both the open database and an unrelated existing file are refused. Each refusal shows the
// message and opens the dialog again, until cancel ends the loop and the window closes.
TEST_F(MainFormVesselTest, TheOpenDatabaseAndOtherExistingFilesAreRefusedAsTargets) {
  PrepareVessel();
  const std::string other = (DataFolder() / "Data" / "Tanker.qvx").string();
  CreateVesselDatabase(other);
  const Rows other_before = Contents(other);
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  // The "." makes the path differ as text, but CanonicalPath resolves it to the open file.
  prompts_.ExpectSaveFile(BackupRequest(), (DataFolder() / "Data" / "." / "ShipData.qvx").string());
  prompts_.ExpectMessage(kBackupRefusal, std::string("Backup Database"));
  prompts_.ExpectSaveFile(BackupRequest(), other);
  prompts_.ExpectMessage(kBackupRefusal, std::string("Backup Database"));
  prompts_.ExpectSaveFile(BackupRequest(), std::nullopt);
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(Contents(other), other_before);
  EXPECT_EQ(DataFiles(), (Rows{"ShipData.qvx", "Tanker.qvx"}));
}

// Dropping Cylinder makes the copy throw. The exception reaches prompts_, close() returns false,
// no target file is left, the global date settings are unchanged, no date is stored and ShipDB is
// open again.
TEST_F(MainFormVesselTest, AFailingBackupKeepsTheWindowOpenWithNoTargetAndTheDateSettingsAsTheyWere) {
  PrepareVessel();
  RunInShipData(ShipDataFile(), {"DROP TABLE Cylinder"});
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  prompts_.ExpectSaveFile(BackupRequest(), BackupFile());
  prompts_.ExpectException("Table not found, table name = Cylinder - Native error: 10028");
  EXPECT_FALSE(Main().close());
  EXPECT_EQ(DataFiles(), (Rows{"ShipData.qvx"}));
  EXPECT_EQ(ShortDateFormat(), "m/d/yyyy");
  EXPECT_EQ(rtl::DefaultFormatSettings()->DateSeparator, "/");
  EXPECT_EQ(StoredBackupDate(), "");
  EXPECT_TRUE(Main().ShipDB()->Connected());

  // Without an IMO number the backup database has no name.
  Main().ShipDetails().LloydsNo->clear();
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  // With the IMO number cleared, the proposed name ends in "-". The backup then fails on the
  // missing database name and no file is left.
  prompts_.ExpectSaveFile({"QVX (*.qvx)|*.qvx", "qvx", (DataFolder() / "Data").string(), "07-Mar-2009-"},
                          (DataFolder() / "Data" / "07-Mar-2009-.qvx").string());
  prompts_.ExpectException("BackupDB: Database name missing");
  EXPECT_FALSE(Main().close());
  EXPECT_EQ(DataFiles(), (Rows{"ShipData.qvx"}));
}

// A chosen file with a vessel record shows that vessel, its backup date and its engines, and
// switches to Data Entry. Cancelling the dialog opens the default file instead.
TEST_F(MainFormVesselTest, ChangingTheDatabaseShowsTheOtherVesselAndItsListsAndCancelReopensTheDefault) {
  PrepareVessel();
  const std::filesystem::path tanker = DataFolder() / "Data" / "Tanker.qvx";
  CreateVesselDatabase(tanker);
  RunInShipData(
      tanker,
      {
          "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('POLAR TANKER', '7654321', "
          "'02-Mar-2009')",
          "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('AUX 1', 1, 1)",
          "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('AUX 2', 1, 1)",
      });
  Main().show();
  Main().SelectPage(pgEngineDetail);
  prompts_.ExpectOpenFile(OpenRequest(), tanker.string());
  const Rows texts = StatusTextsOf([&] { Main().ShipDetails().ChangeVesselDatabase->click(); });
  // "Retriving" is expected exactly as the handler spells it, and the final "" is the status being
  // cleared.
  EXPECT_EQ(texts, (Rows{"Retriving Database Files", "Opening Database...", "Loading Ship Details...", ""}));
  EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), tanker.string());
  EXPECT_EQ(Main().ShipDB()->DatabaseName(), "ShipData");
  EXPECT_EQ(Main().ShipDetails().ShipName->text(), "POLAR TANKER");
  EXPECT_EQ(Main().ShipDetails().LloydsNo->text(), "7654321");
  EXPECT_EQ(Main().ShipDetails().BackupDate->text(), "02-Mar-2009");
  EXPECT_EQ(Main().PageIndex(), pgDataEntry);
  EXPECT_FALSE(Main().ShipDetails().cmdShipDetailsSave->isHidden());
  QComboBox& engines = *Main().Entry().Fields.EngineCombo;
  // "Select One" plus the two engines of the other file.
  ASSERT_EQ(engines.count(), 3);
  EXPECT_EQ(engines.itemText(2), "AUX 2");
  EXPECT_EQ(Main().Charting().ComboEquip->count(), 3);
  // The other file has no samples, so only "Select One" is listed.
  EXPECT_EQ(Main().History().EngineList->count(), 1);

  // Cancel opens the default file, whatever was open.
  prompts_.ExpectOpenFile(OpenRequest(), std::nullopt);
  Main().ShipDetails().ChangeVesselDatabase->click();
  EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), ShipDataFile().string());
  EXPECT_EQ(Main().ShipDetails().ShipName->text(), "NORDIC STAR");
  // Back on the default file, its one sample joins "Select One".
  EXPECT_EQ(Main().History().EngineList->count(), 2);
}

// A file without a vessel record shows Engine Detail with Add, and the edits keep the vessel shown
// before. Choosing a file that does not exist is reported as an exception.
TEST_F(MainFormVesselTest, AFileWithoutAVesselRecordShowsEngineDetailWithAddAndAMissingFileIsReported) {
  PrepareVessel();
  const std::filesystem::path empty = DataFolder() / "Data" / "New.qvx";
  CreateVesselDatabase(empty);
  Main().show();
  prompts_.ExpectOpenFile(OpenRequest(), empty.string());
  Main().ShipDetails().ChangeVesselDatabase->click();
  EXPECT_EQ(Main().PageIndex(), pgEngineDetail);
  EXPECT_FALSE(Main().ShipDetails().cmdShipDetailsAdd->isHidden());
  EXPECT_TRUE(Main().ShipDetails().cmdShipDetailsSave->isHidden());
  // The edits keep the vessel shown before.
  EXPECT_EQ(Main().ShipDetails().ShipName->text(), "NORDIC STAR");
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->count(), 1);

  const std::string missing = (DataFolder() / "Data" / "Gone.qvx").string();
  prompts_.ExpectOpenFile(OpenRequest(), missing);
  // The error names the missing file by the path that was chosen.
  prompts_.ExpectException("ShipDB: Database file '" + missing + "' does not exist");
  Main().ShipDetails().ChangeVesselDatabase->click();
}

// After a change of file, a backup copies the file that is open, reopens that same file and dates
// its record. The default file's date stays empty.
TEST_F(MainFormVesselTest, ABackupAfterAChangeReopensTheFileThatWasOpenAndDatesItsRecord) {
  PrepareVessel();
  const std::filesystem::path tanker = DataFolder() / "Data" / "Tanker.qvx";
  CreateVesselDatabase(tanker);
  RunInShipData(tanker, {"INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('POLAR TANKER', "
                         "'7654321', '')"});
  Main().show();
  prompts_.ExpectOpenFile(OpenRequest(), tanker.string());
  Main().ShipDetails().ChangeVesselDatabase->click();
  const Rows tanker_rows = Contents(tanker);
  const std::string target = (DataFolder() / "Data" / "07-Mar-2009-7654321.qvx").string();
  prompts_.ExpectMessage(BackupQuestion(""), std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  prompts_.ExpectSaveFile(
      {"QVX (*.qvx)|*.qvx", "qvx", (DataFolder() / "Data").string(), "07-Mar-2009-7654321"}, target);
  prompts_.ExpectMessage("The Backup File has been created.", std::string("Backup Complete"));
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(Contents(target), tanker_rows);
  EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), tanker.string());
  // ShipDB is closed first, so Contents reads the other file's stored date without the window's
  // connection open.
  Main().ShipDB()->Close();
  EXPECT_EQ(Contents(tanker), (Rows{"ShipDetails|POLAR TANKER|7654321|07-Mar-2009"}));
  // StoredBackupDate reads the default file, whose record was never backed up.
  EXPECT_EQ(StoredBackupDate(), "");
}

}  // namespace
}  // namespace app
