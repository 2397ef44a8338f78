// The header's page count and last used page under writers that die: a writer whose commit is
// refused (another process died inside its commit) rolls back and gives its new pages back,
// and the file shrinks. Wherever that writer dies, and whatever of its unsynced writes survive,
// the header must count every page up to its last used page and the file must hold them, so
// that the file still opens and a repair can be offered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/testing/killing_file_system.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using rtl::CrashPolicy;
using rtl::FileFault;
using rtl::FileOperation;
using rtl::TestFileSystem;
using testing::EngineErrorOf;

constexpr char kLogPath[] = "/data/engine_log.qvx";
constexpr int32_t kSession = 0;
constexpr uint16_t kCountedPageSize = 512;
constexpr uint16_t kPagesPerExtent = 8;
constexpr int64_t kFirstPageOffset = 380;
// Pages 2 to 5 are committed: the file's first growth step of six pages, all in use.
constexpr int32_t kCommittedPages = 4;
// The writer's new pages grow the file by a step of eight; giving them back shrinks it again.
constexpr int32_t kWriterPages = 3;

void OpenShared(TQVXDiskPageManager& manager, const std::string& path) {
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = true;
  manager.OpenDatabaseFile(path, {}, read_only, needs_repair, false, multi_user);
}

void AddPages(TQVXDiskPageManager& manager, int32_t count, uint8_t fill) {
  for (int32_t i = 0; i < count; ++i) {
    TQVXPage* page = manager.AddPage(kSession, ptTableRecord);
    std::memset(page->GetData(), fill, page->GetDataSize());
    manager.PutPage(page);
  }
}

void ChangeCommittedPages(TQVXDiskPageManager& manager, uint8_t fill) {
  for (int32_t page_no = 2; page_no < 2 + kCommittedPages; ++page_no) {
    TQVXPage* page = manager.GetPage(kSession, page_no, ptTableRecord, false);
    std::memset(page->GetData(), fill, page->GetDataSize());
    page->SetDirty(true);
    manager.PutPage(page);
  }
}

void CreateLog(TQVXDiskPageManager& manager, const std::string& path) {
  manager.CreateDatabaseFile(path, {}, kCountedPageSize, kPagesPerExtent);
  AddPages(manager, kCommittedPages, 0xA1);
  manager.ApplySessionPages(kSession);
}

// What the header of the file says, and how many whole pages the file holds.
struct StoredCounts {
  int32_t page_count = 0;
  int32_t last_used = 0;
  int state = 0;
  int64_t pages_in_file = 0;
};

StoredCounts CountsOf(const std::string& bytes) {
  StoredCounts counts;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  counts.page_count = rtl::LoadLEInt32(data + 30);
  counts.last_used = rtl::LoadLEInt32(data + 34);
  counts.state = data[42];
  counts.pages_in_file = (static_cast<int64_t>(bytes.size()) - kFirstPageOffset) / kCountedPageSize;
  return counts;
}

// The header counts every page up to its last used one, and the file holds every page it counts.
void ExpectCountsHold(const StoredCounts& counts) {
  EXPECT_LT(counts.last_used, counts.page_count) << "the header's last used page lies past its page count";
  EXPECT_GE(counts.pages_in_file, counts.page_count) << "the header counts pages the file does not hold";
}

// The sequence: the writer takes new pages (the file grows), the victim dies inside its commit
// (its first page write fails, and every write after it, those that would put the file back
// among them: state 1 and nothing else reached the file), the writer's commit
// is refused with "needs repair" and its rollback gives the new pages back. cut: the power
// loss within the rollback (none when nth is 0).
struct RollbackRun {
  int64_t writes = 0;
  int64_t syncs = 0;
};

RollbackRun RunRefusedWriter(TestFileSystem& file_system, FileOperation cut_operation, int64_t cut_nth) {
  TQVXDiskPageManager writer(file_system);
  OpenShared(writer, kLogPath);
  TQVXDiskPageManager victim(file_system);
  OpenShared(victim, kLogPath);
  AddPages(writer, kWriterPages, 0xB2);

  ChangeCommittedPages(victim, 0xC3);
  file_system.ResetCallCounts();
  file_system.InjectLastingFault(FileOperation::Write, 2, FileFault::Error(EIO));
  EXPECT_EQ(EngineErrorOf([&] { victim.ApplySessionPages(kSession); }).NativeError(), 10469);
  file_system.ClearFaults();

  EXPECT_EQ(EngineErrorOf([&] { writer.ApplySessionPages(kSession); }).NativeError(), 20384);
  file_system.ResetCallCounts();
  if (cut_nth > 0) file_system.InjectFault(cut_operation, cut_nth, FileFault::PowerLoss());
  try {
    writer.CancelSessionPages(kSession);
  } catch (const EQVXException&) {
    // The power went in the middle of it.
  }
  return {file_system.CallCount(FileOperation::Write), file_system.CallCount(FileOperation::Sync)};
}

TEST(PageCountCrashTest, RefusedWriterCutAnywhereInItsRollbackLeavesCountsThatHold) {
  TestFileSystem committed;
  {
    TQVXDiskPageManager creator(committed);
    CreateLog(creator, kLogPath);
  }
  // Uncut, the rollback gives the file back its first size.
  RollbackRun uncut;
  {
    std::unique_ptr<TestFileSystem> file_system = committed.Clone();
    uncut = RunRefusedWriter(*file_system, FileOperation::Write, 0);
    const StoredCounts counts = CountsOf(file_system->Contents(kLogPath));
    EXPECT_EQ(counts.page_count, 6);
    EXPECT_EQ(counts.last_used, 5);
    EXPECT_EQ(counts.pages_in_file, 6);
  }
  ASSERT_GT(uncut.syncs, 0) << "the rollback shrinks the file";

  struct Cut {
    FileOperation operation;
    int64_t nth;
  };
  std::vector<Cut> cuts;
  for (int64_t n = 1; n <= uncut.writes; ++n) cuts.push_back({FileOperation::Write, n});
  for (int64_t n = 1; n <= uncut.syncs; ++n) cuts.push_back({FileOperation::Sync, n});
  int crashed_copies = 0;
  for (const Cut& cut : cuts) {
    int64_t unsynced = 0;
    {
      std::unique_ptr<TestFileSystem> probe = committed.Clone();
      RunRefusedWriter(*probe, cut.operation, cut.nth);
      unsynced = probe->UnsyncedChangeCount();
    }
    std::vector<CrashPolicy> policies = {CrashPolicy::DropUnsynced(), CrashPolicy::KeepUnsynced()};
    for (int64_t kept = 0; kept < unsynced; ++kept) {
      policies.push_back(CrashPolicy::KeepFirst(kept));
      policies.push_back(CrashPolicy::KeepFirst(kept, 34));  // a header torn after its page count
    }
    for (const CrashPolicy& policy : policies) {
      SCOPED_TRACE("cut " + std::string(cut.operation == FileOperation::Write ? "write " : "sync ") +
                   std::to_string(cut.nth) + ", kept " + std::to_string(policy.kept_writes) + ", torn " +
                   std::to_string(policy.torn_bytes));
      std::unique_ptr<TestFileSystem> file_system = committed.Clone();
      RunRefusedWriter(*file_system, cut.operation, cut.nth);
      file_system->SimulateCrash(policy);
      ++crashed_copies;
      const StoredCounts counts = CountsOf(file_system->Contents(kLogPath));
      ExpectCountsHold(counts);
      EXPECT_EQ(counts.state, 1);
      TQVXDiskPageManager reopened(*file_system);
      bool read_only = false;
      bool needs_repair = false;
      bool multi_user = false;
      reopened.OpenDatabaseFile(kLogPath, {}, read_only, needs_repair, false, multi_user);
      EXPECT_TRUE(needs_repair);
    }
  }
  std::printf("rollback of %lld writes and %lld syncs: %d crashed copies\n",
              static_cast<long long>(uncut.writes), static_cast<long long>(uncut.syncs), crashed_copies);
}

// A file of 14 pages, pages 2 to 8 in use, whose header is patched to the given counts and state.
std::unique_ptr<TestFileSystem> FileWithHeader(int32_t page_count, int32_t last_used, uint8_t state) {
  auto file_system = std::make_unique<TestFileSystem>();
  {
    TQVXDiskPageManager manager(*file_system);
    CreateLog(manager, kLogPath);
    AddPages(manager, kWriterPages, 0xB2);
    manager.ApplySessionPages(kSession);
  }
  std::string bytes = file_system->Contents(kLogPath);
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  rtl::StoreLEInt32(data + 30, page_count);
  rtl::StoreLEInt32(data + 34, last_used);
  data[42] = state;
  file_system->WriteFile(kLogPath, bytes);
  return file_system;
}

TEST(PageCountRecoveryTest, FileCutShortInACommitOpensWithTheFilesPagesAndTheRepairStoresTheirCount) {
  struct Case {
    const char* what;
    int32_t page_count;
    int32_t last_used;
  };
  const Case cases[] = {
      {"fewer pages than the last used page", 6, 8},
      {"more pages than the file holds", 20, 8},
      {"a last used page past the file", 14, 30},
      {"a negative page count", -3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TestFileSystem> file_system = FileWithHeader(c.page_count, c.last_used, 1);
    TQVXDiskPageManager manager(*file_system);
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = false;
    manager.OpenDatabaseFile(kLogPath, {}, read_only, needs_repair, false, multi_user);
    EXPECT_TRUE(needs_repair);
    // Every page the file holds can be read, whatever the header counted.
    EXPECT_EQ(manager.GetPageCount(), 14);
    TQVXPage* page = manager.GetPage(kSession, 8, ptTableRecord, false);
    EXPECT_EQ(page->GetData()[0], 0xB2);
    manager.PutPage(page);

    manager.RecoverPageCount();
    const StoredCounts counts = CountsOf(file_system->Contents(kLogPath));
    EXPECT_EQ(counts.page_count, 14);
    EXPECT_EQ(counts.last_used, 8) << "the last page the maps mark in use";
    EXPECT_EQ(counts.state, 1) << "the file still needs its repair";
  }
  // A file that says it was left consistent with such counts is no database of ours.
  std::unique_ptr<TestFileSystem> file_system = FileWithHeader(6, 8, 2);
  TQVXDiskPageManager manager(*file_system);
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = false;
  EXPECT_EQ(EngineErrorOf([&] {
              manager.OpenDatabaseFile(kLogPath, {}, read_only, needs_repair, false, multi_user);
            }).NativeError(),
            20237);
}

// The same sequence with real processes on a real file: the victim is killed at its first
// page write, and the refused writer is killed at each write and sync of its rollback in turn
// until one rollback runs to its end.
TEST(PageCountCrashTest, RefusedWriterKilledAtEachWriteOfItsRollbackLeavesAFileThatOpensAsNeedingRepair) {
  testing::TempFolder folder;
  const std::string path = folder.File("engine_log.qvx");
  const auto peer = [&path] {
    return [&path]() -> testing::ForkedPeer::Handler {
      auto file_system = std::make_shared<rtl::testing::KillingFileSystem>(rtl::PosixFileSystem());
      auto manager = std::make_shared<TQVXDiskPageManager>(*file_system);
      return [file_system, manager, &path](const std::string& command) -> std::string {
        if (command == "open") {
          OpenShared(*manager, path);
        } else if (command == "add") {
          AddPages(*manager, kWriterPages, 0xB2);
        } else if (command == "change") {
          ChangeCommittedPages(*manager, 0xC3);
        } else if (command.rfind("arm ", 0) == 0) {
          file_system->ArmKill(std::stoll(command.substr(4)), 0);
        } else if (command == "commit") {
          manager->ApplySessionPages(kSession);
        } else if (command == "rollback") {
          manager->CancelSessionPages(kSession);
        }
        return "ok";
      };
    };
  };
  bool ran_to_end = false;
  int64_t kill_at = 1;
  for (; kill_at <= 40 && !ran_to_end && !HasFailure(); ++kill_at) {
    SCOPED_TRACE("writer killed at call " + std::to_string(kill_at) + " of its rollback");
    {
      TQVXDiskPageManager creator(rtl::PosixFileSystem());
      CreateLog(creator, path);
    }
    testing::ForkedPeer writer(peer());
    testing::ForkedPeer victim(peer());
    ASSERT_EQ(writer.Ask("open"), "ok");
    ASSERT_EQ(victim.Ask("open"), "ok");
    ASSERT_EQ(writer.Ask("add"), "ok");
    ASSERT_EQ(victim.Ask("change"), "ok");
    // The victim dies at its first page write, after its header said state 1.
    ASSERT_EQ(victim.Ask("arm 3"), "ok");
    ASSERT_EQ(victim.Ask("commit"), "");
    ASSERT_EQ(writer.Ask("commit"), "error 20384");
    ASSERT_EQ(writer.Ask("arm " + std::to_string(kill_at)), "ok");
    ran_to_end = writer.Ask("rollback") == "ok";

    const std::vector<uint8_t> bytes = testing::FileBytes(path);
    const StoredCounts counts = CountsOf(std::string(bytes.begin(), bytes.end()));
    ExpectCountsHold(counts);
    TQVXDiskPageManager reopened(rtl::PosixFileSystem());
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = false;
    reopened.OpenDatabaseFile(path, {}, read_only, needs_repair, false, multi_user);
    EXPECT_TRUE(needs_repair);
  }
  EXPECT_TRUE(ran_to_end);
  std::printf("refused writer killed at each of %lld calls of its rollback\n",
              static_cast<long long>(kill_at - 2));
}

}  // namespace
}  // namespace qvx
