// What a failing disk, a power loss or a killed process leaves of a commit: the next open finds
// either a clean file holding exactly the commits that returned, or a file that needs repair,
// never a clean file with a torn commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using rtl::CrashPolicy;
using rtl::FileFault;
using rtl::FileOperation;
using rtl::TestFileSystem;
using testing::EngineErrorOf;

constexpr char kCrashPath[] = "/data/cylinders.qvx";
constexpr int32_t kCrashSession = 0;
constexpr uint16_t kCrashPageSize = 512;
constexpr int kPages = 4;  // pages 2 to 5

struct Opened {
  bool needs_repair = false;
};

// shared: the file is open in other processes too (each connection of a test stands for one).
Opened OpenDatabase(TQVXDiskPageManager& manager, const std::string& path, bool shared = false) {
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = shared;
  manager.OpenDatabaseFile(path, {}, read_only, needs_repair, false, multi_user);
  return {needs_repair};
}

// Writes fill into every data byte of pages 2 to 5 (making them when they do not exist yet).
void FillPages(TQVXDiskPageManager& manager, uint8_t fill, bool add) {
  for (int32_t page_no = 2; page_no < 2 + kPages; ++page_no) {
    TQVXPage* page = add ? manager.AddPage(kCrashSession, ptTableRecord)
                         : manager.GetPage(kCrashSession, page_no, ptTableRecord, false);
    ASSERT_EQ(page->PageNo(), page_no);
    std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
    page->SetDirty(true);
    manager.PutPage(page);
  }
}

// The one fill value the pages hold, or -1 when they disagree or a byte differs.
int PagesFill(TQVXDiskPageManager& manager) {
  int fill = -2;
  for (int32_t page_no = 2; page_no < 2 + kPages; ++page_no) {
    TQVXPage* page = manager.GetPage(kCrashSession, page_no, ptTableRecord, false);
    const uint8_t* data = page->GetData();
    const bool uniform =
        std::all_of(data, data + page->GetDataSize(), [&](uint8_t b) { return b == data[0]; });
    const int value = uniform ? data[0] : -1;
    manager.PutPage(page);
    if (fill == -2) fill = value;
    if (value != fill) return -1;
  }
  return fill;
}

// A database whose pages 2 to 5 hold 0xA1 after one commit, every byte synced.
std::unique_ptr<TestFileSystem> CommittedDatabase() {
  auto file_system = std::make_unique<TestFileSystem>();
  TQVXDiskPageManager manager(*file_system);
  manager.CreateDatabaseFile(kCrashPath, {}, kCrashPageSize, 8);
  FillPages(manager, 0xA1, true);
  manager.ApplySessionPages(kCrashSession);
  return file_system;
}

// Counts the writes and syncs of the commit that changes every page to 0xB2.
void CountCommitCalls(int64_t& writes, int64_t& syncs) {
  std::unique_ptr<TestFileSystem> file_system = CommittedDatabase();
  TQVXDiskPageManager manager(*file_system);
  OpenDatabase(manager, kCrashPath);
  FillPages(manager, 0xB2, false);
  file_system->ResetCallCounts();
  manager.ApplySessionPages(kCrashSession);
  writes = file_system->CallCount(FileOperation::Write);
  syncs = file_system->CallCount(FileOperation::Sync);
}

TEST(CommitFailureTest, WriteFailureAtEveryPositionLeavesStateOneAndNoDanglingPage) {
  int64_t writes = 0;
  int64_t syncs = 0;
  CountCommitCalls(writes, syncs);
  ASSERT_EQ(writes, 3);  // state 1, the neighbouring pages in one write, state 2
  ASSERT_EQ(syncs, 3);

  const std::unique_ptr<TestFileSystem> committed = CommittedDatabase();
  for (int64_t failing = 1; failing <= writes; ++failing) {
    SCOPED_TRACE("failing write " + std::to_string(failing));
    std::unique_ptr<TestFileSystem> file_system = committed->Clone();
    const std::string before = file_system->Contents(kCrashPath);
    {
      TQVXDiskPageManager manager(*file_system);
      OpenDatabase(manager, kCrashPath);
      FillPages(manager, 0xB2, false);
      file_system->ResetCallCounts();
      file_system->InjectFault(FileOperation::Write, failing, FileFault::NoSpace(7));
      EXPECT_EQ(EngineErrorOf([&] { manager.ApplySessionPages(kCrashSession); }).NativeError(),
                failing == 1 || failing == writes ? 10462 : 10469);
      // The session's lists point at no freed page: rollback and the cache still work.
      manager.CancelSessionPages(kCrashSession);
      EXPECT_FALSE(manager.HasUncommittedPages());
    }
    TQVXDiskPageManager reopened(*file_system);
    const Opened opened = OpenDatabase(reopened, kCrashPath);
    if (failing == 1) {
      // The state-1 header itself failed (7 bytes of it landed, the state byte not).
      EXPECT_FALSE(opened.needs_repair);
      EXPECT_EQ(PagesFill(reopened), 0xA1);
    } else {
      EXPECT_TRUE(opened.needs_repair);
    }
  }
}

TEST(CommitCrashTest, PowerLossAtEverySyncAndWriteNeverLeavesACleanTornFile) {
  int64_t writes = 0;
  int64_t syncs = 0;
  CountCommitCalls(writes, syncs);
  const std::unique_ptr<TestFileSystem> committed = CommittedDatabase();
  int clean_old = 0;
  int clean_new = 0;
  int repair = 0;
  struct Cut {
    FileOperation operation;
    int64_t nth;
  };
  std::vector<Cut> cuts;
  for (int64_t n = 1; n <= writes; ++n) cuts.push_back({FileOperation::Write, n});
  for (int64_t n = 1; n <= syncs; ++n) cuts.push_back({FileOperation::Sync, n});
  cuts.push_back({FileOperation::Open, 1000000});  // no cut: the commit returns, then the power goes

  for (const Cut& cut : cuts) {
    // First learn how many changes are unsynced at the cut, then crash copies with each policy.
    int64_t unsynced = 0;
    {
      std::unique_ptr<TestFileSystem> probe = committed->Clone();
      TQVXDiskPageManager manager(*probe);
      OpenDatabase(manager, kCrashPath);
      FillPages(manager, 0xB2, false);
      probe->ResetCallCounts();
      probe->InjectFault(cut.operation, cut.nth, FileFault::PowerLoss());
      try {
        manager.ApplySessionPages(kCrashSession);
      } catch (const EQVXException&) {
      }
      unsynced = probe->UnsyncedChangeCount();
    }
    std::vector<CrashPolicy> policies = {CrashPolicy::DropUnsynced(), CrashPolicy::KeepUnsynced()};
    for (int64_t kept = 0; kept < unsynced; ++kept) {
      for (int64_t torn : {int64_t{1}, int64_t{42}, int64_t{43}, int64_t{kCrashPageSize / 2}}) {
        policies.push_back(CrashPolicy::KeepFirst(kept, torn));
      }
    }
    for (const CrashPolicy& policy : policies) {
      SCOPED_TRACE("cut " + std::to_string(static_cast<int>(cut.operation)) + "/" + std::to_string(cut.nth) +
                   " kept " + std::to_string(policy.kept_writes) + " torn " +
                   std::to_string(policy.torn_bytes));
      std::unique_ptr<TestFileSystem> file_system = committed->Clone();
      bool returned = false;
      {
        TQVXDiskPageManager manager(*file_system);
        OpenDatabase(manager, kCrashPath);
        FillPages(manager, 0xB2, false);
        file_system->ResetCallCounts();
        file_system->InjectFault(cut.operation, cut.nth, FileFault::PowerLoss());
        try {
          manager.ApplySessionPages(kCrashSession);
          returned = true;
        } catch (const EQVXException&) {
          manager.CancelSessionPages(kCrashSession);
        }
        file_system->SimulateCrash(policy);
      }
      TQVXDiskPageManager reopened(*file_system);
      const Opened opened = OpenDatabase(reopened, kCrashPath);
      if (opened.needs_repair) {
        EXPECT_FALSE(returned) << "a commit that returned was synced";
        ++repair;
        continue;
      }
      const int fill = PagesFill(reopened);
      const int32_t commits = reopened.GetHeader().CommitCounter();
      if (returned) {
        EXPECT_EQ(fill, 0xB2);
      } else {
        EXPECT_TRUE(fill == 0xA1 || fill == 0xB2) << fill;
      }
      EXPECT_EQ(commits, fill == 0xB2 ? 2 : 1) << "the counter names the commits the pages hold";
      (fill == 0xB2 ? clean_new : clean_old)++;
    }
  }
  // Every outcome occurs somewhere along the way.
  EXPECT_GT(clean_old, 0);
  EXPECT_GT(clean_new, 0);
  EXPECT_GT(repair, 0);
}

// A file no other process shares takes its new pages from the maps in memory and writes the
// maps with the commit: wherever the power goes from the first new page to the end of the commit,
// a file that opens clean holds the new pages whole or not at all, and its maps mark in use every
// page it holds.
TEST(CommitCrashTest, PowerLossWhileNewPagesAreTakenAndCommittedNeverLeavesACommittedPageFree) {
  constexpr int kNewPages = 12;  // past the file's first growth step
  const std::unique_ptr<TestFileSystem> committed = CommittedDatabase();
  const auto add_and_commit = [](TQVXDiskPageManager& manager, std::vector<int32_t>& added) {
    for (int i = 0; i < kNewPages; ++i) {
      TQVXPage* page = manager.AddPage(kCrashSession, ptTableRecord);
      added.push_back(page->PageNo());
      std::memset(page->GetData(), 0xC3, static_cast<size_t>(page->GetDataSize()));
      manager.PutPage(page);
    }
    manager.ApplySessionPages(kCrashSession);
  };
  int64_t writes = 0;
  int64_t syncs = 0;
  {
    std::unique_ptr<TestFileSystem> counting = committed->Clone();
    TQVXDiskPageManager manager(*counting);
    OpenDatabase(manager, kCrashPath);
    std::vector<int32_t> added;
    add_and_commit(manager, added);
    writes = counting->CallCount(FileOperation::Write);
    syncs = counting->CallCount(FileOperation::Sync);
  }
  int clean_without = 0;
  int clean_with = 0;
  for (const FileOperation operation : {FileOperation::Write, FileOperation::Sync, FileOperation::SetSize}) {
    const int64_t calls = operation == FileOperation::Write  ? writes
                          : operation == FileOperation::Sync ? syncs
                                                             : 2;
    for (int64_t nth = 1; nth <= calls + 1; ++nth) {
      for (const CrashPolicy policy : {CrashPolicy::DropUnsynced(), CrashPolicy::KeepUnsynced(),
                                       CrashPolicy::TearLastWrite(kCrashPageSize / 2)}) {
        SCOPED_TRACE("cut " + std::to_string(static_cast<int>(operation)) + "/" + std::to_string(nth) +
                     " kept " + std::to_string(policy.kept_writes));
        std::unique_ptr<TestFileSystem> file_system = committed->Clone();
        std::vector<int32_t> added;
        bool returned = false;
        {
          TQVXDiskPageManager manager(*file_system);
          OpenDatabase(manager, kCrashPath);
          file_system->InjectFault(operation, nth, FileFault::PowerLoss());
          try {
            add_and_commit(manager, added);
            returned = true;
          } catch (const EQVXException&) {
          }
          file_system->SimulateCrash(policy);
        }
        TQVXDiskPageManager reopened(*file_system);
        if (OpenDatabase(reopened, kCrashPath).needs_repair) {
          EXPECT_FALSE(returned);
          continue;
        }
        ASSERT_EQ(PagesFill(reopened), 0xA1);
        const bool with_new = reopened.GetHeader().CommitCounter() == 2;
        EXPECT_TRUE(with_new || !returned);
        TQVXDatabaseFreeSpaceManager& maps = reopened.FreeSpaceManager();
        for (int32_t page_no = 2; page_no < 2 + kPages; ++page_no)
          EXPECT_TRUE(maps.IsPageUsed(page_no)) << page_no;
        if (with_new) {
          for (const int32_t page_no : added) {
            EXPECT_TRUE(maps.IsPageUsed(page_no)) << page_no;
            std::vector<uint8_t> bytes(kCrashPageSize);
            reopened.ReadPageBytes(bytes.data(), page_no, kCrashPageSize, 0);
            EXPECT_EQ(bytes[kCrashPageSize - 1], 0xC3) << page_no;
          }
        }
        (with_new ? clean_with : clean_without)++;
      }
    }
  }
  EXPECT_GT(clean_without, 0);
  EXPECT_GT(clean_with, 0);
}

// The state byte of the file's header as a reader of the file sees it now.
int StoredState(TestFileSystem& file_system) {
  return static_cast<uint8_t>(file_system.Contents(kCrashPath)[42]);
}

TEST(CommitRefusalTest, InterruptedCommitStaysMarkedUntilARepairAndLaterCommitsSaySo) {
  std::unique_ptr<TestFileSystem> file_system = CommittedDatabase();
  // Two processes share the file: the bystander connected before the failure.
  TQVXDiskPageManager bystander(*file_system);
  OpenDatabase(bystander, kCrashPath, true);
  TQVXDiskPageManager failing(*file_system);
  OpenDatabase(failing, kCrashPath, true);

  // The first page write of a commit fails: state 1 and nothing else reached the file.
  FillPages(failing, 0xB2, false);
  file_system->ResetCallCounts();
  file_system->InjectFault(FileOperation::Write, 2, FileFault::Error(EIO));
  EXPECT_EQ(EngineErrorOf([&] { failing.ApplySessionPages(kCrashSession); }).NativeError(), 10469);
  failing.CancelSessionPages(kCrashSession);
  ASSERT_EQ(StoredState(*file_system), 1);

  // The other connection learns it at its next commit, and the mark stays.
  FillPages(bystander, 0xC3, false);
  EXPECT_EQ(EngineErrorOf([&] { bystander.ApplySessionPages(kCrashSession); }).NativeError(), 20384);
  bystander.CancelSessionPages(kCrashSession);
  // The failed connection commits nothing more, whatever the file says.
  FillPages(failing, 0xB2, false);
  EXPECT_EQ(EngineErrorOf([&] { failing.ApplySessionPages(kCrashSession); }).NativeError(), 20385);
  failing.CancelSessionPages(kCrashSession);
  EXPECT_TRUE(failing.CommitsRefused());
  EXPECT_EQ(StoredState(*file_system), 1);

  // A repair may still write to the damaged file; the mark stays for the next open.
  bystander.FreeSpaceManager().SetRepairMode(true);
  FillPages(bystander, 0xD4, false);
  bystander.ApplySessionPages(kCrashSession);
  EXPECT_EQ(StoredState(*file_system), 1);
  TQVXDiskPageManager reopened(*file_system);
  EXPECT_TRUE(OpenDatabase(reopened, kCrashPath).needs_repair);
  FillPages(reopened, 0xE5, false);
  EXPECT_EQ(EngineErrorOf([&] { reopened.ApplySessionPages(kCrashSession); }).NativeError(), 20384);
  reopened.CancelSessionPages(kCrashSession);
}

TEST(CommitRefusalTest, FailedHeaderWriteBeforeAnyPageStillEndsTheConnectionsCommits) {
  std::unique_ptr<TestFileSystem> file_system = CommittedDatabase();
  TQVXDiskPageManager manager(*file_system);
  OpenDatabase(manager, kCrashPath);
  FillPages(manager, 0xB2, false);
  file_system->ResetCallCounts();
  file_system->InjectFault(FileOperation::Write, 1, FileFault::NoSpace(7));
  EXPECT_EQ(EngineErrorOf([&] { manager.ApplySessionPages(kCrashSession); }).NativeError(), 10462);
  manager.CancelSessionPages(kCrashSession);
  // The file is as it was (seven bytes of the signature landed, the same ones), but this
  // connection cannot know that: it commits nothing more until it opens the file again.
  EXPECT_EQ(StoredState(*file_system), 2);
  FillPages(manager, 0xB2, false);
  EXPECT_EQ(EngineErrorOf([&] { manager.ApplySessionPages(kCrashSession); }).NativeError(), 20385);
  manager.CancelSessionPages(kCrashSession);
  manager.CloseDatabaseFile();
  EXPECT_FALSE(OpenDatabase(manager, kCrashPath).needs_repair);
  FillPages(manager, 0xB2, false);
  manager.ApplySessionPages(kCrashSession);
  EXPECT_EQ(PagesFill(manager), 0xB2);
}

// A child process commits in a loop and reports each commit that returned; the parent kills it
// with SIGKILL at random moments and opens what is left.
TEST(CommitCrashTest, KilledCommitterLeavesEveryReturnedCommitOrAFileThatNeedsRepair) {
  testing::TempFolder folder;
  const std::string path = folder.File("killed.qvx");
  std::mt19937 random(4711);
  int repairs = 0;
  int clean = 0;
  for (int round = 0; round < 50; ++round) {
    if (round == 0 || repairs > 0) {
      TQVXDiskPageManager manager(rtl::PosixFileSystem());
      manager.CreateDatabaseFile(path, {}, kCrashPageSize, 8);
      FillPages(manager, 0, true);
      manager.ApplySessionPages(kCrashSession);
    }
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(reports[0]);
      TQVXDiskPageManager manager(rtl::PosixFileSystem());
      OpenDatabase(manager, path);
      for (;;) {
        const uint8_t next = static_cast<uint8_t>(PagesFill(manager) + 1);
        FillPages(manager, next, false);
        manager.ApplySessionPages(kCrashSession);
        if (write(reports[1], &next, 1) != 1) _exit(1);
      }
    }
    close(reports[1]);
    uint8_t last = 0;
    ASSERT_EQ(read(reports[0], &last, 1), 1);  // at least one commit returned
    usleep(static_cast<useconds_t>(random() % 4000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    uint8_t value;
    while (read(reports[0], &value, 1) == 1) last = value;
    close(reports[0]);

    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    const Opened opened = OpenDatabase(manager, path);
    repairs = opened.needs_repair ? 1 : 0;
    if (opened.needs_repair) continue;
    ++clean;
    const int fill = PagesFill(manager);
    EXPECT_TRUE(fill == last || fill == static_cast<uint8_t>(last + 1))
        << "round " << round << ": " << fill << " after " << int{last};
  }
  EXPECT_GT(clean, 0);
}

}  // namespace
}  // namespace qvx
