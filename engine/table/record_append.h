#pragma once
// TQVXRecordAppend: a run of inserts that only add records (and their BLOB values) to a table
// the asker made itself and alone writes to, such as the target of a copy. Held by whoever asked
// the table for it (TQVXTableData::BeginRecordAppend); while it lives the table's engine may put
// each new record and value where the previous one went instead of searching for room.
//
// Finish ends the run and writes what the run kept back (the records counted per page); its
// errors pass on. Without Finish (an error of the copy passes on), the destructor still ends the
// run, and what was kept back stays with the transaction: its commit writes it, reporting any
// failure, and its rollback drops it with the records. Nothing of the rows is ever lost quietly.

#include <cstdint>

#include "engine/core/value_buffer.h"
#include "engine/table/blob_header.h"

namespace qvx {

class TQVXCursor;

class TQVXRecordAppend {
 public:
  TQVXRecordAppend() = default;
  virtual ~TQVXRecordAppend() = default;
  TQVXRecordAppend(const TQVXRecordAppend&) = delete;
  TQVXRecordAppend& operator=(const TQVXRecordAppend&) = delete;

  // Stores a BLOB value's bytes, read for this append alone, in the field of the cursor's new
  // record in buffer: taken over, not copied, when the header's stored size is theirs.
  virtual void SetBlobData(TQVXCursor& cursor, int32_t field_no, uint8_t* buffer,
                           const TQVXBLOBHeader& header, TQVXValueBuffer&& data) = 0;
  // Ends the run; errors pass on (the run is then ended all the same).
  virtual void Finish() = 0;
};

}  // namespace qvx
