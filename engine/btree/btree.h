#pragma once
// TQVXBTree: a B+-tree driven from its root page, as the index classes use it: the tree-level
// insert, delete, find and seek, the moves of a key path to the first, last, next and prior
// entry, the entry at a path, entry numbers, estimates and the integrity check.
//
// The caller owns the key reference and the root page number (-1: no tree yet) and checks that
// a root exists before it asks for anything, so that each index raises its own errors.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/btree/btree_key_ref.h"
#include "engine/btree/key_path.h"
#include "engine/schema/scan_condition_kind.h"
#include "engine/storage/page_manager.h"

namespace qvx {

// Native codes of the key path moves of one index class ("Index error: invalid position" for
// an empty path, "Index error: invalid page number" for a missing sibling link).
struct TQVXBTreeMoveErrors {
  int32_t NextEmptyPath;
  int32_t NextBadLink;
  int32_t PriorEmptyPath;
  int32_t PriorBadLink;
};

class TQVXBTree {
 public:
  TQVXBTree(TQVXPageManager& page_manager, TQVXBTreeKeyRef& key_ref, const TQVXBTreeMoveErrors& move_errors)
      : page_manager_(&page_manager), key_ref_(&key_ref), move_errors_(move_errors) {}

  TQVXPageManager& PageManager() const { return *page_manager_; }
  TQVXBTreeKeyRef& KeyRef() const { return *key_ref_; }
  int32_t RootPageNo() const { return root_page_no_; }
  void SetRootPageNo(int32_t page_no) { root_page_no_ = page_no; }

  // A new empty root leaf for the session (dirty); its number becomes the root page number.
  int32_t CreateRoot(int32_t session_id);
  // Frees every page of the tree; the root too unless keep_root, in which case it becomes an
  // empty root leaf again.
  void FreePages(int32_t session_id, bool keep_root);

  void AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value);
  // Fills a tree whose root is an empty leaf from entries already in tree order (key, then
  // value), each the key followed by the value: full leaves from left to right, then the nodes
  // above them level by level, the top level in the root page. No entry is searched for from
  // the root, and no page is split.
  void FillInOrder(int32_t session_id, const std::vector<const uint8_t*>& entries);
  // False when no entry holds this key with this value.
  bool RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* value);
  // The entry with this key and this value (key nullptr: the value alone).
  bool FindKey(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path);
  // The first (forward) or last (backward) entry that satisfies key <kind> key.
  bool Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
            TQVXKeyPath& key_path);

  // The place that the entry (key, value) has in tree order, whether the tree holds it or not:
  // key_path names that entry (true), or the entry before which it would go in (false; the
  // leaf's EntryNo may equal its entry count, past its last entry). An empty tree leaves
  // key_path empty. Paths to places compare with paths to entries as the places lie.
  bool FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path);
  // The first entry after (forward) or the last entry before (backward) the place that the
  // entry (key, value) has in tree order, whether the tree holds that entry or not: where a
  // walk goes on from an entry that has been removed. False when there is none.
  bool SeekBeside(int32_t session_id, bool forward, const uint8_t* key, const uint8_t* value,
                  TQVXKeyPath& key_path);

  // The unique check before an insert: whether an entry holds the key (Seek of sckEqual). When
  // none does, insert_path receives where the key goes in, for AddKeyAt, if the key lies
  // strictly between two entries of one leaf; else it is left empty.
  bool HasKey(int32_t session_id, const uint8_t* key, TQVXKeyPath& insert_path);
  // AddKey starting from the position HasKey found for this key. The position is used only
  // while it provably still holds: every page on it is where the path says (each node's entry
  // still leads to the next page, with the entry counts recorded) and the key still lies
  // strictly between the leaf's two entries around it; else the key descends from the root.
  void AddKeyAt(int32_t session_id, const uint8_t* key, const uint8_t* value, const TQVXKeyPath& insert_path);
  // Seek's forward equal search looked up in the leaf that near ends on alone (near a path of
  // this tree, taken while the tree held the same entries): true when that leaf settles the
  // answer, because key lies after its first entry and not after its last; found then tells
  // whether the key is there, and key_path is set to its first entry when it is (value, unless
  // nullptr, receives that entry's value). A key past that leaf's last entry is looked up in the
  // next leaf under the same parent, which settles it when the key is not past its last entry
  // either: keys sought in ascending order go from leaf to leaf without a descent. False
  // (nothing set) when neither leaf can tell: the caller seeks from the root.
  bool SeekEqualInLeaf(int32_t session_id, const uint8_t* key, const TQVXKeyPath& near, TQVXKeyPath& key_path,
                       bool& found, uint8_t* value = nullptr);

  bool GoFirst(int32_t session_id, TQVXKeyPath& key_path);
  bool GoLast(int32_t session_id, TQVXKeyPath& key_path);
  // The next or prior entry in key order; false (the path unchanged) at the end. Sibling pages
  // that are missing or empty raise the bad-link error.
  bool GoNext(int32_t session_id, TQVXKeyPath& key_path);
  bool GoPrior(int32_t session_id, TQVXKeyPath& key_path);

  // Key and value (either may be nullptr) of the entry at the path's deepest level. An empty
  // path, or one whose entry no longer exists, raises "Index error: invalid position" with
  // empty_path_error.
  void GetEntryAtPath(int32_t session_id, const TQVXKeyPath& key_path, uint8_t* key, uint8_t* value,
                      int32_t empty_path_error);
  void SetValueAtPath(int32_t session_id, const TQVXKeyPath& key_path, const uint8_t* value,
                      int32_t empty_path_error);
  // The entries of the leaf at the path's deepest level, seen with the page taken once: look
  // gets the first entry's key, the distance from one entry to the next and the entry count,
  // valid only during the call. Not a leaf: "Index error: invalid position" with
  // empty_path_error.
  struct LeafEntries {
    const uint8_t* FirstKey;
    int32_t KeySize;
    int32_t EntrySize;
    int32_t Count;
  };
  void LookAtLeaf(int32_t session_id, const TQVXKeyPath& key_path,
                  const std::function<void(const LeafEntries&)>& look, int32_t empty_path_error);
  // LookAtLeaf for a look called once per leaf of a walk (a key's entries read leaf by leaf):
  // the look is called straight, without a std::function made for it.
  template <class Look>
  void LookAtLeafWith(int32_t session_id, const TQVXKeyPath& key_path, const Look& look,
                      int32_t empty_path_error) {
    LookAtLeafThrough(
        session_id, key_path,
        [](const void* context, const LeafEntries& entries) {
          (*static_cast<const Look*>(context))(entries);
        },
        &look, empty_path_error);
  }
  // GoLast and LookAtLeaf in one descent, the last leaf taken once; false (look not called) for
  // an empty tree.
  bool LookAtLastLeaf(int32_t session_id, TQVXKeyPath& key_path,
                      const std::function<void(const LeafEntries&)>& look);
  // GoFirst and LookAtLeaf in one descent, the first leaf taken once; false (look not called)
  // for an empty tree.
  bool LookAtFirstLeaf(int32_t session_id, TQVXKeyPath& key_path,
                       const std::function<void(const LeafEntries&)>& look);
  // GetEntryAtPath and SetValueAtPath with the page taken once: change gets the entry's key and
  // its value to rewrite in place, and returns whether it wrote. A change that throws must
  // throw before it writes.
  void ChangeValueAtPath(int32_t session_id, const TQVXKeyPath& key_path,
                         const std::function<bool(const uint8_t* key, uint8_t* value)>& change,
                         int32_t empty_path_error);
  // Follows the path's entry numbers from the root (its page numbers are not used, as in a path
  // made by SetApproxPosition) and copies the leaf value reached. Entry numbers outside a page
  // are brought into it, and a path shorter than the tree continues through first entries.
  void GetValueAtEntryNumbers(int32_t session_id, const TQVXKeyPath& key_path, uint8_t* value);

  // 1-based number of the path's entry in key order, counted along the leaf level.
  int64_t EntryNumberOfPath(int32_t session_id, const TQVXKeyPath& key_path);
  // The value of the entry with the 1-based number; false past the last entry.
  bool GetValueAtEntryNumber(int32_t session_id, int64_t number, uint8_t* value);

  // Entries between a lower and an upper bound, estimated from the relative positions of the
  // two seeks and cut to 0..record_count; 0 when either seek fails.
  int64_t EstimateKeyCount(int32_t session_id, TQVXScanConditionKind lower_kind, const uint8_t* lower_key,
                           TQVXScanConditionKind upper_kind, const uint8_t* upper_key, int64_t record_count);

  // Raises the integrity errors of the first fault found.
  void CheckIntegrity(int32_t session_id);

 private:
  using LeafLook = void (*)(const void* context, const LeafEntries& entries);
  // LookAtLeaf with the look as a plain function and its context.
  void LookAtLeafThrough(int32_t session_id, const TQVXKeyPath& key_path, LeafLook look, const void* context,
                         int32_t empty_path_error);
  // LookAtFirstLeaf (last false) and LookAtLastLeaf (last true): one descent along the tree's
  // first or last entries.
  bool LookAtEdgeLeaf(int32_t session_id, TQVXKeyPath& key_path,
                      const std::function<void(const LeafEntries&)>& look, bool last);
  bool MoveSideways(int32_t session_id, TQVXKeyPath& key_path, bool forward);
  // Upper bound of leaf walks: a longer walk runs in a cycle.
  int64_t MaxWalk() const;

  TQVXPageManager* page_manager_;
  TQVXBTreeKeyRef* key_ref_;
  TQVXBTreeMoveErrors move_errors_;
  int32_t root_page_no_ = -1;
};

}  // namespace qvx
