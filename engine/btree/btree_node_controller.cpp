// What the tree operations do on a node (inner) page.
#include "engine/btree/btree_page.h"
#include "engine/btree/btree_page_controllers.h"
#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

constexpr int32_t kTooManyLevels = 20318;

// Stops a descent once it reaches the key path's level limit, so a tree too deep for a path, as
// looping links would make it, raises instead of recursing without end.
void CheckDepth(int32_t depth) {
  if (depth >= TQVXKeyPath::kMaxLevels) {
    throw EQVXException(kTooManyLevels, "Index error: the tree is deeper than 32 levels");
  }
}

// Raises one integrity error with the page and entry numbers filled into the format.
void IntegrityViolated(int32_t native_error, std::string_view format, int32_t page_no, int32_t entry_no) {
  throw EQVXException(native_error, format, {page_no, entry_no});
}

}  // namespace

// The record id serves twice: to resolve a cut key through its record, and as the reference
// compared when the keys tie.
int32_t TQVXBTreeNodeController::CompareReference(bool, int32_t session_id, const uint8_t* key,
                                                  const uint8_t* record_id, int32_t entry_no) {
  // A node keeps no references: the child's first entry decides where equal keys divide.
  return CompareWithChildFirst(session_id, key, record_id, record_id, entry_no);
}

// Reads the first entry of the child at entry_no and compares the key with it, cut columns
// resolved through key_record_id; only when the keys tie does the reference decide, so equal keys
// divide between children by reference.
int32_t TQVXBTreeNodeController::CompareWithChildFirst(int32_t session_id, const uint8_t* key,
                                                       const uint8_t* key_record_id, const uint8_t* reference,
                                                       int32_t entry_no) {
  TQVXBTreePage& page = Page();
  TQVXBTreeKeyRef& key_ref = page.KeyRef();
  TQVXValueBuffer first_key = key_ref.AllocKeyBuffer();
  // Values up to 64 bytes go on the stack and longer ones into a heap buffer, so the child's first
  // value fits whatever the value size.
  uint8_t first_value[64];
  TQVXValueBuffer long_value;
  uint8_t* value = first_value;
  if (key_ref.ValueSize() > sizeof first_value) {
    long_value = TQVXValueBuffer(key_ref.ValueSize());
    value = long_value.Data();
  }
  {
    // The child page lives in its own scope, so it is gone before the comparison.
    TQVXBTreePage child(page.PageManager(), key_ref);
    child.GetBTreePage(session_id, page.EntryChild(entry_no));
    child.GetFirstEntry(session_id, first_key.Data(), value);
  }
  const int32_t c = key_ref.Compare(key, first_key.Data(), true, session_id, key_record_id, value);
  if (c != 0) return c;
  return TQVXBTreeKeyRef::CompareReferences(reference, value, key_ref.ValueSize());
}

// Picks the child whose range holds (key, reference): the child of a separator equal to the pair,
// else the child before the insert point. Example: node entries 1 and 2 hold 10 and 20; key 15 is
// not found, the insert point is 2, so child 1 is chosen.
int32_t TQVXBTreeNodeController::ChildFor(int32_t session_id, const uint8_t* key, const uint8_t* reference) {
  TQVXBTreePage& page = Page();
  if (page.GetEntryCount() == 0) {
    throw EQVXException(20320, "Index error: invalid page data. PageNo=%d", {page.GetPageNo()});
  }
  TQVXEntrySearch result;
  const int32_t n = page.SearchEntry(false, session_id, key, reference, 1, result, TQVXEqualEntry::Any);
  return result == TQVXEntrySearch::Found ? n : n - 1;
}

void TQVXBTreeNodeController::AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value,
                                     TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  const int32_t child_entry = ChildFor(session_id, key, value);
  // The level is recorded before the descent so that a split below finds its parents in key_path.
  key_path.PushLevel(page.GetPageNo(), child_entry, page.GetEntryCount());
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(child_entry));
  child.AddKey(session_id, key, value, key_path);
}

bool TQVXBTreeNodeController::RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                        TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  const int32_t child_entry = ChildFor(session_id, key, record_id);
  // Recorded before the descent so that a merge below can reach the parent through key_path.
  key_path.PushLevel(page.GetPageNo(), child_entry, page.GetEntryCount());
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(child_entry));
  return child.RemoveKey(session_id, key, record_id, key_path);
}

// Frees children depth-first before this node. keep_root applies to this page alone: every child
// is freed.
void TQVXBTreeNodeController::FreePages(int32_t session_id, bool keep_root, TQVXReachedPages& reached) {
  TQVXBTreePage& page = Page();
  for (int32_t i = 0; i < page.GetEntryCount(); ++i) {
    const int32_t child_no = page.EntryChild(i);
    // A child reached a second time, by a cycle or by two parents sharing it, raises instead of
    // being freed twice.
    if (!reached.insert(child_no).second) {
      IntegrityViolated(20323, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                        page.GetPageNo(), i);
    }
    TQVXBTreePage child(page.PageManager(), page.KeyRef());
    child.GetBTreePage(session_id, child_no);
    child.FreePages(session_id, false, reached);
  }
  if (!keep_root) page.RemoveBTreePage(session_id, page.GetPageNo());
}

// Checks each child's links and, recursively, its contents, and then the separators against the
// entries on either side of them.
void TQVXBTreeNodeController::CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path,
                                             TQVXReachedPages& reached) {
  static constexpr std::string_view kViolated = "Index integrity violated. PageNo=%d EntryNo=%d";
  TQVXBTreePage& page = Page();
  TQVXBTreeKeyRef& key_ref = page.KeyRef();
  const int32_t page_no = page.GetPageNo();
  const int32_t count = page.GetEntryCount();
  if (count == 0) {
    throw EQVXException(20321, "Index integrity violated. Empty page. PageNo=%d EntryNo=%d", {page_no, 0});
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child_no = page.EntryChild(i);
    // A child that is this page or a page on the path above would loop the recursion.
    if (child_no == page_no || key_path.ContainsPage(child_no)) {
      IntegrityViolated(20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d", page_no, i);
    }
    // A page reached a second time anywhere in the tree has two parents.
    if (!reached.insert(child_no).second) {
      IntegrityViolated(20324, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d", page_no, i);
    }
    // Pushed before the child's check so its own loop test sees this node among its ancestors, and
    // popped after it.
    key_path.PushLevel(page_no, i, count);
    TQVXBTreePage child(page.PageManager(), key_ref);
    child.GetBTreePage(session_id, child_no);
    // Neighbouring children must link to each other in the order this node gives them; the first
    // child's prior link and the last child's next link lead outside this node and are not checked
    // here.
    if (i > 0 && child.GetPrevPageNo() != page.EntryChild(i - 1)) {
      IntegrityViolated(20033, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d", page_no,
                        i);
    }
    if (i < count - 1 && child.GetNextPageNo() != page.EntryChild(i + 1)) {
      IntegrityViolated(20034, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d", page_no,
                        i);
    }
    child.CheckIntegrity(session_id, key_path, reached);
    key_path.PopLevel();
  }

  // Separators: each lies above everything in the child before it and at or below everything
  // in its own child.
  const bool no_cut_columns = key_ref.KeySize() == key_ref.FullKeySize();
  // Buffers for one key and one value each; a zero value size still gets one byte.
  TQVXValueBuffer last_key = key_ref.AllocKeyBuffer();
  TQVXValueBuffer first_key = key_ref.AllocKeyBuffer();
  TQVXValueBuffer last_value(key_ref.ValueSize() > 0 ? key_ref.ValueSize() : 1);
  TQVXValueBuffer first_value(key_ref.ValueSize() > 0 ? key_ref.ValueSize() : 1);
  // The loop starts at entry 1 and the separator order test at entry 2, so entry 0's key takes
  // part in no check.
  for (int32_t i = 1; i < count; ++i) {
    if (i >= 2 && key_ref.Compare(page.EntryKey(i - 1), page.EntryKey(i), false, -1, nullptr, nullptr) > 0) {
      IntegrityViolated(20029, kViolated, page_no, i - 1);
    }
    {
      TQVXBTreePage before(page.PageManager(), key_ref);
      before.GetBTreePage(session_id, page.EntryChild(i - 1));
      before.GetLastEntry(session_id, last_key.Data(), last_value.Data());
    }
    {
      TQVXBTreePage after(page.PageManager(), key_ref);
      after.GetBTreePage(session_id, page.EntryChild(i));
      after.GetFirstEntry(session_id, first_key.Data(), first_value.Data());
    }
    // The last entry of the child before must not lie above the separator.
    if (key_ref.Compare(last_key.Data(), page.EntryKey(i), false, -1, nullptr, nullptr) > 0) {
      IntegrityViolated(20030, kViolated, page_no, i);
    }
    // The first entry of the separator's own child must not lie below it.
    if (key_ref.Compare(first_key.Data(), page.EntryKey(i), false, -1, nullptr, nullptr) < 0) {
      IntegrityViolated(20031, kViolated, page_no, i);
    }
    // Without cut columns, a key equal on both sides of the boundary must still rise strictly by
    // reference, as within a leaf.
    if (no_cut_columns &&
        key_ref.Compare(last_key.Data(), first_key.Data(), false, -1, nullptr, nullptr) == 0 &&
        TQVXBTreeKeyRef::CompareReferences(last_value.Data(), first_value.Data(), key_ref.ValueSize()) >= 0) {
      IntegrityViolated(20194, kViolated, page_no, i);
    }
  }
}

// Narrows the children a seek must visit to first..last. Equal keys may lie on both sides of a
// separator equal to them, so the bounds reach back one child where such keys can end the earlier
// child.
void TQVXBTreeNodeController::ChildRange(int32_t session_id, const uint8_t* key, TQVXScanConditionKind kind,
                                         int32_t& first, int32_t& last) {
  TQVXBTreePage& page = Page();
  const int32_t count = page.GetEntryCount();
  first = 0;
  last = count - 1;
  if (key == nullptr || kind == sckNone) return;
  TQVXEntrySearch result;
  const auto search = [&](TQVXEqualEntry mode) {
    return page.SearchEntry(false, session_id, key, nullptr, 1, result, mode);
  };
  const auto found = [&] { return result == TQVXEntrySearch::Found; };
  switch (kind) {
    case sckEqual:
      // Equal: from the child where equal keys may begin to the last child that may hold one.
      first = EqualRangeStart(session_id, key);
      last = EqualRangeEnd(session_id, key);
      break;
    case sckLess:
      // Less: every child up to the one before the first equal separator or insert point, since
      // later children start at or above the key.
      last = search(TQVXEqualEntry::First) - 1;
      break;
    case sckGreater: {
      const int32_t n = search(TQVXEqualEntry::Last);
      // Greater: from the last equal separator's child, or from the child before the insert point;
      // no greater entry can lie earlier.
      first = found() ? n : n - 1;
      break;
    }
    case sckLessOrEqual: {
      const int32_t n = search(TQVXEqualEntry::Last);
      // Less-or-equal: up to the last equal separator's child, or the child before the insert
      // point.
      last = found() ? n : n - 1;
      break;
    }
    case sckGreaterOrEqual:
      // Greater-or-equal starts one child before the first equal separator, since equal keys may
      // end the earlier child.
      first = search(TQVXEqualEntry::First) - 1;
      break;
    default:
      break;
  }
  // Clamped into the page; last may still fall below first, and then the seek visits no child.
  if (first < 0) first = 0;
  if (last > count - 1) last = count - 1;
}

int32_t TQVXBTreeNodeController::EqualRangeStart(int32_t session_id, const uint8_t* key,
                                                 bool* separator_equal) {
  TQVXEntrySearch result;
  const int32_t n = Page().SearchEntry(false, session_id, key, nullptr, 1, result, TQVXEqualEntry::First);
  if (separator_equal != nullptr) *separator_equal = result == TQVXEntrySearch::Found;
  // Equal keys may begin at the end of the child before the first equal separator.
  return n - 1 < 0 ? 0 : n - 1;
}

// The last child that can hold the key: the last equal separator's child, or the child before the
// insert point.
int32_t TQVXBTreeNodeController::EqualRangeEnd(int32_t session_id, const uint8_t* key) {
  TQVXEntrySearch result;
  const int32_t n = Page().SearchEntry(false, session_id, key, nullptr, 1, result, TQVXEqualEntry::Last);
  return result == TQVXEntrySearch::Found ? n : n - 1;
}

// Tries each child in the key's equal range, popping the level after each failure; a null key
// names only a reference, so every child is searched.
bool TQVXBTreeNodeController::FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                      TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  int32_t first = 0, last = page.GetEntryCount() - 1;
  if (key != nullptr) ChildRange(session_id, key, sckEqual, first, last);
  for (int32_t i = first; i <= last; ++i) {
    key_path.PushLevel(page.GetPageNo(), i, page.GetEntryCount());
    TQVXBTreePage child(page.PageManager(), page.KeyRef());
    child.GetBTreePage(session_id, page.EntryChild(i));
    if (child.FindKey(session_id, key, record_id, key_path)) return true;
    key_path.PopLevel();
  }
  return false;
}

bool TQVXBTreeNodeController::FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                                        TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  if (page.GetEntryCount() == 0) {
    throw EQVXException(20320, "Index error: invalid page data. PageNo=%d", {page.GetPageNo()});
  }
  // The separators tell the place apart from other keys; among the children they call equal
  // to the key, the children's first entries (ascending from child to child) are bisected for
  // the last one that lies at or before the place, as ChildFor finds it for an insert. The
  // record record_id names is never read: it may be gone.
  int32_t child = EqualRangeStart(session_id, key);
  // Bisection over the children after the range start: mid qualifies when the pair lies at or
  // after its first entry. Example: children 2..5 with the pair before child 4's first entry:
  // child 2, low 3, high 5; mid 4 fails, so high 3; mid 3 passes, so child 3.
  int32_t low = child + 1;
  int32_t high = EqualRangeEnd(session_id, key);
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    if (CompareWithChildFirst(session_id, key, nullptr, record_id, mid) >= 0) {
      child = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // The level is recorded whether or not the place holds an entry, so the leaf's insert position
  // ends the path.
  key_path.PushLevel(page.GetPageNo(), child, page.GetEntryCount());
  TQVXBTreePage below(page.PageManager(), page.KeyRef());
  below.GetBTreePage(session_id, page.EntryChild(child));
  return below.FindPlace(session_id, key, record_id, key_path);
}

// Follows entry 0 down to the first leaf; false only when a page on the way is empty.
bool TQVXBTreeNodeController::GoFirst(int32_t session_id, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  if (page.GetEntryCount() == 0) return false;
  key_path.PushLevel(page.GetPageNo(), 0, page.GetEntryCount());
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(0));
  return child.GoFirst(session_id, key_path);
}

// Follows the last entry down to the last leaf; false only when a page on the way is empty.
bool TQVXBTreeNodeController::GoLast(int32_t session_id, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  const int32_t count = page.GetEntryCount();
  if (count == 0) return false;
  key_path.PushLevel(page.GetPageNo(), count - 1, count);
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(count - 1));
  return child.GoLast(session_id, key_path);
}

bool TQVXBTreeNodeController::Seek(int32_t session_id, bool forward, const uint8_t* key,
                                   TQVXScanConditionKind kind, TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  const int32_t count = page.GetEntryCount();
  if (count == 0) return false;
  int32_t first = 0, last = count - 1;
  if (key != nullptr && kind == sckEqual) {
    // An equality seek nearly always succeeds in the first child it visits, so the far end of
    // its range is looked up only when that child fails.
    if (forward) {
      bool separator_equal = false;
      first = EqualRangeStart(session_id, key, &separator_equal);
      if (VisitChild(session_id, first, forward, key, kind, key_path)) return true;
      // No separator equals the key: the range ends where it began (a key that is not there, as
      // a unique check asks, costs one search per level).
      if (!separator_equal) return false;
      last = EqualRangeEnd(session_id, key);
      // The child already tried is skipped; the loop below walks the rest of the range.
      ++first;
    } else {
      // Backward: the last child of the range is tried first, then the rest toward the range
      // start.
      last = EqualRangeEnd(session_id, key);
      if (VisitChild(session_id, last, forward, key, kind, key_path)) return true;
      first = EqualRangeStart(session_id, key);
      // The child already tried is skipped.
      --last;
    }
  } else {
    ChildRange(session_id, key, kind, first, last);
  }
  // Children are visited in the walk's direction; the first to yield an entry ends the seek, since
  // the children lie in key order.
  for (int32_t step = 0; step <= last - first; ++step) {
    if (VisitChild(session_id, forward ? first + step : last - step, forward, key, kind, key_path))
      return true;
  }
  return false;
}

// Pushes this level, seeks in the child and pops the level again on failure, so key_path keeps
// only the levels of a successful descent.
bool TQVXBTreeNodeController::VisitChild(int32_t session_id, int32_t entry_no, bool forward,
                                         const uint8_t* key, TQVXScanConditionKind kind,
                                         TQVXKeyPath& key_path) {
  TQVXBTreePage& page = Page();
  key_path.PushLevel(page.GetPageNo(), entry_no, page.GetEntryCount());
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(entry_no));
  if (child.Seek(session_id, forward, key, kind, key_path)) return true;
  key_path.PopLevel();
  return false;
}

void TQVXBTreeNodeController::GetEdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* value,
                                           int32_t depth) {
  // Follows the first or last child down to a leaf, counting the depth so that a descent past the
  // path's level limit raises; the leaf copies the key and value.
  CheckDepth(depth);
  TQVXBTreePage& page = Page();
  if (page.GetEntryCount() == 0) throw EQVXException(20025, "Index error: page is empty");
  TQVXBTreePage child(page.PageManager(), page.KeyRef());
  child.GetBTreePage(session_id, page.EntryChild(first ? 0 : page.GetEntryCount() - 1));
  child.Controller().GetEdgeEntry(session_id, first, key, value, depth + 1);
}

}  // namespace qvx
