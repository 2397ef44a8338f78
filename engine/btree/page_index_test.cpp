// Page-number indexes: the search window for a page with room, inserting and removing pages by
// their amounts, page walks, record numbers, and their errors.
#include "engine/btree/page_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

constexpr int32_t kIndexSession = 0;
// Leaf entries of a page index take 6 bytes: this page data holds 10.
constexpr uint16_t kSmallDataSize = 18 + 10 * 6;

class PageIndexTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  PageIndexTest() {
    records_.SetRecordsPerPage(5);
    records_.CreateRoot(kIndexSession);
  }
  std::vector<std::pair<int32_t, int32_t>> Contents(TQVXBTreePageIndex& index) {
    std::vector<std::pair<int32_t, int32_t>> contents;
    TQVXKeyPath path;
    for (bool more = index.GoFirst(kIndexSession, path); more; more = index.GoNext(kIndexSession, path)) {
      contents.emplace_back(index.GetPageNoAt(kIndexSession, path), index.GetValue(kIndexSession, path));
    }
    return contents;
  }

  TQVXInMemoryPageManager manager_{static_cast<uint16_t>(kSmallDataSize + GetParam()), GetParam()};
  TQVXBTreeRecordPageIndex records_{manager_};
};

TEST_P(PageIndexTest, ARoomSearchLooksAtTheEndsOfTheLastAndTheFirstLeafOnly) {
  for (int32_t page = 10; page <= 110; page += 10) records_.IncRecordCount(kIndexSession, page, 5);  // 5 | 6
  for (int32_t page = 11; page <= 14; ++page) records_.IncRecordCount(kIndexSession, page, 5);       // 9 | 6
  for (int32_t page = 60; page <= 90; page += 10) records_.DecRecordCount(kIndexSession, page, 0);   // 9 | 2
  records_.CheckIntegrity(kIndexSession);
  TQVXKeyPath path;
  ASSERT_TRUE(records_.GoLast(kIndexSession, path));
  ASSERT_EQ(path.LevelCount(), 2);
  ASSERT_EQ(path.Level(1).EntryCount, 2);

  int32_t found = -1;
  records_.DecRecordCount(kIndexSession, 100, 1);  // entry 0 of a two-entry last leaf: not tried
  records_.DecRecordCount(kIndexSession, 50, 1);   // the first leaf's last entry: beyond max(1, 9 - 1)
  EXPECT_FALSE(records_.FindPageWithFreeSlot(kIndexSession, found));
  records_.DecRecordCount(kIndexSession, 40, 2);
  ASSERT_TRUE(records_.FindPageWithFreeSlot(kIndexSession, found));
  EXPECT_EQ(found, 40);
  records_.DecRecordCount(kIndexSession, 110, 4);
  ASSERT_TRUE(records_.FindPageWithFreeSlot(kIndexSession, found));
  EXPECT_EQ(found, 110);
}

TEST_P(PageIndexTest, ACountAtTheFoundPlaceMatchesTheSearchingCount) {
  for (int32_t page = 10; page <= 110; page += 10) records_.IncRecordCount(kIndexSession, page, 4);  // 5 | 6
  int32_t found = -1;
  TQVXKeyPath place;
  ASSERT_TRUE(records_.FindPageWithFreeSlot(kIndexSession, found, &place));
  EXPECT_EQ(found, 110);
  records_.IncRecordCountAt(kIndexSession, found, 1, place);
  // Full now: the same place refuses a further record as the search would.
  EXPECT_EQ(EngineErrorOf([&] { records_.IncRecordCountAt(kIndexSession, found, 1, place); }).NativeError(),
            20106);
  ASSERT_TRUE(records_.FindPageWithFreeSlot(kIndexSession, found, &place));
  EXPECT_EQ(found, 100);
  // A place that another page took meanwhile (page 95 goes in before 100) falls back to the search.
  records_.IncRecordCount(kIndexSession, 95, 1);
  records_.IncRecordCountAt(kIndexSession, found, 1, place);
  records_.CheckIntegrity(kIndexSession);
  const auto contents = Contents(records_);
  std::map<int32_t, int32_t> counts(contents.begin(), contents.end());
  EXPECT_EQ(counts[95], 1);
  EXPECT_EQ(counts[100], 5);
  EXPECT_EQ(counts[110], 5);
  EXPECT_EQ(counts[90], 4);
}

TEST_P(PageIndexTest, AmountsInsertAndRemovePages) {
  records_.IncRecordCount(kIndexSession, 7, 9);  // a page not yet listed goes in without a room test
  EXPECT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>{{7, 9}}));
  EXPECT_EQ(EngineErrorOf([&] { records_.IncRecordCount(kIndexSession, 7, 1); }).NativeError(), 20106);
  records_.IncRecordCount(kIndexSession, 3, 2);
  records_.IncRecordCount(kIndexSession, 3, 1);
  EXPECT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {7, 9}}));
  records_.DecRecordCount(kIndexSession, 7, 0);
  EXPECT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
  EXPECT_EQ(EngineErrorOf([&] { records_.DecRecordCount(kIndexSession, 8, 1); }).NativeError(), 20111);

  TQVXBTreeBlobPageIndex blobs(manager_);
  blobs.CreateRoot(kIndexSession);
  EXPECT_EQ(blobs.GetUsedSize(kIndexSession, 4), -1);
  blobs.IncUsedSize(kIndexSession, 30, 4);
  EXPECT_EQ(blobs.GetUsedSize(kIndexSession, 4), 30);
  int32_t found = -1;
  EXPECT_TRUE(blobs.FindPageWithFreeSpace(kIndexSession, manager_.PageDataSize() - 2 - 31, found));
  EXPECT_FALSE(blobs.FindPageWithFreeSpace(kIndexSession, manager_.PageDataSize() - 2 - 30, found));
  // Taking more than a page holds would wrap its 16-bit amount: refused.
  EXPECT_EQ(EngineErrorOf([&] { blobs.DecUsedSize(kIndexSession, 31, 4); }).NativeError(), 20112);
  blobs.DecUsedSize(kIndexSession, 30, 4);
  EXPECT_EQ(blobs.GetUsedSize(kIndexSession, 4), -1);
  blobs.DropPages(kIndexSession);
  EXPECT_EQ(blobs.RootPageNo(), -1);
  manager_.ApplySessionPages(kIndexSession);
}

TEST_P(PageIndexTest, RecordNumbersAndPageWalks) {
  const int32_t counts[][2] = {{5, 3}, {9, 5}, {2, 1}, {30, 4}};  // page, records
  for (const auto& [page, count] : counts) records_.IncRecordCount(kIndexSession, page, count);
  int32_t page = 0, index = 0;
  records_.RecNoToPage(kIndexSession, page, 0, index);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(index, 0);
  records_.RecNoToPage(kIndexSession, page, 5, index);  // 1 on page 2, 3 on page 5, then page 9
  EXPECT_EQ(page, 9);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(EngineErrorOf([&] { records_.RecNoToPage(kIndexSession, page, 13, index); }).NativeError(),
            20113);
  int64_t rec_no = -1;
  records_.PageToRecNo(kIndexSession, 30, 2, rec_no);
  EXPECT_EQ(rec_no, 1 + 3 + 5 + 2);
  EXPECT_EQ(EngineErrorOf([&] { records_.PageToRecNo(kIndexSession, 31, 0, rec_no); }).NativeError(), 20114);

  ASSERT_TRUE(records_.FirstPage(kIndexSession, page));
  EXPECT_EQ(page, 2);
  ASSERT_TRUE(records_.NextPage(kIndexSession, 5, page));
  EXPECT_EQ(page, 9);
  EXPECT_FALSE(records_.NextPage(kIndexSession, 30, page));
  ASSERT_TRUE(records_.PriorPage(kIndexSession, 5, page));
  EXPECT_EQ(page, 2);
  EXPECT_EQ(EngineErrorOf([&] { records_.NextPage(kIndexSession, 4, page); }).NativeError(), 20104);
  EXPECT_EQ(EngineErrorOf([&] { records_.PriorPage(kIndexSession, 4, page); }).NativeError(), 20105);
  ASSERT_TRUE(records_.LastPage(kIndexSession, page));
  EXPECT_EQ(page, 30);

  EXPECT_EQ(records_.CheckRecordCount(kIndexSession, 13), 13);
  const EQVXException error = EngineErrorOf([&] { records_.CheckRecordCount(kIndexSession, 12); });
  EXPECT_EQ(error.NativeError(), 20292);
  EXPECT_NE(std::string(error.what()).find("RecordPageIndex.RecordCount=13, MostUpdated.RecordCount=12"),
            std::string::npos);
}

// A damaged leaf whose page numbers are out of order must not send a page walk back to a page it
// has seen: the walk would never end. (A walk backwards meets its neighbour in the search for its
// start page already, within a leaf.)
TEST_P(PageIndexTest, PageWalksRefuseNeighboursOutOfOrder) {
  for (int32_t page : {2, 5, 9}) records_.IncRecordCount(kIndexSession, page, 1);
  const auto rewrite_key = [&](int32_t from, int32_t to) {
    TQVXPage* page = manager_.GetPage(kIndexSession, records_.RootPageNo(), ptTableIndex, false);
    uint8_t* data = page->GetData();
    for (int32_t at = 18; at + 6 <= page->GetDataSize(); at += 6) {
      if (rtl::LoadLEInt32(data + at) == from) {
        rtl::StoreLEInt32(data + at, to);
        break;
      }
    }
    page->SetDirty(true);
    manager_.PutPage(page);
  };
  int32_t page = 0;
  rewrite_key(9, 4);  // 2, 5, 4
  EXPECT_EQ(EngineErrorOf([&] { records_.NextPage(kIndexSession, 5, page); }).NativeError(), 20326);
  rewrite_key(4, 9);
  ASSERT_TRUE(records_.NextPage(kIndexSession, 5, page));
  EXPECT_EQ(page, 9);
}

// The leaf-at-a-time walk lists the pages a page walk steps through, over indexes of one leaf,
// of several leaves, and of more than two levels; pages named out of order, within a leaf or
// from one leaf to the next, are refused as a page walk refuses them.
TEST_P(PageIndexTest, LeafWalksListThePagesAPageWalkSteps) {
  const auto page_walk = [&] {
    std::vector<int32_t> pages;
    int32_t page = -1;
    for (bool more = records_.FirstPage(kIndexSession, page); more;
         more = records_.NextPage(kIndexSession, page, page))
      pages.push_back(page);
    return pages;
  };
  const auto leaf_walk = [&] {
    std::vector<int32_t> pages, leaf;
    TQVXKeyPath path;
    for (bool more = records_.FirstLeafPages(kIndexSession, path, leaf); more;
         more = records_.NextLeafPages(kIndexSession, path, leaf))
      pages.insert(pages.end(), leaf.begin(), leaf.end());
    return pages;
  };
  EXPECT_TRUE(leaf_walk().empty());
  std::mt19937 random(7);
  int32_t listed = 0;
  for (const int32_t size : {1, 10, 11, 57, 250}) {
    SCOPED_TRACE(size);
    std::vector<int32_t> added;
    for (int32_t page = listed; page < size; ++page) added.push_back(3 * page + 2);
    std::shuffle(added.begin(), added.end(), random);
    for (const int32_t page : added) records_.IncRecordCount(kIndexSession, page, 1);
    listed = size;
    const std::vector<int32_t> expected = page_walk();
    ASSERT_EQ(expected.size(), static_cast<size_t>(size));
    EXPECT_EQ(leaf_walk(), expected);
  }
  const auto leaf_of = [&](int32_t page_no) {
    TQVXKeyPath path;
    EXPECT_TRUE(records_.FindPage(kIndexSession, page_no, path));
    return path.Level(path.LevelCount() - 1).PageNo;
  };
  const auto rewrite_key = [&](int32_t leaf, int32_t from, int32_t to) {
    TQVXPage* page = manager_.GetPage(kIndexSession, leaf, ptTableIndex, false);
    uint8_t* data = page->GetData();
    for (int32_t at = 18; at + 6 <= page->GetDataSize(); at += 6) {
      if (rtl::LoadLEInt32(data + at) == from) {
        rtl::StoreLEInt32(data + at, to);
        break;
      }
    }
    page->SetDirty(true);
    manager_.PutPage(page);
  };
  const std::vector<int32_t> pages = page_walk();
  // A page named before the one in front of it in its leaf, then the first page of a leaf named
  // before the last page of the leaf in front.
  size_t within = 0, across = 0;
  for (size_t i = 1; i < pages.size(); ++i) {
    const bool same_leaf = leaf_of(pages[i]) == leaf_of(pages[i - 1]);
    if (same_leaf && within == 0) within = i;
    if (!same_leaf && across == 0) across = i;
  }
  ASSERT_NE(within, 0u);
  ASSERT_NE(across, 0u);
  for (const size_t at : {within, across}) {
    SCOPED_TRACE(at);
    const int32_t leaf = leaf_of(pages[at]);
    rewrite_key(leaf, pages[at], pages[at - 1] - 1);
    EXPECT_EQ(EngineErrorOf([&] { leaf_walk(); }).NativeError(), 20326);
    rewrite_key(leaf, pages[at - 1] - 1, pages[at]);
    EXPECT_EQ(leaf_walk(), pages);
  }
}

// A count that goes up names what the page itself holds: an entry that says otherwise (a
// damaged page or index) is refused before it changes, found by a search or at a given place,
// and so is a page the index does not list although it holds records.
TEST_P(PageIndexTest, ACountThatDisagreesWithWhatThePageHoldsIsRefused) {
  records_.IncRecordCount(kIndexSession, 7, 3);
  records_.IncRecordCount(kIndexSession, 7, 1, 3);
  EXPECT_EQ(EngineErrorOf([&] { records_.IncRecordCount(kIndexSession, 7, 1, 3); }).NativeError(), 20387);
  int32_t found = -1;
  TQVXKeyPath place;
  ASSERT_TRUE(records_.FindPageWithFreeSlot(kIndexSession, found, &place));
  ASSERT_EQ(found, 7);
  EXPECT_EQ(EngineErrorOf([&] { records_.IncRecordCountAt(kIndexSession, 7, 1, place, 5); }).NativeError(),
            20387);
  EXPECT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>{{7, 4}}));
  EXPECT_EQ(EngineErrorOf([&] { records_.IncRecordCount(kIndexSession, 9, 1, 2); }).NativeError(), 20387);
  records_.IncRecordCount(kIndexSession, 9, 1, 0);
  EXPECT_EQ(records_.IncRecordCountAt(kIndexSession, 7, 1, place, 4), 5);
  EXPECT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {9, 1}}));
}

TEST_P(PageIndexTest, AnIndexWithoutARootRaisesItsErrors) {
  TQVXBTreeRecordPageIndex none(manager_);
  TQVXKeyPath path;
  int32_t page = 0;
  EXPECT_EQ(EngineErrorOf([&] { none.GoFirst(kIndexSession, path); }).NativeError(), 20115);
  std::vector<int32_t> leaf;
  EXPECT_EQ(EngineErrorOf([&] { none.FirstLeafPages(kIndexSession, path, leaf); }).NativeError(), 20115);
  EXPECT_EQ(EngineErrorOf([&] { none.GoLast(kIndexSession, path); }).NativeError(), 20116);
  EXPECT_EQ(EngineErrorOf([&] { none.FindPage(kIndexSession, 1, path); }).NativeError(), 20117);
  EXPECT_EQ(EngineErrorOf([&] { none.IncRecordCount(kIndexSession, 1, 1); }).NativeError(), 20118);
  EXPECT_EQ(EngineErrorOf([&] { none.DecRecordCount(kIndexSession, 1, 0); }).NativeError(), 20110);
  EXPECT_FALSE(none.FindPageWithFreeSlot(kIndexSession, page));
  EXPECT_EQ(EngineErrorOf([&] { none.GoNext(kIndexSession, path); }).NativeError(), 20099);
  EXPECT_EQ(EngineErrorOf([&] { none.GoPrior(kIndexSession, path); }).NativeError(), 20101);
  EXPECT_EQ(EngineErrorOf([&] { none.GetValue(kIndexSession, path); }).NativeError(), 20107);
  EXPECT_EQ(EngineErrorOf([&] { none.SetValue(kIndexSession, path, 1); }).NativeError(), 20108);
  EXPECT_EQ(EngineErrorOf([&] { none.GetPageNoAt(kIndexSession, path); }).NativeError(), 20103);
}

TEST_P(PageIndexTest, RandomAmountsMatchAMap) {
  std::map<int32_t, int32_t> model;
  std::mt19937 random(11);
  records_.SetRecordsPerPage(1000);
  for (int step = 0; step < 3000; ++step) {
    const int32_t page = static_cast<int32_t>(random() % 400);
    if (random() % 3 != 0) {
      const int32_t amount = 1 + static_cast<int32_t>(random() % 3);
      records_.IncRecordCount(kIndexSession, page, amount);
      model[page] += amount;
    } else if (model.count(page)) {
      records_.DecRecordCount(kIndexSession, page, 0);
      model.erase(page);
    }
    if (step % 500 == 499) {
      records_.CheckIntegrity(kIndexSession);
      manager_.ApplySessionPages(kIndexSession);
      ASSERT_EQ(Contents(records_), (std::vector<std::pair<int32_t, int32_t>>(model.begin(), model.end())));
    }
  }
  records_.Clear(kIndexSession);
  EXPECT_TRUE(Contents(records_).empty());
  manager_.ApplySessionPages(kIndexSession);
  EXPECT_EQ(manager_.AllocatedCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(HeaderSizes, PageIndexTest, ::testing::Values(uint16_t{40}, uint16_t{0}));

}  // namespace
}  // namespace qvx
