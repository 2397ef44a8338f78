// A backup written with its syncs held back: a work file created and filled by the copies of the
// tables syncs nothing until the hold ends, ending it cuts off the spare pages at the file's end
// and makes the one sync that leaves nothing of the file unsynced, and what a crash after it keeps
// is the whole backup. The hold belongs to that open of the file only. A database created for use
// is durable after one sync.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/components/testing/repair_test_support.h"
#include "engine/storage/database_header.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::CrashPolicy;
using rtl::FileOperation;
using rtl::TestFileSystem;

constexpr char kHeldBackupPath[] = "/vessel/Data/Backup.qvx";

TEST(HeldBackSyncsTest, ABackupWithItsSyncsHeldBackSyncsOnceAtTheEndAndSurvivesACrashWhole) {
  TestFileSystem files;
  MakeRepairShipData(files);
  {
    TRepairEngine engine(files);
    engine.ShipDB().SetSilentMode(true);
    engine.ShipDB().Open();
    TQVXDatabase backup;
    backup.SetDatabaseName("VesselBackup");
    backup.SetDatabaseFileName(kHeldBackupPath);
    files.ResetCallCounts();
    backup.CreateDatabase();
    EXPECT_EQ(files.CallCount(FileOperation::Sync), 1);
    EXPECT_EQ(files.UnsyncedChangeCount(), 0) << "a new file is durable before it is used";

    files.ResetCallCounts();
    backup.CreateWorkDatabase();
    EXPECT_GT(files.UnsyncedChangeCount(), 0);
    EXPECT_THROW(backup.HoldBackSyncs(true), std::exception) << "only an open database holds syncs back";
    backup.Open();
    backup.HoldBackSyncs(true);
    for (const char* name : {"ShipEngine", "SampleData", "MeasuredData"}) {
      TQVXTable table;
      table.SetDatabaseName("ShipData");
      table.SetTableName(name);
      // The copy joins the backup's open file (the same session under another spelling of its
      // name) instead of being refused as a second open of it.
      table.CopyTable(name, kHeldBackupPath, "");
    }
    EXPECT_EQ(files.CallCount(FileOperation::Sync), 0);
    EXPECT_GT(files.UnsyncedChangeCount(), 0);
    backup.HoldBackSyncs(false);
    EXPECT_EQ(files.CallCount(FileOperation::Sync), 1);
    EXPECT_EQ(files.UnsyncedChangeCount(), 0);
    // The file is complete: the pages its growth added ahead that no copy took are gone.
    const std::string held = files.Contents(kHeldBackupPath);
    TQVXDatabaseHeader header;
    ASSERT_GE(held.size(), static_cast<size_t>(TQVXDatabaseHeader::kSize));
    std::memcpy(header.Bytes(), held.data(), TQVXDatabaseHeader::kSize);
    EXPECT_EQ(header.PageCount(), header.LastUsedPage() + 1);
    EXPECT_EQ(held.size(), static_cast<size_t>(380 + int64_t{header.PageCount()} * header.PageSize()));
    backup.HoldBackSyncs(false);
    EXPECT_EQ(files.CallCount(FileOperation::Sync), 1) << "no sync is owed twice";
    backup.Close();

    // Opened anew, the file's commits sync as they come.
    backup.Open();
    files.ResetCallCounts();
    TQVXTable engines;
    engines.SetDatabaseName("VesselBackup");
    engines.SetTableName("ShipEngine");
    engines.Open();
    engines.Insert();
    engines.FieldByName("EngineDesignation").SetAsString("AUX ENGINE");
    engines.Post();
    EXPECT_GT(files.CallCount(FileOperation::Sync), 0);
    EXPECT_EQ(files.UnsyncedChangeCount(), 0);
  }
  files.SimulateCrash(CrashPolicy::DropUnsynced());
  std::map<std::string, int64_t> expected = FullRepairShipRows();
  expected["ShipEngine"] += 1;
  EXPECT_EQ(RowsOfFile(files, kHeldBackupPath), expected);
  EXPECT_EQ(RowsOfFile(files), FullRepairShipRows());
}

}  // namespace
}  // namespace qvx::testing
