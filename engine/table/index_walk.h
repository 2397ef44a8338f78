#pragma once
// TQVXIndexWalkVisitor: what a walk over every entry of an index, in key order, shows its
// reader. The walk takes each leaf page once and hands over its entries as they lie there (the
// key, laid out as the index's key reference says, then the record's id), so a reader that
// needs only the indexed values never reads a record, and one that needs the records reads each
// by its id without stepping a cursor. The pointers are valid only during the call.

#include "engine/btree/btree.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXIndexWalkVisitor {
 public:
  virtual ~TQVXIndexWalkVisitor() = default;
  // Before the first leaf: how the index lays out its keys. False: the reader cannot use this
  // index, and the walk ends without a leaf.
  virtual bool Start(const TQVXRecordKeyRef& key_ref) = 0;
  virtual void Leaf(const TQVXBTree::LeafEntries& entries) = 0;
};

}  // namespace qvx
