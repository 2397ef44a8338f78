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
Opened OpenCrashDatabase(TQVXDiskPageManager& manager, const std::string& path, bool shared = false) {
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

// After a commit of this open that could not be put back: the pages it may have left half
// written are never read, not even from the cache (needs repair, as a reader of the marked file
// hears), and a change that reads nothing first is refused at its commit.
void ExpectRefusesReadsAndCommits(TQVXDiskPageManager& manager) {
  for (int32_t page_no = 2; page_no < 2 + kPages; ++page_no) {
    SCOPED_TRACE("page " + std::to_string(page_no));
    EXPECT_EQ(
        EngineErrorOf([&] { manager.GetPage(kCrashSession, page_no, ptTableRecord, false); }).NativeError(),
        20384);
  }
  TQVXPage* added = manager.AddPage(kCrashSession, ptTableRecord);
  std::memset(added->GetData(), 0xB2, static_cast<size_t>(added->GetDataSize()));
  manager.PutPage(added);
  EXPECT_EQ(EngineErrorOf([&] { manager.ApplySessionPages(kCrashSession); }).NativeError(), 20385);
  manager.CancelSessionPages(kCrashSession);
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
  OpenCrashDatabase(manager, kCrashPath);
  FillPages(manager, 0xB2, false);
  file_system->ResetCallCounts();
  manager.ApplySessionPages(kCrashSession);
  writes = file_system->CallCount(FileOperation::Write);
  syncs = file_system->CallCount(FileOperation::Sync);
}

// Pages past the committed ones, filled with 0xD4 by a second commit: the file grows to hold
// them, and removing them all in a later commit shrinks it again.
constexpr int kExtraPages = 12;

// CommittedDatabase with kExtraPages pages more, from page 6 on.
std::unique_ptr<TestFileSystem> DatabaseWithExtraPages() {
  std::unique_ptr<TestFileSystem> file_system = CommittedDatabase();
  TQVXDiskPageManager manager(*file_system);
  OpenCrashDatabase(manager, kCrashPath);
  for (int i = 0; i < kExtraPages; ++i) {
    TQVXPage* page = manager.AddPage(kCrashSession, ptTableRecord);
    EXPECT_EQ(page->PageNo(), 2 + kPages + i);
    std::memset(page->GetData(), 0xD4, static_cast<size_t>(page->GetDataSize()));
    manager.PutPage(page);
  }
  manager.ApplySessionPages(kCrashSession);
  return file_system;
}

// The transaction whose commit fails: every committed page changed to 0xB2 and the extra pages
// removed, so that the commit writes pages, frees pages and shrinks the file.
void StageChangesAndRemovals(TQVXDiskPageManager& manager) {
  FillPages(manager, 0xB2, false);
  for (int32_t page_no = 2 + kPages; page_no < 2 + kPages + kExtraPages; ++page_no)
    manager.RemovePage(kCrashSession, page_no);
}

struct CommitCalls {
  int64_t writes = 0;
  int64_t syncs = 0;
  int64_t size_changes = 0;
};

CommitCalls CountCommitWithRemovals(bool shared) {
  std::unique_ptr<TestFileSystem> file_system = DatabaseWithExtraPages();
  TQVXDiskPageManager manager(*file_system);
  OpenCrashDatabase(manager, kCrashPath, shared);
  StageChangesAndRemovals(manager);
  const int64_t size_before = static_cast<int64_t>(file_system->Contents(kCrashPath).size());
  file_system->ResetCallCounts();
  manager.ApplySessionPages(kCrashSession);
  EXPECT_LT(static_cast<int64_t>(file_system->Contents(kCrashPath).size()), size_before) << "the file shrank";
  return {file_system->CallCount(FileOperation::Write), file_system->CallCount(FileOperation::Sync),
          file_system->CallCount(FileOperation::SetSize)};
}

FileFault DiskFault(FileOperation operation) {
  // A full disk lands the first bytes of a write (seven bytes of a header are its signature,
  // the same as before); a sync or a size change fails whole.
  if (operation == FileOperation::Write) return FileFault::NoSpace(7);
  if (operation == FileOperation::SetSize) return FileFault::NoSpace();
  return FileFault::Error(EIO);
}

// The whole file as a fresh open reads it: whether it needs repair, and its pages.
struct Reopened {
  bool needs_repair = false;
  int fill = -1;   // of the committed pages
  int extra = -1;  // of the extra pages, -2 when they are gone
};

Reopened Reopen(TestFileSystem& file_system) {
  TQVXDiskPageManager reopened(file_system);
  Reopened result;
  result.needs_repair = OpenCrashDatabase(reopened, kCrashPath).needs_repair;
  if (result.needs_repair) return result;
  result.fill = PagesFill(reopened);
  result.extra = reopened.GetHeader().PageCount() <= 2 + kPages ? -2 : 0xD4;
  for (int32_t page_no = 2 + kPages; result.extra == 0xD4 && page_no < 2 + kPages + kExtraPages; ++page_no) {
    std::vector<uint8_t> bytes(kCrashPageSize);
    reopened.ReadPageBytes(bytes.data(), page_no, kCrashPageSize, 0);
    if (bytes[kCrashPageSize - 1] != 0xD4 || !reopened.FreeSpaceManager().IsPageUsed(page_no))
      result.extra = -1;
  }
  return result;
}

// Every write, sync and size change of a commit that changes, frees and shrinks, failing once or
// from then on, single-user and shared. A fault that passes leaves the file byte for byte as the
// last commit left it, and the same connection's next commit goes through. A lasting fault
// leaves the file so too, or, when putting it back failed as well, marked as needing repair and
// the connection refusing to read or commit; never a clean file that differs.
TEST(CommitFailureTest, AFailedCommitPutsTheFileBackAtEveryWriteSyncAndSizeChange) {
  const std::unique_ptr<TestFileSystem> committed = DatabaseWithExtraPages();
  const std::string before = committed->Contents(kCrashPath);
  int put_back = 0;
  int left_marked = 0;
  for (const bool shared : {false, true}) {
    const CommitCalls calls = CountCommitWithRemovals(shared);
    ASSERT_GE(calls.writes, 5);
    ASSERT_EQ(calls.syncs, 4);  // state 1, the pages, the shrink's header, state 2
    ASSERT_EQ(calls.size_changes, 1);
    for (const auto& [operation, count] :
         {std::pair{FileOperation::Write, calls.writes}, std::pair{FileOperation::Sync, calls.syncs},
          std::pair{FileOperation::SetSize, calls.size_changes}}) {
      for (int64_t nth = 1; nth <= count; ++nth) {
        for (const bool lasting : {false, true}) {
          SCOPED_TRACE(std::string(shared ? "shared, " : "single-user, ") + "call " +
                       std::to_string(static_cast<int>(operation)) + "/" + std::to_string(nth) +
                       (lasting ? " from then on" : " once"));
          std::unique_ptr<TestFileSystem> file_system = committed->Clone();
          TQVXDiskPageManager manager(*file_system);
          OpenCrashDatabase(manager, kCrashPath, shared);
          StageChangesAndRemovals(manager);
          file_system->ResetCallCounts();
          if (lasting) {
            file_system->InjectLastingFault(operation, nth, DiskFault(operation));
          } else {
            file_system->InjectFault(operation, nth, DiskFault(operation));
          }
          const int32_t error =
              EngineErrorOf([&] { manager.ApplySessionPages(kCrashSession); }).NativeError();
          if (operation == FileOperation::Write) {
            EXPECT_TRUE(error == 10462 || error == 10469 || error == 20198) << error;
          } else {
            EXPECT_EQ(error, operation == FileOperation::Sync ? 30379 : 30370);
          }
          // The session still holds its changes, and its rollback drops them.
          EXPECT_TRUE(manager.HasUncommittedPages());
          manager.CancelSessionPages(kCrashSession);
          EXPECT_FALSE(manager.HasUncommittedPages());
          file_system->ClearFaults();

          std::unique_ptr<TestFileSystem> as_failed = file_system->Clone();
          const Reopened reopened = Reopen(*as_failed);
          EXPECT_EQ(reopened.needs_repair, manager.CommitsRefused());
          if (reopened.needs_repair) {
            EXPECT_TRUE(lasting) << "a fault that passed is put back";
            ++left_marked;
            ExpectRefusesReadsAndCommits(manager);
            continue;
          }
          ++put_back;
          EXPECT_TRUE(file_system->Contents(kCrashPath) == before)
              << "the file is as the last commit left it";
          EXPECT_EQ(reopened.fill, 0xA1);
          EXPECT_EQ(reopened.extra, 0xD4);
          // The connection goes on: the same transaction again commits.
          StageChangesAndRemovals(manager);
          manager.ApplySessionPages(kCrashSession);
          const Reopened after = Reopen(*file_system);
          EXPECT_FALSE(after.needs_repair);
          EXPECT_EQ(after.fill, 0xB2);
          EXPECT_EQ(after.extra, -2);
        }
      }
    }
  }
  EXPECT_GT(put_back, 0);
  EXPECT_GT(left_marked, 0);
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
      OpenCrashDatabase(manager, kCrashPath);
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
        OpenCrashDatabase(manager, kCrashPath);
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
      const Opened opened = OpenCrashDatabase(reopened, kCrashPath);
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
    OpenCrashDatabase(manager, kCrashPath);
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
          OpenCrashDatabase(manager, kCrashPath);
          file_system->InjectFault(operation, nth, FileFault::PowerLoss());
          try {
            add_and_commit(manager, added);
            returned = true;
          } catch (const EQVXException&) {
          }
          file_system->SimulateCrash(policy);
        }
        TQVXDiskPageManager reopened(*file_system);
        if (OpenCrashDatabase(reopened, kCrashPath).needs_repair) {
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
  OpenCrashDatabase(bystander, kCrashPath, true);
  TQVXDiskPageManager failing(*file_system);
  OpenCrashDatabase(failing, kCrashPath, true);

  // The first page write of a commit fails, and so does every write after it, those that would
  // put the header back among them: state 1 and nothing else reached the file.
  FillPages(failing, 0xB2, false);
  file_system->ResetCallCounts();
  file_system->InjectLastingFault(FileOperation::Write, 2, FileFault::Error(EIO));
  EXPECT_EQ(EngineErrorOf([&] { failing.ApplySessionPages(kCrashSession); }).NativeError(), 10469);
  failing.CancelSessionPages(kCrashSession);
  file_system->ClearFaults();
  ASSERT_EQ(StoredState(*file_system), 1);

  // The other connection learns it at its next commit, and the mark stays.
  FillPages(bystander, 0xC3, false);
  EXPECT_EQ(EngineErrorOf([&] { bystander.ApplySessionPages(kCrashSession); }).NativeError(), 20384);
  bystander.CancelSessionPages(kCrashSession);
  // The failed connection reads and commits nothing more, whatever the file says.
  ExpectRefusesReadsAndCommits(failing);
  EXPECT_TRUE(failing.CommitsRefused());
  EXPECT_EQ(StoredState(*file_system), 1);

  // A repair may still write to the damaged file; the mark stays for the next open.
  bystander.FreeSpaceManager().SetRepairMode(true);
  FillPages(bystander, 0xD4, false);
  bystander.ApplySessionPages(kCrashSession);
  EXPECT_EQ(StoredState(*file_system), 1);
  TQVXDiskPageManager reopened(*file_system);
  EXPECT_TRUE(OpenCrashDatabase(reopened, kCrashPath).needs_repair);
  FillPages(reopened, 0xE5, false);
  EXPECT_EQ(EngineErrorOf([&] { reopened.ApplySessionPages(kCrashSession); }).NativeError(), 20384);
  reopened.CancelSessionPages(kCrashSession);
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
      OpenCrashDatabase(manager, path);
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
    const Opened opened = OpenCrashDatabase(manager, path);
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
