// The ledger of several connections on one shared file, on the test file system: a power cut at
// every write and sync of a move's commit with the recorded writes replayed up to the cut; write
// and sync faults at every call of a commit, once or from then on, followed by more transactions;
// a full disk whose rollback fails as well. After each, the file opens as needing repair, or its
// books balance and hold every move whose commit returned.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/testing/ledger_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using rtl::CrashPolicy;
using rtl::FileFault;
using rtl::FileOperation;
using rtl::TestFileSystem;
using testing::CreateLedgerDatabase;
using testing::EngineErrorOf;
using testing::ExpectedMove;
using testing::LedgerConnection;
using testing::LedgerState;

constexpr char kPowerCutPath[] = "/ship/ledger.qvx";

// The opening balances and the first moves of writers 1 and 2, all synced. Writer 1's next move
// (NextMove) carries a memo too large for a shared page, so its commit writes record, index,
// counters and several BLOB pages.
class LedgerCommitTest : public ::testing::Test {
 protected:
  LedgerCommitTest() {
    CreateLedgerDatabase(kPowerCutPath, base_);
    LedgerConnection connection(kPowerCutPath, base_, true);
    connection.OpenAccounts();
    connection.Move(2, 1);
    while (ExpectedMove(1, next_move_).memo.size() < 10000) connection.Move(1, next_move_++);
  }

  int32_t Writer1(const LedgerState& state) const {
    const auto found = state.moves_of_writer.find(1);
    return found == state.moves_of_writer.end() ? 0 : found->second;
  }
  int32_t Writer2(const LedgerState& state) const {
    const auto found = state.moves_of_writer.find(2);
    return found == state.moves_of_writer.end() ? 0 : found->second;
  }

  struct Call {
    FileOperation operation;
    int64_t nth;
  };
  // Every write and sync of writer 1's next commit, another connection open beside it.
  std::vector<Call> CommitCalls() {
    std::unique_ptr<TestFileSystem> file_system = base_.Clone();
    LedgerConnection first(kPowerCutPath, *file_system, true);
    LedgerConnection second(kPowerCutPath, *file_system, true);
    first.StageMove(1, next_move_);
    file_system->ResetCallCounts();
    first.CommitStaged();
    std::vector<Call> calls;
    for (int64_t n = 1; n <= file_system->CallCount(FileOperation::Write); ++n)
      calls.push_back({FileOperation::Write, n});
    for (int64_t n = 1; n <= file_system->CallCount(FileOperation::Sync); ++n)
      calls.push_back({FileOperation::Sync, n});
    return calls;
  }

  static std::string Describe(const Call& call) {
    return std::string(call.operation == FileOperation::Write ? "write " : "sync ") +
           std::to_string(call.nth);
  }

  TestFileSystem base_;
  int32_t next_move_ = 1;
};

TEST_F(LedgerCommitTest, DurableCommitSyncsThreeTimesAndAnUnflushedOneTwice) {
  for (const bool flush : {true, false}) {
    std::unique_ptr<TestFileSystem> file_system = base_.Clone();
    LedgerConnection connection(kPowerCutPath, *file_system, true);
    connection.StageMove(1, next_move_);
    file_system->ResetCallCounts();
    connection.CommitStaged(flush);
    // State 1 before the pages, the pages before state 2, and state 2 itself when durable.
    EXPECT_EQ(file_system->CallCount(FileOperation::Sync), flush ? 3 : 2) << flush;
  }
}

TEST_F(LedgerCommitTest, PowerCutAtEveryWriteAndSyncOfACommitLeavesBalancedBooksOrAFileThatNeedsRepair) {
  std::vector<Call> cuts = CommitCalls();
  cuts.push_back({FileOperation::Open, 1000000});  // no cut: the commit returns, then the power goes
  int clean = 0;
  int repair = 0;
  for (const Call& cut : cuts) {
    for (const CrashPolicy& policy : {CrashPolicy::DropUnsynced(), CrashPolicy::KeepUnsynced(),
                                      CrashPolicy::TearLastWrite(41), CrashPolicy::KeepFirst(1, 700)}) {
      SCOPED_TRACE("cut at " + Describe(cut) + ", kept " + std::to_string(policy.kept_writes) + ", torn " +
                   std::to_string(policy.torn_bytes));
      std::unique_ptr<TestFileSystem> file_system = base_.Clone();
      bool returned = false;
      {
        LedgerConnection first(kPowerCutPath, *file_system, true);
        LedgerConnection second(kPowerCutPath, *file_system, true);
        second.Move(2, 2);  // another writer's move that returned before
        first.StageMove(1, next_move_);
        file_system->ResetCallCounts();
        file_system->InjectFault(cut.operation, cut.nth, FileFault::PowerLoss());
        try {
          first.CommitStaged();
          returned = true;
        } catch (const rtl::Exception&) {
        }
        file_system->SimulateCrash(policy);
      }
      LedgerConnection reopened(kPowerCutPath, *file_system, false);
      if (reopened.NeedsRepair()) {
        EXPECT_FALSE(returned) << "a commit that returned was synced";
        ++repair;
        continue;
      }
      ++clean;
      const LedgerState state = reopened.ReadAndCheck();
      EXPECT_EQ(Writer2(state), 2);
      if (returned) {
        EXPECT_EQ(Writer1(state), next_move_);
      } else {
        EXPECT_TRUE(Writer1(state) == next_move_ - 1 || Writer1(state) == next_move_) << Writer1(state);
      }
    }
  }
  EXPECT_GT(clean, 0);
  EXPECT_GT(repair, 0);
}

TEST_F(LedgerCommitTest, FaultAtEveryCallOfACommitIsPutBackOrLeavesAMarkNoOtherWritesOver) {
  int put_back = 0;
  int marked = 0;
  for (const Call& call : CommitCalls()) {
    std::vector<FileFault> faults = {FileFault::Error(EIO)};
    if (call.operation == FileOperation::Write) faults.push_back(FileFault::NoSpace(41));
    for (const FileFault& fault : faults) {
      for (const bool lasting : {false, true}) {
        SCOPED_TRACE("fault at " + Describe(call) +
                     (fault.error_code == ENOSPC ? ", disk full" : ", I/O error") +
                     (lasting ? " from then on" : " once"));
        std::unique_ptr<TestFileSystem> file_system = base_.Clone();
        bool state_one = false;
        {
          LedgerConnection first(kPowerCutPath, *file_system, true);
          LedgerConnection second(kPowerCutPath, *file_system, true);
          first.StageMove(1, next_move_);
          file_system->ResetCallCounts();
          if (lasting) {
            file_system->InjectLastingFault(call.operation, call.nth, fault);
          } else {
            file_system->InjectFault(call.operation, call.nth, fault);
          }
          EXPECT_THROW(first.CommitStaged(), EQVXException);
          file_system->ClearFaults();
          state_one = file_system->Contents(kPowerCutPath)[42] == 1;
          if (state_one) {
            // Putting the file back failed as well: no connection reads or writes the file until it
            // is repaired; the first read of either already hears that a commit was cut short.
            EXPECT_TRUE(lasting);
            ++marked;
            EXPECT_EQ(EngineErrorOf([&] { first.Move(1, next_move_); }).NativeError(), 20384);
            EXPECT_EQ(EngineErrorOf([&] { second.Move(2, 2); }).NativeError(), 20384);
          } else {
            // The file is as before the commit: both connections go on, the refused move again
            // among their moves.
            ++put_back;
            first.Move(1, next_move_);
            second.Move(2, 2);
          }
        }
        LedgerConnection reopened(kPowerCutPath, *file_system, false);
        EXPECT_EQ(reopened.NeedsRepair(), state_one);
        if (reopened.NeedsRepair()) continue;
        const LedgerState state = reopened.ReadAndCheck();
        EXPECT_EQ(Writer2(state), 2);
        EXPECT_EQ(Writer1(state), next_move_);
      }
    }
  }
  EXPECT_GT(put_back, 0);
  EXPECT_GT(marked, 0);
}

TEST_F(LedgerCommitTest, FullDiskWhoseRollbackFailsTooLeavesTheCountsAsStored) {
  int64_t writes = 0;
  {
    std::unique_ptr<TestFileSystem> file_system = base_.Clone();
    LedgerConnection connection(kPowerCutPath, *file_system, false);
    file_system->ResetCallCounts();
    connection.Move(1, next_move_);
    writes = file_system->CallCount(FileOperation::Write);
  }
  // The disk fills at each write of the move in turn, its own pages' allocation included, and
  // stays full while the rollback tries to give the new pages back.
  int unmarked = 0;
  int marked_count = 0;
  for (int64_t first_failing = 1; first_failing <= writes; ++first_failing) {
    SCOPED_TRACE("disk full from write " + std::to_string(first_failing));
    std::unique_ptr<TestFileSystem> file_system = base_.Clone();
    {
      LedgerConnection connection(kPowerCutPath, *file_system, false);
      file_system->ResetCallCounts();
      for (int64_t n = first_failing; n < first_failing + 200; ++n) {
        file_system->InjectFault(FileOperation::Write, n, FileFault::NoSpace());
      }
      EXPECT_THROW(connection.Move(1, next_move_), EQVXException);
      file_system->ClearFaults();
      // Unless a commit had begun writing (the file then says so), what this connection counts
      // is what the file holds.
      const bool marked = file_system->Contents(kPowerCutPath)[42] == 1;
      if (!marked) {
        ++unmarked;
        const LedgerState state = connection.ReadAndCheck();
        EXPECT_EQ(Writer1(state), next_move_ - 1);
        // The next transaction commits and never stores a count of the rolled-back move.
        connection.Move(1, next_move_);
      } else {
        ++marked_count;
        // The commit and then its put back failed, and may have left pages half written: the
        // connection reads none of them, from the file or its cache, and hears of every table
        // what every reader of the marked file hears, until the file is opened again.
        EXPECT_EQ(EngineErrorOf([&] { connection.ReadAccounts(); }).NativeError(), 20384);
        EXPECT_EQ(EngineErrorOf([&] { connection.ReadLedger(); }).NativeError(), 20384);
        EXPECT_EQ(EngineErrorOf([&] { connection.Move(1, next_move_); }).NativeError(), 20384);
      }
    }
    LedgerConnection reopened(kPowerCutPath, *file_system, false);
    if (reopened.NeedsRepair()) continue;
    const LedgerState state = reopened.ReadAndCheck();
    EXPECT_TRUE(Writer1(state) == next_move_ - 1 || Writer1(state) == next_move_) << Writer1(state);
  }
  EXPECT_GT(unmarked, 0);
  EXPECT_GT(marked_count, 0);
}

}  // namespace
}  // namespace qvx
