#include "engine/btree/page_index.h"

#include <algorithm>
#include <optional>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

constexpr TQVXBTreeMoveErrors kPageIndexMoveErrors{20099, 20100, 20101, 20102};

void RequireRoot(const TQVXBTreePageIndex& index, int32_t native_error, std::string_view message) {
  if (index.RootPageNo() == -1) throw EQVXException(native_error, message);
}

// held is what the page holds, value what its index entry says; -1 held: not checked.
void RequireHeldValue(int32_t page_no, int32_t held, int32_t value) {
  if (held < 0 || held == value) return;
  throw EQVXException(
      20387,
      "Page %d holds %d, its entry in the table's page index says %d. The table is damaged and "
      "needs repair",
      {page_no, held, value});
}

[[noreturn]] void RaiseOutOfOrder(int32_t page_no, int32_t neighbour) {
  throw EQVXException(20326, "Index integrity violated. Page %d follows page %d out of order",
                      {neighbour, page_no});
}

}  // namespace

TQVXBTreePageIndex::TQVXBTreePageIndex(TQVXPageManager& page_manager)
    : tree_(page_manager, key_ref_, kPageIndexMoveErrors) {}

void TQVXBTreePageIndex::CreateRoot(int32_t session_id) {
  tree_.CreateRoot(session_id);
}

void TQVXBTreePageIndex::DropPages(int32_t session_id) {
  if (RootPageNo() == -1) return;
  tree_.FreePages(session_id, false);
  tree_.SetRootPageNo(-1);
}

void TQVXBTreePageIndex::Clear(int32_t session_id) {
  RequireRoot(*this, 20118, "Index error: invalid page number");
  tree_.FreePages(session_id, true);
}

bool TQVXBTreePageIndex::GoFirst(int32_t session_id, TQVXKeyPath& key_path) {
  RequireRoot(*this, 20115, "Index error: invalid page number");
  return tree_.GoFirst(session_id, key_path);
}

bool TQVXBTreePageIndex::GoLast(int32_t session_id, TQVXKeyPath& key_path) {
  RequireRoot(*this, 20116, "Index error: invalid page number");
  return tree_.GoLast(session_id, key_path);
}

bool TQVXBTreePageIndex::GoNext(int32_t session_id, TQVXKeyPath& key_path) {
  return tree_.GoNext(session_id, key_path);
}

bool TQVXBTreePageIndex::GoPrior(int32_t session_id, TQVXKeyPath& key_path) {
  return tree_.GoPrior(session_id, key_path);
}

bool TQVXBTreePageIndex::FindPage(int32_t session_id, int32_t page_no, TQVXKeyPath& key_path) {
  RequireRoot(*this, 20117, "Index error: invalid page number");
  uint8_t key[4];
  rtl::StoreLEInt32(key, page_no);
  return tree_.Seek(session_id, true, key, sckEqual, key_path);
}

uint16_t TQVXBTreePageIndex::GetValue(int32_t session_id, const TQVXKeyPath& key_path) {
  uint8_t value[2];
  tree_.GetEntryAtPath(session_id, key_path, nullptr, value, 20107);
  return rtl::LoadLE16(value);
}

void TQVXBTreePageIndex::SetValue(int32_t session_id, const TQVXKeyPath& key_path, uint16_t value) {
  uint8_t stored[2];
  rtl::StoreLE16(stored, value);
  tree_.SetValueAtPath(session_id, key_path, stored, 20108);
}

int32_t TQVXBTreePageIndex::GetPageNoAt(int32_t session_id, const TQVXKeyPath& key_path) {
  uint8_t key[4];
  tree_.GetEntryAtPath(session_id, key_path, key, nullptr, 20103);
  return rtl::LoadLEInt32(key);
}

bool TQVXBTreePageIndex::FindPageWithRoom(int32_t session_id, int32_t amount, int32_t& page_no,
                                          TQVXKeyPath* place) {
  if (RootPageNo() == -1) return false;
  // The walk runs in the caller's path when it wants one: a path is large to set up and copy.
  std::optional<TQVXKeyPath> own_path;
  TQVXKeyPath& key_path = place != nullptr ? *place : own_path.emplace();
  // What the look at a leaf needs, in one place: a look that captures only it is held by its
  // std::function without an allocation, once for every row a table takes.
  struct {
    TQVXKeyPath& key_path;
    int32_t& page_no;
    int64_t room_below;
    bool from_end = true;
    bool found = false;
  } search{key_path, page_no, RoomBelow(amount)};
  const auto look = [&search](const TQVXBTree::LeafEntries& leaf) {
    TQVXKeyPathLevel& level = search.key_path.Level(search.key_path.LevelCount() - 1);
    const int32_t n = level.EntryCount;
    const int32_t tries = std::max(1, n - 1);
    // The page's own count bounds the walk should it differ from the path's.
    const int32_t first = search.from_end ? n - tries : 0;
    const int32_t last = search.from_end ? n - 1 : tries - 1;
    if (first < 0 || last >= leaf.Count) throw EQVXException(20107, "Index error: invalid position");
    for (int32_t t = 0; t < tries; ++t) {
      const int32_t entry = search.from_end ? last - t : t;
      const uint8_t* key = leaf.FirstKey + static_cast<ptrdiff_t>(entry) * leaf.EntrySize;
      if (rtl::LoadLE16(key + leaf.KeySize) < search.room_below) {
        search.page_no = rtl::LoadLEInt32(key);
        search.found = true;
        level.EntryNo = entry;
        return;
      }
    }
  };
  // Entry 0 of a leaf is tried only when it is the leaf's only entry. Each leaf is looked at
  // with its page taken once: a full table looks at a whole leaf for every page it adds.
  // The last leaf is looked at where the descent ends: sequential appends find room there.
  for (const bool from_end : {true, false}) {
    search.from_end = from_end;
    search.found = false;
    if (from_end) {
      if (!tree_.LookAtLastLeaf(session_id, key_path, look)) return false;
    } else {
      if (!GoFirst(session_id, key_path)) return false;
      tree_.LookAtLeaf(session_id, key_path, look, 20107);
    }
    if (search.found) return true;
  }
  return false;
}

void TQVXBTreePageIndex::IncValue(int32_t session_id, int32_t amount, int32_t page_no, int32_t held) {
  RequireRoot(*this, 20118, "Index error: invalid page number");
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) {
    RequireHeldValue(page_no, held, 0);
    uint8_t key[4], value[2];
    rtl::StoreLEInt32(key, page_no);
    rtl::StoreLE16(value, static_cast<uint16_t>(amount));
    tree_.AddKey(session_id, key, value);
    return;
  }
  const int32_t value = GetValue(session_id, key_path);
  RequireHeldValue(page_no, held, value);
  if (!HasRoom(value, amount)) throw EQVXException(20106, "Cannot add data item to page. Page is full");
  SetValue(session_id, key_path, static_cast<uint16_t>(value + amount));
}

int32_t TQVXBTreePageIndex::IncValueAt(int32_t session_id, int32_t amount, int32_t page_no,
                                       const TQVXKeyPath& place, int32_t held) {
  RequireRoot(*this, 20118, "Index error: invalid page number");
  // Every record a copy appends is counted here: the change's state lies in one place, so that
  // the function object holding the change needs no allocation of its own.
  struct {
    const TQVXBTreePageIndex& index;
    int32_t page_no;
    int32_t amount;
    int32_t held;
    bool moved = false;
    int32_t new_value = -1;
  } change{*this, page_no, amount, held};
  tree_.ChangeValueAtPath(
      session_id, place,
      [&change](const uint8_t* key, uint8_t* stored) {
        // A place that no longer holds the page (the index changed after all) takes the search.
        if (rtl::LoadLEInt32(key) != change.page_no) {
          change.moved = true;
          return false;
        }
        const int32_t value = rtl::LoadLE16(stored);
        RequireHeldValue(change.page_no, change.held, value);
        if (!change.index.HasRoom(value, change.amount))
          throw EQVXException(20106, "Cannot add data item to page. Page is full");
        change.new_value = value + change.amount;
        rtl::StoreLE16(stored, static_cast<uint16_t>(change.new_value));
        return true;
      },
      20107);
  if (change.moved) IncValue(session_id, amount, page_no, held);
  return change.moved ? -1 : change.new_value;
}

void TQVXBTreePageIndex::DecValue(int32_t session_id, int32_t amount, int32_t page_no, int32_t new_value) {
  RequireRoot(*this, 20110, "Invalid page number");
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) throw EQVXException(20111, "Invalid page number");
  const int32_t value = GetValue(session_id, key_path);
  if (new_value < 0) {
    // Taking more than the page holds would wrap the 16-bit amount.
    if (value == 0 || value < amount) throw EQVXException(20112, "Index error: page is empty");
    new_value = value - amount;
  }
  if (new_value != 0) {
    SetValue(session_id, key_path, static_cast<uint16_t>(new_value));
    return;
  }
  uint8_t key[4], stored[2];
  rtl::StoreLEInt32(key, page_no);
  rtl::StoreLE16(stored, static_cast<uint16_t>(value));
  tree_.RemoveKey(session_id, key, stored);
}

// ---- record page index ----

int64_t TQVXBTreeRecordPageIndex::RoomBelow(int32_t) const {
  return records_per_page_;
}

bool TQVXBTreeRecordPageIndex::FirstPage(int32_t session_id, int32_t& page_no) {
  TQVXKeyPath key_path;
  if (!GoFirst(session_id, key_path)) return false;
  page_no = GetPageNoAt(session_id, key_path);
  return true;
}

bool TQVXBTreeRecordPageIndex::LastPage(int32_t session_id, int32_t& page_no) {
  TQVXKeyPath key_path;
  if (!GoLast(session_id, key_path)) return false;
  page_no = GetPageNoAt(session_id, key_path);
  return true;
}

bool TQVXBTreeRecordPageIndex::NextPage(int32_t session_id, int32_t page_no, int32_t& other_page_no) {
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) throw EQVXException(20104, "Invalid page number");
  if (!GoNext(session_id, key_path)) return false;
  other_page_no = GetPageNoAt(session_id, key_path);
  // The keys are the page numbers, strictly increasing: anything else is a damaged index, and
  // trusting it could walk the same pages for ever.
  if (other_page_no <= page_no) RaiseOutOfOrder(page_no, other_page_no);
  return true;
}

namespace {

// The page numbers (the keys) of a leaf into pages, each checked to follow the one before it
// (after, the last page of the leaf before); key_path's leaf level goes to the leaf's last entry,
// where the next step leaves the leaf.
void TakeLeafPages(const TQVXBTree::LeafEntries& leaf, int32_t after, TQVXKeyPath& key_path,
                   std::vector<int32_t>& pages) {
  // A step to a leaf lands on its first entry, which an empty leaf lacks.
  if (leaf.Count <= 0) throw EQVXException(20103, "Index error: invalid position");
  pages.resize(static_cast<size_t>(leaf.Count));
  int32_t before = after;
  for (int32_t i = 0; i < leaf.Count; ++i) {
    const int32_t page_no = rtl::LoadLEInt32(leaf.FirstKey + static_cast<ptrdiff_t>(i) * leaf.EntrySize);
    if (page_no <= before && (i > 0 || after != -1)) RaiseOutOfOrder(before, page_no);
    pages[static_cast<size_t>(i)] = page_no;
    before = page_no;
  }
  TQVXKeyPathLevel& level = key_path.Level(key_path.LevelCount() - 1);
  level.EntryNo = leaf.Count - 1;
  level.EntryCount = leaf.Count;
}

}  // namespace

bool TQVXBTreeRecordPageIndex::FirstLeafPages(int32_t session_id, TQVXKeyPath& key_path,
                                              std::vector<int32_t>& pages) {
  RequireRoot(*this, 20115, "Index error: invalid page number");
  pages.clear();
  return Tree().LookAtFirstLeaf(session_id, key_path, [&](const TQVXBTree::LeafEntries& leaf) {
    TakeLeafPages(leaf, -1, key_path, pages);
  });
}

bool TQVXBTreeRecordPageIndex::NextLeafPages(int32_t session_id, TQVXKeyPath& key_path,
                                             std::vector<int32_t>& pages) {
  const int32_t after = pages.empty() ? -1 : pages.back();
  if (!GoNext(session_id, key_path)) return false;
  Tree().LookAtLeaf(
      session_id, key_path,
      [&](const TQVXBTree::LeafEntries& leaf) { TakeLeafPages(leaf, after, key_path, pages); }, 20103);
  return true;
}

bool TQVXBTreeRecordPageIndex::PriorPage(int32_t session_id, int32_t page_no, int32_t& other_page_no) {
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) throw EQVXException(20105, "Invalid page number");
  if (!GoPrior(session_id, key_path)) return false;
  other_page_no = GetPageNoAt(session_id, key_path);
  if (other_page_no >= page_no) RaiseOutOfOrder(page_no, other_page_no);
  return true;
}

void TQVXBTreeRecordPageIndex::RecNoToPage(int32_t session_id, int32_t& page_no, int64_t rec_no,
                                           int32_t& index_in_page) {
  TQVXKeyPath key_path;
  int64_t before = 0;
  bool more = GoFirst(session_id, key_path);
  while (more) {
    const int32_t count = GetValue(session_id, key_path);
    if (rec_no >= before && rec_no < before + count) {
      page_no = GetPageNoAt(session_id, key_path);
      index_in_page = static_cast<int32_t>(rec_no - before);
      return;
    }
    before += count;
    more = GoNext(session_id, key_path);
  }
  throw EQVXException(20113, "Cannot set RecNo greater than RecordCount");
}

void TQVXBTreeRecordPageIndex::PageToRecNo(int32_t session_id, int32_t page_no, int32_t index_in_page,
                                           int64_t& rec_no) {
  rec_no = 0;
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) throw EQVXException(20114, "Invalid page number");
  while (GoPrior(session_id, key_path)) rec_no += GetValue(session_id, key_path);
  rec_no += index_in_page;
}

int64_t TQVXBTreeRecordPageIndex::CheckRecordCount(int32_t session_id, int64_t expected_count) {
  TQVXKeyPath key_path;
  int64_t sum = 0;
  for (bool more = GoFirst(session_id, key_path); more; more = GoNext(session_id, key_path)) {
    sum += GetValue(session_id, key_path);
  }
  if (sum != expected_count) {
    throw EQVXException(20292,
                        "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                        "MostUpdated.RecordCount=%d",
                        {sum, expected_count});
  }
  return sum;
}

bool TQVXBTreeRecordPageIndex::ListPages(int32_t session_id, size_t limit,
                                         std::vector<std::pair<int32_t, int32_t>>& pages) {
  pages.clear();
  TQVXKeyPath key_path;
  for (bool more = GoFirst(session_id, key_path); more; more = GoNext(session_id, key_path)) {
    if (pages.size() >= limit) return false;
    pages.emplace_back(GetPageNoAt(session_id, key_path), GetValue(session_id, key_path));
  }
  for (const auto& [page_no, count] : pages) {
    TQVXKeyPath found;
    if (!FindPage(session_id, page_no, found) || GetValue(session_id, found) != count) return false;
  }
  return true;
}

// ---- BLOB page index ----

int64_t TQVXBTreeBlobPageIndex::RoomBelow(int32_t amount) const {
  // The page keeps two bytes for its item count.
  return int64_t{PageManager().PageDataSize()} - 2 - amount;
}

int32_t TQVXBTreeBlobPageIndex::GetUsedSize(int32_t session_id, int32_t page_no) {
  TQVXKeyPath key_path;
  if (!FindPage(session_id, page_no, key_path)) return -1;
  return GetValue(session_id, key_path);
}

}  // namespace qvx
