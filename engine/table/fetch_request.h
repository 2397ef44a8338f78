#pragma once
// TQVXFetchRequest: one step of a record manager or of navigation in index order. The caller
// fills the mode, the order (IndexID, -1 for physical order), the current record and where it
// stands (BOF / EOF); the step writes the record found into Buffer and reports the result.
// A step from a record that is gone starts from that record's key, made from StandingRecord: the
// record as the caller last read it, lent rather than copied into Buffer, since a step rarely
// needs it (nullptr: Buffer holds it).
// A step in index order that a walk makes record after record may read the record through the
// walk's page hold (Hold, nullptr: none), as the walk's reads in physical order do.

#include <cstdint>

#include "engine/storage/record_id.h"

namespace qvx {

class TQVXRecordPageHold;

enum TQVXGetMode : uint8_t {
  gmCurrent = 0,
  gmNext = 1,
  gmPrior = 2,
};

enum TQVXFetchResult : uint8_t {
  frOK = 0,
  frNoRecord = 1,       // nothing before the position
  frEmptyTable = 2,     // the table is empty, or nothing after the position
  frRecordDeleted = 3,  // the record named by RecordID no longer exists
};

struct TQVXFetchRequest {
  TQVXGetMode Mode = gmCurrent;
  int32_t IndexID = -1;
  TQVXRecordID RecordID;
  uint8_t* Buffer = nullptr;
  const uint8_t* StandingRecord = nullptr;
  uint8_t BOF = 0;
  uint8_t EOF_ = 0;  // EOF is a macro of <cstdio>
  TQVXFetchResult Result = frOK;
  TQVXRecordPageHold* Hold = nullptr;
};

}  // namespace qvx
