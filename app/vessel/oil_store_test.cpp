/*
 * Tests the oil store on the fixture's Lubricant table. It checks that names are trimmed and
 * upper-cased, that a duplicate is refused without leaving the table mid-change, and that product
 * use is found per kind of record.
 */
#include "app/vessel/oil_store.h"

#include <gtest/gtest.h>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class OilStoreTest : public testing::VesselFixture {
 protected:
  OilStoreTest() {
    products_.SetDatabaseName(testing::kShipData);
    products_.SetTableName("Lubricant");
    products_.Open();
  }
  qvx::TQVXTable products_;
};

TEST_F(OilStoreTest, NamesAreStoredTrimmedInUpperCaseAndADuplicateIsCancelled) {
  AddProduct(products_, "  korvex cl 100 ");
  EXPECT_EQ(ProductNameOf(products_), "KORVEX CL 100");
  // The fixture has three products, so the new one gets ProductID 4.
  EXPECT_EQ(ProductIdOf(products_), 4);
  UpdateProduct(products_, "Korvex CL 100 HT");
  EXPECT_EQ(Rows("SELECT ProductName FROM Lubricant WHERE ProductID = 4"),
            std::vector<std::string>{"KORVEX CL 100 HT"});

  // "korvex cl 70" upper-cases to a name already on file, so the insert is refused; the state
  // check shows it was cancelled.
  EXPECT_ANY_THROW(AddProduct(products_, "korvex cl 70"));
  EXPECT_EQ(products_.State(), data::dsBrowse);
  EXPECT_ANY_THROW(UpdateProduct(products_, "KORVEX CL 40"));
  EXPECT_EQ(products_.State(), data::dsBrowse);
  EXPECT_EQ(Rows("SELECT ProductID FROM Lubricant").size(), 4u);
}

TEST_F(OilStoreTest, AProductIsInUseWhereAnEngineAUnitOrAReadingNamesIt) {
  EXPECT_TRUE(ProductUsedBy(products_, TProductUse::Engines, 1));
  EXPECT_TRUE(ProductUsedBy(products_, TProductUse::CylinderUnits, 1));
  EXPECT_TRUE(ProductUsedBy(products_, TProductUse::Readings, 1));
  // Product 3 is named by a unit but by no engine, so each kind of use has to be asked on its own.
  EXPECT_FALSE(ProductUsedBy(products_, TProductUse::Engines, 3));
  EXPECT_TRUE(ProductUsedBy(products_, TProductUse::CylinderUnits, 3));
  EXPECT_FALSE(ProductUsedBy(products_, TProductUse::Readings, 2));
  // A product that no record names is in use nowhere.
  for (TProductUse use : {TProductUse::Engines, TProductUse::CylinderUnits, TProductUse::Readings})
    EXPECT_FALSE(ProductUsedBy(products_, use, 42));
}

}  // namespace
}  // namespace app::vessel
