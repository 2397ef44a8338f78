// Shapes of a small tree whose pages hold exactly 20 leaf entries: the root split, odd split
// sizes, the strict merge rule, root collapse, siblings that are exactly full, estimates, and
// trees damaged on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/btree/btree.h"
#include "engine/btree/btree_page.h"
#include "engine/btree/testing/btree_test_support.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/in_memory_page_manager.h"

namespace qvx {
namespace {

using testing::ColumnKeyRef;
using testing::EngineErrorOf;
using testing::KeyWriter;
using testing::StoredRecordID;

constexpr int32_t kShapeSession = 0;
constexpr TQVXBTreeMoveErrors kShapeMoveErrors{20069, 20070, 20069, 20071};
// Int32 keys take 5 bytes and leaf entries 11: 18 + 20 x 11 bytes of page data hold exactly 20.
constexpr uint16_t kDataSize = 18 + 20 * 11;

// The parameter is added to the page data size and also passed as the manager's second argument,
// so a leaf holds exactly 20 entries in both instantiations.
class BTreeShapeTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  // The members are built in declaration order (manager_, key_ref_, tree_), so the tree exists
  // here. Each test starts from one committed, empty root leaf.
  BTreeShapeTest() {
    tree_.CreateRoot(kShapeSession);
    manager_.ApplySessionPages(kShapeSession);
  }

  std::vector<uint8_t> Key(int32_t k) { return KeyWriter(key_ref_).Set<int32_t>(0, k).Bytes(); }
  // The record reference's page number equals the key, so a value read back names the key it
  // belongs to.
  void Insert(int32_t k) { tree_.AddKey(kShapeSession, Key(k).data(), StoredRecordID(k, 0).data()); }
  bool Remove(int32_t k) {
    return tree_.RemoveKey(kShapeSession, Key(k).data(), StoredRecordID(k, 0).data());
  }
  void Commit() { manager_.ApplySessionPages(kShapeSession); }

  // Runs fn on the page, unchecked, marks it changed and commits.
  void Change(int32_t page_no, const std::function<void(TQVXBTreePage&)>& fn) {
    {
      // SetPage skips the header check of GetBTreePage, so this can write, and later repair,
      // headers that check would refuse. The inner scope gives the page back before the commit.
      TQVXBTreePage page(manager_, key_ref_);
      page.SetPage(manager_.GetPage(kShapeSession, page_no, ptTableIndex, false));
      fn(page);
      page.SetDirty(true);
    }
    Commit();
  }
  int32_t EntryCountOf(int32_t page_no) {
    TQVXBTreePage page(manager_, key_ref_);
    // Goes through GetBTreePage, so a damaged header raises 20312 here.
    page.GetBTreePage(kShapeSession, page_no);
    return page.GetEntryCount();
  }
  // Empty while the root is a leaf; otherwise the child page numbers in entry order.
  std::vector<int32_t> RootChildren() {
    TQVXBTreePage root(manager_, key_ref_);
    root.GetBTreePage(kShapeSession, tree_.RootPageNo());
    std::vector<int32_t> children;
    if (!root.GetIsLeaf()) {
      for (int32_t i = 0; i < root.GetEntryCount(); ++i) children.push_back(root.EntryChild(i));
    }
    return children;
  }

  // Declared before tree_, which takes references to it at construction.
  TQVXInMemoryPageManager manager_{static_cast<uint16_t>(kDataSize + GetParam()), GetParam()};
  ColumnKeyRef key_ref_{{{bdtInt32, 4}}};
  TQVXBTree tree_{manager_, key_ref_, kShapeMoveErrors};
};

TEST_P(BTreeShapeTest, RootSplitKeepsTheRootNumberWithAZeroFirstKeyAndTheSmallerHalfLeft) {
  const int32_t root_no = tree_.RootPageNo();
  for (int32_t k = 0; k < 20; ++k) Insert(k);
  // 18 + 20 x 11 = 238 bytes: the 20th entry fills the root leaf exactly.
  EXPECT_TRUE(RootChildren().empty()) << "20 entries fit the root leaf exactly";
  // An odd split of 21 entries puts the smaller half, 10, in the left page and 11 in the right.
  Insert(20);  // 21 entries: an odd split
  Commit();
  EXPECT_EQ(tree_.RootPageNo(), root_no);
  TQVXBTreePage root(manager_, key_ref_);
  root.GetBTreePage(kShapeSession, root_no);
  ASSERT_FALSE(root.GetIsLeaf());
  EXPECT_TRUE(root.GetIsRoot());
  ASSERT_EQ(root.GetEntryCount(), 2);
  // Key 0 of a node is never compared, so it is stored as zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(root.EntryKey(0), root.EntryKey(0) + 5), std::vector<uint8_t>(5, 0));
  EXPECT_EQ(root.EntryKey(1)[0], 0);
  int32_t second_first_key;
  // Bytes 1 to 4 of a key hold the int32. The right page holds keys 10 to 20, so its separator is
  // 10.
  std::memcpy(&second_first_key, root.EntryKey(1) + 1, 4);
  EXPECT_EQ(second_first_key, 10);

  TQVXBTreePage left(manager_, key_ref_), right(manager_, key_ref_);
  left.GetBTreePage(kShapeSession, root.EntryChild(0));
  right.GetBTreePage(kShapeSession, root.EntryChild(1));
  EXPECT_EQ(left.GetEntryCount(), 10);
  EXPECT_EQ(right.GetEntryCount(), 11);
  EXPECT_FALSE(left.GetIsRoot());
  EXPECT_FALSE(right.GetIsRoot());
  // The leaf chain ends in -1 on both sides.
  EXPECT_EQ(left.GetPrevPageNo(), -1);
  EXPECT_EQ(left.GetNextPageNo(), right.GetPageNo());
  EXPECT_EQ(right.GetPrevPageNo(), left.GetPageNo());
  EXPECT_EQ(right.GetNextPageNo(), -1);
  root.ReleaseBTreePage();
  left.ReleaseBTreePage();
  right.ReleaseBTreePage();
  tree_.CheckIntegrity(kShapeSession);
}

TEST_P(BTreeShapeTest, MergeNeedsRoomToSpareAndTheRootCollapsesIntoItsLastChild) {
  for (int32_t k = 0; k <= 20; ++k) Insert(k);  // 10 | 11
  // 9 + 11 = 20 would fill the right page with no room to spare, so no merge happens and the root
  // keeps two children.
  ASSERT_TRUE(Remove(0));                       // 9 + 11 entries would fill the right page exactly
  Commit();
  const std::vector<int32_t> children = RootChildren();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(EntryCountOf(children[0]), 9);
  tree_.CheckIntegrity(kShapeSession);

  // 8 + 11 = 19 leaves room, so the pages merge. The root, now with one child, takes that child's
  // entries and keeps its page number.
  ASSERT_TRUE(Remove(1));  // 8 + 11 fit with room to spare: merged, and the root takes the rest
  Commit();
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_EQ(EntryCountOf(tree_.RootPageNo()), 19);
  // Only the root remains: both leaves were freed.
  EXPECT_EQ(manager_.AllocatedCount(), 1);
  tree_.CheckIntegrity(kShapeSession);
}

TEST_P(BTreeShapeTest, AnEmptiedPageBesideAnExactlyFullSiblingIsStillUnlinkedAndFreed) {
  for (int32_t k = 0; k <= 20; ++k) Insert(k);  // 10 | 11
  for (int32_t k = 21; k < 30; ++k) Insert(k);  // 10 | 20: the right page is exactly full
  Commit();
  ASSERT_EQ(RootChildren().size(), 2u);
  ASSERT_EQ(EntryCountOf(RootChildren()[1]), 20);
  // A left page of 1 to 9 entries plus 20 cannot fit the full right page, so it shrinks without
  // merging. Once empty it is merged away regardless, and the root collapses.
  for (int32_t k = 0; k < 10; ++k) {
    ASSERT_TRUE(Remove(k));
    Commit();
    tree_.CheckIntegrity(kShapeSession);
  }
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_EQ(EntryCountOf(tree_.RootPageNo()), 20);
  EXPECT_EQ(manager_.AllocatedCount(), 1);
  TQVXKeyPath path;
  ASSERT_TRUE(tree_.GoFirst(kShapeSession, path));
  uint8_t value[6];
  tree_.GetEntryAtPath(kShapeSession, path, nullptr, value, 20068);
  // Keys 0 to 9 are gone, so the first entry is key 10, and its record reference's page number is
  // 10.
  EXPECT_EQ(TQVXRecordID::Load(value).PageNo, 10);
}

TEST_P(BTreeShapeTest, EstimatesFollowTheRelativePositionsOfTwoSeeks) {
  for (int32_t k = 0; k < 1000; ++k) Insert(k);
  Commit();
  // Estimates the keys in [low, high], with 1000 passed as the last argument.
  const auto estimate = [&](int32_t low, int32_t high) {
    return tree_.EstimateKeyCount(kShapeSession, sckGreaterOrEqual, Key(low).data(), sckLessOrEqual,
                                  Key(high).data(), 1000);
  };
  // Keys 100 to 400 inclusive are 301 keys, within the tolerance of 15.
  EXPECT_NEAR(static_cast<double>(estimate(100, 400)), 300, 15);
  EXPECT_NEAR(static_cast<double>(estimate(0, 999)), 999, 15);
  // low above high clamps to zero.
  EXPECT_EQ(estimate(500, 100), 0);    // an empty range is never negative
  // Both bounds lie above key 999, so the seek fails and the estimate is zero.
  EXPECT_EQ(estimate(2000, 3000), 0);  // a failed seek
}

// A tree of three levels, damaged in one place.
struct Damage {
  const char* name;
  int32_t native_error;
  std::function<void(BTreeShapeTest&, TQVXBTreePage& root)> apply;
};

TEST_P(BTreeShapeTest, DamagedTreesFailTheirChecks) {
  // 600 keys at up to 20 per leaf need more leaves than one node holds, giving three levels: root,
  // node, leaf.
  for (int32_t k = 0; k < 600; ++k) Insert(k);
  Commit();
  tree_.CheckIntegrity(kShapeSession);
  TQVXKeyPath path;
  ASSERT_TRUE(tree_.GoFirst(kShapeSession, path));
  ASSERT_EQ(path.LevelCount(), 3);
  const int32_t leaf = path.Level(2).PageNo;
  const int32_t node = path.Level(1).PageNo;

  // Keys out of order in a leaf.
  Change(leaf, [](TQVXBTreePage& page) { page.EntryKey(1)[1] = 0x7F; });
  // In the first leaf, entry 1 holds key 1. Writing 0x7F into byte 1 makes it larger than entry
  // 2's key, and restoring 1 makes the leaf sound again.
  EXPECT_EQ(EngineErrorOf([&] { tree_.CheckIntegrity(kShapeSession); }).NativeError(), 20028);
  Change(leaf, [](TQVXBTreePage& page) { page.EntryKey(1)[1] = 1; });
  tree_.CheckIntegrity(kShapeSession);

  // A broken sibling link.
  int32_t second_leaf = 0;
  // Change here only reads the node's second child.
  Change(node, [&](TQVXBTreePage& page) { second_leaf = page.EntryChild(1); });
  // Points the second leaf's back link at the node instead of at the first leaf.
  Change(second_leaf, [&](TQVXBTreePage& page) { page.SetPrevPageNo(node); });
  EXPECT_EQ(EngineErrorOf([&] { tree_.CheckIntegrity(kShapeSession); }).NativeError(), 20033);
  Change(second_leaf, [&](TQVXBTreePage& page) { page.SetPrevPageNo(leaf); });
  tree_.CheckIntegrity(kShapeSession);

  // An entry count beyond the page: refused before any entry is read.
  Change(leaf, [](TQVXBTreePage& page) { page.SetEntryCount(page.GetEntryCount() + 1000); });
  EXPECT_EQ(EngineErrorOf([&] { tree_.CheckIntegrity(kShapeSession); }).NativeError(), 20312);
  EXPECT_EQ(EngineErrorOf([&] { tree_.GoFirst(kShapeSession, path); }).NativeError(), 20312);
  Change(leaf, [](TQVXBTreePage& page) { page.SetEntryCount(page.GetEntryCount() - 1000); });
  // A key size other than the index's.
  Change(leaf, [](TQVXBTreePage& page) { page.SetKeySize(200); });
  EXPECT_EQ(EngineErrorOf([&] { tree_.CheckIntegrity(kShapeSession); }).NativeError(), 20312);
  Change(leaf, [](TQVXBTreePage& page) { page.SetKeySize(5); });
  tree_.CheckIntegrity(kShapeSession);

  // A child link back up the tree: the check names the cycle, navigation stops at 32 levels.
  const int32_t root_no = tree_.RootPageNo();
  int32_t saved_child = 0;
  // Points child 0 of the node back at the root. The integrity check sees the root reached twice
  // and raises 20032; GoFirst keeps descending until it stops at 32 levels with 20310.
  Change(node, [&](TQVXBTreePage& page) {
    saved_child = page.EntryChild(0);
    uint8_t value[4];
    std::memcpy(value, &root_no, 4);
    page.SetEntryValue(0, value);
  });
  EXPECT_EQ(EngineErrorOf([&] { tree_.CheckIntegrity(kShapeSession); }).NativeError(), 20032);
  EXPECT_EQ(EngineErrorOf([&] { tree_.GoFirst(kShapeSession, path); }).NativeError(), 20310);
  Change(node, [&](TQVXBTreePage& page) {
    uint8_t value[4];
    std::memcpy(value, &saved_child, 4);
    page.SetEntryValue(0, value);
  });
  tree_.CheckIntegrity(kShapeSession);
  // Every page taken was given back, including on the error paths above.
  EXPECT_FALSE(manager_.HasUncommittedPages());
}

// Runs each test with 40 and with 0 as the extra bytes.
INSTANTIATE_TEST_SUITE_P(HeaderSizes, BTreeShapeTest, ::testing::Values(uint16_t{40}, uint16_t{0}));

}  // namespace
}  // namespace qvx
