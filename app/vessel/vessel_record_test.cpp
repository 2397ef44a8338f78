/*
 * Checks the vessel record calls against the fixture's ShipDetails table, which starts empty. The
 * first test loads from the empty table, saves names twice and then a backup date, and checks the
 * one stored row and the record read back. The second test makes the table's before-post hook
 * throw. It checks that the refused write is cancelled, that its error passes on and that the
 * earlier row stays unchanged. After every call the table must be inactive, since each call opens
 * and closes the table the caller owns.
 */
#include "app/vessel/vessel_record.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class VesselRecordTest : public testing::VesselFixture {
 protected:
  qvx::TQVXTable table_;
};

TEST_F(VesselRecordTest, NamesAreStoredTrimmedInUpperCaseInTheOneRecordAndTheTableClosesAfterEachCall) {
  // An empty table gives no record, not a record of empty texts.
  EXPECT_FALSE(LoadVesselRecord(table_, testing::kShipData).has_value());
  EXPECT_FALSE(table_.Active());

  // Padded, lower-case input. The row expected below shows the second save overwrote this one in
  // the same record rather than adding a row.
  SaveVesselNames(table_, testing::kShipData, "  korvex star ", " 9l23456");
  EXPECT_FALSE(table_.Active());
  SaveVesselNames(table_, testing::kShipData, "Korvex Dawn", "9876543");
  StoreBackupDate(table_, testing::kShipData, "07-Mar-2009");
  EXPECT_FALSE(table_.Active());

  EXPECT_EQ(Rows("SELECT ShipName, LloydsNo, BackupDate FROM ShipDetails"),
            std::vector<std::string>{"KORVEX DAWN|9876543|07-Mar-2009"});
  const std::optional<TVesselRecord> record = LoadVesselRecord(table_, testing::kShipData);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->ShipName, "KORVEX DAWN");
  EXPECT_EQ(record->LloydsNo, "9876543");
  EXPECT_EQ(record->BackupDate, "07-Mar-2009");
  EXPECT_FALSE(table_.Active());
}

TEST_F(VesselRecordTest, ARefusedWriteIsCancelledAndLeavesTheTableClosed) {
  SaveVesselNames(table_, testing::kShipData, "KORVEX STAR", "1234567");
  // One flag lets the same hook refuse the first writes and let the last one through.
  bool refuse = true;
  table_.SetBeforePost([&refuse](data::TDataSet&) {
    if (refuse) throw std::runtime_error("refused");
  });
  // Records the table's state at the moment it closes. dsBrowse there means the edit was cancelled
  // before the close.
  data::TDataSetState state_at_close = data::dsInactive;
  table_.SetBeforeClose([&state_at_close](data::TDataSet& table) { state_at_close = table.State(); });
  EXPECT_THROW(SaveVesselNames(table_, testing::kShipData, "KORVEX DAWN", "7654321"), std::runtime_error);
  EXPECT_EQ(state_at_close, data::dsBrowse) << "the edit was cancelled before the table closed";
  EXPECT_FALSE(table_.Active());
  EXPECT_THROW(StoreBackupDate(table_, testing::kShipData, "07-Mar-2009"), std::runtime_error);
  EXPECT_FALSE(table_.Active());
  // The empty third column shows that neither refused write reached the row.
  EXPECT_EQ(Rows("SELECT ShipName, LloydsNo, BackupDate FROM ShipDetails"),
            std::vector<std::string>{"KORVEX STAR|1234567|"});
  refuse = false;
  StoreBackupDate(table_, testing::kShipData, "07-Mar-2009");
  EXPECT_EQ(Rows("SELECT BackupDate FROM ShipDetails"), std::vector<std::string>{"07-Mar-2009"});
}

}  // namespace
}  // namespace app::vessel
