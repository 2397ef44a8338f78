// The unique check and the insert of one key sharing a single descent: the check remembers
// where the key goes in, the insert starts there once it has made sure the place still holds.
#include "engine/btree/btree.h"
#include "engine/btree/btree_page.h"

namespace qvx {

bool TQVXBTree::HasKey(int32_t session_id, const uint8_t* key, TQVXKeyPath& insert_path) {
  insert_path.Clear();
  TQVXBTreePage page(*page_manager_, *key_ref_);
  page.GetBTreePage(session_id, root_page_no_);
  TQVXEntrySearch result;
  while (!page.GetIsLeaf()) {
    const int32_t count = page.GetEntryCount();
    if (count == 0) {
      insert_path.Clear();
      return false;
    }
    const int32_t n = page.SearchEntry(false, session_id, key, nullptr, 1, result, TQVXEqualEntry::First);
    if (result == TQVXEntrySearch::Found) {
      // Equal keys may spread over several children: the seek walks them.
      insert_path.Clear();
      TQVXKeyPath seek_path;
      return Seek(session_id, true, key, sckEqual, seek_path);
    }
    // No separator equals the key: its range is this one child, as the seek and the insert agree.
    const int32_t child = n - 1 < 0 ? 0 : n - 1;
    insert_path.PushLevel(page.GetPageNo(), child, count);
    page.GetBTreePage(session_id, page.EntryChild(child));
  }
  const int32_t count = page.GetEntryCount();
  const int32_t n =
      count == 0 ? 0 : page.SearchEntry(true, session_id, key, nullptr, 0, result, TQVXEqualEntry::First);
  if (count > 0 && result == TQVXEntrySearch::Found) {
    insert_path.Clear();
    return true;
  }
  // Pages of a file other processes change are read afresh by each descent: the place is kept
  // only where this process alone changes the tree. Cut keys compare by their records in a leaf
  // and by their cut bytes in a node, so a place between two of them proves nothing.
  if (n > 0 && n < count && !page_manager_->MultiUser() && key_ref_->KeySize() == key_ref_->FullKeySize()) {
    insert_path.PushLevel(page.GetPageNo(), n, count);
  } else {
    insert_path.Clear();
  }
  return false;
}

void TQVXBTree::AddKeyAt(int32_t session_id, const uint8_t* key, const uint8_t* value,
                         const TQVXKeyPath& insert_path) {
  const int32_t levels = insert_path.LevelCount();
  if (levels == 0 || insert_path.Level(0).PageNo != root_page_no_) {
    AddKey(session_id, key, value);
    return;
  }
  // The nodes passed, for the split of a full leaf, exactly as a descent records them.
  TQVXKeyPath key_path;
  TQVXBTreePage page(*page_manager_, *key_ref_);
  for (int32_t i = 0; i < levels; ++i) {
    const TQVXKeyPathLevel& level = insert_path.Level(i);
    page.GetBTreePage(session_id, level.PageNo);
    const bool leaf_level = i == levels - 1;
    bool holds = page.GetIsLeaf() == leaf_level && page.GetEntryCount() == level.EntryCount;
    if (holds && !leaf_level) holds = page.EntryChild(level.EntryNo) == insert_path.Level(i + 1).PageNo;
    if (holds && leaf_level) {
      const int32_t n = level.EntryNo;
      holds = n > 0 && n < level.EntryCount && page.CompareKey(true, session_id, key, n - 1) > 0 &&
              page.CompareKey(true, session_id, key, n) < 0;
    }
    if (!holds) {
      page.ReleaseBTreePage();
      AddKey(session_id, key, value);
      return;
    }
    if (!leaf_level) key_path.PushLevel(level.PageNo, level.EntryNo, level.EntryCount);
  }
  // Between two entries of the leaf the key belongs to this leaf alone, and at that place
  // whatever its reference: the leaf's own insert would put it here.
  page.InsertEntry(key, value, insert_path.Level(levels - 1).EntryNo);
  if (page.IsOverfull()) {
    page.Split(session_id, key_path);
  } else {
    page.SetDirty(true);
  }
}

}  // namespace qvx
