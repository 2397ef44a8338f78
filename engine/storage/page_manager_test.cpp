// The page cache and the session page lists, run on the in-memory page manager with the
// header size of a database file (40) and without a header (0).
#include "engine/storage/page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_controller.h"
#include "engine/storage/page_header.h"
#include "engine/storage/system_session.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

constexpr int32_t kManagerSession = 0;
constexpr int32_t kOtherSession = 1;

// Adds a page of the given type holding one marker byte and commits it.
int32_t CommitNewPage(TQVXPageManager& manager, uint8_t marker, uint16_t type = ptTableRecord) {
  TQVXPage* page = manager.AddPage(kManagerSession, type);
  const int32_t page_no = page->PageNo();
  page->GetData()[0] = marker;
  manager.PutPage(page);
  manager.ApplySessionPages(kManagerSession);
  return page_no;
}

class PageManagerTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  TQVXInMemoryPageManager manager_{512, GetParam()};
};

TEST_P(PageManagerTest, NewPageHasTheInitialHeaderAndIsPrivateToItsSessionUntilCommit) {
  TQVXPage* page = manager_.AddPage(kManagerSession, ptTableIndex);
  EXPECT_EQ(page->UseCount(), 1);
  EXPECT_TRUE(page->Dirty());
  EXPECT_EQ(page->GetDataSize(), 512 - GetParam());
  if (GetParam() == 40) {
    const uint8_t* header = page->GetBuffer();
    EXPECT_EQ(std::memcmp(header, "QVXP", 4), 0);
    EXPECT_EQ(page_header::PageType(header), ptTableIndex);
    EXPECT_LT(page_header::WriteCounter(header), page_header::kRandomCounterBound);
    EXPECT_EQ(page_header::NextPage(header), -1);
    EXPECT_EQ(page_header::OwnerTable(header), -1);
  }
  const int32_t page_no = page->PageNo();
  page->GetData()[0] = 0x5A;
  manager_.PutPage(page);
  EXPECT_FALSE(manager_.Cache().Contains(page_no));
  EXPECT_TRUE(manager_.SessionDirtyPages(kManagerSession)->Contains(page_no));
  EXPECT_EQ(manager_.WriteCount(), 0);

  manager_.ApplySessionPages(kManagerSession);
  EXPECT_EQ(manager_.WriteCount(), 1);
  EXPECT_TRUE(manager_.Cache().Contains(page_no));
  EXPECT_TRUE(manager_.SessionDirtyPages(kManagerSession)->Empty());
  EXPECT_TRUE(manager_.SessionAddedPages(kManagerSession).empty());

  TQVXPage* again = manager_.GetPage(kOtherSession, page_no, kAnyPageType, false);
  EXPECT_EQ(again->GetData()[0], 0x5A);
  manager_.PutPage(again);
}

TEST_P(PageManagerTest, SessionRules) {
  const int32_t page_no = CommitNewPage(manager_, 1);

  EXPECT_EQ(EngineErrorOf([&] { manager_.GetPage(-1, page_no, kAnyPageType, false); }).NativeError(), 20186);

  TQVXPage* first = manager_.GetPage(kSystemSession, page_no, kAnyPageType, false);
  TQVXPage* second = manager_.GetPage(kSystemSession, page_no, kAnyPageType, false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_EQ(
      EngineErrorOf([&] { manager_.GetPage(kOtherSession, page_no, kAnyPageType, false); }).NativeError(),
      20090);
  manager_.PutPage(first);
  manager_.PutPage(second);
  EXPECT_EQ(EngineErrorOf([&] { manager_.PutPage(first); }).NativeError(), 20163);

  // Once given back the page may go to another session.
  TQVXPage* other = manager_.GetPage(kOtherSession, page_no, kAnyPageType, false);
  EXPECT_EQ(other->SessionID(), kOtherSession);
  manager_.PutPage(other);
}

TEST_P(PageManagerTest, ChangedCachedPageMovesToTheDirtyListAndRollbackRestoresTheStoredVersion) {
  const int32_t page_no = CommitNewPage(manager_, 7);
  TQVXPage* page = manager_.GetPage(kManagerSession, page_no, kAnyPageType, false);
  TQVXPageController controller(page);
  controller.GetPageData()[0] = 8;
  controller.SetDirty(true);
  manager_.PutPage(page);
  EXPECT_FALSE(manager_.Cache().Contains(page_no));
  EXPECT_TRUE(manager_.SessionDirtyPages(kManagerSession)->Contains(page_no));

  // The session sees its own change; the change is not stored.
  TQVXPage* own = manager_.GetPage(kManagerSession, page_no, kAnyPageType, false);
  EXPECT_EQ(own->GetData()[0], 8);
  manager_.PutPage(own);

  manager_.CancelSessionPages(kManagerSession);
  TQVXPage* reread = manager_.GetPage(kManagerSession, page_no, kAnyPageType, false);
  EXPECT_EQ(reread->GetData()[0], 7);
  manager_.PutPage(reread);
}

TEST_P(PageManagerTest, RollbackFreesAddedPageNumbers) {
  TQVXPage* page = manager_.AddPage(kManagerSession, ptTableRecord);
  const int32_t page_no = page->PageNo();
  EXPECT_EQ(EngineErrorOf([&] { manager_.CancelSessionPages(kManagerSession); }).NativeError(), 20088);
  manager_.PutPage(page);
  manager_.CancelSessionPages(kManagerSession);
  EXPECT_FALSE(manager_.IsAllocated(page_no));
  EXPECT_FALSE(manager_.HasUncommittedPages());
  EXPECT_EQ(manager_.WriteCount(), 0);
}

TEST_P(PageManagerTest, HandedOverPagesCommitWithTheSessionAndItsRollbacksReturnToTheHandover) {
  const int32_t stored = CommitNewPage(manager_, 1);
  // The system session makes a structure: a new page and a change of a stored one.
  TQVXPage* made = manager_.AddPage(kSystemSession, ptTableRecord);
  const int32_t made_no = made->PageNo();
  made->GetData()[0] = 2;
  manager_.PutPage(made);
  TQVXPage* changed = manager_.GetPage(kSystemSession, stored, kAnyPageType, false);
  changed->GetData()[0] = 3;
  changed->SetDirty(true);
  manager_.PutPage(changed);
  TQVXPage* held = manager_.GetPage(kSystemSession, made_no, kAnyPageType, false);
  EXPECT_EQ(
      EngineErrorOf([&] { manager_.HandOverSessionPages(kSystemSession, kManagerSession); }).NativeError(),
      20086);
  manager_.PutPage(held);
  manager_.HandOverSessionPages(kSystemSession, kManagerSession);
  EXPECT_TRUE(manager_.SessionDirtyPages(kSystemSession)->Empty());
  EXPECT_TRUE(manager_.SessionAddedPages(kSystemSession).empty());
  EXPECT_EQ(manager_.SessionAddedPages(kManagerSession), std::vector<int32_t>{made_no});
  manager_.ApplySessionPages(kSystemSession);
  EXPECT_EQ(manager_.WriteCount(), 1) << "the system session has nothing left to write";

  // Rows of the transaction, twice thrown away: each rollback returns to the handover.
  for (int round = 0; round < 2; ++round) {
    TQVXPage* row = manager_.AddPage(kManagerSession, ptTableRecord);
    const int32_t row_no = row->PageNo();
    manager_.PutPage(row);
    TQVXPage* again = manager_.GetPage(kManagerSession, made_no, kAnyPageType, false);
    again->GetData()[0] = 9;
    manager_.PutPage(again);
    manager_.CancelSessionPages(kManagerSession);
    EXPECT_FALSE(manager_.IsAllocated(row_no));
    EXPECT_TRUE(manager_.IsAllocated(made_no));
    EXPECT_EQ(manager_.SessionAddedPages(kManagerSession), std::vector<int32_t>{made_no});
    for (const auto& [page_no, marker] : {std::pair{made_no, 2}, std::pair{stored, 3}}) {
      TQVXPage* page = manager_.GetPage(kManagerSession, page_no, kAnyPageType, false);
      EXPECT_TRUE(page->Dirty());
      EXPECT_EQ(page->GetData()[0], marker);
      manager_.PutPage(page);
    }
  }
  manager_.ApplySessionPages(kManagerSession);
  EXPECT_EQ(manager_.WriteCount(), 3);
  // Committed, the session rolls back as any other: to what is stored.
  TQVXPage* later = manager_.GetPage(kManagerSession, made_no, kAnyPageType, false);
  later->GetData()[0] = 4;
  later->SetDirty(true);
  manager_.PutPage(later);
  manager_.CancelSessionPages(kManagerSession);
  TQVXPage* reread = manager_.GetPage(kOtherSession, made_no, kAnyPageType, false);
  EXPECT_EQ(reread->GetData()[0], 2);
  manager_.PutPage(reread);
  EXPECT_NO_THROW(manager_.CheckAllCommitted());
}

TEST_P(PageManagerTest, CommitWithAPageInUseFailsBeforeWritingAnything) {
  const int32_t cached = CommitNewPage(manager_, 1);
  const int64_t writes = manager_.WriteCount();

  TQVXPage* added = manager_.AddPage(kManagerSession, ptTableRecord);
  manager_.PutPage(added);
  TQVXPage* held = manager_.GetPage(kManagerSession, cached, kAnyPageType, false);
  EXPECT_EQ(EngineErrorOf([&] { manager_.ApplySessionPages(kManagerSession); }).NativeError(), 20152);
  EXPECT_EQ(manager_.WriteCount(), writes);
  manager_.PutPage(held);

  TQVXPage* dirty_in_use = manager_.GetPage(kManagerSession, added->PageNo(), kAnyPageType, false);
  EXPECT_EQ(EngineErrorOf([&] { manager_.ApplySessionPages(kManagerSession); }).NativeError(), 20086);
  EXPECT_EQ(manager_.WriteCount(), writes);
  manager_.PutPage(dirty_in_use);
  manager_.ApplySessionPages(kManagerSession);
  EXPECT_EQ(manager_.WriteCount(), writes + 1);
  EXPECT_NO_THROW(manager_.CheckAllCommitted());
}

TEST_P(PageManagerTest, RemovedPagesAreQueuedOnceAndFreedAtCommitAfterTheWrites) {
  const int32_t kept = CommitNewPage(manager_, 1);
  const int32_t dropped = CommitNewPage(manager_, 2);
  manager_.RemovePage(kManagerSession, dropped);
  manager_.RemovePage(kManagerSession, dropped);
  EXPECT_EQ(manager_.SessionRemovedPages(kManagerSession), std::vector<int32_t>{dropped});

  // Still served before the commit.
  TQVXPage* page = manager_.GetPage(kManagerSession, dropped, kAnyPageType, false);
  page->SetDirty(true);
  manager_.PutPage(page);
  TQVXPage* changed = manager_.GetPage(kManagerSession, kept, kAnyPageType, false);
  changed->SetDirty(true);
  manager_.PutPage(changed);

  const int64_t writes = manager_.WriteCount();
  manager_.ApplySessionPages(kManagerSession);
  EXPECT_EQ(manager_.WriteCount(), writes + 1) << "a removed page is not written";
  EXPECT_FALSE(manager_.IsAllocated(dropped));
  EXPECT_TRUE(manager_.IsAllocated(kept));
  EXPECT_FALSE(manager_.Cache().Contains(dropped));
  EXPECT_TRUE(manager_.SessionRemovedPages(kManagerSession).empty());
}

TEST_P(PageManagerTest, CacheEvictsTheLeastRecentlyUsedUnusedPage) {
  const int32_t a = CommitNewPage(manager_, 1);
  const int32_t b = CommitNewPage(manager_, 2);
  const int32_t c = CommitNewPage(manager_, 3);
  manager_.SetCacheCapacity(1);
  TQVXPage* page_c = manager_.GetPage(kManagerSession, c, kAnyPageType, false);
  manager_.PutPage(page_c);  // a, the oldest, leaves
  ASSERT_FALSE(manager_.Cache().Contains(a));

  // b is now the least recently used but in use: nothing leaves.
  TQVXPage* held = manager_.GetPage(kManagerSession, b, kAnyPageType, false);
  page_c = manager_.GetPage(kManagerSession, c, kAnyPageType, false);
  manager_.PutPage(page_c);
  EXPECT_EQ(manager_.Cache().Count(), 2);
  manager_.PutPage(held);  // b becomes the newest; c, the oldest unused, leaves
  EXPECT_EQ(manager_.Cache().Count(), 1);
  EXPECT_TRUE(manager_.Cache().Contains(b));

  // Taking two pages and giving both back leaves one page cached.
  TQVXPage* page_a = manager_.GetPage(kManagerSession, a, kAnyPageType, false);
  TQVXPage* page_b = manager_.GetPage(kManagerSession, b, kAnyPageType, false);
  manager_.PutPage(page_a);
  manager_.PutPage(page_b);
  EXPECT_EQ(manager_.Cache().Count(), 1);
  EXPECT_TRUE(manager_.Cache().Contains(b));
}

// A run of a join as a table scan drives it: each outer page is used again and again while its
// rows find their inner pages, and each inner page is used in one burst. Indexes into pages.
std::vector<size_t> JoinRunUses(size_t outer_pages, size_t inner_per_outer) {
  std::vector<size_t> uses;
  for (size_t outer = 0; outer < outer_pages; ++outer) {
    for (size_t k = 0; k < inner_per_outer; ++k) {
      const size_t inner = outer_pages + outer * inner_per_outer + k;
      for (int row = 0; row < 3; ++row) {
        uses.push_back(outer);
        uses.push_back(inner);
      }
    }
  }
  return uses;
}

// Takes and gives back the pages in the order of uses, checking each page's marker; returns how
// many pages were read from storage.
int64_t RunUses(TQVXInMemoryPageManager& manager, const std::vector<size_t>& uses,
                const std::vector<int32_t>& pages, const std::vector<uint8_t>& markers) {
  const int64_t reads = manager.ReadCount();
  for (const size_t i : uses) {
    TQVXPage* page = manager.GetPage(kManagerSession, pages[i], kAnyPageType, false);
    EXPECT_EQ(page->GetData()[0], markers[i]) << "page " << pages[i];
    manager.PutPage(page);
  }
  EXPECT_LE(manager.Cache().Count(), manager.CacheCapacity());
  return manager.ReadCount() - reads;
}

TEST_P(PageManagerTest, AJoinRepeatedOverMorePagesThanTheCacheHoldsKeepsItsOuterPagesCached) {
  constexpr size_t kOuter = 4;
  constexpr size_t kInnerPerOuter = 2;
  constexpr size_t kPages = kOuter + kOuter * kInnerPerOuter;
  std::vector<int32_t> pages;
  std::vector<uint8_t> markers;
  for (size_t i = 0; i < kPages; ++i) {
    markers.push_back(static_cast<uint8_t>(i + 1));
    pages.push_back(CommitNewPage(manager_, markers.back()));
  }
  manager_.SetCacheCapacity(8);
  const std::vector<size_t> uses = JoinRunUses(kOuter, kInnerPerOuter);
  for (int run = 0; run < 3; ++run) RunUses(manager_, uses, pages, markers);
  // Least recently used first, every run would read all 12 pages again: at most the inner pages are.
  const int64_t reads = RunUses(manager_, uses, pages, markers);
  EXPECT_LE(reads, static_cast<int64_t>(kOuter * kInnerPerOuter));
  EXPECT_EQ(RunUses(manager_, uses, pages, markers), reads) << "the kept pages stay kept run after run";
  for (size_t outer = 0; outer < kOuter; ++outer) {
    const TQVXPage* cached = manager_.Cache().Find(pages[outer]);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(TQVXSortedPageList::IsKept(*cached));
  }

  // A kept page that is changed leaves the cache for the dirty list, and runs meanwhile lose
  // none of the change: the commit stores it, and a rollback brings back the stored version.
  for (const bool commit : {true, false}) {
    TQVXPage* page = manager_.GetPage(kManagerSession, pages[0], kAnyPageType, false);
    TQVXPageController controller(page);
    const auto changed = static_cast<uint8_t>(commit ? 101 : 102);
    controller.GetPageData()[0] = changed;
    controller.SetDirty(true);
    manager_.PutPage(page);
    EXPECT_FALSE(manager_.Cache().Contains(pages[0]));
    std::vector<uint8_t> seen = markers;
    seen[0] = changed;
    RunUses(manager_, uses, pages, seen);
    RunUses(manager_, uses, pages, seen);
    if (commit) {
      manager_.ApplySessionPages(kManagerSession);
      markers = seen;
    } else {
      manager_.CancelSessionPages(kManagerSession);
    }
    RunUses(manager_, uses, pages, markers);
  }
  EXPECT_EQ(markers[0], 101);
}

TEST_P(PageManagerTest, PagesKeptForAnOldWorkingSetMakeRoomForTheOneInUseNow) {
  // The cache of 8 holds 7 pages between uses, 5 of them kept and 2 on trial. The first set is
  // used until all of its 5 pages are kept; then the queries move on to 6 other pages, round and
  // round. Those pages would fit, but each is given up from trial before its next use: read
  // again soon after, each takes the place of a kept page not used since, long before the old
  // pages have aged enough to go back to trial by themselves.
  constexpr size_t kOldSet = 5;
  constexpr size_t kNewSet = 6;
  std::vector<int32_t> pages;
  std::vector<uint8_t> markers;
  for (size_t i = 0; i < kOldSet + kNewSet; ++i) {
    markers.push_back(static_cast<uint8_t>(i + 1));
    pages.push_back(CommitNewPage(manager_, markers.back()));
  }
  manager_.SetCacheCapacity(8);
  std::vector<size_t> old_round(kOldSet);
  std::vector<size_t> new_round(kNewSet);
  for (size_t i = 0; i < kOldSet; ++i) old_round[i] = i;
  for (size_t i = 0; i < kNewSet; ++i) new_round[i] = kOldSet + i;

  for (int round = 0; round < 4; ++round) RunUses(manager_, old_round, pages, markers);
  ASSERT_EQ(manager_.Cache().KeptCount(), static_cast<int32_t>(kOldSet));

  for (int round = 0; round < 3; ++round) RunUses(manager_, new_round, pages, markers);
  EXPECT_EQ(RunUses(manager_, new_round, pages, markers), 0) << "the pages in use now stay cached";
  for (const size_t i : new_round) EXPECT_TRUE(manager_.Cache().Contains(pages[i]));
}

TEST_P(PageManagerTest, ARoundOverAFewMorePagesThanTheCacheHoldsKeepsMostOfThemThroughScans) {
  // 48 pages used round and round, each in a burst (the rows of a record page), by a cache of 40:
  // 37 kept places and 2 on trial of the 39 pages it holds between uses. Between two uses of a page the other
  // 47 pass, so no page is ever used again while still on trial; the pages read again while the cache
  // remembers giving them up fill the kept segment instead.
  constexpr size_t kRound = 48;
  constexpr size_t kScan = 200;
  constexpr int32_t kCapacity = 40;
  constexpr int32_t kKept = kCapacity - 1 - 2;
  manager_.SetCacheCapacity(kCapacity);
  std::vector<int32_t> pages;
  std::vector<uint8_t> markers;
  for (size_t i = 0; i < kRound + kScan; ++i) {
    markers.push_back(static_cast<uint8_t>(i + 1));
    pages.push_back(CommitNewPage(manager_, markers.back()));
  }
  std::vector<size_t> round;
  for (size_t i = 0; i < kRound; ++i) round.insert(round.end(), 3, i);
  std::vector<size_t> scan;
  for (size_t i = kRound; i < kRound + kScan; ++i) scan.push_back(i);

  for (int warm = 0; warm < 2; ++warm) RunUses(manager_, round, pages, markers);
  // Least recently used first, each round would read all 48 pages again.
  const int64_t reads = RunUses(manager_, round, pages, markers);
  EXPECT_EQ(reads, static_cast<int64_t>(kRound) - kKept);
  EXPECT_EQ(manager_.Cache().KeptCount(), kKept);
  EXPECT_EQ(RunUses(manager_, round, pages, markers), reads) << "the kept pages stay kept round after round";

  // A scan over more pages than the cache holds, once and again, passes through trial: the pages
  // it gave up are read again only after it forgot them, and the round keeps its pages.
  for (int pass = 0; pass < 2; ++pass) RunUses(manager_, scan, pages, markers);
  EXPECT_EQ(RunUses(manager_, round, pages, markers), reads);
}

TEST_P(PageManagerTest, PagesThatCannotBeServedLeaveTheCache) {
  const int32_t page_no = CommitNewPage(manager_, 1, ptTableBlob);
  const int32_t other = CommitNewPage(manager_, 2);
  manager_.SetCacheCapacity(1);
  manager_.PutPage(manager_.GetPage(kManagerSession, other, kAnyPageType, false));  // page_no leaves
  ASSERT_FALSE(manager_.Cache().Contains(page_no));

  if (GetParam() > 0) {
    const int64_t reads = manager_.ReadCount();
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(EngineErrorOf([&] {
                  manager_.GetPage(kManagerSession, page_no, ptTableIndex, false);
                }).NativeError(),
                20153);
      EXPECT_FALSE(manager_.Cache().Contains(page_no));
    }
    EXPECT_EQ(manager_.ReadCount(), reads + 2) << "the wrong page is read again, never served from the cache";
  }
  TQVXPage* any = manager_.GetPage(kManagerSession, page_no, kAnyPageType, false);
  manager_.PutPage(any);

  // A number that was never stored cannot be read.
  EXPECT_EQ(EngineErrorOf([&] { manager_.GetPage(kManagerSession, 999, kAnyPageType, false); }).NativeError(),
            10468);
  EXPECT_FALSE(manager_.Cache().Contains(999));
}

TEST_P(PageManagerTest, BufferCanGrowByOneEntryKeepingItsContents) {
  TQVXPage* page = manager_.AddPage(kManagerSession, ptTableIndex);
  page->GetData()[5] = 0x42;
  EXPECT_EQ(EngineErrorOf([&] { page->SetBufferSize(100); }).NativeError(), 20039);
  page->SetBufferSize(512 + 24);
  EXPECT_EQ(page->GetData()[5], 0x42);
  page->GetBuffer()[512 + 23] = 1;  // the grown part is usable
  manager_.PutPage(page);
  manager_.ApplySessionPages(kManagerSession);

  std::unique_ptr<TQVXPage> bare = manager_.NewPage();
  EXPECT_EQ(EngineErrorOf([&] { bare->SetBufferSize(600); }).NativeError(), 20038);
}

// A layout a reader checked once must never outlive a change of the page's bytes.
TEST(PageTest, EveryEventThatMayChangeTheBytesForgetsTheCheckedLayout) {
  TQVXInMemoryPageManager manager(512, 40);
  std::vector<uint8_t> borrowed(512);
  const std::pair<const char*, std::function<void(TQVXPage&)>> events[] = {
      {"SetDirty(true)", [](TQVXPage& page) { page.SetDirty(true); }},
      {"SetDirty(false)", [](TQVXPage& page) { page.SetDirty(false); }},
      {"SetLoaded (a read or reload)", [](TQVXPage& page) { page.SetLoaded(true); }},
      {"SetPageNo", [](TQVXPage& page) { page.SetPageNo(3); }},
      {"AllocBuffer", [](TQVXPage& page) { page.AllocBuffer(); }},
      {"AllocBufferForRead", [](TQVXPage& page) { page.AllocBufferForRead(); }},
      {"ResetForReuse", [](TQVXPage& page) { page.ResetForReuse(); }},
      {"FreeBuffer", [](TQVXPage& page) { page.FreeBuffer(); }},
      {"UseBorrowedBuffer", [&](TQVXPage& page) { page.UseBorrowedBuffer(borrowed.data()); }},
      {"SetBufferSize", [](TQVXPage& page) { page.SetBufferSize(600); }},
      {"ForgetCheckedLayout", [](TQVXPage& page) { page.ForgetCheckedLayout(); }},
  };
  for (const auto& [name, event] : events) {
    std::unique_ptr<TQVXPage> page = manager.NewPage();
    page->AllocBuffer();
    EXPECT_EQ(page->CheckedLayout(), nullptr) << name;
    page->LayoutToCheck().count = 1;
    EXPECT_EQ(page->CheckedLayout(), nullptr) << name;  // not before the check is complete
    page->SetLayoutChecked();
    ASSERT_NE(page->CheckedLayout(), nullptr) << name;
    EXPECT_EQ(page->CheckedLayout()->count, 1) << name;
    event(*page);
    EXPECT_EQ(page->CheckedLayout(), nullptr) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(HeaderSizes, PageManagerTest, ::testing::Values(uint16_t{40}, uint16_t{0}));

TEST(PageTypeTest, NamesAndCheck) {
  EXPECT_EQ(PageTypeName(ptUnknown), "Unknown Page");
  EXPECT_EQ(PageTypeName(ptFileSystemDirectory), "FileSystemDirectory Page");
  EXPECT_EQ(PageTypeName(ptTableIndex), "TableIndex Page");
  EXPECT_EQ(EngineErrorOf([] { PageTypeName(13); }).NativeError(), 30382);
  CheckPageType(ptPFS, ptPFS, 30423);
  const EQVXException wrong = EngineErrorOf([] { CheckPageType(ptEAM, ptPFS, 30423); });
  EXPECT_EQ(wrong.NativeError(), 30423);
  EXPECT_NE(wrong.Message().find("Wrong page type. Found 'EAM Page', but wanted: 'PFS Page'"),
            std::string::npos);
}

TEST(SortedPageListTest, DeleteRemovesOnlyAnExactMatchAndLeastRecentlyUsedFollowsTouches) {
  TQVXInMemoryPageManager manager(64, 0);
  TQVXSortedPageList list;
  EXPECT_EQ(EngineErrorOf([&] { list.Delete(1); }).NativeError(), 20165);
  for (int32_t page_no : {30, 10, 20}) {
    auto page = manager.NewPage();
    page->SetPageNo(page_no);
    list.Add(std::move(page));
  }
  EXPECT_EQ(EngineErrorOf([&] { list.Delete(15); }).NativeError(), 20166);
  EXPECT_EQ(list.Count(), 3);
  std::vector<int32_t> order;
  for (const TQVXPage* page : list.PagesInNumberOrder()) order.push_back(page->PageNo());
  EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 30}));

  EXPECT_EQ(list.EvictionCandidate()->PageNo(), 30);
  list.Touch(*list.Find(30));
  EXPECT_EQ(list.EvictionCandidate()->PageNo(), 10);
  list.Delete(10);
  EXPECT_EQ(list.EvictionCandidate()->PageNo(), 20);
  // Without a kept segment no page earns a place, however late it is used again.
  for (int i = 0; i < 5; ++i) list.Touch(*list.Find(20));
  EXPECT_EQ(list.KeptCount(), 0);
  EXPECT_EQ(list.EvictionCandidate()->PageNo(), 30);

  auto stranger = manager.NewPage();
  stranger->SetPageNo(77);
  EXPECT_EQ(EngineErrorOf([&] { list.Touch(*stranger); }).NativeError(), 20167);
}

TEST(SortedPageListTest, APageUsedLongAfterItCameInIsKeptOverThePagesOnTrial) {
  TQVXInMemoryPageManager manager(64, 0);
  TQVXSortedPageList list;
  list.SetScanResistance(2, 3, 0);
  const auto add = [&](int32_t page_no) {
    auto page = manager.NewPage();
    page->SetPageNo(page_no);
    return list.Add(std::move(page));
  };
  const auto candidate = [&] { return list.EvictionCandidate()->PageNo(); };
  TQVXPage* one = add(1);
  TQVXPage* two = add(2);
  TQVXPage* three = add(3);
  list.Touch(*three);  // used again at once: stays on trial, as the newest
  EXPECT_FALSE(TQVXSortedPageList::IsKept(*three));
  EXPECT_EQ(candidate(), 1);
  list.Touch(*one);  // three uses after it came in
  EXPECT_TRUE(TQVXSortedPageList::IsKept(*one));
  EXPECT_EQ(candidate(), 2);
  list.Touch(*two);
  EXPECT_EQ(candidate(), 3);
  TQVXPage* four = add(4);
  list.Touch(*four);
  // A third kept page hands the kept segment's oldest (one) back to trial, behind four.
  list.Touch(*three);
  EXPECT_EQ(list.KeptCount(), 2);
  EXPECT_FALSE(TQVXSortedPageList::IsKept(*one));
  EXPECT_EQ(candidate(), 4);
  list.Delete(4);
  EXPECT_EQ(candidate(), 1);
  // Back on trial, one must earn its place anew.
  list.Touch(*one);
  EXPECT_FALSE(TQVXSortedPageList::IsKept(*one));
  std::unique_ptr<TQVXPage> taken = list.Take(1);
  EXPECT_FALSE(TQVXSortedPageList::IsKept(*taken));
  // With only kept pages left, the oldest of them goes first.
  EXPECT_EQ(candidate(), 2);
  list.Delete(2);
  EXPECT_EQ(list.KeptCount(), 1);
  EXPECT_EQ(candidate(), 3);
  // Pages taken out and put back come in on trial.
  list.Add(std::move(taken));
  EXPECT_EQ(candidate(), 1);
  // A smaller kept segment hands its pages back at once.
  list.SetScanResistance(0, 3, 0);
  EXPECT_EQ(list.KeptCount(), 0);
  EXPECT_FALSE(TQVXSortedPageList::IsKept(*three));
  EXPECT_EQ(candidate(), 1);
  list.Clear();
  EXPECT_EQ(list.KeptCount(), 0);
  EXPECT_EQ(list.EvictionCandidate(), nullptr);
}

TEST(SortedPageListTest, APageReadAgainSoonAfterItWasGivenUpComesBackKept) {
  TQVXInMemoryPageManager manager(64, 0);
  TQVXSortedPageList list;
  list.SetScanResistance(2, 1000, 2);  // no page grows old enough on trial to be kept
  std::vector<std::unique_ptr<TQVXPage>> given_up;
  const auto add = [&](int32_t page_no) {
    auto page = manager.NewPage();
    page->SetPageNo(page_no);
    return list.Add(std::move(page));
  };
  const auto give_up_and_read_again = [&](int32_t page_no) {
    list.GiveUp(page_no);
    return add(page_no);
  };
  const auto kept = [&](int32_t page_no) { return TQVXSortedPageList::IsKept(*list.Find(page_no)); };
  for (int32_t page_no : {1, 2, 3}) add(page_no);

  // The kept segment has room: both come back kept.
  give_up_and_read_again(1);
  give_up_and_read_again(2);
  EXPECT_TRUE(kept(1));
  EXPECT_TRUE(kept(2));
  EXPECT_EQ(list.EvictionCandidate()->PageNo(), 3);

  // Full, it gives its least recently used page (1) back to trial for a page last used after it.
  list.Touch(*list.Find(2));
  list.Touch(*list.Find(3));
  give_up_and_read_again(3);
  EXPECT_TRUE(kept(3));
  EXPECT_FALSE(kept(1));
  EXPECT_EQ(list.KeptCount(), 2);
  // 1 was last used before both kept pages: it comes back on trial.
  give_up_and_read_again(1);
  EXPECT_FALSE(kept(1));
  EXPECT_EQ(list.KeptCount(), 2);

  // Pages taken out for other reasons are not remembered, and only the last ones given up are.
  list.Touch(*list.Find(1));
  std::unique_ptr<TQVXPage> taken = list.Take(1);
  list.Add(std::move(taken));
  EXPECT_FALSE(kept(1));
  list.SetScanResistance(3, 1000, 2);
  for (int32_t page_no : {4, 5}) add(page_no);
  for (int32_t page_no : {1, 4, 5}) given_up.push_back(list.GiveUp(page_no));
  add(1);
  EXPECT_FALSE(kept(1)) << "forgotten: two pages were given up after it";
  add(5);
  EXPECT_TRUE(kept(5));

  // Without a kept segment nothing is remembered.
  list.SetScanResistance(0, 1000, 2);
  give_up_and_read_again(5);
  EXPECT_FALSE(kept(5));
  EXPECT_EQ(list.KeptCount(), 0);
}

TEST(SortedPageListTest, FindAnswersForThePageNowListedUnderTheNumber) {
  TQVXInMemoryPageManager manager(64, 0);
  TQVXSortedPageList list;
  const auto add = [&](int32_t page_no) {
    auto page = manager.NewPage();
    page->SetPageNo(page_no);
    return list.Add(std::move(page));
  };
  // 3, 11 and 19 share the low bits that a repeated lookup is remembered under.
  TQVXPage* three = add(3);
  TQVXPage* eleven = add(11);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(list.Find(3), three);
    EXPECT_EQ(list.Find(11), eleven);
    EXPECT_EQ(list.Find(19), nullptr);
  }
  list.Delete(11);
  EXPECT_EQ(list.Find(11), nullptr);
  TQVXPage* again = add(11);
  EXPECT_EQ(list.Find(11), again);
  std::unique_ptr<TQVXPage> taken = list.Take(3);
  EXPECT_EQ(list.Find(3), nullptr);
  // A second object under a listed number is refused, also when it would reuse the node of the
  // page taken out last, and the listed page stays.
  auto twin = manager.NewPage();
  twin->SetPageNo(11);
  EXPECT_EQ(EngineErrorOf([&] { list.Add(std::move(twin)); }).NativeError(), 20161);
  EXPECT_EQ(list.Find(11), again);
  EXPECT_EQ(list.Count(), 1);
  TQVXPage* back = list.Add(std::move(taken));
  EXPECT_EQ(list.Find(3), back);
  list.Clear();
  EXPECT_EQ(list.Find(11), nullptr);
}

TEST(PageTest, SessionStampsPerSessionWithTheirTable) {
  TQVXInMemoryPageManager manager(64, 0);
  std::unique_ptr<TQVXPage> owner = manager.NewPage();
  TQVXPage& page = *owner;
  int32_t table = 0;
  int32_t stamp = 0;
  EXPECT_FALSE(page.GetSessionStamp(kSystemSession, table, stamp));
  page.SetSessionStamp(3, 41, 17);
  EXPECT_TRUE(page.GetSessionStamp(3, table, stamp));
  EXPECT_EQ(table, 41);
  EXPECT_EQ(stamp, 17);
  EXPECT_FALSE(page.GetSessionStamp(kSystemSession, table, stamp));
  page.SetSessionStamp(kSystemSession, 42, 5);
  EXPECT_TRUE(page.GetSessionStamp(kSystemSession, table, stamp));
  EXPECT_EQ(table, 42);
  EXPECT_EQ(stamp, 5);
}

TEST(PageHeaderTest, WriteCounterWrapsBeforeTheAddition) {
  EXPECT_EQ(page_header::NextWriteCounter(0), 1);
  EXPECT_EQ(page_header::NextWriteCounter(0x7FFFFFFB), 0x7FFFFFFC);
  EXPECT_EQ(page_header::NextWriteCounter(0x7FFFFFFC), 0);
  EXPECT_EQ(page_header::NextWriteCounter(page_header::kFailedReadCounter), 0);
}

}  // namespace
}  // namespace qvx
