// The free-space maps of a database file, on the in-memory test file system.
#include "engine/storage/free_space_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <set>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/page_header.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

constexpr char kMapsPath[] = "/data/engine.qvx";

class FreeSpaceTest : public ::testing::Test {
 protected:
  TQVXDatabaseFreeSpaceManager& Create(uint16_t page_size, uint16_t pages_per_extent) {
    manager_.CreateDatabaseFile(kMapsPath, {}, page_size, pages_per_extent);
    return manager_.FreeSpaceManager();
  }
  int64_t FileSize() { return static_cast<int64_t>(file_system_.Contents(kMapsPath).size()); }

  rtl::TestFileSystem file_system_;
  TQVXDiskPageManager manager_{file_system_};
};

TEST_F(FreeSpaceTest, MapPagePositionsWithFourKilobytePagesAndEightPagesPerExtent) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  EXPECT_EQ(maps.PagesPerPfs(), 32448);
  EXPECT_EQ(maps.PagesPerEam(), 129792);
  for (int32_t page_no : {0, 1, 32448, 64896, 129792, 129793})
    EXPECT_TRUE(maps.IsMapPage(page_no)) << page_no;
  for (int32_t page_no : {2, 32447, 32449, 129791, 129794}) EXPECT_FALSE(maps.IsMapPage(page_no)) << page_no;
  EXPECT_EQ(EngineErrorOf([&] { maps.CheckNotMapPage(129793); }).NativeError(), 30434);
}

// The map-page test runs without division; it must agree with the definition of the map
// places for every page number of several geometries, odd and even sizes alike.
TEST(FreeSpaceGeometryTest, MapPageTestAgreesWithTheDivisionsForEveryPageNumber) {
  struct Geometry {
    uint16_t page_size;
    uint16_t pages_per_extent;
  };
  for (const Geometry geometry :
       {Geometry{104, 3}, Geometry{4096, 8}, Geometry{1000, 7}, Geometry{65535, 1}}) {
    rtl::TestFileSystem file_system;
    TQVXDiskPageManager manager(file_system);
    manager.CreateDatabaseFile(kMapsPath, {}, geometry.page_size, geometry.pages_per_extent);
    const TQVXDatabaseFreeSpaceManager& maps = manager.FreeSpaceManager();
    const int64_t pfs = maps.PagesPerPfs();
    const int64_t eam = maps.PagesPerEam();
    const int64_t last = std::min<int64_t>(3 * eam + 2, 2000000);
    for (int64_t n = 0; n <= last; ++n) {
      const bool expected = n % pfs == 0 || n % eam == 0 || ((n - 1) % pfs == 0 && (n - 1) % eam == 0);
      ASSERT_EQ(maps.IsMapPage(static_cast<int32_t>(n)), expected) << geometry.page_size << " " << n;
    }
    for (const int32_t n : {INT32_MAX - 1, INT32_MAX}) {
      const bool expected = n % pfs == 0 || n % eam == 0 || ((n - 1) % pfs == 0 && (n - 1) % eam == 0);
      EXPECT_EQ(maps.IsMapPage(n), expected) << geometry.page_size << " " << n;
    }
  }
}

TEST_F(FreeSpaceTest, FirstAllocationGrowsANewFileToSixPagesAndReturnsPageTwo) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  EXPECT_EQ(FileSize(), 380);
  EXPECT_EQ(maps.AllocatePage(), 2);
  EXPECT_EQ(manager_.GetHeader().PageCount(), 6);
  EXPECT_EQ(manager_.GetHeader().LastUsedPage(), 2);
  EXPECT_EQ(FileSize(), 380 + 6 * 4096);
  const std::string file = file_system_.Contents(kMapsPath);
  const auto* pfs = reinterpret_cast<const uint8_t*>(file.data()) + 380;
  const auto* eam = pfs + 4096;
  EXPECT_EQ(page_header::PageType(pfs), ptPFS);
  EXPECT_EQ(pfs[40], 0x07);
  EXPECT_EQ(page_header::PageType(eam), ptEAM);
  EXPECT_EQ(eam[40], 0x01) << "extent 0 has free pages";
}

TEST(FreeSpaceFileTest, AllocationPastTheFirstPfsRangeSkipsPfsPageOne) {
  testing::TempFolder folder;
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  manager.CreateDatabaseFile(folder.File("long.qvx"), {}, 4096, 8);
  TQVXDatabaseFreeSpaceManager& maps = manager.FreeSpaceManager();
  int32_t page_no = 0;
  while (page_no < 32460) {
    page_no = maps.AllocatePage();
    ASSERT_NE(page_no, 32448);
  }
  EXPECT_TRUE(maps.IsPageUsed(32448));
  EXPECT_TRUE(maps.IsPageUsed(32447));
  EXPECT_TRUE(maps.IsPageUsed(32449));
  EXPECT_EQ(manager.GetHeader().LastUsedPage(), 32460);
}

// Small pages put many map pages within reach: 104-byte pages hold 64 data bytes, so a PFS
// page covers 512 pages; with 3 pages per extent an EAM page covers 768 pages and shares no
// position with a PFS page until page 1536.
TEST_F(FreeSpaceTest, AllocationSkipsEveryMapPageAndTheFileNeverEndsWithOne) {
  for (const uint16_t per_extent : {uint16_t{8}, uint16_t{3}}) {
    SCOPED_TRACE(per_extent);
    rtl::TestFileSystem file_system;
    TQVXDiskPageManager manager(file_system);
    manager.CreateDatabaseFile(kMapsPath, {}, 104, per_extent);
    TQVXDatabaseFreeSpaceManager& maps = manager.FreeSpaceManager();
    std::set<int32_t> handed_out;
    for (int i = 0; i < 2100; ++i) {
      const int32_t page_no = maps.AllocatePage();
      ASSERT_FALSE(maps.IsMapPage(page_no)) << page_no;
      ASSERT_TRUE(handed_out.insert(page_no).second) << page_no;
      ASSERT_FALSE(maps.IsMapPage(manager.GetHeader().PageCount() - 1));
    }
    const int32_t count = manager.GetHeader().PageCount();
    EXPECT_EQ(static_cast<int64_t>(file_system.Contents(kMapsPath).size()), 380 + int64_t{count} * 104);
    // Behind the last used page the file's spare pages (map pages among them) count as unused.
    const int32_t last_used = manager.GetHeader().LastUsedPage();
    ASSERT_LT(last_used, count);
    for (int32_t page_no = 0; page_no <= last_used; ++page_no) {
      EXPECT_EQ(maps.IsPageUsed(page_no), maps.IsMapPage(page_no) || handed_out.count(page_no) != 0)
          << page_no;
    }
  }
}

TEST_F(FreeSpaceTest, RandomAllocationsAndReleasesKeepTheMapsEqualToASimpleModel) {
  TQVXDatabaseFreeSpaceManager& maps = Create(104, 3);
  std::mt19937 random(20261212);
  std::set<int32_t> used;
  for (int step = 0; step < 3000; ++step) {
    if (used.empty() || random() % 100 < 60) {
      const int32_t page_no = maps.AllocatePage();
      ASSERT_FALSE(maps.IsMapPage(page_no));
      ASSERT_TRUE(used.insert(page_no).second) << "page " << page_no << " handed out twice";
    } else {
      auto victim = used.begin();
      std::advance(victim, static_cast<long>(random() % used.size()));
      const int32_t page_no = *victim;
      used.erase(victim);
      maps.FreePage(page_no);
      ASSERT_FALSE(maps.IsPageUsed(page_no));
    }
    ASSERT_EQ(manager_.GetHeader().LastUsedPage(), used.empty() ? -1 : *used.rbegin());
    ASSERT_GT(manager_.GetHeader().PageCount(), manager_.GetHeader().LastUsedPage());
  }
  const int32_t count = manager_.GetHeader().PageCount();
  for (int32_t page_no = 0; page_no < count; ++page_no) {
    ASSERT_EQ(maps.IsPageUsed(page_no), maps.IsMapPage(page_no) || used.count(page_no) != 0) << page_no;
  }
}

TEST_F(FreeSpaceTest, FreeingShrinksByWholeGrowthStepsAndADoubleFreeRaises) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  std::vector<int32_t> pages;
  for (int i = 0; i < 200; ++i) pages.push_back(maps.AllocatePage());
  const int32_t grown = manager_.GetHeader().PageCount();
  while (pages.size() > 20) {
    const int32_t before = manager_.GetHeader().PageCount();
    maps.FreePage(pages.back());
    pages.pop_back();
    const int32_t after = manager_.GetHeader().PageCount();
    if (after != before) {
      const int32_t step = std::max(before / 4, 8);
      EXPECT_EQ((before - after) % step, 0);
    }
    EXPECT_EQ(FileSize(), 380 + int64_t{after} * 4096);
  }
  EXPECT_LT(manager_.GetHeader().PageCount(), grown);
  // The last page freed is still inside the file (fewer spare pages than a step).
  const int32_t freed = pages.back();
  maps.FreePage(freed);
  pages.pop_back();
  ASSERT_LT(freed, manager_.GetHeader().PageCount());
  EXPECT_EQ(EngineErrorOf([&] { maps.FreePage(freed); }).NativeError(), 30427);
  maps.FreePage(pages.front());
  EXPECT_EQ(EngineErrorOf([&] { maps.FreePage(pages.front()); }).NativeError(), 30427);
  EXPECT_EQ(EngineErrorOf([&] { maps.FreePage(-3); }).NativeError(), 30430);
}

// The PFS bit of a page as the file holds it, read straight from the bytes.
bool StoredPageBit(const std::string& file, const TQVXDatabaseFreeSpaceManager& maps, int32_t page_size,
                   int32_t page_no) {
  const int64_t pfs_page = page_no / maps.PagesPerPfs() * maps.PagesPerPfs();
  const int64_t offset = page_no - pfs_page;
  const size_t at = static_cast<size_t>(380 + pfs_page * page_size + 40 + offset / 8);
  return at < file.size() && ((static_cast<uint8_t>(file[at]) >> (offset % 8)) & 1) != 0;
}

TEST_F(FreeSpaceTest, MapPagesKeptInMemoryStayEqualToTheFileThroughGrowthAndShrinking) {
  // Small pages put several PFS pages in the file; no other process shares it, so the manager
  // keeps the map pages it read and writes their changes once asked (as a commit asks).
  constexpr uint16_t kPageSize = 128;
  TQVXDatabaseFreeSpaceManager& maps = Create(kPageSize, 4);
  ASSERT_FALSE(manager_.MultiUser());
  std::vector<int32_t> used;
  for (int i = 0; i < 1500; ++i) used.push_back(maps.AllocatePage());
  ASSERT_GT(manager_.GetHeader().PageCount(), maps.PagesPerPfs() * 2);
  // Freeing every page from 500 on shrinks the file below two PFS pages and the second EAM
  // page; half of the pages below go too, and the pages allocated next fill those holes and
  // regrow the file over the map pages that were cut off.
  std::mt19937 random(5);
  std::shuffle(used.begin(), used.end(), random);
  std::vector<int32_t> kept;
  for (const int32_t page_no : used) {
    if (page_no >= 500 || random() % 2 == 0) {
      maps.FreePage(page_no);
    } else {
      kept.push_back(page_no);
    }
  }
  EXPECT_LT(manager_.GetHeader().PageCount(), maps.PagesPerPfs());
  used = kept;
  for (int i = 0; i < 1500; ++i) used.push_back(maps.AllocatePage());
  ASSERT_GT(manager_.GetHeader().PageCount(), maps.PagesPerPfs() * 2);
  maps.WriteDeferredChanges();
  EXPECT_FALSE(maps.HasDeferredChanges());

  const std::string file = file_system_.Contents(kMapsPath);
  const std::set<int32_t> in_use(used.begin(), used.end());
  EXPECT_EQ(in_use.size(), used.size()) << "no page handed out twice";
  for (int32_t page_no = 0; page_no < manager_.GetHeader().PageCount(); ++page_no) {
    const bool expected = in_use.count(page_no) != 0 || maps.IsMapPage(page_no);
    ASSERT_EQ(StoredPageBit(file, maps, kPageSize, page_no), expected) << page_no;
    ASSERT_EQ(maps.IsPageUsed(page_no), expected) << page_no;
  }
}

// A commit frees the pages it removed all at once: the file must end as freeing them one by one
// leaves it, header and maps byte for byte, and a write that fails part way must leave no map
// page kept in memory that differs from the file.
TEST(FreeSpaceBatchTest, FreeingPagesAtOnceLeavesTheFileAsFreeingThemOneByOne) {
  constexpr uint16_t kPageSize = 128;
  struct File {
    rtl::TestFileSystem file_system;
    TQVXDiskPageManager manager{file_system};
  };
  File one_by_one, at_once, failing;
  std::vector<int32_t> freed;
  for (File* file : {&one_by_one, &at_once, &failing}) {
    file->manager.CreateDatabaseFile(kMapsPath, {}, kPageSize, 4);
    for (int i = 0; i < 1500; ++i) file->manager.FreeSpaceManager().AllocatePage();
    // What the allocations left in memory, as a commit writes it first.
    file->manager.FreeSpaceManager().WriteDeferredChanges();
  }
  // Pages from 500 on and half of those below, in an order that frees the last used page several
  // times before the end: the file shrinks by steps on the way, below two PFS pages.
  std::mt19937 random(47);
  for (int32_t page_no = 0; page_no < one_by_one.manager.GetHeader().PageCount(); ++page_no) {
    if (one_by_one.manager.FreeSpaceManager().IsMapPage(page_no) ||
        !one_by_one.manager.FreeSpaceManager().IsPageUsed(page_no))
      continue;
    if (page_no >= 500 || random() % 2 == 0) freed.push_back(page_no);
  }
  std::shuffle(freed.begin(), freed.end(), random);
  std::sort(freed.begin(), freed.begin() + static_cast<long>(freed.size() / 2), std::greater<>());

  one_by_one.file_system.ResetCallCounts();
  for (const int32_t page_no : freed) one_by_one.manager.FreeSpaceManager().FreePage(page_no);
  at_once.file_system.ResetCallCounts();
  at_once.manager.FreeSpaceManager().FreePages(freed);
  EXPECT_LT(one_by_one.manager.GetHeader().PageCount(), one_by_one.manager.FreeSpaceManager().PagesPerPfs());
  // The same header and the same bytes in every page but its header (a map page's write counter
  // counts its writes).
  const std::string expected = one_by_one.file_system.Contents(kMapsPath);
  const std::string actual = at_once.file_system.Contents(kMapsPath);
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.substr(0, 380), expected.substr(0, 380));
  for (size_t page = 380; page < expected.size(); page += kPageSize) {
    ASSERT_EQ(actual.substr(page + 40, kPageSize - 40), expected.substr(page + 40, kPageSize - 40))
        << "page " << (page - 380) / kPageSize;
  }
  EXPECT_LT(at_once.file_system.CallCount(rtl::FileOperation::Write),
            one_by_one.file_system.CallCount(rtl::FileOperation::Write) / 4);

  TQVXDatabaseFreeSpaceManager& maps = failing.manager.FreeSpaceManager();
  failing.file_system.ResetCallCounts();
  failing.file_system.InjectFault(rtl::FileOperation::Write, 2, rtl::FileFault::Error(EIO));
  EXPECT_NE(EngineErrorOf([&] { maps.FreePages(freed); }).NativeError(), 0);
  failing.file_system.ClearFaults();
  // Nothing of the failed frees is left to be written later.
  EXPECT_FALSE(maps.HasDeferredChanges());
  const std::string file = failing.file_system.Contents(kMapsPath);
  for (int32_t page_no = 0; page_no < failing.manager.GetHeader().PageCount(); ++page_no) {
    ASSERT_EQ(maps.IsPageUsed(page_no), StoredPageBit(file, maps, kPageSize, page_no)) << page_no;
  }
}

TEST_F(FreeSpaceTest, SoleWriterAllocatesInsideTheFileWithoutTouchingItAndWritesTheMapsWhenAsked) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  for (int i = 0; i < 20; ++i) maps.AllocatePage();
  file_system_.ResetCallCounts();
  int32_t growths = 0;
  for (int i = 0; i < 100; ++i) {
    const int32_t before = manager_.GetHeader().PageCount();
    maps.AllocatePage();
    if (manager_.GetHeader().PageCount() != before) ++growths;
  }
  // Only a growth takes the lock and reads the header again; no map page is read twice.
  ASSERT_GT(growths, 0);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Read), growths);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Lock), growths);
  EXPECT_TRUE(maps.HasDeferredChanges());
  EXPECT_EQ(manager_.GetHeader().LastUsedPage(), 121);
  // A header read back from the file keeps what the file does not know yet.
  manager_.GetPageCount();
  EXPECT_EQ(manager_.GetHeader().LastUsedPage(), 121);

  // Asked (as a commit asks), the maps and then the header reach the file, under the lock.
  file_system_.ResetCallCounts();
  maps.WriteDeferredChanges();
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Lock), 1);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Write), 3) << "PFS, EAM, header";
  const std::string file = file_system_.Contents(kMapsPath);
  for (int32_t page_no = 0; page_no < manager_.GetHeader().PageCount(); ++page_no)
    ASSERT_EQ(StoredPageBit(file, maps, 4096, page_no), page_no <= 121) << page_no;
  EXPECT_EQ(rtl::LoadLEInt32(reinterpret_cast<const uint8_t*>(file.data()) + 34), 121);
}

// A file whose syncs are held back (a work copy renamed into place when complete) grows with
// only its new size and the header that counts it written; its maps and last used page reach the
// file when asked, as those of a file that wrote them through at every growth.
TEST_F(FreeSpaceTest, FileWithSyncsHeldBackGrowsWithoutWritingItsMapsUntilAsked) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  rtl::TestFileSystem through_file_system;
  TQVXDiskPageManager through(through_file_system);
  through.CreateDatabaseFile(kMapsPath, {}, 4096, 8);
  manager_.DatabaseFile().HoldBackSyncs(true);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(maps.AllocatePage(), through.FreeSpaceManager().AllocatePage());
  file_system_.ResetCallCounts();
  int32_t growths = 0;
  for (int i = 0; i < 300; ++i) {
    const int32_t before = manager_.GetHeader().PageCount();
    ASSERT_EQ(maps.AllocatePage(), through.FreeSpaceManager().AllocatePage());
    if (manager_.GetHeader().PageCount() != before) ++growths;
    ASSERT_EQ(manager_.GetHeader().PageCount(), through.GetHeader().PageCount());
  }
  ASSERT_GT(growths, 1);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Read), 0);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Lock), 0);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::SetSize), growths);
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Write), growths) << "the header of each growth";

  maps.WriteDeferredChanges();
  through.FreeSpaceManager().WriteDeferredChanges();
  const std::string held = file_system_.Contents(kMapsPath);
  const std::string written_through = through_file_system.Contents(kMapsPath);
  ASSERT_EQ(held.size(), written_through.size());
  for (int32_t page_no = 0; page_no < manager_.GetHeader().PageCount(); ++page_no) {
    ASSERT_EQ(StoredPageBit(held, maps, 4096, page_no),
              StoredPageBit(written_through, through.FreeSpaceManager(), 4096, page_no))
        << page_no;
  }
  EXPECT_EQ(held.substr(0, 76), written_through.substr(0, 76)) << "the header";
}

TEST_F(FreeSpaceTest, PageTakenByAnAllocationThatDiedBeforeItsHeaderWriteIsNeverHandedOutAgain) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  for (int32_t expected = 2; expected <= 12; ++expected) ASSERT_EQ(maps.AllocatePage(), expected);
  ASSERT_EQ(manager_.GetHeader().PageCount(), 14);
  maps.WriteDeferredChanges();
  // Taking page 13 sets its PFS bit and its extent's EAM pair (now full); writing them, the
  // process dies before the header names the page: the kernel keeps both map writes.
  ASSERT_EQ(maps.AllocatePage(), 13);
  file_system_.ResetCallCounts();
  file_system_.InjectFault(rtl::FileOperation::Write, 3, rtl::FileFault::Error(EIO));
  EXPECT_ANY_THROW(maps.WriteDeferredChanges());
  const std::unique_ptr<rtl::TestFileSystem> after_death = file_system_.Clone();

  TQVXDiskPageManager reopened(*after_death);
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = false;
  reopened.OpenDatabaseFile(kMapsPath, {}, read_only, needs_repair, false, multi_user);
  ASSERT_EQ(reopened.GetHeader().LastUsedPage(), 12);
  // No extent has room: the file grows, past the page already marked in use.
  EXPECT_EQ(reopened.FreeSpaceManager().AllocatePage(), 14);
  EXPECT_EQ(reopened.FreeSpaceManager().AllocatePage(), 15);
}

TEST_F(FreeSpaceTest, SizeChangeIsOnTheDiskBeforeAHeaderCountsItsPagesAndAfterOneStopsCounting) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  for (int32_t expected = 2; expected <= 5; ++expected) ASSERT_EQ(maps.AllocatePage(), expected);
  maps.WriteDeferredChanges();
  // Growing to 14 pages: the power goes as the header that counts them is written. The larger
  // size is already durable, so no order of the disk's writes can leave a header counting pages
  // the file does not hold.
  file_system_.ResetCallCounts();
  file_system_.InjectFault(rtl::FileOperation::Write, 1, rtl::FileFault::PowerLoss());
  EXPECT_ANY_THROW(maps.AllocatePage());
  EXPECT_EQ(file_system_.DurableContents(kMapsPath).size(), 380u + 14 * 4096);
}

TEST_F(FreeSpaceTest, HeaderThatStopsCountingPagesIsOnTheDiskBeforeTheFileShrinks) {
  TQVXDatabaseFreeSpaceManager& maps = Create(4096, 8);
  for (int32_t expected = 2; expected <= 40; ++expected) ASSERT_EQ(maps.AllocatePage(), expected);
  ASSERT_EQ(manager_.GetHeader().PageCount(), 47);
  for (int32_t page_no = 40; page_no >= 37; --page_no) maps.FreePage(page_no);
  ASSERT_EQ(manager_.GetHeader().PageCount(), 47);
  // Freeing page 36 leaves eleven spare pages, a growth step of the 47-page file: it shrinks to
  // 36 pages. The power goes as the size changes; the header on the disk already counts 36.
  file_system_.ResetCallCounts();
  file_system_.InjectFault(rtl::FileOperation::SetSize, 1, rtl::FileFault::PowerLoss());
  EXPECT_ANY_THROW(maps.FreePage(36));
  const std::string durable = file_system_.DurableContents(kMapsPath);
  EXPECT_EQ(rtl::LoadLEInt32(reinterpret_cast<const uint8_t*>(durable.data()) + 30), 36);
}

TEST(FreeSpaceSharedFileTest, MapPagesAnotherProcessChangedAreReadAgain) {
  rtl::TestFileSystem file_system;
  {
    TQVXDiskPageManager creator(file_system);
    creator.CreateDatabaseFile(kMapsPath, {}, 4096, 8);
    for (int i = 0; i < 10; ++i) creator.FreeSpaceManager().AllocatePage();  // pages 2 to 11
    creator.CloseDatabaseFile();
  }
  TQVXDiskPageManager manager(file_system);
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = true;
  manager.OpenDatabaseFile(kMapsPath, {}, read_only, needs_repair, false, multi_user);
  ASSERT_TRUE(manager.MultiUser());
  TQVXDatabaseFreeSpaceManager& maps = manager.FreeSpaceManager();
  EXPECT_EQ(maps.AllocatePage(), 12);
  // Another process frees page 5 (its PFS bit and its extent's EAM pair, as its manager would).
  const std::string file = file_system.Contents(kMapsPath);
  const uint8_t pfs = static_cast<uint8_t>(file[380 + 40]) & ~(1 << 5);
  const uint8_t eam = (static_cast<uint8_t>(file[380 + 4096 + 40]) & ~0x03) | 0x01;
  std::unique_ptr<rtl::FileHandle> other = file_system.Open(kMapsPath, rtl::FileAccess::ReadWrite);
  other->WriteAt(&pfs, 1, 380 + 40);
  other->WriteAt(&eam, 1, 380 + 4096 + 40);
  EXPECT_EQ(maps.AllocatePage(), 5);
}

}  // namespace
}  // namespace qvx
