// Filling an empty tree from entries already in tree order: the pages are written once, left
// to right, level by level, where adding the entries one by one would search from the root and
// split pages for every one of them.
#include <cstring>
#include <memory>

#include "engine/btree/btree.h"
#include "engine/btree/btree_page.h"
#include "engine/core/qvx_exception.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

// A page of one level and the first key of everything below it.
struct FilledPage {
  int32_t PageNo;
  const uint8_t* FirstKey;
};

// How many entries of entry_size fit a page after its header.
int32_t PageCapacity(int32_t data_size, int32_t header_size, int32_t entry_size) {
  return entry_size > 0 ? (data_size - header_size) / entry_size : 0;
}

// Pages for count entries at most capacity each, the entries spread evenly so that the last
// page is not left nearly empty: page i takes the entries [Start(i), Start(i + 1)).
class EvenSpread {
 public:
  EvenSpread(int64_t count, int64_t capacity)
      : count_(count), pages_(count == 0 ? 0 : (count + capacity - 1) / capacity) {}
  int64_t Pages() const { return pages_; }
  int64_t Start(int64_t page) const { return page * count_ / pages_; }

 private:
  int64_t count_;
  int64_t pages_;
};

}  // namespace

void TQVXBTree::FillInOrder(int32_t session_id, const std::vector<const uint8_t*>& entries) {
  using namespace btree_page_layout;
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  if (root.GetEntryCount() != 0 || !root.GetIsLeaf()) throw EQVXException(20020, "Internal index error");
  const int32_t count = static_cast<int32_t>(entries.size());
  const int32_t data_size = root.GetPageDataSize();
  const int32_t header_size = root.GetHeaderSize();
  const int32_t leaf_capacity = PageCapacity(data_size, header_size, root.GetEntrySize());
  if (count <= leaf_capacity) {
    root.AppendKeyValueEntries(entries.data(), count);
    root.SetDirty(true);
    return;
  }
  const int32_t node_entry_size =
      key_ref_->KeySize() + kNodeValueSize + (root.GetHasEntryExtension() ? kEntryExtensionSize : 0);
  const int32_t node_capacity = PageCapacity(data_size, header_size, node_entry_size);
  if (leaf_capacity < 1 || node_capacity < 2) throw EQVXException(20020, "Internal index error");

  // Pages of one level are written in order; each is linked to the one before it, which stays
  // held until the next one has its number.
  // put_items(page, first, end) puts the items [first, end) on the page and gives the first
  // one's key.
  const auto write_level = [&](bool leaves, int64_t item_count, int32_t capacity,
                               const auto& put_items) -> std::vector<FilledPage> {
    const EvenSpread spread(item_count, capacity);
    std::vector<FilledPage> level;
    level.reserve(static_cast<size_t>(spread.Pages()));
    std::unique_ptr<TQVXBTreePage> previous;
    for (int64_t p = 0; p < spread.Pages(); ++p) {
      auto page = std::make_unique<TQVXBTreePage>(*page_manager_, *key_ref_);
      page->AddBTreePage(session_id);
      page->CopyEntries(root, 0, 0);
      page->SetIsRoot(false);
      page->SetIsLeaf(leaves);
      page->SetPrevPageNo(previous ? previous->GetPageNo() : -1);
      page->SetNextPageNo(-1);
      const int64_t first = spread.Start(p);
      const int64_t end = spread.Start(p + 1);
      const uint8_t* first_key = put_items(*page, first, end);
      page->SetDirty(true);
      if (previous) {
        previous->SetNextPageNo(page->GetPageNo());
        previous->SetDirty(true);
      }
      level.push_back(FilledPage{page->GetPageNo(), first_key});
      previous = std::move(page);
    }
    return level;
  };

  // The entries go as they are, key and value, a page's worth at a time.
  std::vector<FilledPage> level =
      write_level(true, count, leaf_capacity, [&](TQVXBTreePage& page, int64_t first, int64_t end) {
        page.AppendKeyValueEntries(entries.data() + first, static_cast<int32_t>(end - first));
        return entries[static_cast<size_t>(first)];
      });
  // A node entry is the first key below its child and the child's page number.
  const auto put_children = [&level](TQVXBTreePage& page, int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) {
      const FilledPage& child = level[static_cast<size_t>(i)];
      uint8_t value[kNodeValueSize];
      rtl::StoreLEInt32(value, child.PageNo);
      page.InsertEntry(child.FirstKey, value, static_cast<int32_t>(i - first));
    }
    return level[static_cast<size_t>(first)].FirstKey;
  };
  for (int32_t depth = 2; static_cast<int64_t>(level.size()) > node_capacity; ++depth) {
    if (depth >= TQVXKeyPath::kMaxLevels) {
      throw EQVXException(20318, "Index error: the tree is deeper than 32 levels");
    }
    level = write_level(false, static_cast<int64_t>(level.size()), node_capacity, put_children);
  }

  // The root keeps its number and becomes the node over the top level; its first key is zero,
  // as a split root's is.
  root.SetIsLeaf(false);
  root.SetEntryCount(0);
  for (int32_t i = 0; i < static_cast<int32_t>(level.size()); ++i) {
    uint8_t value[kNodeValueSize];
    rtl::StoreLEInt32(value, level[static_cast<size_t>(i)].PageNo);
    root.InsertEntry(i == 0 ? nullptr : level[static_cast<size_t>(i)].FirstKey, value, i);
  }
  root.SetDirty(true);
}

}  // namespace qvx
