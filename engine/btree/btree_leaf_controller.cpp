// What the tree operations do on a leaf page.
#include <cstring>

#include "engine/btree/btree_page.h"
#include "engine/btree/btree_page_controllers.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

// The unnamed flag, the session and the key are not used: a leaf keeps its references itself, so
// the record id is compared directly with the value stored with the entry.
int32_t TQVXBTreeLeafController::CompareReference(bool, int32_t, const uint8_t*, const uint8_t* record_id,
                                                  int32_t entry_no) {
  TQVXBTreePage& page = Page();
  return TQVXBTreeKeyRef::CompareReferences(record_id, page.EntryValue(entry_no), page.KeyRef().ValueSize());
}

void TQVXBTreeLeafController::AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value,
                                     TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  TQVXEntrySearch result;
  // The search takes the value too, so the new entry lands after equal keys with smaller
  // references and before those with greater ones, keeping the leaf in key-then-reference order.
  const int32_t n = page.SearchEntry(true, session_id, key, value, 0, result, TQVXEqualEntry::Any);
  page.InsertEntry(key, value, n);
  // After a split key_path holds only the nodes recorded above this leaf; the leaf level is
  // recorded only when the entry stays here.
  if (page.IsOverfull()) {
    page.Split(session_id, key_path);
  } else {
    page.SetDirty(true);
    key_path.PushLevel(page.GetPageNo(), n, page.GetEntryCount());
  }
}

bool TQVXBTreeLeafController::FindEntry(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                        int32_t& entry_no) {
  TQVXBTreePage& page = Page();
  const int32_t value_size = page.KeyRef().ValueSize();
  // A null key leaves only the reference to match, and the leaf is not in reference order: entries
  // (a,5),(b,2) show that a bisection on 2 could miss, so every entry is scanned.
  if (key == nullptr) {
    for (int32_t i = 0; i < page.GetEntryCount(); ++i) {
      if (TQVXBTreeKeyRef::CompareReferences(record_id, page.EntryValue(i), value_size) == 0) {
        entry_no = i;
        return true;
      }
    }
    return false;
  }
  // Entries are ordered by key and then by reference, so the pair is found by bisection.
  TQVXEntrySearch result;
  const int32_t n = page.SearchEntry(true, session_id, key, record_id, 0, result, TQVXEqualEntry::Any);
  // Found only when both the key and the reference match; an equal key with another reference does
  // not count.
  if (result != TQVXEntrySearch::Found) return false;
  entry_no = n;
  return true;
}

bool TQVXBTreeLeafController::RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                        TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  int32_t n = 0;
  if (!FindEntry(session_id, key, record_id, n)) return false;
  page.DeleteEntry(n);
  page.SetDirty(true);
  // The root may be empty or under half full; any other leaf that empties or drops below half
  // calls TryMerge with the nodes recorded above it in key_path.
  if (!page.GetIsRoot() && (page.GetEntryCount() == 0 || page.IsUnderHalfFull()))
    page.TryMerge(session_id, key_path);
  return true;
}

// A leaf has no children, so the reached set is not needed; with keep_root the page itself stays
// in place.
void TQVXBTreeLeafController::FreePages(int32_t session_id, bool keep_root, TQVXReachedPages&) {
  TQVXBTreePage& page = Page();
  if (!keep_root) page.RemoveBTreePage(session_id, page.GetPageNo());
}

void TQVXBTreeLeafController::CheckIntegrity(int32_t session_id, TQVXKeyPath&, TQVXReachedPages&) {
  TQVXBTreePage& page = Page();
  TQVXBTreeKeyRef& key_ref = page.KeyRef();
  const bool no_cut_columns = key_ref.KeySize() == key_ref.FullKeySize();
  // An empty leaf is accepted only as the root, the shape of an empty tree.
  if (!page.GetIsRoot() && page.GetEntryCount() == 0) {
    throw EQVXException(20313, "Index integrity violated. Empty page. PageNo=%d EntryNo=%d",
                        {page.GetPageNo(), 0});
  }
  // Neighbouring entries must not fall by key. Without cut columns, equal keys must also rise
  // strictly by reference, so a duplicate pair (r = 0) is a fault; with cut columns, keys that tie
  // on their cut bytes may differ in full value, so their reference order proves nothing.
  for (int32_t i = 0; i + 1 < page.GetEntryCount(); ++i) {
    const int32_t c =
        key_ref.Compare(page.EntryKey(i), page.EntryKey(i + 1), false, -1, nullptr, page.EntryValue(i + 1));
    const int32_t r =
        TQVXBTreeKeyRef::CompareReferences(page.EntryValue(i), page.EntryValue(i + 1), key_ref.ValueSize());
    if (c > 0 || (no_cut_columns && c == 0 && r >= 0)) {
      throw EQVXException(20028, "Index integrity violated. PageNo=%d EntryNo=%d", {page.GetPageNo(), i});
    }
  }
  (void)session_id;
}

bool TQVXBTreeLeafController::FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                      TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  int32_t n = 0;
  if (!FindEntry(session_id, key, record_id, n)) return false;
  key_path.PushLevel(page.GetPageNo(), n, page.GetEntryCount());
  return true;
}

bool TQVXBTreeLeafController::FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                        TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  TQVXEntrySearch result;
  // The key's own comparison takes no record id: a cut key is resolved from its record buffer.
  const int32_t n = page.SearchEntry(true, session_id, key, record_id, 0, result, TQVXEqualEntry::Any);
  // The level is recorded even when nothing is found: n is then the insert position, which may
  // equal the entry count, past the last entry.
  key_path.PushLevel(page.GetPageNo(), n, page.GetEntryCount());
  return result == TQVXEntrySearch::Found;
}

bool TQVXBTreeLeafController::GoFirst(int32_t, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  // Only an empty root leaf gets here; key_path is left untouched.
  if (page.GetEntryCount() == 0) return false;
  key_path.PushLevel(page.GetPageNo(), 0, page.GetEntryCount());
  return true;
}

bool TQVXBTreeLeafController::GoLast(int32_t, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  if (page.GetEntryCount() == 0) return false;
  key_path.PushLevel(page.GetPageNo(), page.GetEntryCount() - 1, page.GetEntryCount());
  return true;
}

bool TQVXBTreeLeafController::Seek(int32_t session_id, bool forward, const uint8_t* key,
                                   TQVXScanConditionKind kind, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  const int32_t count = page.GetEntryCount();
  if (count == 0) return false;
  TQVXEntrySearch result;
  const auto found = [&] { return result == TQVXEntrySearch::Found; };
  const auto search = [&](TQVXEqualEntry mode) {
    return page.SearchEntry(true, session_id, key, nullptr, 0, result, mode);
  };
  int32_t n = -1;
  // No condition or no key: the edge entry in the walk's direction.
  if (kind == sckNone || key == nullptr) {
    n = forward ? 0 : count - 1;
  } else if (forward) {
    switch (kind) {
      case sckEqual:
        n = search(TQVXEqualEntry::First);
        if (!found()) n = -1;
        break;
      case sckLess:
        // Forward less: only entry 0 can start the walk, and only when the key lies above it;
        // otherwise nothing in this leaf qualifies.
        n = page.CompareKey(true, session_id, key, 0) > 0 ? 0 : -1;
        break;
      case sckGreater:
        // Forward greater: one past the last equal entry, or the insert position when none is
        // equal. Example: entries 1,3,3,5 and key 3 give last equal 2, so n becomes 3, the 5.
        n = search(TQVXEqualEntry::Last);
        if (found()) ++n;
        break;
      case sckLessOrEqual:
        n = page.CompareKey(true, session_id, key, 0) >= 0 ? 0 : -1;
        break;
      case sckGreaterOrEqual:
        // Forward greater-or-equal: the first equal entry or, failing that, the insert position; n
        // equal to count means every entry is smaller.
        n = search(TQVXEqualEntry::First);
        break;
      default:
        break;
    }
  } else {
    switch (kind) {
      case sckEqual:
        n = search(TQVXEqualEntry::Last);
        if (!found()) n = -1;
        break;
      case sckLess:
        // Backward less: the entry just before the first equal entry or the insert position.
        // Example: entries 1,3,3,5 and key 3 give 1 - 1 = 0, the 1; a key at or below entry 0
        // gives -1.
        n = search(TQVXEqualEntry::First) - 1;
        break;
      case sckGreater:
        // Backward greater: only the last entry can start a backward walk, and only when it lies
        // above the key.
        n = page.CompareKey(true, session_id, key, count - 1) < 0 ? count - 1 : -1;
        break;
      case sckLessOrEqual:
        n = search(TQVXEqualEntry::Last);
        // Backward less-or-equal: the last equal entry, or when none is equal, the entry just
        // before the insert position.
        if (!found()) --n;
        break;
      case sckGreaterOrEqual:
        n = page.CompareKey(true, session_id, key, count - 1) <= 0 ? count - 1 : -1;
        break;
      default:
        break;
    }
  }
  // An index outside the page means no entry here meets the condition; key_path is left unchanged
  // so the node above can try another child.
  if (n < 0 || n >= count) return false;
  key_path.PushLevel(page.GetPageNo(), n, count);
  return true;
}

void TQVXBTreeLeafController::GetEdgeEntry(int32_t, bool first, uint8_t* key, uint8_t* value, int32_t) {
  TQVXBTreePage& page = Page();
  // An empty page has no edge entry, so it raises; the depth argument matters only to nodes.
  if (page.GetEntryCount() == 0) throw EQVXException(20025, "Index error: page is empty");
  const int32_t n = first ? 0 : page.GetEntryCount() - 1;
  if (key != nullptr) std::memcpy(key, page.EntryKey(n), static_cast<size_t>(page.GetKeySize()));
  if (value != nullptr) std::memcpy(value, page.EntryValue(n), page.KeyRef().ValueSize());
}

}  // namespace qvx
