// The cylinder oil dialog on a vessel database: names stored trimmed in upper case, the name
// check before every change, the refusals of Delete (an engine, Cylinder rows, stored readings)
// and the edit following the grid except during a change.

#include "app/dialogs/cylinder_oil_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/dialogs/testing/vessel_database_fixture.h"

namespace app {
namespace {

using Rows = std::vector<std::string>;

// The refusal texts as the form shows them, trailing blank included. The engine text also covers
// stored readings.
const char* const kOilInUseByEngine =
    "This product is referenced in a Measured Cylinder Data record and cannot be deleted. ";
const char* const kOilInUseByUnit =
    "This product is referenced in a Cylinder Oil record and cannot be deleted. ";
// Asked only after all the refusal checks have passed.
const char* const kOilDeleteQuestion = "Are you sure you want to delete this Cylinder Oil record? ";

class CylinderOilFormTest : public testing::VesselDatabaseFixture {
 protected:
  // The database name is set before FormShow, which opens the table under that name.
  CylinderOilFormTest() {
    AddOils();
    form_.SetDatabaseName("ShipData");
    form_.FormShow();
  }
  const TCylinderOilControls& C() const { return form_.Controls(); }
  Rows Oils() { return TableRows("Lubricant", {"ProductID", "ProductName"}); }
  // Making column 1 of a row current is a user's move to that row, which puts the data set on that
  // row's record.
  void ClickRow(int row) { C().ProductGrid->setCurrentIndex(C().ProductGrid->Model().index(row, 1)); }

  TFormCylinderOil form_{prompts_};
};

TEST_F(CylinderOilFormTest, ShowsEveryProductWithItsTitlesAndTheEditFollowsTheGrid) {
  const TDataGridModel& model = C().ProductGrid->Model();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ID");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Cylinder Oil");
  // Opening the table made its first record current, and the change handler copied its name.
  EXPECT_EQ(C().ProductName->text(), "KORVEX CL 70");
  ClickRow(2);
  EXPECT_EQ(C().ProductName->text(), "TERN SPECIAL HT 100");
}

TEST_F(CylinderOilFormTest, AddAndUpdateStoreTheNameTrimmedInUpperCaseAndKeepTheEdit) {
  C().ProductName->setText(" shell x ");
  C().AddOil->click();
  EXPECT_EQ(Oils(), (Rows{"1|KORVEX CL 70", "2|AXENOR S6", "3|TERN SPECIAL HT 100", "4|SHELL X"}));
  // The post moved the grid; the edit kept what was typed.
  EXPECT_EQ(C().ProductName->text(), " shell x ");

  ClickRow(1);
  C().ProductName->setText("axenor s6 ");
  C().UpdateOil->click();
  EXPECT_EQ(TableRows("Lubricant", {"ProductName"})[1], "AXENOR S6");
  EXPECT_EQ(C().ProductGrid->Model().CellText(1, 1), "AXENOR S6");

  // A refused name is shown and leaves the table browsing.
  C().ProductName->setText("korvex cl 70");
  // The unique constraint on ProductName refuses the name once it is stored in upper case, because
  // it equals the first oil.
  prompts_.ExpectException(
      "Quovex Engine Error # -8 Constraint unique 'C_Unique$ProductName' violated. Duplicate found. - Native "
      "error: 30320");
  C().AddOil->click();
  EXPECT_EQ(form_.ProductTable().State(), data::dsBrowse);
  EXPECT_EQ(Oils().size(), 4u);
}

TEST_F(CylinderOilFormTest, TheNameTakesNoMoreThanItsColumnSoTheStoredNameIsWhatTheEditShows) {
  C().ProductName->clear();
  C().ProductName->insert("korvex cylinder lubricant premium grade 100 bn");
  // insert obeys the edit's length cap: the text is cut at 40 characters and ends in a blank,
  // which the stored name drops.
  EXPECT_EQ(C().ProductName->text(), "korvex cylinder lubricant premium grade ");
  C().AddOil->click();
  EXPECT_EQ(Oils().back(), "4|KORVEX CYLINDER LUBRICANT PREMIUM GRADE");
}

TEST_F(CylinderOilFormTest, AnEmptyNameStopsAddUpdateAndDelete) {
  // A name of blanks only counts as empty, so each of the three buttons shows the message and puts
  // the focus back on the name.
  C().ProductName->setText("   ");
  for (QPushButton* button : {C().AddOil, C().UpdateOil, C().DeleteOil}) {
    prompts_.ExpectMessage("Please enter the Cylinder Oil Name", std::string("Missing Name"));
    button->click();
  }
  EXPECT_EQ(Oils().size(), 3u);
  EXPECT_EQ(prompts_.FocusMoves(), (std::vector<std::string>{"ProductName", "ProductName", "ProductName"}));
}

TEST_F(CylinderOilFormTest, DeleteRefusesAnOilThatAnEngineAUnitOrAReadingUsesAndDeletesAFreeOneOnOk) {
  // Oil 1 goes to an engine, a Cylinder row and a reading take two other oils, and a fourth oil is
  // added free of any use. Refresh lets the open table and the grid see it.
  Exec("INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('MAIN ENGINE', 6, 1)");
  Exec("INSERT INTO Cylinder VALUES (7,2,1,'Y')");
  Exec("INSERT INTO MeasuredData (SampleID, UnitNo, ProductID) VALUES (4, 1, 3)");
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('MARINOLUX 560VS')");
  form_.ProductTable().Refresh();
  struct TCase {
    int row;
    const char* refusal;
  };
  // The engine's oil is refused with the first text even though no unit uses it.
  const TCase cases[] = {{0, kOilInUseByEngine}, {1, kOilInUseByUnit}, {2, kOilInUseByEngine}};
  for (const TCase& refused : cases) {
    ClickRow(refused.row);
    prompts_.ExpectMessage(refused.refusal, std::string("Deleting Cylinder Oil"));
    C().DeleteOil->click();
  }
  EXPECT_EQ(Oils().size(), 4u);

  // Row 3 is the free oil: Cancel keeps it and OK deletes it.
  ClickRow(3);
  prompts_.ExpectMessage(kOilDeleteQuestion, std::string("Deleting Cylinder Oil"), TMessageButtons::OkCancel,
                         mrCancel);
  C().DeleteOil->click();
  EXPECT_EQ(Oils().size(), 4u);
  prompts_.ExpectMessage(kOilDeleteQuestion, std::string("Deleting Cylinder Oil"), TMessageButtons::OkCancel,
                         mrOk);
  C().DeleteOil->click();
  EXPECT_EQ(Oils(), (Rows{"1|KORVEX CL 70", "2|AXENOR S6", "3|TERN SPECIAL HT 100"}));
  // The delete moved the grid; the edit kept its text.
  EXPECT_EQ(C().ProductName->text(), "MARINOLUX 560VS");
  // The grid read the rows again after the delete.
  EXPECT_EQ(C().ProductGrid->Model().rowCount(), 3);
}

TEST_F(CylinderOilFormTest, ClosingClosesTheTableAndEndsWithCancel) {
  C().CloseOil->click();
  EXPECT_FALSE(form_.ProductTable().Active());
  EXPECT_EQ(form_.result(), mrCancel);
}

}  // namespace
}  // namespace app
