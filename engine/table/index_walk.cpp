/*
 * Walks every entry of a cursor's active index in key order, a leaf page at a time, handing each
 * leaf's entries to a visitor. WalkIndex returns false without calling Leaf when the cursor is
 * restricted or has no active index. It does the same when the index is not a B-tree record index,
 * has no key reference or an empty tree, or when the visitor's Start refuses. The table lock is
 * held for the whole walk.
 */
#include "engine/table/index_walk.h"

#include "engine/table/btree_record_index.h"
#include "engine/table/index_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

bool TQVXTableData::WalkIndex(TQVXCursor& cursor, TQVXIndexWalkVisitor& visitor) {
  if (cursor.IsRestricted() || !cursor.IsIndexActive()) return false;
  TQVXTableLock lock(*this);
  auto* index = dynamic_cast<TQVXBTreeRecordIndex*>(&index_manager_->GetIndex(cursor.IndexID()));
  if (index == nullptr || index->KeyRef() == nullptr || index->Tree().RootPageNo() == -1) return false;
  const int32_t session_id = cursor.SessionID();
  TQVXBTree& tree = index->Tree();
  if (!visitor.Start(*index->KeyRef())) return false;
  TQVXKeyPath path;
  for (bool more = tree.GoFirst(session_id, path); more; more = tree.GoNext(session_id, path)) {
    int32_t count = 0;
    tree.LookAtLeaf(
        session_id, path,
        [&](const TQVXBTree::LeafEntries& entries) {
          count = entries.Count;
          if (count > 0) visitor.Leaf(entries);
        },
        20068);
    // A leaf with no entries ends the walk, and true is still returned.
    if (count == 0) break;
    // From the leaf's last entry the next step lands on the first entry of the leaf after it.
    TQVXKeyPathLevel& leaf = path.Level(path.LevelCount() - 1);
    leaf.EntryNo = count - 1;
    leaf.EntryCount = count;
  }
  return true;
}

}  // namespace qvx
