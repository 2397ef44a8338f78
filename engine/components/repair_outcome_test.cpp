// The text a repair shows: the records copied per table (of how many before, or why not known),
// the fields copied as null and the records refused, table by table, the word on the last
// interrupted save, and where the log is.
#include "engine/components/repair_outcome.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(RepairOutcomeTest, SaysWhatWasCopiedAndWhatWasNot) {
  TQVXRepairOutcome outcome;
  outcome.Repaired = true;
  outcome.BackupFileName = "/vessel/Data/ShipData.qvx.bak";
  outcome.LogFileName = "/vessel/Data/ShipData.qvx.log";
  outcome.Tables = {
      {"ShipEngine", 2, 2, 0, 0},       // all there
      {"SampleData", 42, 25, 3, 0},     // a record page lost, remarks unread
      {"MeasuredData", -1, 252, 0, 0},  // counters unreadable
      {"Lubricant", 1, 3, 0, 1},        // a damaged slot map gave rows back, one refused
      {"Cylinder", 4, -1, 0, 0},        // not copied at all
  };
  EXPECT_EQ(RepairOutcomeText(outcome),
            "The database was repaired. The file as it was is kept as \"/vessel/Data/ShipData.qvx.bak\".\r\n"
            "\r\n"
            "Records copied:\r\n"
            "  ShipEngine: 2 records\r\n"
            "  SampleData: 25 of 42 records (17 records could not be read)\r\n"
            "  MeasuredData: 252 records (the count before the repair could not be read)\r\n"
            "  Lubricant: 3 records (1 counted before the repair)\r\n"
            "  Cylinder: not copied\r\n"
            "Fields copied as null because their value could not be read:\r\n"
            "  SampleData: 3\r\n"
            "Records left out because the table refused them:\r\n"
            "  Lubricant: 1\r\n"
            "\r\n"
            "The work of the last save that was interrupted may be incomplete: please check the most recent "
            "entries.\r\n"
            "The repair's log is in \"/vessel/Data/ShipData.qvx.log\".\r\n");
}

}  // namespace
}  // namespace qvx
