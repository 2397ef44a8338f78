// B+-tree operations over damaged pages. A tree of whole-number keys (or keys of a number and a
// short text) is built on an in-memory page manager, then bytes of its pages are overwritten as
// the input says; walking, seeking, finding, adding, removing, counting, checking and freeing
// then either work or raise an engine error, never read outside a page or run without end, and
// give back every page they took, so that the session can still be rolled back.
//
// The input: an options byte (page header of 40 bytes or none, key shape, page size), the number
// of keys (two bytes), then edits of four bytes each: page, offset (two bytes), new value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/btree/btree.h"
#include "engine/btree/btree_page.h"
#include "engine/btree/testing/btree_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_type.h"
#include "fuzz/fuzz_input.h"

namespace {

using qvx::testing::ColumnKeyRef;
using qvx::testing::KeyWriter;
using qvx::testing::StoredRecordID;

constexpr int32_t kSession = 0;
constexpr qvx::TQVXBTreeMoveErrors kMoveErrors{20069, 20070, 20069, 20071};
// Trees of up to this many keys: at most a few hundred pages of 306 to 666 bytes (40 more with
// a header), enough for three levels.
constexpr uint32_t kMostKeys = 600;
// Edits beyond this many add nothing that fewer would not find.
constexpr int kMostEdits = 64;
// A damaged sibling chain may loop; walks stop after this many steps (more than any tree holds).
constexpr int kMostSteps = 2 * kMostKeys + 100;

template <class Action>
void Tolerate(Action action) {
  try {
    action();
  } catch (const qvx::EQVXException&) {
  }
}

std::vector<qvx::testing::ColumnSpec> KeyColumns(uint8_t options) {
  switch ((options >> 1) & 3) {
    case 1:
      return {{qvx::bdtInt32, 4, true}};
    case 2:
      return {{qvx::bdtInt32, 4}, {qvx::bdtString, 9}};
    case 3:
      return {{qvx::bdtString, 9, false, true}, {qvx::bdtInt32, 4, true}};
    default:
      return {{qvx::bdtInt32, 4}};
  }
}

class Tree {
 public:
  explicit Tree(uint8_t options)
      : header_size_((options & 1) ? 40 : 0),
        manager_(static_cast<uint16_t>(header_size_ + 18 + (12 + (options >> 3) % 16) * 24), header_size_),
        key_ref_(KeyColumns(options)),
        tree_(manager_, key_ref_, kMoveErrors) {}

  std::vector<uint8_t> Key(int32_t k) {
    KeyWriter writer(key_ref_);
    for (int32_t column = 0; column < key_ref_.GetColumnCount(); ++column) {
      if (key_ref_.Columns()[static_cast<size_t>(column)].DataType == qvx::bdtInt32)
        writer.Set<int32_t>(column, k);
      else
        writer.SetText(column, "k" + std::to_string(k % 97));
    }
    return writer.Bytes();
  }

  void Build(int32_t keys) {
    tree_.CreateRoot(kSession);
    for (int32_t k = 0; k < keys; ++k) tree_.AddKey(kSession, Key(k).data(), StoredRecordID(k, 0).data());
    manager_.ApplySessionPages(kSession);
  }

  void Damage(korvex_fuzz::FuzzInput& input) {
    const int32_t pages = manager_.AllocatedCount();
    for (int edit = 0; edit < kMostEdits && input.Remaining() >= 4; ++edit) {
      const auto page_no = static_cast<int32_t>(input.TakeByte() % static_cast<uint32_t>(pages));
      const uint16_t offset = input.TakeUInt16();
      const uint8_t value = input.TakeByte();
      qvx::TQVXPage* page = manager_.GetPage(kSession, page_no, qvx::ptTableIndex, false);
      page->GetData()[offset % static_cast<uint32_t>(page->GetDataSize())] = value;
      page->SetDirty(true);
      manager_.PutPage(page);
    }
    manager_.ApplySessionPages(kSession);
  }

  void Exercise(int32_t keys) {
    qvx::TQVXKeyPath path;
    Tolerate([&] { tree_.CheckIntegrity(kSession); });
    Tolerate([&] {
      int steps = 0;
      for (bool more = tree_.GoFirst(kSession, path); more && steps < kMostSteps;
           more = tree_.GoNext(kSession, path)) {
        ++steps;
        uint8_t value[qvx::TQVXRecordID::kStoredSize];
        tree_.GetEntryAtPath(kSession, path, nullptr, value, 20068);
        tree_.EntryNumberOfPath(kSession, path);
      }
    });
    Tolerate([&] {
      int steps = 0;
      for (bool more = tree_.GoLast(kSession, path); more && steps < kMostSteps;
           more = tree_.GoPrior(kSession, path))
        ++steps;
    });
    for (int32_t probe : {-5, 0, keys / 3, keys - 1, keys + 100}) {
      for (int kind = qvx::sckNone; kind <= qvx::sckGreaterOrEqual; ++kind) {
        Tolerate([&] {
          tree_.Seek(kSession, kind % 2 == 0, Key(probe).data(),
                     static_cast<qvx::TQVXScanConditionKind>(kind), path);
        });
      }
      Tolerate([&] { tree_.FindKey(kSession, Key(probe).data(), StoredRecordID(probe, 0).data(), path); });
    }
    uint8_t value[qvx::TQVXRecordID::kStoredSize];
    Tolerate([&] { tree_.GetValueAtEntryNumber(kSession, keys / 2, value); });
    Tolerate([&] { tree_.GetValueAtEntryNumbers(kSession, path, value); });
    for (int32_t k = 0; k < 40; ++k) {
      Tolerate([&] { tree_.RemoveKey(kSession, Key(k * 5).data(), StoredRecordID(k * 5, 0).data()); });
      Tolerate([&] { tree_.AddKey(kSession, Key(keys + k).data(), StoredRecordID(keys + k, 0).data()); });
    }
    Tolerate([&] { tree_.FreePages(kSession, true); });
    // Every page taken was given back, on the error paths too.
    manager_.CancelSessionPages(kSession);
    KORVEX_FUZZ_CHECK(!manager_.HasUncommittedPages());
  }

 private:
  uint16_t header_size_;
  qvx::TQVXInMemoryPageManager manager_;
  ColumnKeyRef key_ref_;
  qvx::TQVXBTree tree_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t options = input.TakeByte();
  const auto keys = static_cast<int32_t>(1 + input.TakeUInt16() % kMostKeys);
  Tree tree(options);
  tree.Build(keys);
  tree.Damage(input);
  tree.Exercise(keys);
  return 0;
}
