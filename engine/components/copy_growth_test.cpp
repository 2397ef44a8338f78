// A copy into a new table grows the target file once for the table and the record pages of all
// its rows, instead of a quarter of the file at a time with a sync at every step; the table and
// its rows become durable in one commit, so that a power loss at any of the copy's size changes,
// syncs or writes leaves the backup without the table or with all of its rows, never with the
// table empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/components/testing/power_cut_runs.h"
#include "engine/components/testing/repair_test_support.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::FileOperation;
using rtl::TestFileSystem;

constexpr char kBackupPath[] = "/vessel/Data/Backup.qvx";
constexpr int32_t kMoreSamples = 250;

// The vessel database with kMoreSamples samples more (their readings need some thirty record
// pages) and a new durable backup file beside it.
void MakeShipDataAndBackup(TestFileSystem& files) {
  MakeRepairShipData(files);
  TRepairEngine engine(files);
  engine.ShipDB().Open();
  engine.ShipDB().StartTransaction();
  InsertSamples(engine.ShipDB(), kRepairSamples, kMoreSamples);
  engine.ShipDB().Commit(true);
  TQVXDatabase backup;
  backup.SetDatabaseName("VesselBackup");
  backup.SetDatabaseFileName(kBackupPath);
  backup.CreateDatabase();
}

// CopyTable of MeasuredData into the backup; answers whether it returned.
bool CopyReadings(TestFileSystem& files) {
  TRepairEngine engine(files);
  engine.ShipDB().SetSilentMode(true);
  try {
    engine.ShipDB().Open();
    TQVXTable readings;
    readings.SetDatabaseName("ShipData");
    readings.SetTableName("MeasuredData");
    readings.CopyTable("MeasuredData", kBackupPath, "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The rows of MeasuredData in the backup, opened with a repair when it asks for one; -1 when the
// backup has no such table.
int64_t ReadingsInBackup(TestFileSystem& files) {
  TRepairEngine engine(files, kBackupPath);
  engine.ShipDB().SetOnNeedRepair([](TQVXDatabase&, bool& do_repair) { do_repair = true; });
  engine.ShipDB().Open();
  TQVXTable readings;
  readings.SetDatabaseName("ShipData");
  readings.SetTableName("MeasuredData");
  if (!readings.Exists()) return -1;
  readings.Open();
  int64_t rows = 0;
  for (readings.First(); !readings.Eof(); readings.Next()) ++rows;
  return rows;
}

TEST(CopyGrowthTest, ACopyGrowsTheFileOnceForItsRowsAndAPowerLossLeavesNoPartOfItsRows) {
  TestFileSystem base;
  MakeShipDataAndBackup(base);
  constexpr int64_t kReadings = int64_t{kRepairSamples + kMoreSamples} * kRepairUnitsPerSample;

  const std::unique_ptr<TestFileSystem> probe = base.Clone();
  probe->ResetCallCounts();
  ASSERT_TRUE(CopyReadings(*probe));
  // Growing by a quarter of the file from its first pages takes several steps; here one comes with
  // the new table and its rows, and one with the index filled after them.
  EXPECT_LE(probe->CallCount(FileOperation::SetSize), 2);
  // One commit for the table and its rows: the three syncs of a commit, and the one of each growth.
  EXPECT_LE(probe->CallCount(FileOperation::Sync), 3 + probe->CallCount(FileOperation::SetSize));
  std::map<FileOperation, int64_t> counts;
  for (FileOperation operation : {FileOperation::SetSize, FileOperation::Sync, FileOperation::Write})
    counts[operation] = probe->CallCount(operation);
  ASSERT_EQ(ReadingsInBackup(*probe), kReadings);

  int absent = 0;
  int whole = 0;
  // Every write is a cut point: a cut between two page writes of the commit is where part of
  // the rows would show.
  ForEachPowerCut(
      base, counts, 64, [](TestFileSystem& files) { CopyReadings(files); },
      [&](TestFileSystem& files) {
        const int64_t rows = ReadingsInBackup(files);
        if (rows < 0) {
          ++absent;
          return;
        }
        ++whole;
        EXPECT_EQ(rows, kReadings);
      });
  EXPECT_GT(absent, 0);
  EXPECT_GT(whole, 0);
}

// The rows of SampleData in the backup, read in natural order and in each index's order; -1 each
// when the table is missing. needs_repair tells whether the backup asked for a repair.
struct TCopiedSamples {
  int64_t natural = -1;
  std::map<std::string, int64_t> by_index;
  bool needs_repair = false;
};

TCopiedSamples SamplesInBackup(TestFileSystem& files) {
  TCopiedSamples found;
  TRepairEngine engine(files, kBackupPath);
  engine.ShipDB().SetSilentMode(true);
  engine.ShipDB().SetOnNeedRepair([&](TQVXDatabase&, bool&) { found.needs_repair = true; });
  engine.ShipDB().Open();
  TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  if (!samples.Exists()) return found;
  for (const char* index : {"", "ByEngineHours"}) {
    samples.SetIndexName(index);
    samples.Open();
    int64_t rows = 0;
    for (samples.First(); !samples.Eof(); samples.Next()) ++rows;
    samples.Close();
    if (*index == '\0') {
      found.natural = rows;
    } else {
      found.by_index[index] = rows;
    }
  }
  return found;
}

TEST(CopyGrowthTest, ACopyStoppedAtAnUnreadableValueKeepsItsTableWithTheRowsBeforeIt) {
  TestFileSystem files;
  MakeShipDataAndBackup(files);
  // The last BLOB page of the vessel file can no longer be read: a sample late in the table has
  // a remark the copy cannot read.
  std::string bytes = files.Contents(kRepairShipPath);
  const size_t page_size = rtl::LoadLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 26);
  const size_t page_zero = bytes.find("QVXP");
  size_t last_blob_page = std::string::npos;
  for (size_t offset = page_zero; offset + page_size <= bytes.size(); offset += page_size) {
    if (bytes.compare(offset, 4, "QVXP") == 0 &&
        page_header::PageType(reinterpret_cast<const uint8_t*>(bytes.data()) + offset) == ptTableBlob)
      last_blob_page = offset;
  }
  ASSERT_NE(last_blob_page, std::string::npos);
  bytes[last_blob_page + page_header::kPageTypeOffset] = '\0';
  files.WriteFile(kRepairShipPath, bytes);

  // The copy with its keys after the rows meets the value, is thrown away and made again row by
  // row, which stops at the same row: the table and the rows before it are committed.
  std::string log;
  {
    TRepairEngine engine(files);
    engine.ShipDB().SetSilentMode(true);
    engine.ShipDB().Open();
    TQVXTable samples;
    samples.SetDatabaseName("ShipData");
    samples.SetTableName("SampleData");
    bool go_on = true;
    EXPECT_ANY_THROW(
        samples.CopyTable("SampleData", log, go_on, kBackupPath, "", false, false, true, 0, 100));
  }
  const size_t record = log.find("Record #");
  ASSERT_NE(record, std::string::npos) << log;
  const int64_t failed_row = std::stoll(log.substr(record + 8));
  ASSERT_GT(failed_row, 1) << log;
  const TCopiedSamples copied = SamplesInBackup(files);
  EXPECT_FALSE(copied.needs_repair);
  EXPECT_EQ(copied.natural, failed_row - 1);
  EXPECT_EQ(copied.by_index.at("ByEngineHours"), failed_row - 1);
}

}  // namespace
}  // namespace qvx::testing
