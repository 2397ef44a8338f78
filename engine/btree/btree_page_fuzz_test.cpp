// Trees whose pages were damaged at random bytes, headers included: every operation either
// works or raises an engine error, never reads outside a page, never runs without end, and
// gives back every page it took, so that the session can still be rolled back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/btree/btree.h"
#include "engine/btree/btree_page.h"
#include "engine/btree/testing/btree_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_type.h"

namespace qvx {
namespace {

using testing::ColumnKeyRef;
using testing::KeyWriter;
using testing::StoredRecordID;

constexpr int32_t kFuzzSession = 0;
constexpr TQVXBTreeMoveErrors kFuzzMoveErrors{20069, 20070, 20069, 20071};

// Swallows only EQVXException. Any other exception escapes and fails the test, and so does a
// crash, so an engine error is the one failure the test accepts.
template <class Action>
void Tolerate(Action action) {
  try {
    action();
  } catch (const EQVXException&) {
  }
}

TEST(BTreePageFuzzTest, DamagedPagesRaiseEngineErrorsOnly) {
  // A fixed seed damages the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(91);
  for (int round = 0; round < 100; ++round) {
    // 18 + 20 x 11 = 238 bytes hold exactly 20 leaf entries. Odd rounds add 40 bytes and pass the
    // same 40 as the second argument, so both page shapes of the shape test are damaged.
    TQVXInMemoryPageManager manager(static_cast<uint16_t>(18 + 20 * 11 + (round % 2 ? 40 : 0)),
                                    static_cast<uint16_t>(round % 2 ? 40 : 0));
    ColumnKeyRef key_ref({{bdtInt32, 4}});
    TQVXBTree tree(manager, key_ref, kFuzzMoveErrors);
    tree.CreateRoot(kFuzzSession);
    const auto key = [&](int32_t k) { return KeyWriter(key_ref).Set<int32_t>(0, k).Bytes(); };
    // At 20 entries a leaf, 400 keys give a tree of several levels, so both leaves and nodes can
    // be hit.
    for (int32_t k = 0; k < 400; ++k) tree.AddKey(kFuzzSession, key(k).data(), StoredRecordID(k, 0).data());
    // The sound tree is committed first, so the final cancel undoes only what the operations below
    // take.
    manager.ApplySessionPages(kFuzzSession);

    // A few random bytes of a few pages, often in the B-tree header.
    const int32_t pages = manager.AllocatedCount();
    for (int damage = 0; damage < 3; ++damage) {
      const int32_t page_no = static_cast<int32_t>(random() % static_cast<unsigned>(pages));
      TQVXPage* page = manager.GetPage(kFuzzSession, page_no, ptTableIndex, false);
      // Half the damage lands in the first 18 bytes, the fixed header: flags, sibling links, key
      // size, entry count and extra header length. The rest may land anywhere in the page data.
      const int32_t at = random() % 2
                             ? static_cast<int32_t>(random() % 18)
                             : static_cast<int32_t>(random() % static_cast<unsigned>(page->GetDataSize()));
      page->GetData()[at] = static_cast<uint8_t>(random());
      page->SetDirty(true);
      manager.PutPage(page);
    }
    manager.ApplySessionPages(kFuzzSession);

    TQVXKeyPath path;
    Tolerate([&] { tree.CheckIntegrity(kFuzzSession); });
    Tolerate([&] {
      int steps = 0;
      // The step cap ends the test's own loop even if damaged sibling links form a ring. A sound
      // walk visits at most 460 entries, so the cap never cuts it short.
      for (bool more = tree.GoFirst(kFuzzSession, path); more && steps < 2000;
           more = tree.GoNext(kFuzzSession, path)) {
        ++steps;
        // A leaf entry is 11 bytes, 5 of key and a 6-byte value, so 6 bytes hold the value.
        uint8_t value[6];
        tree.GetEntryAtPath(kFuzzSession, path, nullptr, value, 20068);
        tree.EntryNumberOfPath(kFuzzSession, path);
      }
    });
    Tolerate([&] {
      int steps = 0;
      for (bool more = tree.GoLast(kFuzzSession, path); more && steps < 2000;
           more = tree.GoPrior(kFuzzSession, path))
        ++steps;
    });
    for (int32_t probe : {-5, 0, 133, 399, 1000}) {
      // Tries every condition kind from sckNone to sckGreaterOrEqual, seeking forward for even
      // kinds and backward for odd ones.
      for (int kind = sckNone; kind <= sckGreaterOrEqual; ++kind) {
        Tolerate([&] {
          tree.Seek(kFuzzSession, kind % 2 == 0, key(probe).data(), static_cast<TQVXScanConditionKind>(kind),
                    path);
        });
      }
      Tolerate([&] { tree.FindKey(kFuzzSession, key(probe).data(), StoredRecordID(probe, 0).data(), path); });
    }
    uint8_t value[6];
    Tolerate([&] { tree.GetValueAtEntryNumber(kFuzzSession, 200, value); });
    // Reuses whatever path the last FindKey left, which may be partial after an error.
    Tolerate([&] { tree.GetValueAtEntryNumbers(kFuzzSession, path, value); });
    // Removes every fifth key from 0 to 295 and adds 1000 to 1059, driving merges and splits
    // through the damaged pages.
    for (int32_t k = 0; k < 60; ++k) {
      Tolerate([&] { tree.RemoveKey(kFuzzSession, key(k * 5).data(), StoredRecordID(k * 5, 0).data()); });
      Tolerate([&] { tree.AddKey(kFuzzSession, key(1000 + k).data(), StoredRecordID(1000 + k, 0).data()); });
    }
    Tolerate([&] { tree.FreePages(kFuzzSession, true); });
    // Every page taken was given back, on the error paths too.
    manager.CancelSessionPages(kFuzzSession);
    EXPECT_FALSE(manager.HasUncommittedPages());
  }
}

}  // namespace
}  // namespace qvx
