// TQVXTableData: reading a key run; the class is in table_data.h. Every row of one key read from
// the index's leaves in one pass, under the table's lock.

#include "engine/table/btree_record_index.h"
#include "engine/table/cursor.h"
#include "engine/table/index_manager.h"
#include "engine/table/key_run.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

bool TQVXTableData::ReadKeyRun(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                               TQVXKeyRun& run) {
  if (cursor.IsRestricted() || !cursor.IsIndexActive() || key_buffer == nullptr) return false;
  TQVXTableLock lock(*this);
  auto* index = dynamic_cast<TQVXBTreeRecordIndex*>(&index_manager_->GetIndex(cursor.IndexID()));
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

}  // namespace qvx
