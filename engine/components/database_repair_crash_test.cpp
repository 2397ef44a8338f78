// A repair never writes to the file it repairs: the ".bak" it leaves is the file as it was, byte
// for byte, after a writer was killed inside a commit; a repair cut short by a power loss at any
// of its file steps leaves either the original under its name or the complete pair (the
// repaired file under the name, the original as ".bak"), and the pair whenever the repair had
// said it was done; and one whose step fails raises and leaves the original in place and none
// of its own files half made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/testing/power_cut_runs.h"
#include "engine/components/testing/repair_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::CrashPolicy;
using rtl::FileFault;
using rtl::FileOperation;
using rtl::TestFileSystem;

constexpr size_t kStateOffset = 42;

// Three transactions of three samples each; the third commit is cut by a power loss at its
// write power_loss_at (none when 0). Answers how many writes the third commit made.
int64_t RunThreeCommits(TestFileSystem& files, int64_t power_loss_at) {
  TRepairEngine engine(files);
  engine.ShipDB().Open();
  for (int32_t commit = 0; commit < 3; ++commit) {
    engine.ShipDB().StartTransaction();
    InsertSamples(engine.ShipDB(), 100 + commit * 3, 3);
    if (commit == 2) {
      files.ResetCallCounts();
      if (power_loss_at > 0) files.InjectFault(FileOperation::Write, power_loss_at, FileFault::PowerLoss());
    }
    try {
      engine.ShipDB().Commit(true);
    } catch (const std::exception&) {
      if (power_loss_at == 0) throw;
      break;
    }
  }
  return files.CallCount(FileOperation::Write);
}

// The vessel database after a writer was killed in the middle of its third commit: the kernel
// keeps every write the process issued. Answers the file's bytes.
std::string KillWriterInThirdCommit(TestFileSystem& files) {
  MakeRepairShipData(files);
  const std::unique_ptr<TestFileSystem> probe = files.Clone();
  const int64_t writes = RunThreeCommits(*probe, 0);
  RunThreeCommits(files, std::max<int64_t>(1, writes / 2));
  files.SimulateCrash(CrashPolicy::KeepUnsynced());
  return files.Contents(kRepairShipPath);
}

TEST(DatabaseRepairCrashTest, TheBackupIsTheFileAsItWasBeforeTheRepair) {
  TestFileSystem files;
  const std::string killed = KillWriterInThirdCommit(files);
  ASSERT_EQ(killed[kStateOffset], 1) << "the killed commit left no mark";
  const std::unique_ptr<TestFileSystem> asked = files.Clone();

  const TRepairRun run = RepairFile(files);
  ASSERT_FALSE(run.raised) << run.error;
  ASSERT_TRUE(files.FileExists(std::string(kRepairShipPath) + ".bak"));
  EXPECT_TRUE(files.Contents(std::string(kRepairShipPath) + ".bak") == killed);
  // The two commits that returned are whole in the repaired file.
  const std::map<std::string, int64_t> rows = RowsOfFile(files);
  EXPECT_GE(rows.at("SampleData"), kRepairSamples + 6);
  EXPECT_GE(rows.at("MeasuredData"), (kRepairSamples + 6) * kRepairUnitsPerSample);

  // The same through the question a connect asks.
  {
    TRepairEngine engine(*asked);
    engine.ShipDB().SetOnNeedRepair([](TQVXDatabase&, bool& do_repair) { do_repair = true; });
    engine.ShipDB().Open();
    EXPECT_TRUE(engine.ShipDB().Connected());
  }
  EXPECT_TRUE(asked->Contents(std::string(kRepairShipPath) + ".bak") == killed);
  EXPECT_EQ(RowsOfFile(*asked), rows);
}

TEST(DatabaseRepairCrashTest, APowerLossAtAnyStepLeavesTheOriginalOrTheCompletePair) {
  TestFileSystem base;
  const std::string killed = KillWriterInThirdCommit(base);
  const std::string backup_path = std::string(kRepairShipPath) + ".bak";

  const std::unique_ptr<TestFileSystem> probe = base.Clone();
  probe->ResetCallCounts();
  ASSERT_FALSE(RepairFile(*probe).raised);
  const std::map<std::string, int64_t> repaired_rows = RowsOfFile(*probe);
  std::map<FileOperation, int64_t> counts;
  for (FileOperation operation :
       {FileOperation::Create, FileOperation::Write, FileOperation::SetSize, FileOperation::Sync,
        FileOperation::Delete, FileOperation::Rename, FileOperation::SyncDirectory}) {
    counts[operation] = probe->CallCount(operation);
  }
  ASSERT_EQ(counts[FileOperation::Rename], 2);
  // A rename survives a power cut only once its folder is synced: each one is.
  ASSERT_EQ(counts[FileOperation::SyncDirectory], 2);

  int originals = 0;
  int pairs = 0;
  TRepairRun run;
  // Every step of every kind but the writes, of which a sample over the whole repair.
  ForEachPowerCut(
      base, counts, 12, [&](TestFileSystem& files) { run = RepairFile(files); },
      [&](TestFileSystem& files) {
        ASSERT_TRUE(files.FileExists(kRepairShipPath));
        if (files.Contents(kRepairShipPath) == killed) {
          ++originals;
          // The cut came before the repair was done: one that said so keeps its file.
          EXPECT_FALSE(run.outcome.Repaired) << "a repair that returned done was lost";
          if (files.FileExists(backup_path)) {
            EXPECT_TRUE(files.Contents(backup_path) == killed);
          }
          return;
        }
        ++pairs;
        ASSERT_TRUE(files.FileExists(backup_path));
        EXPECT_TRUE(files.Contents(backup_path) == killed);
        EXPECT_EQ(RowsOfFile(files), repaired_rows);
      });
  // Both outcomes were met: the cut came before the repaired file took the name, and after.
  EXPECT_GT(originals, 0);
  EXPECT_GT(pairs, 0);
}

TEST(DatabaseRepairCrashTest, AFailureAtAnyStepLeavesTheOriginalAndNoPartialFile) {
  TestFileSystem base;
  const std::string killed = KillWriterInThirdCommit(base);
  const std::string path = kRepairShipPath;

  const std::unique_ptr<TestFileSystem> probe = base.Clone();
  probe->ResetCallCounts();
  ASSERT_FALSE(RepairFile(*probe).raised);
  const std::map<std::string, int64_t> repaired_rows = RowsOfFile(*probe);
  // Deletes are left out: one that fails leaves its file for the next repair to clear.
  std::map<FileOperation, int64_t> counts;
  for (FileOperation operation :
       {FileOperation::Open, FileOperation::Create, FileOperation::Write, FileOperation::SetSize,
        FileOperation::Sync, FileOperation::Rename, FileOperation::SyncDirectory}) {
    counts[operation] = probe->CallCount(operation);
  }
  int failed = 0;
  for (const auto& [operation, count] : counts) {
    const int64_t step = operation == FileOperation::Write ? std::max<int64_t>(1, count / 12) : 1;
    for (int64_t nth = 1; nth <= count; nth += step) {
      SCOPED_TRACE("operation " + std::to_string(static_cast<int>(operation)) + ", call " +
                   std::to_string(nth));
      const std::unique_ptr<TestFileSystem> files = base.Clone();
      files->ResetCallCounts();
      files->InjectFault(operation, nth, FileFault::Error(EIO));
      const TRepairRun run = RepairFile(*files);
      files->ClearFaults();
      for (const char* partial : {".src", ".tmp", ".bak.new"}) {
        EXPECT_FALSE(files->FileExists(path + partial)) << partial;
      }
      ASSERT_TRUE(files->FileExists(path));
      if (!run.outcome.Repaired) {
        ++failed;
        // Every failure raises: a caller never has to look into the log to learn of one.
        EXPECT_TRUE(run.raised) << run.log;
        if (operation == FileOperation::SyncDirectory && nth == count) {
          // The last rename took place; only its surviving a power cut is in doubt.
          EXPECT_TRUE(files->Contents(path + ".bak") == killed);
          EXPECT_EQ(RowsOfFile(*files), repaired_rows);
          continue;
        }
        EXPECT_TRUE(files->Contents(path) == killed);
        if (files->FileExists(path + ".bak")) {
          EXPECT_TRUE(files->Contents(path + ".bak") == killed);
        }
        continue;
      }
      EXPECT_TRUE(files->Contents(path + ".bak") == killed);
      EXPECT_EQ(RowsOfFile(*files), repaired_rows) << run.log;
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace qvx::testing
