// TQVXTableData: reading a key's rows; the class is in table_data.h. Every row of one key (or of a
// range of the index) read from the index's leaves in one pass (a key run), or one record at a
// time through the index.

#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/cursor.h"
#include "engine/table/fetch_request.h"
#include "engine/table/index_manager.h"
#include "engine/table/key_row_walk.h"
#include "engine/table/key_run.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

bool TQVXTableData::ReadKeyRun(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                               TQVXKeyRun& run) {
  // The query's row condition is the reader's to test on the run's rows; anything else that
  // hides records from the cursor refuses the run.
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  if (cursor.HasRange() || cursor.IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr || !cursor.IsIndexActive() || key_buffer == nullptr)
    return false;
  TQVXTableLock lock(*this);
  TQVXBTreeRecordIndex* index = index_manager_->GetIndex(cursor.IndexID()).AsRecordIndex();
  if (index == nullptr || index->KeyRef() == nullptr || index->Tree().RootPageNo() == -1) return false;
  if (record_manager_->RecordCount() == 0) {
    run.Count = 0;
    return true;
  }
  if (!index->ReadKeyRun(cursor.SessionID(), key_buffer, key_field_count, record_manager_->PositionStamp(),
                         run))
    return false;
  records_read_ += run.Count;
  return true;
}

bool TQVXTableData::ReadRangeRun(TQVXCursor& cursor, const TQVXScanSearchCondition& start,
                                 const TQVXScanSearchCondition* stop, TQVXKeyRun& run) {
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  if (cursor.HasRange() || cursor.IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr || !cursor.IsIndexActive() ||
      start.IndexID != cursor.IndexID() || (stop != nullptr && stop->IndexID != cursor.IndexID()))
    return false;
  TQVXTableLock lock(*this);
  TQVXBTreeRecordIndex* index = index_manager_->GetIndex(cursor.IndexID()).AsRecordIndex();
  if (index == nullptr || index->KeyRef() == nullptr) return false;
  run.Count = 0;
  run.RowSize = GetRecordBufferSize();
  if (record_manager_->RecordCount() == 0 || index->Tree().RootPageNo() == -1) return true;
  // The range's entries, leaf by leaf, and then their records, those on one page read together.
  std::vector<TQVXRecordID> ids;
  index->WalkRange(cursor.SessionID(), start, stop, ids, [&run](const std::vector<TQVXRecordID>& leaf) {
    for (const TQVXRecordID& id : leaf) run.AddRecordID(id);
  });
  if (run.Count == 0) return true;
  if (!record_manager_->FetchRecords(cursor.SessionID(), run.RecordIDs.data(), run.Count, run.RowRoom(),
                                     run.RowSize))
    throw EQVXException(20170, "Cannot retreive record for index");
  records_read_ += run.Count;
  return true;
}

bool TQVXTableData::ReadFirstKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                                    TQVXKeyRowWalk& walk, uint8_t* row) {
  if (!cursor.IsIndexActive() || key_buffer == nullptr || row == nullptr)
    throw EQVXException(10041, "Nil pointer occured");
  TQVXTableLock lock(*this);
  TQVXScanSearchCondition key(true);
  key.Kind = sckEqual;
  key.KeyBuffer = const_cast<uint8_t*>(key_buffer);
  key.KeySize = cursor.KeySize();
  key.KeyFieldCount = key_field_count;
  key.IndexID = cursor.IndexID();
  TQVXRecordID found;
  if (!FindEqualKey(cursor.SessionID(), cursor.IndexID(), key, walk.Position, found)) return false;
  TQVXFetchRequest request;
  request.Mode = gmCurrent;
  request.RecordID = found;
  request.Buffer = row;
  CountRecordRead();
  record_manager_->FetchRecord(cursor.SessionID(), request);
  // The index names the record: one that cannot be read is damage, not the key's end.
  if (request.Result != frOK) throw EQVXException(10026, "Cannot retreive record");
  walk.RecordID = found;
  walk.Steps = 1;
  return true;
}

bool TQVXTableData::ReadNextKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                                   TQVXKeyRowWalk& walk, uint8_t* row) {
  if (!cursor.IsIndexActive() || key_buffer == nullptr || row == nullptr)
    throw EQVXException(10041, "Nil pointer occured");
  TQVXTableLock lock(*this);
  TQVXFetchRequest request;
  request.Mode = gmNext;
  request.IndexID = cursor.IndexID();
  request.RecordID = walk.RecordID;
  // row holds the record stepped from, should it be gone meanwhile.
  request.Buffer = row;
  CountRecordRead();
  FetchRecord(cursor.SessionID(), request, &walk.Position, record_manager_->PositionStamp());
  if (request.Result != frOK || request.EOF_ != 0) return false;
  walk.RecordID = request.RecordID;
  if (++walk.Steps > record_manager_->RecordCount() && walk.Steps > GetRecordNoLimit(cursor.SessionID()))
    throw EQVXException(20386,
                        "Table '%s' is damaged and needs repair: a walk over its records took %d steps, more "
                        "than its pages have room for",
                        {TableName(), walk.Steps});
  // The key's records lie together in the index: the first of another key ends them.
  return index_manager_->GetIndex(cursor.IndexID()).CompareRecordKeys(row, key_buffer, key_field_count) == 0;
}

}  // namespace qvx
