// A commit that the disk refuses part way: a write, a sync or a size change of the file fails at
// each of its positions in the commit of a sample with nine measured rows (the sample's remark
// long enough for BLOB pages), once or from then on, in single-user and multi-user mode. After a
// fault that passes, the file is as the last commit left it, opens clean, and the same connection's
// next transaction commits. After a fault that lasts, the connection's transaction has still
// ended, and the file is either as it was or marked as needing repair, never clean and torn;
// marked, the connection's every read hears so until the file is opened again.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/testing/repair_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/disk_page_manager.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::FileFault;
using rtl::FileOperation;
using rtl::TestFileSystem;

constexpr int32_t kFailingSample = kRepairSamples;  // the sample whose commit fails
constexpr int32_t kNextSample = kRepairSamples + 1;
constexpr int32_t kMeasuredRowsOfSample = 9;

// Every row of every table of the file as text, in physical order, BLOBs included.
std::string ShipFileContents(rtl::FileSystem& files) {
  std::string contents;
  ForEachRepairTable(files, kRepairShipPath, [&](TQVXTable& table) {
    contents += table.TableName() + ":\n";
    for (table.First(); !table.Eof(); table.Next()) {
      for (int32_t field = 0; field < table.FieldCount(); ++field)
        contents += table.Fields()[field].AsString() + "|";
      contents += "\n";
    }
  });
  return contents;
}

// Whether the file, opened anew, says that a commit was cut short.
bool FileNeedsRepair(rtl::FileSystem& files) {
  TQVXDiskPageManager manager(files);
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = false;
  manager.OpenDatabaseFile(kRepairShipPath, {}, read_only, needs_repair, false, multi_user);
  return needs_repair;
}

// A sample of the first engine with its measured rows, staged in a transaction of the database
// through tables that stay open until the object goes (as the program's Add keeps them).
class TStagedSample {
 public:
  TStagedSample(TQVXDatabase& ship_db, int32_t sample) {
    for (auto [table, name] : {std::pair{&samples_, "SampleData"}, std::pair{&measured_, "MeasuredData"}}) {
      table->SetDatabaseName(ship_db.DatabaseName());
      table->SetTableName(name);
      table->Open();
    }
    ship_db.StartTransaction();
    samples_.Insert();
    samples_.FieldByName("EngineID").SetAsInteger(1);
    samples_.FieldByName("EngineRunningHours").SetAsFloat(30000.0 + sample);
    samples_.FieldByName("Remarks").SetAsString(std::string(9000, static_cast<char>('a' + sample % 26)));
    samples_.Post();
    const int64_t sample_id = samples_.GetLastAutoincValue("SampleID");
    for (int32_t unit = 1; unit <= kMeasuredRowsOfSample; ++unit) {
      measured_.Insert();
      measured_.FieldByName("SampleID").SetAsInteger(static_cast<int32_t>(sample_id));
      measured_.FieldByName("UnitNo").SetAsInteger(unit);
      measured_.FieldByName("Iron").SetAsFloat(50.0 + unit);
      measured_.Post();
    }
  }

 private:
  TQVXTable samples_;
  TQVXTable measured_;
};

// Rolls back a transaction the database still has open, as a caller's transaction guard does.
void EndOpenTransaction(TQVXDatabase& ship_db) {
  if (!ship_db.InTransaction()) return;
  try {
    ship_db.Rollback();
  } catch (const std::exception&) {  // the commit's failure is the one reported
  }
}

// What reading every row of a table through the connection met: the engine error's code (0 when
// the read went through, -1 for an error of another kind) and its text.
struct TTableRead {
  int32_t code = 0;
  std::string error;
};

std::map<std::string, TTableRead> ReadEveryTable(TQVXDatabase& ship_db) {
  std::map<std::string, TTableRead> reads;
  for (const char* name : {"ShipEngine", "SampleData", "MeasuredData"}) {
    TTableRead& read = reads[name];
    try {
      TQVXTable table;
      table.SetDatabaseName(ship_db.DatabaseName());
      table.SetTableName(name);
      table.Open();
      for (table.First(); !table.Eof(); table.Next()) {
        for (int32_t field = 0; field < table.FieldCount(); ++field) table.Fields()[field].AsString();
      }
    } catch (const EQVXException& error) {
      read = {error.NativeError(), error.what()};
    } catch (const std::exception& error) {
      read = {-1, error.what()};
    }
  }
  return reads;
}

struct TCommitFault {
  FileOperation operation;
  int64_t nth;  // counted from the start of the commit
  bool lasting;
  bool multi_user;
};

std::string Describe(const TCommitFault& fault) {
  const char* kind = fault.operation == FileOperation::Write  ? "write"
                     : fault.operation == FileOperation::Sync ? "sync"
                                                              : "size change";
  return std::string(fault.multi_user ? "multi-user, " : "single-user, ") + kind + " " +
         std::to_string(fault.nth) + (fault.lasting ? " on" : " once");
}

FileFault FaultOf(FileOperation operation) {
  // A full disk takes the first bytes of a write; a sync or a size change fails whole.
  if (operation == FileOperation::Write) return FileFault::NoSpace(7);
  if (operation == FileOperation::SetSize) return FileFault::NoSpace();
  return FileFault::Error(EIO);
}

struct TCommitOutcome {
  bool commit_failed = false;
  bool needs_repair = false;  // the file as the failure left it, opened anew
  bool as_before = false;     // the file as the failure left it holds what it held before
  // Each table read through the connection once the disk works again, before the next transaction.
  std::map<std::string, TTableRead> reads;
  bool next_committed = false;  // the connection's next transaction, the disk working again
  std::string next_error;
  bool final_clean = false;  // the file after that, opened anew
  std::string final_contents;
};

// The vessel database with its samples, and what it holds before and after one more sample.
struct TCommittedShipData {
  TestFileSystem files;
  std::string contents;
  std::string contents_with_next;
};

const TCommittedShipData& CommittedShipData() {
  static const TCommittedShipData* committed = [] {
    auto* made = new TCommittedShipData;
    MakeRepairShipData(made->files);
    made->contents = ShipFileContents(made->files);
    std::unique_ptr<TestFileSystem> copy = made->files.Clone();
    {
      TRepairEngine engine(*copy);
      engine.ShipDB().Open();
      TStagedSample next(engine.ShipDB(), kNextSample);
      engine.ShipDB().Commit(true);
    }
    made->contents_with_next = ShipFileContents(*copy);
    return made;
  }();
  return *committed;
}

// The file calls of each kind that a clean commit of the failing sample makes.
std::map<FileOperation, int64_t> CommitCalls(bool multi_user) {
  std::unique_ptr<TestFileSystem> files = CommittedShipData().files.Clone();
  TRepairEngine engine(*files);
  engine.ShipDB().SetMultiUser(multi_user);
  engine.ShipDB().Open();
  TStagedSample staged(engine.ShipDB(), kFailingSample);
  files->ResetCallCounts();
  engine.ShipDB().Commit(true);
  std::map<FileOperation, int64_t> calls;
  for (const FileOperation operation : {FileOperation::Write, FileOperation::Sync, FileOperation::SetSize})
    calls[operation] = files->CallCount(operation);
  return calls;
}

TCommitOutcome RunFaultCase(const TCommitFault& fault) {
  std::unique_ptr<TestFileSystem> files = CommittedShipData().files.Clone();
  std::unique_ptr<TestFileSystem> as_failed;
  TCommitOutcome outcome;
  {
    TRepairEngine engine(*files);
    TQVXDatabase& ship_db = engine.ShipDB();
    ship_db.SetMultiUser(fault.multi_user);
    ship_db.Open();
    {
      TStagedSample staged(ship_db, kFailingSample);
      files->ResetCallCounts();
      if (fault.lasting) {
        files->InjectLastingFault(fault.operation, fault.nth, FaultOf(fault.operation));
      } else {
        files->InjectFault(fault.operation, fault.nth, FaultOf(fault.operation));
      }
      try {
        ship_db.Commit(true);
      } catch (const std::exception&) {
        outcome.commit_failed = true;
      }
      EndOpenTransaction(ship_db);
    }
    as_failed = files->Clone();
    files->ClearFaults();
    outcome.reads = ReadEveryTable(ship_db);
    try {
      TStagedSample next(ship_db, kNextSample);
      ship_db.Commit(true);
      outcome.next_committed = true;
    } catch (const std::exception& error) {
      outcome.next_error = error.what();
      EndOpenTransaction(ship_db);
    }
  }
  outcome.needs_repair = FileNeedsRepair(*as_failed);
  if (!outcome.needs_repair) outcome.as_before = ShipFileContents(*as_failed) == CommittedShipData().contents;
  outcome.final_clean = !FileNeedsRepair(*files);
  if (outcome.final_clean) outcome.final_contents = ShipFileContents(*files);
  return outcome;
}

TEST(FailedCommitTest, AFailedCommitLeavesTheLastCommittedStateAndTheConnectionGoesOn) {
  const TCommittedShipData& committed = CommittedShipData();
  int put_back = 0;
  int left_marked = 0;
  for (const bool multi_user : {false, true}) {
    const std::map<FileOperation, int64_t> calls = CommitCalls(multi_user);
    ASSERT_GT(calls.at(FileOperation::Write), 3);
    ASSERT_EQ(calls.at(FileOperation::Sync), 3);
    for (const auto& [operation, count] : calls) {
      for (int64_t nth = 1; nth <= count; ++nth) {
        for (const bool lasting : {false, true}) {
          const TCommitFault fault{operation, nth, lasting, multi_user};
          SCOPED_TRACE(Describe(fault));
          const TCommitOutcome outcome = RunFaultCase(fault);
          EXPECT_TRUE(outcome.commit_failed);
          // The transaction ended with the failed commit: a new one starts.
          EXPECT_EQ(outcome.next_error.find("already in transaction"), std::string::npos)
              << outcome.next_error;
          if (outcome.needs_repair) {
            // Only where putting the file back failed as well.
            EXPECT_TRUE(lasting);
            // The connection reads none of the pages the commit may have left half written: it
            // hears what every reader of the marked file hears, never a damage of its own
            // making (a bad page type, a duplicate key).
            for (const auto& [table, read] : outcome.reads)
              EXPECT_EQ(read.code, 20384) << table << ": " << read.error;
            EXPECT_FALSE(outcome.next_committed);
            ++left_marked;
            continue;
          }
          ++put_back;
          EXPECT_TRUE(outcome.as_before) << "the sample the commit was refused for is not in the file";
          for (const auto& [table, read] : outcome.reads)
            EXPECT_EQ(read.code, 0) << table << ": " << read.error;
          EXPECT_TRUE(outcome.next_committed) << outcome.next_error;
          EXPECT_TRUE(outcome.final_clean);
          EXPECT_TRUE(outcome.final_contents == committed.contents_with_next);
        }
      }
    }
  }
  EXPECT_GT(put_back, 0);
  EXPECT_GT(left_marked, 0);
}

}  // namespace
}  // namespace qvx::testing
