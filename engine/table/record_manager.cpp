/*
 * Default behaviour shared by record managers: batch reads loop over FetchRecord, holding reads
 * ignore the hold, and copying a read record is declined.
 */
#include "engine/table/record_manager.h"

#include <cstddef>

#include "engine/table/record_page_hold.h"

namespace qvx {

bool TQVXBaseRecordManager::FetchRecords(int32_t session_id, const TQVXRecordID* ids, int32_t count,
                                         uint8_t* rows, int32_t row_size) {
  for (int32_t i = 0; i < count; ++i) {
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    request.RecordID = ids[i];
    request.Buffer = rows + static_cast<ptrdiff_t>(i) * row_size;
    FetchRecord(session_id, request);
    // Stops at the first failed read; rows already filled stay written, later ones untouched.
    if (request.Result != frOK) return false;
  }
  return true;
}

bool TQVXBaseRecordManager::CopyReadRecord(const uint8_t*, uint8_t*) const {
  return false;
}

void TQVXBaseRecordManager::FetchHolding(int32_t session_id, TQVXFetchRequest& request, TQVXRecordPageHold&) {
  FetchRecord(session_id, request);
}

}  // namespace qvx
