/*
 * TQVXBTree keeps a root page number over a page manager and key reference, and each operation
 * either loads the root into a fresh TQVXBTreePage and lets the page descend, or works from a key
 * path. A key path lists one level per page from root to leaf (PageNo, EntryNo, EntryCount);
 * searches fill it, and sideways moves, reads and writes at a position consume it. Pages at a
 * level are linked by next and prior page numbers, with -1 at the ends, and the sideways moves and
 * the entry-number walks follow those links. Failures surface as EQVXException with a numeric
 * code.
 */
#include "engine/btree/btree.h"

#include <cmath>
#include <cstring>

#include "engine/btree/btree_page.h"
#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

// Error codes for this file's own checks: no tree in CheckIntegrity, a cycle in the backward leaf
// walk, an empty path given to EntryNumberOfPath, and a cycle in the forward leaf walk.
constexpr int32_t kNoTree = 20314;
constexpr int32_t kLeafWalkCycle = 20315;
constexpr int32_t kNumberOfEmptyPath = 20316;
constexpr int32_t kForwardLeafWalkCycle = 20322;

// Reads the leaf the path ends on into page and returns the number of the entry the path names.
// An empty path, or one whose entry no longer exists, raises "Index error: invalid position"
// with empty_path_error.
int32_t LoadEntryAtPath(TQVXBTreePage& page, int32_t session_id, const TQVXKeyPath& key_path,
                        int32_t empty_path_error) {
  if (key_path.LevelCount() <= 0) throw EQVXException(empty_path_error, "Index error: invalid position");
  const TQVXKeyPathLevel& level = key_path.Level(key_path.LevelCount() - 1);
  page.GetBTreePage(session_id, level.PageNo);
  // The leaf is reread rather than trusted, so a path taken before the tree changed is checked
  // against the page as it is now.
  if (!page.GetIsLeaf() || level.EntryNo < 0 || level.EntryNo >= page.GetEntryCount()) {
    throw EQVXException(empty_path_error, "Index error: invalid position");
  }
  return level.EntryNo;
}

}  // namespace

// Allocates a page, makes it an empty root leaf and marks it dirty so it is written; the page
// number becomes the tree's root.
int32_t TQVXBTree::CreateRoot(int32_t session_id) {
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.AddBTreePage(session_id);
  root.InitRootLeaf();
  root.SetDirty(true);
  root_page_no_ = root.GetPageNo();
  return root_page_no_;
}

void TQVXBTree::FreePages(int32_t session_id, bool keep_root) {
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  // With keep_root the root page survives and is reset to an empty leaf, so the tree keeps the
  // same root number and stays usable.
  root.FreePages(session_id, keep_root);
  if (keep_root) {
    root.InitRootLeaf();
    root.SetDirty(true);
  }
}

void TQVXBTree::AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value) {
  // Scratch path filled by the page's descent and then dropped.
  TQVXKeyPath key_path;
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  root.AddKey(session_id, key, value, key_path);
}

bool TQVXBTree::RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* value) {
  TQVXKeyPath key_path;
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  // An empty root means an empty tree, so nothing is removed and no descent is made.
  if (root.GetEntryCount() == 0) return false;
  return root.RemoveKey(session_id, key, value, key_path);
}

bool TQVXBTree::FindKey(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path) {
  // Cleared so the page's descent pushes levels starting from the root.
  key_path.Clear();
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  return root.FindKey(session_id, key, value, key_path);
}

bool TQVXBTree::Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
                     TQVXKeyPath& key_path) {
  key_path.Clear();
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  return root.Seek(session_id, forward, key, kind, key_path);
}

bool TQVXBTree::FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* value,
                          TQVXKeyPath& key_path) {
  key_path.Clear();
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  // An empty tree returns false with key_path left empty, which SeekBeside reads as nothing to
  // step from.
  if (root.GetEntryCount() == 0) return false;
  return root.FindPlace(session_id, key, value, key_path);
}

bool TQVXBTree::SeekBeside(int32_t session_id, bool forward, const uint8_t* key, const uint8_t* value,
                           TQVXKeyPath& key_path) {
  // held means an equal entry sits at the place; the neighbour is then one GoNext or GoPrior away
  // from it.
  const bool held = FindPlace(session_id, key, value, key_path);
  if (key_path.LevelCount() == 0) return false;
  TQVXKeyPathLevel& leaf = key_path.Level(key_path.LevelCount() - 1);
  if (!held) {
    // The place lies just before entry EntryNo: that entry is the first after it, the one
    // before it the last before it. At the leaf's edge the neighbour lies in the next or prior
    // leaf, one step away.
    if (forward && leaf.EntryNo < leaf.EntryCount) return true;
    if (!forward && leaf.EntryNo > 0) {
      --leaf.EntryNo;
      return true;
    }
    // Example: EntryCount 4 and place 4 going forward sets EntryNo 3, and GoNext then lands on
    // entry 0 of the next leaf; going backward from place 0 GoPrior lands on the prior leaf's last
    // entry.
    leaf.EntryNo = forward ? leaf.EntryCount - 1 : 0;
  }
  return forward ? GoNext(session_id, key_path) : GoPrior(session_id, key_path);
}

// Looks for key's first equal entry using near, a path from an earlier search, in near's leaf or
// the following leaf under the same parent, without descending from the root. False means the
// answer is not settled here; true means it is, with found telling whether an equal entry exists.
bool TQVXBTree::SeekEqualInLeaf(int32_t session_id, const uint8_t* key, const TQVXKeyPath& near,
                                TQVXKeyPath& key_path, bool& found, uint8_t* value) {
  found = false;
  const int32_t levels = near.LevelCount();
  // No path or no key leaves nothing to start from.
  if (levels <= 0 || key == nullptr) return false;
  TQVXBTreePage leaf(*page_manager_, *key_ref_);
  leaf.GetBTreePage(session_id, near.Level(levels - 1).PageNo);
  if (!leaf.GetIsLeaf()) return false;
  // A key of one whole number compares in place, as the page's bisection compares it.
  const TQVXWholeNumberKey number_key = key_ref_->WholeNumberOrder();
  const auto compare_key = [&](int32_t n) {
    return number_key.Width != 0 ? number_key.Compare(key, leaf.EntryKey(n))
                                 : leaf.CompareKey(true, session_id, key, n);
  };
  int32_t count = leaf.GetEntryCount();
  // Entries before the leaf are at most its first one: a key above it has no equal entry there.
  // A key up to the leaf's last entry has its equal entries, if any, here.
  if (count == 0 || compare_key(0) <= 0) return false;
  bool next_leaf = false;
  if (compare_key(count - 1) > 0) {
    // Above this leaf's last entry, the key's first equal entry can only be in the next leaf, and
    // it is there unless the key lies past that leaf's last entry too. Only a next leaf under the
    // same parent is taken, so that the path changes in its last two levels alone.
    if (levels < 2) return false;
    const TQVXKeyPathLevel& parent = near.Level(levels - 2);
    // Near's leaf is its parent's last child, so the next leaf belongs to another parent and is
    // not taken.
    if (parent.EntryNo >= parent.EntryCount - 1) return false;
    const int32_t next_no = leaf.GetNextPageNo();
    // No next leaf: near's leaf is the last one.
    if (next_no == -1) return false;
    leaf.GetBTreePage(session_id, next_no);
    if (!leaf.GetIsLeaf()) return false;
    count = leaf.GetEntryCount();
    // The key lies past the next leaf too, so its equal entries cannot be settled from these two
    // leaves.
    if (count == 0 || compare_key(count - 1) > 0) return false;
    next_leaf = true;
  }
  // Keys sought in ascending order mostly find theirs right after the entry near stands on: a key
  // above that entry and not above the next has its first equal entry there, if anywhere. Asked
  // only where keys compare in place: a miss then costs two cheap comparisons.
  const TQVXKeyPathLevel& near_leaf = near.Level(levels - 1);
  const int32_t after_near = near_leaf.EntryNo + 1;
  int32_t n = -1;
  // Example: near at entry 5 of 10 and the key above entry 5; comparing with entry 6 gives 0, so n
  // is 6 and found is true, or below 0, so n is 6 and found false; above 0 falls through to the
  // bisection.
  if (number_key.Width != 0 && !next_leaf && near_leaf.PageNo == leaf.GetPageNo() && near_leaf.EntryNo >= 0 &&
      after_near < count && compare_key(near_leaf.EntryNo) > 0) {
    const int32_t c = compare_key(after_near);
    if (c <= 0) {
      n = after_near;
      found = c == 0;
    }
  }
  if (n < 0) {
    TQVXEntrySearch result;
    // TQVXEqualEntry::First makes the bisection return the first of several equal entries.
    n = leaf.SearchEntry(true, session_id, key, nullptr, 0, result, TQVXEqualEntry::First);
    found = result == TQVXEntrySearch::Found;
  }
  if (found) {
    key_path.Assign(near);
    // Moving to the next leaf is moving to the next child of the same parent, as checked above, so
    // the parent's entry advances by one.
    if (next_leaf) ++key_path.Level(levels - 2).EntryNo;
    key_path.Level(levels - 1) = TQVXKeyPathLevel{leaf.GetPageNo(), n, count};
    if (value != nullptr) std::memcpy(value, leaf.EntryValue(n), key_ref_->ValueSize());
  }
  // Not found still returns true: the key lies within these leaves' range, so no equal entry
  // exists anywhere.
  return true;
}

bool TQVXBTree::GoFirst(int32_t session_id, TQVXKeyPath& key_path) {
  key_path.Clear();
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  return root.GoFirst(session_id, key_path);
}

bool TQVXBTree::GoLast(int32_t session_id, TQVXKeyPath& key_path) {
  key_path.Clear();
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  return root.GoLast(session_id, key_path);
}

bool TQVXBTree::GoNext(int32_t session_id, TQVXKeyPath& key_path) {
  return MoveSideways(session_id, key_path, true);
}

bool TQVXBTree::GoPrior(int32_t session_id, TQVXKeyPath& key_path) {
  return MoveSideways(session_id, key_path, false);
}

bool TQVXBTree::MoveSideways(int32_t session_id, TQVXKeyPath& key_path, bool forward) {
  const int32_t empty_path = forward ? move_errors_.NextEmptyPath : move_errors_.PriorEmptyPath;
  const int32_t bad_link = forward ? move_errors_.NextBadLink : move_errors_.PriorBadLink;
  const int32_t levels = key_path.LevelCount();
  if (levels <= 0) throw EQVXException(empty_path, "Index error: invalid position");
  // Finds the deepest level that can still step in the chosen direction; every level below it sits
  // at its page's edge.
  int32_t turn = levels - 1;
  for (; turn >= 0; --turn) {
    const TQVXKeyPathLevel& level = key_path.Level(turn);
    if (forward ? level.EntryNo < level.EntryCount - 1 : level.EntryNo >= 1) break;
  }
  // At the edge of the whole tree no level can step: false, path unchanged.
  if (turn < 0) return false;
  // Deeper levels move to the neighbouring page at each level through its sibling link, entering
  // at entry 0 forward or at the last entry backward.
  if (turn == levels - 1) {
    // A step inside the leaf (most steps): no page is read.
    key_path.Level(turn).EntryNo += forward ? 1 : -1;
    return true;
  }

  // The deeper levels move to the neighbouring pages; the path changes only once all are read.
  TQVXKeyPathLevel moved[TQVXKeyPath::kMaxLevels];
  for (int32_t i = turn + 1; i < levels; ++i) {
    TQVXBTreePage page(*page_manager_, *key_ref_);
    page.GetBTreePage(session_id, key_path.Level(i).PageNo);
    const int32_t neighbour_no = forward ? page.GetNextPageNo() : page.GetPrevPageNo();
    // A missing or empty neighbour means the links disagree with the parent's counts; the throw
    // comes before the path is touched, so the caller's path stays as it was.
    if (neighbour_no == -1) throw EQVXException(bad_link, "Index error: invalid page number");
    page.GetBTreePage(session_id, neighbour_no);
    const int32_t count = page.GetEntryCount();
    if (count == 0) throw EQVXException(bad_link, "Index error: invalid page number");
    moved[i] = TQVXKeyPathLevel{neighbour_no, forward ? 0 : count - 1, count};
  }
  // Example: three levels with the leaf on its last entry and level 1 able to step: turn is 1,
  // level 2 becomes {next leaf, 0, its count} and level 1's EntryNo grows by one.
  key_path.Level(turn).EntryNo += forward ? 1 : -1;
  for (int32_t i = turn + 1; i < levels; ++i) key_path.Level(i) = moved[i];
  return true;
}

void TQVXBTree::GetEntryAtPath(int32_t session_id, const TQVXKeyPath& key_path, uint8_t* key, uint8_t* value,
                               int32_t empty_path_error) {
  TQVXBTreePage page(*page_manager_, *key_ref_);
  const int32_t entry_no = LoadEntryAtPath(page, session_id, key_path, empty_path_error);
  // A null key or value skips that copy.
  if (key != nullptr) std::memcpy(key, page.EntryKey(entry_no), static_cast<size_t>(page.GetKeySize()));
  if (value != nullptr) std::memcpy(value, page.EntryValue(entry_no), key_ref_->ValueSize());
}

void TQVXBTree::SetValueAtPath(int32_t session_id, const TQVXKeyPath& key_path, const uint8_t* value,
                               int32_t empty_path_error) {
  TQVXBTreePage page(*page_manager_, *key_ref_);
  const int32_t entry_no = LoadEntryAtPath(page, session_id, key_path, empty_path_error);
  page.SetEntryValue(entry_no, value);
  // Marked dirty so the changed value is written back.
  page.SetDirty(true);
}

void TQVXBTree::LookAtLeaf(int32_t session_id, const TQVXKeyPath& key_path,
                           const std::function<void(const LeafEntries&)>& look, int32_t empty_path_error) {
  LookAtLeafWith(session_id, key_path, look, empty_path_error);
}

// Function-pointer form of LookAtLeaf with a context argument; look gets the leaf's first entry,
// key size, entry size and count, so it can stride through all entries.
void TQVXBTree::LookAtLeafThrough(int32_t session_id, const TQVXKeyPath& key_path, LeafLook look,
                                  const void* context, int32_t empty_path_error) {
  if (key_path.LevelCount() <= 0) throw EQVXException(empty_path_error, "Index error: invalid position");
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, key_path.Level(key_path.LevelCount() - 1).PageNo);
  if (!page.GetIsLeaf()) throw EQVXException(empty_path_error, "Index error: invalid position");
  look(context, LeafEntries{page.EntryKey(0), page.GetKeySize(), page.GetEntrySize(), page.GetEntryCount()});
}

bool TQVXBTree::LookAtLastLeaf(int32_t session_id, TQVXKeyPath& key_path,
                               const std::function<void(const LeafEntries&)>& look) {
  return LookAtEdgeLeaf(session_id, key_path, look, true);
}

bool TQVXBTree::LookAtFirstLeaf(int32_t session_id, TQVXKeyPath& key_path,
                                const std::function<void(const LeafEntries&)>& look) {
  return LookAtEdgeLeaf(session_id, key_path, look, false);
}

// Descends from the root always taking the first or last child, pushing each level, so key_path
// ends on the edge entry of the edge leaf before look sees that leaf.
bool TQVXBTree::LookAtEdgeLeaf(int32_t session_id, TQVXKeyPath& key_path,
                               const std::function<void(const LeafEntries&)>& look, bool last) {
  key_path.Clear();
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, root_page_no_);
  for (int32_t level = 0;; ++level) {
    if (level >= TQVXKeyPath::kMaxLevels) {
      throw EQVXException(20319, "Index error: the tree is deeper than 32 levels");
    }
    const int32_t count = page.GetEntryCount();
    // An empty page here means an empty tree.
    if (count == 0) return false;
    const int32_t entry_no = last ? count - 1 : 0;
    key_path.PushLevel(page.GetPageNo(), entry_no, count);
    if (page.GetIsLeaf()) {
      look(LeafEntries{page.EntryKey(0), page.GetKeySize(), page.GetEntrySize(), count});
      return true;
    }
    page.GetBTreePage(session_id, page.EntryChild(entry_no));
  }
}

void TQVXBTree::ChangeValueAtPath(int32_t session_id, const TQVXKeyPath& key_path,
                                  const std::function<bool(const uint8_t* key, uint8_t* value)>& change,
                                  int32_t empty_path_error) {
  TQVXBTreePage page(*page_manager_, *key_ref_);
  const int32_t entry_no = LoadEntryAtPath(page, session_id, key_path, empty_path_error);
  // change returns whether it modified the value; only then is the page marked dirty and written.
  if (change(page.EntryKey(entry_no), page.EntryValue(entry_no))) page.SetDirty(true);
}

// Descends from the root using the path's entry numbers as positions only, ignoring its page
// numbers and clamping each into the page's range; levels beyond the path take entry 0. Example:
// entry 7 on a page of 5 entries becomes 4.
void TQVXBTree::GetValueAtEntryNumbers(int32_t session_id, const TQVXKeyPath& key_path, uint8_t* value) {
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, root_page_no_);
  for (int32_t level = 0;; ++level) {
    if (level >= TQVXKeyPath::kMaxLevels) {
      throw EQVXException(20319, "Index error: the tree is deeper than 32 levels");
    }
    const int32_t count = page.GetEntryCount();
    if (count == 0) throw EQVXException(20025, "Index error: page is empty");
    int32_t n = level < key_path.LevelCount() ? key_path.Level(level).EntryNo : 0;
    if (n < 0) n = 0;
    if (n > count - 1) n = count - 1;
    if (page.GetIsLeaf()) {
      std::memcpy(value, page.EntryValue(n), key_ref_->ValueSize());
      return;
    }
    page.GetBTreePage(session_id, page.EntryChild(n));
  }
}

// A walk of more steps than there are pages plus one must be going round a cycle in the links;
// with no page count the bound falls back to INT32_MAX.
int64_t TQVXBTree::MaxWalk() const {
  const int64_t pages = page_manager_->GetPageCount();
  return pages > 0 ? pages + 1 : INT32_MAX;
}

// Returns the path's 1-based entry number over the whole tree: the position in its leaf plus the
// counts of all prior leaves, found by following prior links. Example: entry 2 with prior leaves
// of 10 and 8 entries gives 3 + 18 = 21.
int64_t TQVXBTree::EntryNumberOfPath(int32_t session_id, const TQVXKeyPath& key_path) {
  if (key_path.LevelCount() <= 0) throw EQVXException(kNumberOfEmptyPath, "Index error: invalid position");
  const TQVXKeyPathLevel& leaf = key_path.Level(key_path.LevelCount() - 1);
  int64_t number = static_cast<int64_t>(leaf.EntryNo) + 1;
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, leaf.PageNo);
  const int64_t max_walk = MaxWalk();
  for (int64_t steps = 0; page.GetPrevPageNo() != -1; ++steps) {
    if (steps > max_walk) {
      throw EQVXException(kLeafWalkCycle, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                          {page.GetPageNo(), 0});
    }
    page.GetBTreePage(session_id, page.GetPrevPageNo());
    number += page.GetEntryCount();
  }
  return number;
}

// Inverse of EntryNumberOfPath, walking forward from the first leaf. Example: number 21 over
// leaves of 10, 8 and 5 entries passes the first two (before 18) and copies entry 2 of the third.
// False for number below 1, an empty tree or a number past the last entry.
bool TQVXBTree::GetValueAtEntryNumber(int32_t session_id, int64_t number, uint8_t* value) {
  TQVXKeyPath key_path;
  if (number < 1 || !GoFirst(session_id, key_path)) return false;
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, key_path.Level(key_path.LevelCount() - 1).PageNo);
  int64_t before = 0;
  const int64_t max_walk = MaxWalk();
  for (int64_t steps = 0;; ++steps) {
    const int32_t count = page.GetEntryCount();
    if (number <= before + count) {
      std::memcpy(value, page.EntryValue(static_cast<int32_t>(number - before - 1)), key_ref_->ValueSize());
      return true;
    }
    before += count;
    if (page.GetNextPageNo() == -1) return false;
    if (steps > max_walk) {
      throw EQVXException(kForwardLeafWalkCycle,
                          "Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                          {page.GetPageNo(), 0});
    }
    page.GetBTreePage(session_id, page.GetNextPageNo());
  }
}

// Estimates the keys between two bounds from the relative positions of a forward seek to the lower
// bound and a backward seek to the upper one, scaled by record_count, rounded and clamped to
// 0..record_count. Example: positions 0.25 and 0.75 with 1000 records give 500.
int64_t TQVXBTree::EstimateKeyCount(int32_t session_id, TQVXScanConditionKind lower_kind,
                                    const uint8_t* lower_key, TQVXScanConditionKind upper_kind,
                                    const uint8_t* upper_key, int64_t record_count) {
  TQVXKeyPath key_path;
  if (!Seek(session_id, true, lower_key, lower_kind, key_path)) return 0;
  const double p1 = key_path.GetRelativePosition();
  if (!Seek(session_id, false, upper_key, upper_kind, key_path)) return 0;
  const double p2 = key_path.GetRelativePosition();
  const double estimate = std::round((p2 - p1) * static_cast<double>(record_count));
  // The negated test also maps a NaN estimate to 0.
  if (!(estimate > 0)) return 0;
  if (estimate >= static_cast<double>(record_count)) return record_count;
  return static_cast<int64_t>(estimate);
}

void TQVXBTree::CheckIntegrity(int32_t session_id) {
  // A root number of -1 means no tree has been set.
  if (root_page_no_ == -1) throw EQVXException(kNoTree, "Invalid page number");
  TQVXKeyPath key_path;
  TQVXBTreePage root(*page_manager_, *key_ref_);
  root.GetBTreePage(session_id, root_page_no_);
  root.CheckIntegrity(session_id, key_path);
}

}  // namespace qvx
