// A restructure cut short by a power loss at any of its file steps leaves the table under its
// name with every row, in the old structure or the new one: never an empty table under the name
// with the rows under another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/components/testing/power_cut_runs.h"
#include "engine/components/testing/repair_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::FileOperation;
using rtl::TestFileSystem;

constexpr char kAddedColumn[] = "Inspector";

// RestructureTable of SampleData with its field definitions changed by change; answers whether it
// reported success.
template <class Change>
bool RestructureSamples(TestFileSystem& files, Change&& change) {
  TRepairEngine engine(files);
  engine.ShipDB().SetSilentMode(true);
  try {
    engine.ShipDB().Open();
    TQVXTable samples;
    samples.SetDatabaseName("ShipData");
    samples.SetTableName("SampleData");
    samples.InitFieldDefs();
    change(samples.AdvFieldDefs());
    std::string log;
    return samples.RestructureTable(log);
  } catch (const std::exception&) {
    return false;
  }
}

// A column added to SampleData.
bool AddInspectorColumn(TestFileSystem& files) {
  return RestructureSamples(files, [](TQVXAdvFieldDefs& fields) {
    TQVXAdvFieldDef& inspector = fields.AddFieldDef();
    inspector.Name = kAddedColumn;
    inspector.FieldType = qftString;
    inspector.Size = 20;
  });
}

// SampleData's Port turned into a number, which every sample's port refuses.
bool PortAsNumber(TestFileSystem& files) {
  return RestructureSamples(files,
                            [](TQVXAdvFieldDefs& fields) { fields.Find("Port")->FieldType = qftInteger; });
}

struct TSamplesFound {
  bool restructured = false;               // the table has the added column
  std::map<int64_t, std::string> remarks;  // by running hours
};

// SampleData of the file, opened with a repair when the file asks for one.
TSamplesFound SamplesOfFile(TestFileSystem& files) {
  TSamplesFound found;
  TRepairEngine engine(files);
  engine.ShipDB().SetSilentMode(true);
  engine.ShipDB().SetOnNeedRepair([](TQVXDatabase&, bool& do_repair) { do_repair = true; });
  engine.ShipDB().Open();
  TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  samples.Open();
  found.restructured = samples.FindField(kAddedColumn) != nullptr;
  for (samples.First(); !samples.Eof(); samples.Next()) {
    const auto hours = static_cast<int64_t>(samples.FieldByName("EngineRunningHours").AsFloat());
    found.remarks[hours] = samples.FieldByName("Remarks").AsString();
  }
  return found;
}

TEST(RestructureCrashTest, APowerLossAtAnyStepLeavesEverySampleUnderTheTablesName) {
  TestFileSystem base;
  MakeRepairShipData(base);
  std::map<int64_t, std::string> expected;
  for (int32_t sample = 0; sample < kRepairSamples; ++sample) expected[20000 + sample] = RepairRemark(sample);

  const std::unique_ptr<TestFileSystem> probe = base.Clone();
  probe->ResetCallCounts();
  ASSERT_TRUE(AddInspectorColumn(*probe));
  // The steps before the last leave their final sync to the commit after them; the last one
  // leaves nothing unsynced.
  EXPECT_EQ(probe->UnsyncedChangeCount(), 0) << "a restructure that reports success is durable";
  // Opening the file and the restructure: the new table's creation and its rows commit with two
  // syncs each, the replacement with three.
  EXPECT_LE(probe->CallCount(FileOperation::Sync), 9);
  std::map<FileOperation, int64_t> counts;
  for (FileOperation operation : {FileOperation::Write, FileOperation::SetSize, FileOperation::Sync})
    counts[operation] = probe->CallCount(operation);
  {
    const TSamplesFound done = SamplesOfFile(*probe);
    EXPECT_TRUE(done.restructured);
    EXPECT_EQ(done.remarks, expected);
  }

  int old_tables = 0;
  int new_tables = 0;
  // Every sync and size change, and a sample of the writes over the whole restructure.
  ForEachPowerCut(
      base, counts, 24, [](TestFileSystem& files) { AddInspectorColumn(files); },
      [&](TestFileSystem& files) {
        const TSamplesFound found = SamplesOfFile(files);
        EXPECT_EQ(found.remarks, expected);
        ++(found.restructured ? new_tables : old_tables);
      });
  // Both outcomes were met: the cut came before the new table took the name, and after.
  EXPECT_GT(old_tables, 0);
  EXPECT_GT(new_tables, 0);
}

// A restructure that fails after its new table was made syncs the drop of that table like any
// other commit: nothing it wrote is left unsynced, and the table is as it was.
TEST(RestructureCrashTest, AFailedRestructureLeavesNothingUnsynced) {
  TestFileSystem files;
  MakeRepairShipData(files);
  EXPECT_FALSE(PortAsNumber(files));
  EXPECT_EQ(files.UnsyncedChangeCount(), 0);
  const TSamplesFound found = SamplesOfFile(files);
  EXPECT_FALSE(found.restructured);
  EXPECT_EQ(found.remarks.size(), static_cast<size_t>(kRepairSamples));
}

}  // namespace
}  // namespace qvx::testing
