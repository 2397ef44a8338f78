// The unit oils dialog on a vessel database: an engine's units in ascending order, the unit and
// its oil following the grid, Update on one unit, the two selection messages and "Select One".

#include "app/dialogs/unit_oils_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/dialogs/testing/vessel_database_fixture.h"

namespace app {
namespace {

using Rows = std::vector<std::string>;

class UnitOilsFormTest : public testing::VesselDatabaseFixture {
 protected:
  // Each test starts from a shown form with three oils, two engines and four Cylinder rows. Every
  // Cylinder row uses ProductID 2 and TestUnit 'Y'.
  UnitOilsFormTest() {
    AddOils();
    Exec("INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('MAIN ENGINE', 4, 2)");
    Exec(
        "INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, ProductID) VALUES ('AUXILIARY ENGINE', 1, "
        "2)");
    // Written out of order: the grid lists them by unit.
    for (int unit : {3, 1, 4, 2}) Exec("INSERT INTO Cylinder VALUES (1,2," + std::to_string(unit) + ",'Y')");
    // The database name is set before FormShow because FormShow reads DatabaseName for both lists.
    form_.SetDatabaseName("ShipData");
    form_.FormShow();
  }
  const TUnitOilsControls& C() const { return form_.Controls(); }
  // SystemListChange is called directly because setCurrentIndex does not emit activated.
  void ChooseEngine(const char* designation) {
    C().SystemList->setCurrentIndex(C().SystemList->findText(designation));
    form_.SystemListChange();
  }
  // Each grid row reads as "unit|oil" from the two shown columns.
  Rows GridRows() {
    Rows rows;
    const TDataGridModel& model = C().CylinderGrid->Model();
    for (int row = 0; row < model.rowCount(); ++row)
      rows.push_back(model.CellText(row, 0) + "|" + model.CellText(row, 1));
    return rows;
  }

  TFormUnitOils form_{prompts_};
};

TEST_F(UnitOilsFormTest, ShowingFillsBothListsAndLeavesTheGridEmpty) {
  // Three items: "Select One" and the two engines. Four oil items: the blank one and the three
  // oils.
  ASSERT_EQ(C().SystemList->count(), 3);
  EXPECT_EQ(C().SystemList->itemText(1), "AUXILIARY ENGINE");
  EXPECT_EQ(C().SystemList->itemData(1).toInt(), 2);
  EXPECT_EQ(C().SystemList->currentIndex(), 0);
  ASSERT_EQ(C().CylinderOilInUse->count(), 4);
  EXPECT_EQ(C().CylinderOilInUse->itemText(0), "");
  EXPECT_EQ(C().CylinderOilInUse->itemText(1), "AXENOR S6");
  EXPECT_EQ(C().CylinderGrid->Model().rowCount(), 0);
}

TEST_F(UnitOilsFormTest, ChoosingAnEngineListsItsUnitsAscendingAndShowsTheFirst) {
  ChooseEngine("MAIN ENGINE");
  // Units inserted as 3, 1, 4, 2 come back as 1 to 4, each showing ProductID 2's name.
  EXPECT_EQ(GridRows(), (Rows{"1|AXENOR S6", "2|AXENOR S6", "3|AXENOR S6", "4|AXENOR S6"}));
  const TDataGrid& grid = *C().CylinderGrid;
  EXPECT_EQ(grid.Model().headerData(0, Qt::Horizontal).toString(), "Unit No");
  EXPECT_EQ(grid.Model().headerData(1, Qt::Horizontal).toString(), "Cylinder Oil In Use");
  EXPECT_TRUE(grid.isColumnHidden(2));
  EXPECT_TRUE(grid.isColumnHidden(3));
  EXPECT_EQ(C().CylinderUnit->text(), "1");
  EXPECT_EQ(C().CylinderOilInUse->currentText(), "AXENOR S6");

  // An engine without Cylinder rows: an empty grid and unit, the oil stays chosen.
  ChooseEngine("AUXILIARY ENGINE");
  // AUXILIARY ENGINE has no Cylinder rows, so the unit edit is empty and the oil list keeps AXENOR
  // S6.
  EXPECT_EQ(C().CylinderGrid->Model().rowCount(), 0);
  EXPECT_EQ(C().CylinderUnit->text(), "");
  EXPECT_EQ(C().CylinderOilInUse->currentText(), "AXENOR S6");
  // Update with no unit shown writes nothing.
  C().UpdateUnti->click();

  // Going back to "Select One" leaves the query closed.
  ChooseEngine("Select One");
  EXPECT_EQ(C().CylinderGrid->Model().rowCount(), 0);
  EXPECT_FALSE(form_.RSCylinders().Active());
}

TEST_F(UnitOilsFormTest, UpdateSetsTheUnitsOilEmptiesTestUnitAndStaysOnTheUnit) {
  ChooseEngine("MAIN ENGINE");
  // Grid row 2 holds unit 3.
  C().CylinderGrid->setCurrentIndex(C().CylinderGrid->Model().index(2, 0));
  EXPECT_EQ(C().CylinderUnit->text(), "3");
  C().CylinderOilInUse->setCurrentIndex(C().CylinderOilInUse->findText("TERN SPECIAL HT 100"));
  C().UpdateUnti->click();
  // Rows come back in the order they were inserted: only unit 3's row changes, to ProductID 3, and
  // its TestUnit is cleared.
  EXPECT_EQ(TableRows("Cylinder", {"UnitNo", "ProductID", "TestUnit"}),
            (Rows{"3|3|", "1|2|Y", "4|2|Y", "2|2|Y"}));
  EXPECT_EQ(GridRows(), (Rows{"1|AXENOR S6", "2|AXENOR S6", "3|TERN SPECIAL HT 100", "4|AXENOR S6"}));
  // The reload with unit "3" keeps row 2 current, and the edit and the oil list follow it.
  EXPECT_EQ(C().CylinderGrid->Model().CurrentRow(), 2);
  EXPECT_EQ(C().CylinderUnit->text(), "3");
  EXPECT_EQ(C().CylinderOilInUse->currentText(), "TERN SPECIAL HT 100");
}

TEST_F(UnitOilsFormTest, UpdateAsksForAnEngineAndAnOilFirst) {
  // The first click comes before any engine is chosen. The second comes with the blank oil item
  // chosen, so each message shows once, in this order.
  prompts_.ExpectMessage("Please select an Engine Designation", std::string("Value Missing"));
  C().UpdateUnti->click();
  ChooseEngine("MAIN ENGINE");
  C().CylinderOilInUse->setCurrentIndex(0);
  prompts_.ExpectMessage("Please select the Cylinder Oil in use", std::string("Value Missing"));
  C().UpdateUnti->click();
  EXPECT_EQ(prompts_.FocusMoves(), (std::vector<std::string>{"SystemList", "CylinderOilInUse"}));
  // Neither click wrote anything, so every TestUnit is still Y.
  EXPECT_EQ(TableRows("Cylinder", {"TestUnit"}), (Rows{"Y", "Y", "Y", "Y"}));
}

TEST_F(UnitOilsFormTest, CloseEmptiesBothListsAndClosesTheQuery) {
  ChooseEngine("MAIN ENGINE");
  C().CloseUnit->click();
  EXPECT_EQ(C().SystemList->count(), 0);
  EXPECT_EQ(C().CylinderOilInUse->count(), 0);
  // Closing also leaves the query closed and the result at Cancel.
  EXPECT_FALSE(form_.RSCylinders().Active());
  EXPECT_EQ(form_.result(), mrCancel);
}

}  // namespace
}  // namespace app
