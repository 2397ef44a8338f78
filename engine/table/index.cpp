/*
 * Copies index definitions into the index and gives the cursor forms of key maintenance, which
 * pass the cursor's session, record buffers and current record id on to the forms the
 * implementation overrides.
 */
#include "engine/table/index.h"

#include "engine/table/cursor.h"

namespace qvx {

// When index_def already is the index's own copy, the index keeps it; otherwise a fresh copy
// replaces the old one.
void TQVXIndex::Build(TQVXCursor*, TQVXIndexDef& index_def) {
  if (index_def_.get() == &index_def) return;
  auto copy = std::make_unique<TQVXIndexDef>();
  copy->Assign(index_def);
  index_def_ = std::move(copy);
}

void TQVXIndex::KeyReference(const TQVXIndexDef& index_def) {
  auto copy = std::make_unique<TQVXIndexDef>();
  copy->Assign(index_def);
  index_def_ = std::move(copy);
}

void TQVXIndex::InsertKey(TQVXCursor& cursor) {
  InsertKey(cursor.SessionID(), cursor.RecordBuffer(), cursor.CurrentRecordID());
}

void TQVXIndex::DeleteKey(TQVXCursor& cursor) {
  DeleteKey(cursor.SessionID(), cursor.RecordBuffer(), cursor.CurrentRecordID());
}

// The cursor's old buffer gives the key that phase 1 removes.
void TQVXIndex::UpdateKey(TQVXCursor& cursor, int32_t phase) {
  UpdateKey(cursor.SessionID(), cursor.OldRecordBuffer(), cursor.RecordBuffer(), cursor.CurrentRecordID(),
            phase);
}

}  // namespace qvx
