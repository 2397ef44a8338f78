#include "engine/btree/btree_page.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

using namespace btree_page_layout;

namespace {

constexpr int32_t kInvalidPageData = 20312;

}  // namespace

TQVXBTreePage::TQVXBTreePage(TQVXPageManager& page_manager, TQVXBTreeKeyRef& key_ref)
    : page_manager_(&page_manager), key_ref_(&key_ref), leaf_(*this), node_(*this) {}

TQVXBTreePage::~TQVXBTreePage() {
  if (Page() == nullptr) return;
  try {
    page_manager_->PutPage(Page());
  } catch (const std::exception& error) {
    // The page cache's use counts no longer match what is in use: nothing after this point
    // could trust a page.
    std::fprintf(stderr, "B-tree page %d could not be given back: %s\n", GetPageNo(), error.what());
    std::abort();
  }
}

// ---- page operations ----

void TQVXBTreePage::AddBTreePage(int32_t session_id) {
  ReleaseBTreePage();
  // The entries are given as the count takes them in (SetEntryCount).
  SetPage(
      page_manager_->AddPage(session_id, ptTableIndex, page_manager_->PageHeaderSize() + kFixedHeaderSize));
  session_id_ = session_id;
  ClearHeader();
}

void TQVXBTreePage::GetBTreePage(int32_t session_id, int32_t page_no) {
  ReleaseBTreePage();
  SetPage(page_manager_->GetPage(session_id, page_no, ptTableIndex, true));
  session_id_ = session_id;
  CheckLoadedHeader();
}

void TQVXBTreePage::ReleaseBTreePage() {
  if (Page() == nullptr) return;
  TQVXPage* page = Page();
  SetPage(nullptr);
  page_manager_->PutPage(page);
}

void TQVXBTreePage::RemoveBTreePage(int32_t session_id, int32_t page_no) {
  page_manager_->RemovePage(session_id, page_no);
}

// Entry counts, key sizes and the entry extension of a page read from a file are only trusted
// once they fit the page: every later entry access relies on it.
void TQVXBTreePage::CheckLoadedHeader() {
  const int64_t data_size = GetPageDataSize();
  const int64_t used =
      static_cast<int64_t>(GetHeaderSize()) + static_cast<int64_t>(GetEntryCount()) * GetEntrySize();
  if (data_size < kFixedHeaderSize || GetKeySize() != key_ref_->KeySize() || used > data_size) {
    const int32_t page_no = GetPageNo();
    ReleaseBTreePage();
    throw EQVXException(kInvalidPageData, "Index error: invalid page data. PageNo=%d", {page_no});
  }
}

// ---- header ----

int32_t TQVXBTreePage::GetPrevPageNo() const {
  return rtl::LoadLEInt32(Data() + kPrevPageNo);
}
void TQVXBTreePage::SetPrevPageNo(int32_t value) {
  rtl::StoreLEInt32(Data() + kPrevPageNo, value);
}
int32_t TQVXBTreePage::GetNextPageNo() const {
  return rtl::LoadLEInt32(Data() + kNextPageNo);
}
void TQVXBTreePage::SetNextPageNo(int32_t value) {
  rtl::StoreLEInt32(Data() + kNextPageNo, value);
}
int32_t TQVXBTreePage::GetKeySize() const {
  return rtl::LoadLE16(Data() + kKeySize);
}
void TQVXBTreePage::SetKeySize(int32_t value) {
  rtl::StoreLE16(Data() + kKeySize, static_cast<uint16_t>(value));
}
int32_t TQVXBTreePage::GetEntryCount() const {
  return rtl::LoadLE16(Data() + kEntryCount);
}
void TQVXBTreePage::SetEntryCount(int32_t value) {
  rtl::StoreLE16(Data() + kEntryCount, static_cast<uint16_t>(value));
  // Every change of the entries writes them before it counts them: the header and the entries
  // counted hold what was given, on a new page whose bytes past its header were left unset.
  Page()->NoteGivenUpTo(Page()->GetHeaderSize() + GetHeaderSize() + value * GetEntrySize());
}
int32_t TQVXBTreePage::GetExtraHeaderLength() const {
  return rtl::LoadLE16(Data() + kExtraHeaderLength);
}
void TQVXBTreePage::SetExtraHeaderLength(int32_t value) {
  rtl::StoreLE16(Data() + kExtraHeaderLength, static_cast<uint16_t>(value));
}

int32_t TQVXBTreePage::GetEntrySize() const {
  return GetKeySize() + GetValueSize() + (GetHasEntryExtension() ? kEntryExtensionSize : 0);
}

// ---- entries ----

int32_t TQVXBTreePage::EntryChild(int32_t n) const {
  return rtl::LoadLEInt32(EntryValue(n));
}

void TQVXBTreePage::SetEntryKey(int32_t n, const uint8_t* key) {
  std::memcpy(EntryKey(n), key, static_cast<size_t>(GetKeySize()));
}

void TQVXBTreePage::SetEntryValue(int32_t n, const uint8_t* value) {
  std::memcpy(EntryValue(n), value, static_cast<size_t>(GetValueSize()));
}

void TQVXBTreePage::ClearHeader() {
  uint8_t* data = Data();
  std::memset(data, 0, kFixedHeaderSize);
  SetPrevPageNo(-1);
  SetNextPageNo(-1);
}

void TQVXBTreePage::InitRootLeaf() {
  ClearHeader();
  SetIsRoot(true);
  SetIsLeaf(true);
  SetRootLeafMark(true);
  SetKeySize(key_ref_->KeySize());
}

void TQVXBTreePage::CopyEntries(const TQVXBTreePage& source, int32_t first, int32_t count) {
  std::memcpy(Data(), source.Data(), static_cast<size_t>(source.GetHeaderSize()));
  std::memcpy(EntryKey(0), source.EntryKey(first), static_cast<size_t>(count * source.GetEntrySize()));
  SetEntryCount(count);
}

void TQVXBTreePage::AppendEntries(const TQVXBTreePage& source, int32_t first, int32_t count) {
  const int32_t n = GetEntryCount();
  std::memcpy(EntryKey(n), source.EntryKey(first), static_cast<size_t>(count * GetEntrySize()));
  SetEntryCount(n + count);
}

void TQVXBTreePage::PrependEntries(const TQVXBTreePage& source, int32_t first, int32_t count) {
  const int32_t n = GetEntryCount();
  std::memmove(EntryKey(count), EntryKey(0), static_cast<size_t>(n * GetEntrySize()));
  std::memcpy(EntryKey(0), source.EntryKey(first), static_cast<size_t>(count * GetEntrySize()));
  SetEntryCount(n + count);
}

void TQVXBTreePage::InsertEntry(const uint8_t* key, const uint8_t* value, int32_t at) {
  if (!HasRoomForOne()) SetBufferSize(GetPageSize() + GetEntrySize());
  const int32_t n = GetEntryCount();
  const int32_t entry_size = GetEntrySize();
  std::memmove(EntryKey(at + 1), EntryKey(at), static_cast<size_t>((n - at) * entry_size));
  if (key != nullptr) {
    SetEntryKey(at, key);
  } else {
    std::memset(EntryKey(at), 0, static_cast<size_t>(GetKeySize()));
  }
  std::memset(EntryValue(at), 0, static_cast<size_t>(entry_size - GetKeySize()));
  SetEntryValue(at, value);
  SetEntryCount(n + 1);
}

void TQVXBTreePage::AppendKeyValueEntries(const uint8_t* const* entries, int32_t count) {
  const int32_t n = GetEntryCount();
  const int32_t entry_size = GetEntrySize();
  if (static_cast<int64_t>(n + count) * entry_size + GetHeaderSize() > GetPageDataSize()) {
    for (int32_t i = 0; i < count; ++i) InsertEntry(entries[i], entries[i] + GetKeySize(), n + i);
    return;
  }
  // The layout is read from the header once for all of them.
  const auto pair_size = static_cast<size_t>(GetKeySize() + GetValueSize());
  const size_t extension_size = static_cast<size_t>(entry_size) - pair_size;
  uint8_t* at = EntryKey(n);
  for (int32_t i = 0; i < count; ++i, at += entry_size) {
    std::memcpy(at, entries[i], pair_size);
    if (extension_size > 0) std::memset(at + pair_size, 0, extension_size);
  }
  SetEntryCount(n + count);
}

void TQVXBTreePage::DeleteEntry(int32_t at) {
  const int32_t n = GetEntryCount();
  if (n == 0) throw EQVXException(20025, "Index error: page is empty");
  std::memmove(EntryKey(at), EntryKey(at + 1), static_cast<size_t>((n - at - 1) * GetEntrySize()));
  SetEntryCount(n - 1);
}

int32_t TQVXBTreePage::SearchEntry(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                                   const uint8_t* record_id, int32_t low, TQVXEntrySearch& result,
                                   TQVXEqualEntry mode) {
  const int32_t count = GetEntryCount();
  if (count == 0) {
    result = TQVXEntrySearch::EmptyPage;
    return 0;
  }
  // The entries' layout is read from the header once for the whole bisection.
  const uint8_t* const first_key = EntryKey(0);
  const int32_t entry_size = GetEntrySize();
  const int32_t key_size = GetKeySize();
  // A key of one whole number compares in place: the bisections of every insert and seek make
  // a call per entry otherwise.
  const TQVXWholeNumberKey number_key = key_ref_->WholeNumberOrder();
  const auto compare_key = [&](int32_t n) {
    const uint8_t* const entry = first_key + static_cast<std::ptrdiff_t>(n) * entry_size;
    if (number_key.Width != 0) return number_key.Compare(key, entry);
    return key_ref_->Compare(key, entry, resolve_truncated, session_id, nullptr, entry + key_size);
  };
  if (record_id == nullptr && mode != TQVXEqualEntry::Any) {
    // The first or last of equal keys: one bisection for the edge of the run, one comparison
    // to see whether the key is there at all.
    const bool first = mode == TQVXEqualEntry::First;
    int32_t lo = low, hi = count;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int32_t c = compare_key(mid);
      if (first ? c > 0 : c >= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const int32_t candidate = first ? lo : lo - 1;
    if (candidate >= low && candidate < count && compare_key(candidate) == 0) {
      result = TQVXEntrySearch::Found;
      return candidate;
    }
    result = TQVXEntrySearch::NotFound;
    return lo;
  }
  int32_t lo = low, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    int32_t c = compare_key(mid);
    if (c == 0 && record_id != nullptr)
      c = CompareReference(resolve_truncated, session_id, key, record_id, mid);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      result = TQVXEntrySearch::Found;
      // The run of equal keys around mid is bounded by bisection, not by a walk, so that long
      // runs of duplicates cost a few comparisons.
      if (mode == TQVXEqualEntry::First) {
        int32_t a = low, b = mid;  // entries before a are below the key, b is equal
        while (a < b) {
          const int32_t m = a + (b - a) / 2;
          if (compare_key(m) == 0)
            b = m;
          else
            a = m + 1;
        }
        return b;
      }
      if (mode == TQVXEqualEntry::Last) {
        int32_t a = mid, b = count - 1;  // a is equal, entries after b are above the key
        while (a < b) {
          const int32_t m = a + (b - a + 1) / 2;
          if (compare_key(m) == 0)
            a = m;
          else
            b = m - 1;
        }
        return a;
      }
      return mid;
    }
  }
  result = TQVXEntrySearch::NotFound;
  return lo;
}

// ---- fill tests ----

bool TQVXBTreePage::HasRoomForOne() const {
  return static_cast<int64_t>(GetEntryCount() + 1) * GetEntrySize() + GetHeaderSize() <= GetPageDataSize();
}

bool TQVXBTreePage::IsOverfull() const {
  return static_cast<int64_t>(GetEntryCount()) * GetEntrySize() + GetHeaderSize() > GetPageDataSize();
}

bool TQVXBTreePage::IsUnderHalfFull() const {
  return static_cast<int64_t>(GetEntryCount()) * GetEntrySize() <
         (GetPageDataSize() - GetExtraHeaderLength() - kFixedHeaderSize) / 2;
}

bool TQVXBTreePage::CanMergeInto(const TQVXBTreePage& other) const {
  // The entries move into the other page, behind its header.
  return static_cast<int64_t>(GetEntryCount() + other.GetEntryCount()) * GetEntrySize() +
             other.GetHeaderSize() <
         other.GetPageDataSize();
}

// ---- splits ----

void TQVXBTreePage::Split(int32_t session_id, TQVXKeyPath& key_path) {
  if (GetIsRoot()) {
    SplitRoot(session_id, key_path);
  } else {
    SplitNonRoot(session_id, key_path);
  }
}

void TQVXBTreePage::SplitRoot(int32_t session_id, TQVXKeyPath& key_path) {
  const int32_t count = GetEntryCount();
  const int32_t half = count / 2;
  TQVXBTreePage first(*page_manager_, *key_ref_);
  TQVXBTreePage second(*page_manager_, *key_ref_);
  first.AddBTreePage(session_id);
  second.AddBTreePage(session_id);
  first.CopyEntries(*this, 0, half);
  second.CopyEntries(*this, half, count - half);
  first.SetIsRoot(false);
  second.SetIsRoot(false);
  first.SetPrevPageNo(-1);
  first.SetNextPageNo(second.GetPageNo());
  second.SetPrevPageNo(first.GetPageNo());
  second.SetNextPageNo(-1);
  first.SetDirty(true);
  second.SetDirty(true);

  // The root keeps its number and becomes a node over the two halves; its first key is zero.
  SetIsLeaf(false);
  SetEntryCount(0);
  NodeInsertEntry(session_id, nullptr, first.GetPageNo(), key_path);
  NodeInsertEntry(session_id, second.EntryKey(0), second.GetPageNo(), key_path);
  SetDirty(true);
}

void TQVXBTreePage::SplitNonRoot(int32_t session_id, TQVXKeyPath& key_path) {
  const int32_t count = GetEntryCount();
  const int32_t half = count / 2;
  TQVXBTreePage right(*page_manager_, *key_ref_);
  right.AddBTreePage(session_id);
  right.CopyEntries(*this, half, count - half);
  right.SetNextPageNo(GetNextPageNo());
  right.SetPrevPageNo(GetPageNo());
  if (GetNextPageNo() != -1) {
    TQVXBTreePage old_right(*page_manager_, *key_ref_);
    old_right.GetBTreePage(session_id, GetNextPageNo());
    old_right.SetPrevPageNo(right.GetPageNo());
    old_right.SetDirty(true);
  }
  SetNextPageNo(right.GetPageNo());
  SetEntryCount(half);
  SetDirty(true);
  right.SetDirty(true);

  key_path.MoveUp();
  TQVXBTreePage parent(*page_manager_, *key_ref_);
  parent.GetBTreePage(session_id, key_path.CurrentPageNo());
  parent.NodeInsertEntry(session_id, right.EntryKey(0), right.GetPageNo(), key_path);
  parent.SetDirty(true);
  key_path.MoveDown();
}

void TQVXBTreePage::NodeInsertEntry(int32_t session_id, const uint8_t* key, int32_t child_page_no,
                                    TQVXKeyPath& key_path) {
  if (GetIsLeaf()) throw EQVXException(20020, "Internal index error");
  const int32_t count = GetEntryCount();
  // The new child goes right after the child that was split.
  int32_t at = count;
  if (count > 1) {
    at = key_path.Level(key_path.CurrentLevel()).EntryNo + 1;
    if (at < 1 || at > count) throw EQVXException(20020, "Internal index error");
  }
  uint8_t value[kNodeValueSize];
  rtl::StoreLEInt32(value, child_page_no);
  InsertEntry(key, value, at);
  if (IsOverfull()) {
    Split(session_id, key_path);
  } else {
    SetDirty(true);
  }
}

// ---- merges ----

bool TQVXBTreePage::TryMerge(int32_t session_id, TQVXKeyPath& key_path) {
  if (GetIsRoot()) return false;
  const bool empty = GetEntryCount() == 0;
  const int32_t left_no = GetPrevPageNo();
  const int32_t right_no = GetNextPageNo();
  // A sibling link must lead to another page of the same level, or the entries of one would be
  // copied with the layout of the other.
  const auto check_sibling = [&](const TQVXBTreePage& sibling) {
    if (sibling.GetPageNo() == GetPageNo() || sibling.GetIsRoot() || sibling.GetIsLeaf() != GetIsLeaf() ||
        sibling.GetEntrySize() != GetEntrySize()) {
      throw EQVXException(20325, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                          {GetPageNo(), 0});
    }
  };
  if (left_no != -1) {
    TQVXBTreePage left(*page_manager_, *key_ref_);
    left.GetBTreePage(session_id, left_no);
    check_sibling(left);
    if (empty || CanMergeInto(left)) {
      left.ReleaseBTreePage();
      MergeInto(session_id, key_path, left_no, true);
      return true;
    }
  }
  if (right_no != -1) {
    TQVXBTreePage right(*page_manager_, *key_ref_);
    right.GetBTreePage(session_id, right_no);
    check_sibling(right);
    if (empty || CanMergeInto(right)) {
      right.ReleaseBTreePage();
      MergeInto(session_id, key_path, right_no, false);
      return true;
    }
  }
  return false;
}

void TQVXBTreePage::MergeInto(int32_t session_id, TQVXKeyPath& key_path, int32_t sibling_page_no, bool left) {
  const int32_t count = GetEntryCount();
  TQVXBTreePage sibling(*page_manager_, *key_ref_);
  sibling.GetBTreePage(session_id, sibling_page_no);
  // The neighbour on the far side now links to the sibling.
  const int32_t far_no = left ? GetNextPageNo() : GetPrevPageNo();
  if (far_no != -1) {
    TQVXBTreePage far(*page_manager_, *key_ref_);
    far.GetBTreePage(session_id, far_no);
    if (left) {
      far.SetPrevPageNo(sibling_page_no);
    } else {
      far.SetNextPageNo(sibling_page_no);
    }
    far.SetDirty(true);
  }

  TQVXValueBuffer moved_first_key;
  if (count > 0) {
    // Node entries lose their place at the front: their first key must be a real one.
    if (left && !GetIsLeaf()) GetFirstKey(session_id, EntryKey(0));
    if (!left && !sibling.GetIsLeaf()) sibling.GetFirstKey(session_id, sibling.EntryKey(0));
    if (!left) {
      moved_first_key = key_ref_->AllocKeyBuffer();
      GetFirstKey(session_id, moved_first_key.Data());
    }
  }
  if (left) {
    sibling.AppendEntries(*this, 0, count);
    sibling.SetNextPageNo(GetNextPageNo());
  } else {
    sibling.PrependEntries(*this, 0, count);
    sibling.SetPrevPageNo(GetPrevPageNo());
  }
  sibling.SetDirty(true);
  sibling.ReleaseBTreePage();

  const int32_t page_no = GetPageNo();
  key_path.MoveUp();
  {
    TQVXBTreePage parent(*page_manager_, *key_ref_);
    parent.GetBTreePage(session_id, key_path.CurrentPageNo());
    parent.NodeDeleteEntry(session_id, key_path, left, moved_first_key ? moved_first_key.Data() : nullptr);
  }
  key_path.MoveDown();
  SetEntryCount(0);
  SetDirty(true);
  RemoveBTreePage(session_id, page_no);
}

void TQVXBTreePage::NodeDeleteEntry(int32_t session_id, TQVXKeyPath& key_path, bool merged_left,
                                    const uint8_t* moved_first_key) {
  if (GetIsLeaf()) throw EQVXException(20024, "Internal index error");
  const int32_t level = key_path.CurrentLevel();
  const int32_t e = key_path.Level(level).EntryNo;
  const int32_t count = GetEntryCount();
  if (e < 0 || e >= count) throw EQVXException(20024, "Internal index error");

  if (merged_left && e == 0 && count > 1) {
    // The first child moved into a left neighbour under another parent: the separator above
    // this node rises to the key of its new first child.
    for (int32_t l = level - 1; l >= 0; --l) {
      const TQVXKeyPathLevel& above = key_path.Level(l);
      if (above.EntryNo < 1) continue;
      TQVXBTreePage ancestor(*page_manager_, *key_ref_);
      ancestor.GetBTreePage(session_id, above.PageNo);
      if (above.EntryNo >= ancestor.GetEntryCount()) throw EQVXException(20024, "Internal index error");
      ancestor.SetEntryKey(above.EntryNo, EntryKey(1));
      ancestor.SetDirty(true);
      break;
    }
  } else if (!merged_left && moved_first_key != nullptr) {
    // The child's entries moved into its right neighbour, whose separator falls to their first
    // key: here when the neighbour is the next child, else in the nearest ancestor that holds
    // the separator.
    if (e < count - 1) {
      SetEntryKey(e + 1, moved_first_key);
    } else {
      for (int32_t l = level - 1; l >= 0; --l) {
        const TQVXKeyPathLevel& above = key_path.Level(l);
        TQVXBTreePage ancestor(*page_manager_, *key_ref_);
        ancestor.GetBTreePage(session_id, above.PageNo);
        if (above.EntryNo >= ancestor.GetEntryCount() - 1) continue;
        ancestor.SetEntryKey(above.EntryNo + 1, moved_first_key);
        ancestor.SetDirty(true);
        break;
      }
    }
  }

  DeleteEntry(e);
  SetDirty(true);
  if (GetEntryCount() == 0 || IsUnderHalfFull()) {
    if (!TryMerge(session_id, key_path) && GetIsRoot()) CollapseRoot(session_id);
  }
}

void TQVXBTreePage::CollapseRoot(int32_t session_id) {
  // A root node over a single child takes that child's place; repeated while the new root is
  // again a node with one child.
  while (GetIsRoot() && !GetIsLeaf() && GetEntryCount() <= 1) {
    if (GetEntryCount() == 0) {
      InitRootLeaf();
      SetDirty(true);
      return;
    }
    const int32_t child_no = EntryChild(0);
    TQVXBTreePage child(*page_manager_, *key_ref_);
    child.GetBTreePage(session_id, child_no);
    CopyEntries(child, 0, child.GetEntryCount());
    SetIsRoot(true);
    SetPrevPageNo(-1);
    SetNextPageNo(-1);
    SetDirty(true);
    child.ReleaseBTreePage();
    RemoveBTreePage(session_id, child_no);
  }
}

}  // namespace qvx
