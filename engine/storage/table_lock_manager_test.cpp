// Table and record locks between sessions of one process and between processes.
#include "engine/storage/table_lock_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/storage/testing/system_files_test_support.h"
#include "platform/rtl/clock.h"

namespace qvx {
namespace {

using testing::CreateDatabaseWithSystemFiles;
using testing::EngineErrorOf;
using testing::ForkedPeer;
using testing::kSystemSession;
using testing::OpenDatabase;
using testing::TempFolder;

constexpr int32_t kSlots = 500;
constexpr int32_t kMine = 0;
constexpr int32_t kOther = 1;

// Whether a session may obtain the column kind while another holds the row kind.
constexpr bool kCompatible[7][7] = {
    {1, 1, 1, 1, 1, 1, 0},  // ltOpen
    {1, 1, 1, 1, 0, 1, 0},  // ltRead
    {1, 1, 1, 0, 1, 1, 0},  // ltEdit
    {1, 1, 0, 0, 0, 1, 0},  // ltTransactionWrite
    {1, 0, 1, 0, 0, 1, 0},  // ltWrite
    {1, 1, 1, 1, 1, 1, 0},  // ltRecord
    {0, 0, 0, 0, 0, 0, 0},  // ltExclusive
};

// A database with three tables' locks files, open for several processes.
class LockDatabase {
 public:
  explicit LockDatabase(const std::string& path) {
    CreateDatabaseWithSystemFiles(*file_system_, path, kSlots);
    OpenDatabase(manager_, path, true);
    for (int32_t& table : tables_) {
      TQVXTableLocksFile locks(manager_);
      table = locks.CreateFile(kSlots);
    }
    manager_.ApplySessionPages(kSystemSession);
  }
  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_ = rtl::MakePosixFileSystem(clock_);
  TQVXDiskPageManager manager_{*file_system_};
  int32_t tables_[3] = {};
};

// The same database opened by another process, taking locks as session slot kOther.
ForkedPeer::Handler LockPeer(const std::string& path, int32_t table) {
  struct State {
    rtl::FakeClock clock;
    std::unique_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(clock);
    TQVXDiskPageManager manager{*file_system};
    std::unique_ptr<TQVXDatabaseTableLockManager> locks;
    std::unique_ptr<TQVXTableLocksFile> file;
  };
  auto state = std::make_shared<State>();
  OpenDatabase(state->manager, path, true);
  state->locks = std::make_unique<TQVXDatabaseTableLockManager>(kSlots, state->manager);
  state->file = std::make_unique<TQVXTableLocksFile>(state->manager);
  state->file->OpenFile(table);
  return [state](const std::string& command) -> std::string {
    const auto kind = static_cast<TQVXTableLockType>(command.back() - '0');
    if (command.rfind("lock ", 0) == 0) {
      return state->locks->LockTable(kOther, kind, *state->file, 1, 0, false, false) ? "1" : "0";
    }
    if (command.rfind("unlock ", 0) == 0) {
      return state->locks->UnlockTable(kOther, kind, false, false, *state->file) ? "1" : "0";
    }
    return "unknown";
  };
}

class TableLockTest : public ::testing::Test {
 protected:
  TableLockTest() {
    for (int32_t i = 0; i < 3; ++i) {
      files_[i] = std::make_unique<TQVXTableLocksFile>(database_.manager_);
      files_[i]->OpenFile(database_.tables_[i]);
    }
  }
  bool Lock(int32_t session, TQVXTableLockType kind, int32_t table = 0, int32_t retries = 1,
            bool flag = false) {
    return locks_.LockTable(session, kind, *files_[table], retries, 100, false, flag);
  }
  bool Unlock(int32_t session, TQVXTableLockType kind, int32_t table = 0, bool all = false) {
    return locks_.UnlockTable(session, kind, all, false, *files_[table]);
  }
  int32_t Count(int32_t session, TQVXTableLockType kind, int32_t table = 0) {
    const TQVXTableLockList& list = locks_.Locks(session);
    const int32_t index = list.IndexOf(kind, database_.tables_[table]);
    return index == -1 ? 0 : list.Entries()[static_cast<size_t>(index)].count;
  }
  // Whether the kind's byte of the slot is set in the file (as any process would see it).
  bool ByteSet(int32_t slot, TQVXTableLockType kind, int32_t table = 0) {
    return files_[table]->OtherSessionsHoldKind(slot == 0 ? 1 : 0, kind);
  }

  TempFolder folder_;
  std::string path_ = folder_.File("crosshead.qvx");
  LockDatabase database_{path_};
  TQVXDatabaseTableLockManager locks_{kSlots, database_.manager_};
  std::unique_ptr<TQVXTableLocksFile> files_[3];
};

// The whole compatibility table, with the holder in this process and in another one.
class CompatibilityTest : public TableLockTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CompatibilityTest, EveryPairOfKindsFollowsTheTable) {
  const bool other_process = GetParam();
  std::unique_ptr<ForkedPeer> peer;
  if (other_process)
    peer = std::make_unique<ForkedPeer>([&] { return LockPeer(path_, database_.tables_[0]); });
  auto holder_lock = [&](int held) {
    return other_process ? peer->Ask("lock " + std::to_string(held)) == "1"
                         : Lock(kOther, static_cast<TQVXTableLockType>(held));
  };
  auto holder_unlock = [&](int held) {
    return other_process ? peer->Ask("unlock " + std::to_string(held)) == "1"
                         : Unlock(kOther, static_cast<TQVXTableLockType>(held));
  };
  for (int held = 0; held < 7; ++held) {
    for (int requested = 0; requested < 7; ++requested) {
      SCOPED_TRACE("held " + std::to_string(held) + ", requested " + std::to_string(requested));
      ASSERT_TRUE(holder_lock(held));
      const bool granted = Lock(kMine, static_cast<TQVXTableLockType>(requested));
      EXPECT_EQ(granted, kCompatible[held][requested]);
      if (granted) {
        EXPECT_TRUE(Unlock(kMine, static_cast<TQVXTableLockType>(requested)));
      }
      ASSERT_TRUE(holder_unlock(held));
    }
  }
  locks_.CheckAllReleased();

  if (other_process) {
    // A process that dies holding a lock leaves nothing behind.
    ASSERT_EQ(peer->Ask("lock 6"), "1");
    EXPECT_FALSE(Lock(kMine, ltOpen));
    peer->Kill();
    EXPECT_TRUE(Lock(kMine, ltOpen));
    EXPECT_TRUE(Lock(kMine, ltExclusive));
    EXPECT_TRUE(Unlock(kMine, ltExclusive));
    EXPECT_TRUE(Unlock(kMine, ltOpen));
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, CompatibilityTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherProcess" : "SameProcess";
                         });

TEST_F(TableLockTest, RepeatedAndCoveredRequestsCountInMemory) {
  // A second ltOpen counts; it needs two releases, or one with all.
  EXPECT_TRUE(Lock(kMine, ltOpen));
  EXPECT_TRUE(Lock(kMine, ltOpen));
  EXPECT_EQ(Count(kMine, ltOpen), 2);
  EXPECT_TRUE(Unlock(kMine, ltOpen));
  EXPECT_TRUE(ByteSet(kMine, ltOpen));
  EXPECT_TRUE(Unlock(kMine, ltOpen));
  EXPECT_FALSE(ByteSet(kMine, ltOpen));
  EXPECT_TRUE(Lock(kMine, ltOpen));
  EXPECT_TRUE(Lock(kMine, ltOpen));
  EXPECT_TRUE(Unlock(kMine, ltOpen, 0, true));
  EXPECT_EQ(Count(kMine, ltOpen), 0);
  EXPECT_FALSE(ByteSet(kMine, ltOpen));

  // A second edit lock is refused.
  EXPECT_TRUE(Lock(kMine, ltEdit));
  EXPECT_FALSE(Lock(kMine, ltEdit));
  EXPECT_TRUE(Unlock(kMine, ltEdit));

  // ltWrite covers ltRead: no byte until ltWrite goes, then ltRead gets its own.
  EXPECT_TRUE(Lock(kMine, ltWrite));
  EXPECT_TRUE(Lock(kMine, ltRead));
  EXPECT_FALSE(ByteSet(kMine, ltRead));
  EXPECT_FALSE(Lock(kOther, ltRead));
  EXPECT_TRUE(Unlock(kMine, ltWrite));
  EXPECT_TRUE(ByteSet(kMine, ltRead));
  EXPECT_FALSE(ByteSet(kMine, ltWrite));
  EXPECT_FALSE(Lock(kOther, ltWrite));  // the read lock still keeps writers out
  EXPECT_TRUE(Lock(kOther, ltRead));
  EXPECT_TRUE(Unlock(kOther, ltRead));
  EXPECT_TRUE(Unlock(kMine, ltRead));

  // ltExclusive covers everything; its covered locks get bytes when it goes.
  EXPECT_TRUE(Lock(kMine, ltExclusive));
  EXPECT_TRUE(Lock(kMine, ltOpen));
  EXPECT_TRUE(Lock(kMine, ltEdit));
  EXPECT_FALSE(ByteSet(kMine, ltOpen));
  EXPECT_TRUE(Unlock(kMine, ltExclusive));
  EXPECT_TRUE(ByteSet(kMine, ltOpen));
  EXPECT_TRUE(ByteSet(kMine, ltEdit));
  EXPECT_FALSE(Lock(kOther, ltExclusive));
  EXPECT_TRUE(Unlock(kMine, ltEdit));
  EXPECT_TRUE(Unlock(kMine, ltOpen));
  EXPECT_TRUE(Lock(kOther, ltExclusive));
  EXPECT_TRUE(Unlock(kOther, ltExclusive));

  // With flag, a transaction write ignores other sessions' edit locks.
  EXPECT_TRUE(Lock(kOther, ltEdit));
  EXPECT_FALSE(Lock(kMine, ltTransactionWrite));
  EXPECT_TRUE(Lock(kMine, ltTransactionWrite, 0, 1, true));
  EXPECT_TRUE(Unlock(kMine, ltTransactionWrite));
  EXPECT_TRUE(Unlock(kOther, ltEdit));

  EXPECT_EQ(EngineErrorOf([&] { Unlock(kMine, ltRead); }).NativeError(), 20202);
  EXPECT_TRUE(locks_.UnlockTable(kMine, ltRead, false, true, *files_[0]));
  EXPECT_EQ(EngineErrorOf([&] { Lock(kSlots, ltRead); }).NativeError(), 20207);
  locks_.CheckAllReleased();
  EXPECT_TRUE(Lock(kMine, ltRead));
  EXPECT_EQ(EngineErrorOf([&] { locks_.CheckAllReleased(); }).NativeError(), 20201);
  EXPECT_TRUE(Unlock(kMine, ltRead));
}

TEST_F(TableLockTest, RefusedRequestsRetryWithRandomisedPauses) {
  EXPECT_TRUE(Lock(kOther, ltWrite));
  const size_t before = database_.clock_.SleepCount();
  EXPECT_FALSE(Lock(kMine, ltRead, 0, 50));
  const std::vector<uint32_t> sleeps = database_.clock_.Sleeps();
  ASSERT_EQ(sleeps.size() - before, 49u);
  for (size_t i = before; i < sleeps.size(); ++i) {
    EXPECT_GE(sleeps[i], 50u);
    EXPECT_LT(sleeps[i], 100u);
  }
  EXPECT_TRUE(Unlock(kOther, ltWrite));
}

// Slot 499's record id lies on the locks file's second page.
TEST_F(TableLockTest, RecordLocksOnePerSessionAndTable) {
  const TQVXRecordID liner{42, 3};
  const TQVXRecordID piston{42, 4};
  constexpr int32_t kLast = kSlots - 1;
  EXPECT_TRUE(locks_.LockRecord(kLast, *files_[0], liner, 1, 100));
  EXPECT_FALSE(locks_.LockRecord(kLast, *files_[0], piston, 1, 100));  // one per table
  EXPECT_TRUE(locks_.LockRecord(kLast, *files_[1], piston, 1, 100));   // another table

  const size_t before = database_.clock_.SleepCount();
  EXPECT_FALSE(locks_.LockRecord(kMine, *files_[0], liner, 5, 100));
  EXPECT_EQ(database_.clock_.SleepCount() - before, 4u);
  EXPECT_TRUE(locks_.LockRecord(kMine, *files_[0], piston, 1, 100));
  EXPECT_TRUE(locks_.UnlockRecord(kMine, *files_[0], piston));
  EXPECT_FALSE(locks_.UnlockRecord(kMine, *files_[0], piston));

  EXPECT_TRUE(locks_.UnlockRecord(kLast, *files_[0], liner));
  EXPECT_TRUE(locks_.LockRecord(kMine, *files_[0], liner, 1, 100));
  EXPECT_TRUE(locks_.UnlockRecord(kMine, *files_[0], liner));
  EXPECT_TRUE(locks_.UnlockRecord(kLast, *files_[1], piston));
  locks_.CheckAllReleased();
}

// A clock on a slow machine: every pause takes three times as long as asked.
class SlowClock : public rtl::Clock {
 public:
  uint32_t TickCount() override { return now_; }
  void Sleep(uint32_t milliseconds) override {
    now_ += 3 * milliseconds;
    ++sleeps_;
  }
  uint32_t now_ = 0xFFFFFF00u;  // about to wrap
  int32_t sleeps_ = 0;
};

TEST_F(TableLockTest, RecordLockWaitEndsAtItsDeadline) {
  const TQVXRecordID liner{7, 1};
  ASSERT_TRUE(locks_.LockRecord(kOther, *files_[0], liner, 1, 100));
  SlowClock slow;
  auto file_system = rtl::MakePosixFileSystem(slow);
  TQVXDiskPageManager manager(*file_system);
  OpenDatabase(manager, path_, true);
  TQVXDatabaseTableLockManager locks(kSlots, manager);
  TQVXTableLocksFile file(manager);
  file.OpenFile(database_.tables_[0]);
  // 30 tries 100 ms apart give 3 seconds; the slow pauses use them up after 10.
  EXPECT_FALSE(locks.LockRecord(kMine, file, liner, 30, 100));
  EXPECT_EQ(slow.sleeps_, 10);
  EXPECT_TRUE(locks_.UnlockRecord(kOther, *files_[0], liner));
  EXPECT_TRUE(locks.LockRecord(kMine, file, liner, 30, 100));
  EXPECT_TRUE(locks.UnlockRecord(kMine, file, liner));
}

TEST_F(TableLockTest, RaisingTransactionLocksGivesBackOnlyWhatItRaised) {
  // Changed in the transaction: tables 0 and 1; written outside it before: table 2.
  ASSERT_TRUE(Lock(kMine, ltTransactionWrite, 0));
  ASSERT_TRUE(Lock(kMine, ltTransactionWrite, 1));
  ASSERT_TRUE(Lock(kMine, ltWrite, 2));
  ASSERT_TRUE(Lock(kOther, ltRead, 1));  // keeps table 1 from being written

  EXPECT_FALSE(locks_.RaiseTransactionLocks(kMine));
  EXPECT_EQ(Count(kMine, ltWrite, 0), 0);
  EXPECT_FALSE(ByteSet(kMine, ltWrite, 0));
  EXPECT_EQ(Count(kMine, ltWrite, 1), 0);
  EXPECT_EQ(Count(kMine, ltWrite, 2), 1);
  EXPECT_TRUE(ByteSet(kMine, ltWrite, 2));
  EXPECT_EQ(Count(kMine, ltTransactionWrite, 0), 1);

  ASSERT_TRUE(Unlock(kOther, ltRead, 1));
  EXPECT_TRUE(locks_.RaiseTransactionLocks(kMine));
  EXPECT_EQ(Count(kMine, ltWrite, 0), 1);
  EXPECT_EQ(Count(kMine, ltWrite, 1), 1);
  EXPECT_FALSE(Lock(kOther, ltRead, 0));

  EXPECT_TRUE(locks_.ReleaseTransactionLocks(kMine));
  locks_.CheckAllReleased();
  EXPECT_TRUE(locks_.RaiseTransactionLocks(kMine));  // no locks at all
}

TEST_F(TableLockTest, ReleasingTransactionLocksKeepsLockedRecordsUnderAnEditLock) {
  const TQVXRecordID ring{9, 2};
  // An exclusive table with an edit lock and a record locked in memory only.
  ASSERT_TRUE(Lock(kMine, ltExclusive));
  ASSERT_TRUE(Lock(kMine, ltEdit));
  ASSERT_TRUE(Lock(kMine, ltTransactionWrite));
  ASSERT_TRUE(locks_.LockRecord(kMine, *files_[0], ring, 1, 100));
  // A shared table with a record locked in the file and no edit lock yet.
  ASSERT_TRUE(Lock(kMine, ltTransactionWrite, 1));
  ASSERT_TRUE(locks_.LockRecord(kMine, *files_[1], ring, 1, 100));

  EXPECT_TRUE(locks_.ReleaseTransactionLocks(kMine));
  EXPECT_EQ(Count(kMine, ltTransactionWrite, 0), 0);
  EXPECT_EQ(Count(kMine, ltTransactionWrite, 1), 0);
  EXPECT_EQ(Count(kMine, ltEdit, 0), 1);
  EXPECT_EQ(Count(kMine, ltEdit, 1), 1);
  EXPECT_TRUE(ByteSet(kMine, ltEdit, 1));
  EXPECT_FALSE(Lock(kOther, ltTransactionWrite, 1));

  // When the exclusive lock goes, the in-memory record lock gets its byte and record id.
  EXPECT_TRUE(Unlock(kMine, ltExclusive));
  EXPECT_FALSE(locks_.LockRecord(kOther, *files_[0], ring, 1, 100));
  EXPECT_TRUE(locks_.UnlockRecord(kMine, *files_[0], ring));
  EXPECT_TRUE(locks_.LockRecord(kOther, *files_[0], ring, 1, 100));
  EXPECT_TRUE(locks_.UnlockRecord(kOther, *files_[0], ring));
  EXPECT_TRUE(locks_.UnlockRecord(kMine, *files_[1], ring));
  EXPECT_TRUE(Unlock(kMine, ltEdit, 0));
  EXPECT_TRUE(Unlock(kMine, ltEdit, 1));
  locks_.CheckAllReleased();
}

TEST_F(TableLockTest, ExclusivelyOpenedDatabaseGrantsEveryRequest) {
  database_.manager_.CloseDatabaseFile();
  TQVXDiskPageManager manager(*database_.file_system_);
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = true;
  manager.OpenDatabaseFile(path_, {}, read_only, needs_repair, true, multi_user);
  TQVXDatabaseTableLockManager locks(kSlots, manager);
  TQVXTableLocksFile file(manager);
  file.OpenFile(database_.tables_[0]);
  for (int kind = 0; kind < 7; ++kind) {
    EXPECT_TRUE(locks.LockTable(kMine, static_cast<TQVXTableLockType>(kind), file, 1, 0, false, false));
    EXPECT_TRUE(locks.LockTable(kOther, static_cast<TQVXTableLockType>(kind), file, 1, 0, false, false));
  }
  EXPECT_TRUE(locks.UnlockTable(kMine, ltRead, false, false, file));
  locks.CheckAllReleased();
}

TEST_F(TableLockTest, LocksFileOpenedAtFirstUseIsTheFileAnOpenReads) {
  TQVXDiskPageManager& manager = database_.manager_;
  TQVXTableLocksFile read(manager);
  read.OpenFile(database_.tables_[1]);
  TQVXTableLocksFile deferred(manager);
  deferred.OpenFileAtFirstUse(database_.tables_[1]);
  EXPECT_TRUE(deferred.IsOpen());
  EXPECT_EQ(deferred.GetStartPageNo(), database_.tables_[1]);
  EXPECT_EQ(deferred.Slots(), read.Slots());
  EXPECT_EQ(deferred.PageNumbers(), read.PageNumbers());
  deferred.CloseFile();
  EXPECT_FALSE(deferred.IsOpen());
  EXPECT_EQ(EngineErrorOf([&] { deferred.GetStartPageNo(); }).NativeError(), 10483);

  // A start page that is no locks file fails at the first use as the open would have.
  const int32_t beyond = manager.GetPageCount() + 5;
  TQVXTableLocksFile damaged(manager);
  const int32_t open_error = EngineErrorOf([&] { damaged.OpenFile(beyond); }).NativeError();
  EXPECT_NE(open_error, 0);
  damaged.OpenFileAtFirstUse(beyond);
  EXPECT_EQ(damaged.GetStartPageNo(), beyond);
  EXPECT_EQ(EngineErrorOf([&] { damaged.PageNumbers(); }).NativeError(), open_error);
}

}  // namespace
}  // namespace qvx
