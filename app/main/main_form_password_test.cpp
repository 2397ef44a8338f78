// Vessel databases that carry a password: Change Vessel Database asks for it through the password
// prompt, asks again after a refused password, and keeps the open database when the person
// cancels; the backup's reopen needs no second asking.

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main/testing/main_form_test_support.h"
#include "app/password_form.h"
#include "engine/components/database_component.h"

namespace app {
namespace {

// The password the vault is enciphered with. The wrong-password test types it all in lower case
// and is refused, so the engine compares it case by case.
const char* const kVaultPassword = "Tide-2009";
// The engine's message for a refused password. The scripts expect it once after each refused try,
// before the prompt is shown again.
const char* const kRefusal = "Cannot open database because incorrect password - Native error: 30445";

// The password prompt as the person answers it: types text and leaves with result.
std::function<void(QWidget&)> Types(const std::string& text) {
  // The handler checks that the prompt opens fresh each time: the expected title, an empty name
  // label and an empty, masked entry. It then types the text. The captured copy outlives the
  // caller's string. The prompt's result comes from the ExpectModal call, not from here.
  return [text](QWidget& shown) {
    auto& form = dynamic_cast<TPasswordForm&>(shown);
    EXPECT_EQ(form.windowTitle().toStdString(), "Database authentication");
    EXPECT_EQ(form.lbName().text().toStdString(), "");
    EXPECT_EQ(form.Pass().text().toStdString(), "") << "the entry starts empty";
    EXPECT_EQ(form.Pass().echoMode(), QLineEdit::Password);
    form.Pass().setText(QString::fromStdString(text));
  };
}

// The fixture is built with engine_asks set to true. Each test here scripts the engine's password
// prompt as the modal "QVXPassDialog".
class MainFormPasswordTest : public testing::TMainFormFixture {
 protected:
  MainFormPasswordTest() : TMainFormFixture(/*engine_asks=*/true) {}

  void SetUp() override {
    // The open database starts as ShipData holding NORDIC STAR. It opens on Engine Detail with a
    // known status text, so the cancel test can prove that none of this changed.
    PrepareShipData(
        {"INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', "
         "'1234567', '')"});
    CreateEncryptedVessel(vault_);
    Main().show();
    Main().SelectPage(pgEngineDetail);
    Main().SetStatusText("Page index: 0");
  }

  // A vessel database whose pages are enciphered with kVaultPassword, holding one vessel and one engine.
  static void CreateEncryptedVessel(const std::filesystem::path& file) {
    qvx::TQVXDatabase database;
    database.SetDatabaseName("EncryptedVessel");
    database.SetDatabaseFileName(file.string());
    database.SetPassword(kVaultPassword);
    database.CreateDatabase();
    database.Open();
    // The tables are made only after the enciphered file exists and is open under the name
    // "EncryptedVessel". The rows below reach it through that same name.
    CreateShipTables("EncryptedVessel");
    for (const char* statement :
         {"INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('ARCTIC DAWN', '7654321', '')",
          "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('ME PORT', 1, 1)"}) {
      qvx::TQVXQuery query;
      query.SetDatabaseName("EncryptedVessel");
      query.SetSQL(statement);
      query.ExecSQL();
    }
  }

  void ChooseVault() {
    // The open dialog must start in the Data folder with an empty file name. It answers with the
    // vault's path.
    prompts_.ExpectOpenFile({"QVX (*.qvx)|*.qvx", ".qvx", (DataFolder() / "Data").string(), ""},
                            vault_.string());
  }

  void ExpectVaultShown() {
    EXPECT_TRUE(prompts_.AllShown());
    // A switch that worked uses up every scripted prompt and connects to the vault. It shows the
    // vault's vessel, moves to Data Entry and clears the status.
    EXPECT_TRUE(Main().ShipDB()->Connected());
    EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), vault_.string());
    EXPECT_EQ(Main().ShipDetails().ShipName->text(), "ARCTIC DAWN");
    EXPECT_EQ(Main().PageIndex(), pgDataEntry);
    // This is ASSERT rather than EXPECT, so itemText(1) is never read from a list with fewer than
    // two items. Item 1 is the vault's only engine.
    ASSERT_EQ(Main().Entry().Fields.EngineCombo->count(), 2);
    EXPECT_EQ(Main().Entry().Fields.EngineCombo->itemText(1), "ME PORT");
    EXPECT_EQ(Main().StatusText(), "");
  }

  // The vault lies in the same Data folder that the open dialog starts in.
  const std::filesystem::path vault_ = DataFolder() / "Data" / "Vault.qvx";
};

TEST_F(MainFormPasswordTest, TheRightPasswordOpensTheEncryptedVessel) {
  ChooseVault();
  prompts_.ExpectModal("QVXPassDialog", mrOk, Types(kVaultPassword));
  Main().ShipDetails().ChangeVesselDatabase->click();
  ExpectVaultShown();

  // The backup's reopen of the file finds the password it was opened with.
  const std::string target = (DataFolder() / "Data" / "07-Mar-2009-7654321.qvx").string();
  // The date in the question is empty because the vault's BackupDate was stored as ''.
  prompts_.ExpectMessage(
      "The last backup of your database was on . Do you want to backup your database now? ",
      std::string("Backup Database"), TMessageButtons::YesNo, mrYes);
  prompts_.ExpectSaveFile(
      {"QVX (*.qvx)|*.qvx", "qvx", (DataFolder() / "Data").string(), "07-Mar-2009-7654321"}, target);
  prompts_.ExpectMessage("The Backup File has been created.", std::string("Backup Complete"));
  // Closing the window asks for the backup, as scripted above. No password prompt is scripted for
  // it, yet the vault stays connected: the reopen used the password given at the switch.
  EXPECT_TRUE(Main().close());
  EXPECT_TRUE(Main().ShipDB()->Connected());
  EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), vault_.string());
}

TEST_F(MainFormPasswordTest, AWrongPasswordGivesTheEnginesMessageAndAsksAgain) {
  ChooseVault();
  // The first try is refused for its case and the second for being empty. Each refusal shows the
  // engine's message and asks again, and the third try opens the vault.
  prompts_.ExpectModal("QVXPassDialog", mrOk, Types("tide-2009"))
      .ExpectException(kRefusal)
      .ExpectModal("QVXPassDialog", mrOk, Types(""))
      .ExpectException(kRefusal)
      .ExpectModal("QVXPassDialog", mrOk, Types(kVaultPassword));
  Main().ShipDetails().ChangeVesselDatabase->click();
  ExpectVaultShown();
}

TEST_F(MainFormPasswordTest, CancelKeepsTheDatabaseThatWasOpen) {
  const struct {
    const char* name;
    std::vector<std::string> typed_before_cancel;
  } cases[] = {{"Cancel at once", {}}, {"Cancel after a wrong password", {"wrong"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChooseVault();
    for (const std::string& typed : c.typed_before_cancel)
      prompts_.ExpectModal("QVXPassDialog", mrOk, Types(typed)).ExpectException(kRefusal);
    // Cancel is given with text in the entry. The Password check below shows that this text is not
    // kept on the open database.
    prompts_.ExpectModal("QVXPassDialog", mrCancel, Types("not given"));
    Main().ShipDetails().ChangeVesselDatabase->click();
    EXPECT_TRUE(prompts_.AllShown());
    EXPECT_TRUE(Main().ShipDB()->Connected());
    // The database and the file the window records both stay on ShipData, in each case of the
    // loop.
    EXPECT_EQ(Main().ShipDB()->DatabaseFileName(), ShipDataFile().string());
    EXPECT_EQ(Main().ShipDatabaseFile(), ShipDataFile());
    EXPECT_EQ(Main().ShipDB()->Password(), "") << "no typed text stays behind";
    EXPECT_TRUE(Main().ShipEngine().Active());
    EXPECT_EQ(Main().ShipDetails().ShipName->text(), "NORDIC STAR");
    EXPECT_EQ(Main().PageIndex(), pgEngineDetail);
    EXPECT_EQ(Main().StatusText(), "Page index: 0");
  }
  // The open database still answers.
  Main().FillEngineLists();
  EXPECT_EQ(Main().Entry().Fields.EngineCombo->count(), 1);
}

}  // namespace
}  // namespace app
