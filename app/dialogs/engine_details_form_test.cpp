// The engine specifications dialog on a vessel database: the checks, Add with its Cylinder rows
// in one transaction, Update with and without the cylinder question, the rollback of a failed
// change, Delete, and the fields following the grid.

#include "app/dialogs/engine_details_form.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/dialogs/testing/vessel_database_fixture.h"

namespace app {
namespace {

using Rows = std::vector<std::string>;

// The Update prompt that ExpectInformation must match character for character, including both CRLF
// pairs, so a change to the dialog's wording has to be made here as well.
const char* const kEngineQuestion =
    "Cylinder information has change. If you previously configured the Cylinder Units please do so again "
    "because this update will overwrite the changes you made.\r\n\r\nDo you want to continue the update?";

// Each test gets a new fixture, so every case starts on a fresh vessel database with its own
// scripted prompts_ and a new dialog bound to them.
class EngineDetailsFormTest : public testing::VesselDatabaseFixture {
 protected:
  EngineDetailsFormTest() {
    // The oils go in before the form is pointed at the database, so the first FormShow finds them:
    // four list items, AXENOR S6 at index 1 with ProductID 2.
    AddOils();
    form_.SetDatabaseName("ShipData");
    form_.SetDatabase(&ship_db_);
  }

  const TEngineDetailsControls& C() const { return form_.Controls(); }

  // Fields that pass every check: the oil AXENOR S6 (ProductID 2), output in KW.
  void FillValidEngine(const char* designation, const char* cylinders) {
    // Make and model are given in lower case with blanks so the stored row shows Add trimming and
    // upper-casing them ("B&W", "6S50MC-C"). The alarm fields are not touched, so they keep the
    // defaults FormShow put there.
    C().EngineDesignation->setText(designation);
    C().EngineMake->setText(" b&w ");
    C().EngineType->setText("6s50mc-c");
    C().NoOfCylinders->setText(cylinders);
    C().MaxOutput->setText("9480");
    // Item 1 of the unit list is stored as "KW", as the Add test reads back.
    C().ComboUnit->setCurrentIndex(1);
    C().CylinderOilInUse->setCurrentIndex(C().CylinderOilInUse->findText("AXENOR S6"));
  }

  // Each row comes back as its fields joined by "|" in the order listed here, which is the order
  // the expected strings below follow.
  Rows Engines() {
    return TableRows("ShipEngine",
                     {"EngineID", "EngineDesignation", "EngineMake", "EngineType", "NoOfCylinders",
                      "ProductID", "MaxOutput", "MaxOutputUnit", "LubricatorType", "PistonClearingRing",
                      "BNLowAlarm", "BNHighAlarm", "FELowAlarm", "FEHighAlarm"});
  }
  Rows CylinderRows() { return TableRows("Cylinder", {"EngineID", "ProductID", "UnitNo", "TestUnit"}); }

  // Adds an engine through the dialog and moves the grid to it as the user would.
  void AddEngine(const char* designation, const char* cylinders) {
    FillValidEngine(designation, cylinders);
    form_.cmdAdd1Click();
  }
  // Stays in the EngineMake column so that only the row changes; that row change is what loads the
  // fields.
  void ClickRow(int row) {
    C().EngineGrid->setCurrentIndex(
        C().EngineGrid->Model().index(row, C().EngineGrid->Model().FieldColumn("EngineMake")));
  }

  // Built over the fixture's prompts_, which checks the queued messages and records each focus
  // move by control name.
  TFormEngineDetails form_{prompts_};
};

TEST_F(EngineDetailsFormTest, ShowingPreparesTheFieldsTheGridAndTheOilList) {
  Exec(
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, NoOfCylinders, ProductID) "
      "VALUES ('MAIN ENGINE', 'MAN', '6S50', 6, 2)");
  // FormShow fills the alarm defaults and the oil list, opens the grid and focuses the
  // designation, as the next checks show.
  form_.FormShow();
  EXPECT_EQ(C().BNLowAlarm->text(), "10");
  EXPECT_EQ(C().BNHighAlarm->text(), "50");
  EXPECT_EQ(C().FELowAlarm->text(), "150");
  EXPECT_EQ(C().FEHighAlarm->text(), "200");
  ASSERT_EQ(C().CylinderOilInUse->count(), 4);
  EXPECT_EQ(C().CylinderOilInUse->itemText(1), "AXENOR S6");
  EXPECT_EQ(C().CylinderOilInUse->itemData(1).toInt(), 2);
  // Item 0 counts as no oil chosen: the checks reject it with "Please enter the Cylinder Oil".
  EXPECT_EQ(C().CylinderOilInUse->currentIndex(), 0);
  EXPECT_EQ(prompts_.FocusMoves(), (std::vector<std::string>{"EngineDesignation"}));

  const TDataGrid& grid = *C().EngineGrid;
  struct TShown {
    const char* field;
    const char* title;
    int width;
  };
  const TShown shown[] = {{"EngineDesignation", "Description", 160},
                          {"EngineMake", "Engine Make", 160},
                          {"EngineType", "Engine Model", 0},
                          {"NoOfCylinders", "Number of Cylinders", 100}};
  // Exactly the four columns listed below are visible; every other ShipEngine field is hidden.
  int visible = 0;
  for (int column = 0; column < grid.Model().columnCount(); ++column)
    visible += grid.isColumnHidden(column) ? 0 : 1;
  EXPECT_EQ(visible, 4);
  for (const TShown& column : shown) {
    const int at = grid.Model().FieldColumn(column.field);
    ASSERT_GE(at, 0) << column.field;
    EXPECT_FALSE(grid.isColumnHidden(at)) << column.field;
    EXPECT_EQ(grid.Model().headerData(at, Qt::Horizontal).toString().toStdString(), column.title);
    // The given widths grow by one factor, so that every title reads whole.
    if (column.width > 0) {
      // The tiny offset keeps a product that is whole but carries float error from rounding up a
      // pixel: with a scale of 1.5, 160 gives 240, not 241.
      EXPECT_EQ(grid.columnWidth(at), static_cast<int>(std::ceil(column.width * grid.ColWidthScale() - 1e-9)))
          << column.field;
      // The scaled width must also be at least the header's own size hint, so the title is never
      // cut.
      EXPECT_GE(grid.columnWidth(at), grid.horizontalHeader()->sectionSizeHint(at)) << column.field;
    }
  }
  EXPECT_EQ(grid.Model().CellText(0, grid.Model().FieldColumn("EngineDesignation")), "MAIN ENGINE");
}

TEST_F(EngineDetailsFormTest, TheChecksRunInOrderEachWithItsTextCaptionAndFocus) {
  form_.FormShow();
  struct TCase {
    const char* spoil_control;
    const char* spoiled_text;  // nullptr: the list goes back to item 0
    const char* message;
    const char* caption;
  };
  const TCase cases[] = {
      {"EngineDesignation", "  ", "Please enter the Engine Designation", "Value Missing"},
      {"EngineMake", "", "Please enter the Engine Make", "Value Missing"},
      {"EngineType", " ", "Please enter the Engine Model", "Value Missing"},
      {"NoOfCylinders", "", "Please enter the No Of Cylinders", "Value Missing"},
      {"NoOfCylinders", "six", "Please enter a number for No Of Cylinders", "Value Missing"},
      {"NoOfCylinders", "0", "No Of Cylinders must be between 1 and 16", "No Of Cylinders"},
      {"NoOfCylinders", "-3", "No Of Cylinders must be between 1 and 16", "No Of Cylinders"},
      {"NoOfCylinders", "17", "No Of Cylinders must be between 1 and 16", "No Of Cylinders"},
      {"MaxOutput", "", "Please enter the Max Output", "Value Missing"},
      {"MaxOutput", "9480 kW", "Please enter a number for Max Output", "Value Missing"},
      {"ComboUnit", nullptr, "Please enter the Unit for Max Output", "Value Missing"},
      {"CylinderOilInUse", nullptr, "Please enter the Cylinder Oil", "Value Missing"},
      {"BNLowAlarm", "", "Please enter a number for Lower BN Alarm Level", "Value Missing"},
      {"BNHighAlarm", "fifty", "Please enter a number for Upper BN Alarm Level", "Value Missing"},
      {"FELowAlarm", " ", "Please enter a number for Lower FE Alarm Level", "Value Missing"},
      {"FEHighAlarm", "2OO", "Please enter a number for Upper FE Alarm Level", "Value Missing"},
  };
  // Each case starts from a valid form with one control spoiled, so only that control's check can
  // fail. The message, the caption and the single focus move must all match it.
  for (const TCase& check : cases) {
    SCOPED_TRACE(std::string(check.spoil_control) + " '" +
                 (check.spoiled_text ? check.spoiled_text : "item 0") + "'");
    // Showing again restores the alarm defaults that an earlier case may have spoiled, since
    // FillValidEngine leaves those fields alone.
    form_.FormShow();
    FillValidEngine("MAIN ENGINE", "6");
    if (check.spoiled_text == nullptr) {
      // findChild looks controls up by object name, so each control's objectName must be the name
      // used in the table.
      form_.findChild<QComboBox*>(check.spoil_control)->setCurrentIndex(0);
    } else {
      form_.findChild<QLineEdit*>(check.spoil_control)->setText(check.spoiled_text);
    }
    prompts_.ExpectMessage(check.message, std::string(check.caption));
    const size_t focus_before = prompts_.FocusMoves().size();
    EXPECT_FALSE(form_.ValidateEngineFields());
    // Exactly one focus move per failed check, and it lands on the spoiled control.
    ASSERT_EQ(prompts_.FocusMoves().size(), focus_before + 1);
    EXPECT_EQ(prompts_.FocusMoves().back(), check.spoil_control);
  }
  // The bounds pass; so do a leading blank and the optional fields left empty.
  form_.FormShow();
  // 1 and 16 are the inclusive bounds; a leading blank passes the number check.
  for (const char* cylinders : {"1", "16", " 6"}) {
    FillValidEngine("MAIN ENGINE", cylinders);
    EXPECT_TRUE(form_.ValidateEngineFields()) << cylinders;
  }
  // Every queued message was shown; none was left waiting.
  EXPECT_TRUE(prompts_.AllShown());
}

TEST_F(EngineDetailsFormTest, AFractionOrTrailingBlankGoesToTheExceptionDisplayAndWritesNothing) {
  form_.FormShow();
  // Both pass ValidateEngineFields but fail the integer conversion during Add. The error goes to
  // the exception display, with no engine, no Cylinder row and no open transaction.
  for (const char* cylinders : {"3.5", "6 "}) {
    FillValidEngine("MAIN ENGINE", cylinders);
    prompts_.ExpectException(std::string("'") + cylinders + "' is not a valid integer value");
    C().AddEngineSpec->click();
  }
  EXPECT_TRUE(Engines().empty());
  EXPECT_TRUE(CylinderRows().empty());
  EXPECT_FALSE(ship_db_.InTransaction());
}

TEST_F(EngineDetailsFormTest, AddWritesTheEngineAndOneCylinderRowPerUnitThenClearsTheFields) {
  form_.FormShow();
  FillValidEngine(" main engine ", "4");
  C().Sulphur->setChecked(true);
  C().LubricatorDetail->setText(" Alpha Adaptive ");
  C().BNLowAlarm->setText(" 15 ");
  C().AddEngineSpec->click();
  // Field by field: EngineID 1, the trimmed upper-case texts, 4 units, ProductID 2, 9480 KW. Then
  // the four boxes' slots joined by commas with only the second filled, "~" and the detail trimmed
  // but in its own case. The ring is empty because item 0 is stored as nothing, then BN low
  // trimmed to 15 and the other alarm defaults.
  EXPECT_EQ(Engines(),
            (Rows{"1|MAIN ENGINE|B&W|6S50MC-C|4|2|9480|KW|,SULPHUR,,~Alpha Adaptive||15|50|150|200"}));
  // Units 1 to 4, each with the engine's oil and TestUnit "Y".
  EXPECT_EQ(CylinderRows(), (Rows{"1|2|1|Y", "1|2|2|Y", "1|2|3|Y", "1|2|4|Y"}));
  EXPECT_FALSE(ship_db_.InTransaction());
  // Cleared, with the alarm defaults, and the grid shows the new engine.
  EXPECT_EQ(C().EngineDesignation->text(), "");
  // Clearing puts the alarm defaults back, not empty texts.
  EXPECT_EQ(C().BNLowAlarm->text(), "10");
  EXPECT_EQ(C().CylinderOilInUse->currentIndex(), 0);
  EXPECT_EQ(C().EngineGrid->Model().rowCount(), 1);

  // Read back: no box ticked but Sulphur, the detail in its own case, "Select One" for the ring.
  ClickRow(0);
  EXPECT_EQ(C().EngineDesignation->text(), "MAIN ENGINE");
  EXPECT_TRUE(C().Sulphur->isChecked());
  EXPECT_FALSE(C().Load->isChecked() || C().RPM->isChecked() || C().MEP->isChecked());
  EXPECT_EQ(C().LubricatorDetail->text(), "Alpha Adaptive");
  EXPECT_EQ(C().ComboPCR->currentIndex(), 0);
  EXPECT_EQ(C().ComboUnit->currentIndex(), 1);
  EXPECT_EQ(C().CylinderOilInUse->currentText(), "AXENOR S6");
}

TEST_F(EngineDetailsFormTest, TheTextEditsTakeNoMoreThanTheirColumnsAndReadBackAsTheyShow) {
  form_.FormShow();
  FillValidEngine("", "2");
  for (QCheckBox* flag : {C().Load, C().Sulphur, C().RPM, C().MEP}) flag->setChecked(true);
  // Letters of two bytes, more than each column holds.
  QString letters;
  // U+00E9 takes two bytes in UTF-8, so the byte limits show up at half the letter count.
  for (int letter = 0; letter < 40; ++letter) letters += QChar(0xe9);
  const struct {
    QLineEdit* Edit;
    int Bytes;
  } columns[] = {{C().EngineDesignation, 31}, {C().EngineMake, 30}, {C().EngineType, 30}};
  std::vector<QString> shown;
  for (const auto& column : columns) {
    SCOPED_TRACE(column.Edit->objectName().toStdString());
    column.Edit->clear();
    column.Edit->insert(letters);
    // Integer halving: a 31-byte column takes 15 of these letters, and its odd byte stays unused.
    EXPECT_EQ(column.Edit->text(), letters.left(column.Bytes / 2));
    shown.push_back(column.Edit->text());
  }
  // The detail: a reader takes its first 20 characters.
  C().LubricatorDetail->clear();
  C().LubricatorDetail->insert("Alpha Adaptive Lubrication");
  // The detail is cut at 20 characters.
  EXPECT_EQ(C().LubricatorDetail->text(), "Alpha Adaptive Lubri");
  C().AddEngineSpec->click();
  ASSERT_EQ(Engines().size(), 1u);

  ClickRow(0);
  for (size_t index = 0; index < shown.size(); ++index)
    EXPECT_EQ(columns[index].Edit->text(), shown[index].toUpper()) << index;
  EXPECT_EQ(C().LubricatorDetail->text(), "Alpha Adaptive Lubri");
}

TEST_F(EngineDetailsFormTest, UpdatingOnlyTheMakeAsksNothingAndLeavesTheCylinderRows) {
  form_.FormShow();
  AddEngine("MAIN ENGINE", "6");
  // Gives unit 2 its own oil and an empty TestUnit, standing for a unit the user configured. An
  // update that leaves the count and oil alone must keep that.
  Exec("UPDATE Cylinder SET ProductId = 3,TestUnit = '' WHERE EngineID = 1 AND UnitNo = 2");
  ClickRow(0);
  C().EngineMake->setText("man");
  C().UpdateEngineSpec->click();
  EXPECT_EQ(TableRows("ShipEngine", {"EngineMake"}), (Rows{"MAN"}));
  EXPECT_EQ(CylinderRows(), (Rows{"1|2|1|Y", "1|3|2|", "1|2|3|Y", "1|2|4|Y", "1|2|5|Y", "1|2|6|Y"}));
  // The fields keep what was written.
  EXPECT_EQ(C().EngineMake->text(), "man");
}

TEST_F(EngineDetailsFormTest, ACylinderChangeAsksFirstYesRewritesTheUnitsAndNoWritesNothing) {
  form_.FormShow();
  AddEngine("MAIN ENGINE", "6");
  Exec("UPDATE Cylinder SET ProductId = 3,TestUnit = '' WHERE EngineID = 1 AND UnitNo = 2");
  ClickRow(0);

  C().NoOfCylinders->setText("5");
  C().EngineMake->setText("MAN");
  // No cancels the whole update: the make change is not written either and all six Cylinder rows
  // stay.
  prompts_.ExpectInformation(kEngineQuestion, kNoCaption, TMessageButtons::YesNo, mrNo);
  C().UpdateEngineSpec->click();
  EXPECT_EQ(TableRows("ShipEngine", {"EngineMake", "NoOfCylinders"}), (Rows{"B&W|6"}));
  EXPECT_EQ(CylinderRows().size(), 6u);

  prompts_.ExpectInformation(kEngineQuestion, kNoCaption, TMessageButtons::YesNo, mrYes);
  C().UpdateEngineSpec->click();
  EXPECT_EQ(TableRows("ShipEngine", {"EngineMake", "NoOfCylinders"}), (Rows{"MAN|5"}));
  // Yes rewrites the units from scratch: five rows with the engine's oil and "Y", and unit 2's own
  // settings are gone.
  EXPECT_EQ(CylinderRows(), (Rows{"1|2|1|Y", "1|2|2|Y", "1|2|3|Y", "1|2|4|Y", "1|2|5|Y"}));

  // " 5" differs from the stored text "5", and so does another oil with the same count.
  C().NoOfCylinders->setText(" 5");
  prompts_.ExpectInformation(kEngineQuestion, kNoCaption, TMessageButtons::YesNo, mrNo);
  C().UpdateEngineSpec->click();
  C().NoOfCylinders->setText("5");
  C().CylinderOilInUse->setCurrentIndex(C().CylinderOilInUse->findText("KORVEX CL 70"));
  prompts_.ExpectInformation(kEngineQuestion, kNoCaption, TMessageButtons::YesNo, mrYes);
  C().UpdateEngineSpec->click();
  // KORVEX CL 70 is ProductID 1, and every rewritten unit takes it.
  EXPECT_EQ(CylinderRows(), (Rows{"1|1|1|Y", "1|1|2|Y", "1|1|3|Y", "1|1|4|Y", "1|1|5|Y"}));
}

TEST_F(EngineDetailsFormTest, AFailedChangeRollsBackTheEngineAndItsCylinderRowsSilently) {
  form_.FormShow();
  AddEngine("MAIN ENGINE", "6");
  ClickRow(0);
  const Rows engines_before = Engines();
  const Rows cylinders_before = CylinderRows();

  // The engine row is posted, then the change fails: the post goes back with the statements
  // that the transaction ran before the failure.
  form_.EngineTable().SetAfterPost([this](data::TDataSet&) {
    Exec("DELETE FROM Cylinder WHERE EngineID = 1");
    throw std::runtime_error("the disk is full");
  });
  C().NoOfCylinders->setText("4");
  prompts_.ExpectInformation(kEngineQuestion, kNoCaption, TMessageButtons::YesNo, mrYes);
  C().UpdateEngineSpec->click();
  EXPECT_EQ(Engines(), engines_before);
  EXPECT_EQ(CylinderRows(), cylinders_before);
  EXPECT_FALSE(ship_db_.InTransaction());
  // The table is back in browse state and the typed count is still shown, so the user can retry.
  EXPECT_EQ(form_.EngineTable().State(), data::dsBrowse);
  EXPECT_EQ(C().NoOfCylinders->text(), "4");

  // An Add whose Cylinder rows cannot be written leaves no engine behind.
  form_.EngineTable().SetAfterPost(nullptr);
  // With no Cylinder table the unit inserts fail, so the engine insert must go back with them.
  Exec("DROP TABLE Cylinder");
  FillValidEngine("AUXILIARY ENGINE", "3");
  C().AddEngineSpec->click();
  EXPECT_EQ(Engines(), engines_before);
  // A failed Add keeps the input and the grid still shows only the first engine.
  EXPECT_EQ(C().EngineDesignation->text(), "AUXILIARY ENGINE");
  EXPECT_EQ(C().EngineGrid->Model().rowCount(), 1);
}

TEST_F(EngineDetailsFormTest, DeleteChecksTheFieldsRefusesAnEngineWithSamplesAndLeavesTheCylinderRows) {
  form_.FormShow();
  AddEngine("MAIN ENGINE", "2");
  AddEngine("AUXILIARY ENGINE", "1");
  Exec("INSERT INTO SampleData (EngineID, EngineRunningHours) VALUES (1, 12500)");

  // The fields must pass the checks first.
  C().EngineDesignation->clear();
  // Delete runs the checks first; an empty designation stops it before anything is asked.
  prompts_.ExpectMessage("Please enter the Engine Designation", std::string("Value Missing"));
  C().DeleteEngineSpec->click();

  ClickRow(0);
  ASSERT_EQ(C().EngineDesignation->text(), "MAIN ENGINE");
  prompts_.ExpectMessage(
      "You can not delete this Engine Detail record because there are samples that are using it. ",
      std::string("Deleting Engine Detail"));
  // Engine 1 has a SampleData row, so Delete refuses it with a message and no question.
  C().DeleteEngineSpec->click();

  ClickRow(1);
  ASSERT_EQ(C().EngineDesignation->text(), "AUXILIARY ENGINE");
  prompts_.ExpectMessage("Are you sure you want to delete this Engine Detail record? ",
                         std::string("Deleting CEngine Detail"), TMessageButtons::OkCancel, mrCancel);
  C().DeleteEngineSpec->click();
  EXPECT_EQ(Engines().size(), 2u);
  prompts_.ExpectMessage("Are you sure you want to delete this Engine Detail record? ",
                         std::string("Deleting CEngine Detail"), TMessageButtons::OkCancel, mrOk);
  C().DeleteEngineSpec->click();
  EXPECT_EQ(TableRows("ShipEngine", {"EngineDesignation"}), (Rows{"MAIN ENGINE"}));
  // Engine 2 is gone, but its Cylinder row "2|2|1|Y" remains.
  EXPECT_EQ(CylinderRows(), (Rows{"1|2|1|Y", "1|2|2|Y", "2|2|1|Y"}));
  EXPECT_EQ(C().EngineGrid->Model().rowCount(), 1);
}

TEST_F(EngineDetailsFormTest, TheFieldsFollowTheUsersRowButNotAPostAndEveryKeyReloadsThem) {
  form_.FormShow();
  AddEngine("MAIN ENGINE", "6");
  AddEngine("AUXILIARY ENGINE", "3");
  ClickRow(0);
  EXPECT_EQ(C().EngineDesignation->text(), "MAIN ENGINE");
  // A click on another row in the same column loads that row, so Update writes what is shown.
  ClickRow(1);
  EXPECT_EQ(C().EngineDesignation->text(), "AUXILIARY ENGINE");
  EXPECT_EQ(C().NoOfCylinders->text(), "3");

  // Typed input stays through a post that moves the grid...
  FillValidEngine("GENERATOR ENGINE", "5");
  C().AddEngineSpec->click();
  // Add moved the grid's current record but loaded nothing, so this typed text survives.
  C().EngineDesignation->setText("unsaved");
  // ...until a key in the grid reloads the current row.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(C().EngineGrid, &press);
  EXPECT_EQ(C().EngineDesignation->text().toStdString(),
            C().EngineGrid->Model().CellText(C().EngineGrid->Model().CurrentRow(),
                                             C().EngineGrid->Model().FieldColumn("EngineDesignation")));
}

TEST_F(EngineDetailsFormTest, CloseEmptiesTheOilListAndEndsWithCancelAfterClosingTheTable) {
  form_.FormShow();
  C().CloseEngineSpec->click();
  // Closing empties the oil list, closes the table and ends the dialog with mrCancel.
  EXPECT_EQ(C().CylinderOilInUse->count(), 0);
  EXPECT_FALSE(form_.EngineTable().Active());
  EXPECT_EQ(form_.result(), mrCancel);
}

}  // namespace
}  // namespace app
