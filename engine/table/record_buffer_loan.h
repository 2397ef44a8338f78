#pragma once
// TQVXRecordBufferLoan: lends a record buffer of the caller to a cursor while the loan lives and
// gives the cursor its previous buffer back when the loan ends, also when the work in between
// throws. Loans nest: each puts back what it found.
//
// TQVXStandingRecordLoan: the same for the record the cursor stands on, lent beside the buffer
// a step reads into.
//
// TQVXOldRecordBufferLoan: the same for the record as editing found it, which a post compares
// and updates against: the caller frees its copy after the post, so the cursor must not keep it.
// These loans are the only way to point a cursor at a buffer: the owner of the buffer holds the
// loan, so the cursor never keeps a pointer past the buffer's life.

#include <cstdint>

#include "engine/table/cursor.h"

namespace qvx {

class TQVXRecordBufferLoan {
 public:
  TQVXRecordBufferLoan(TQVXCursor& cursor, uint8_t* buffer) : cursor_(cursor), saved_(cursor.record_buffer_) {
    cursor.record_buffer_ = buffer;
  }
  ~TQVXRecordBufferLoan() { cursor_.record_buffer_ = saved_; }
  TQVXRecordBufferLoan(const TQVXRecordBufferLoan&) = delete;
  TQVXRecordBufferLoan& operator=(const TQVXRecordBufferLoan&) = delete;

 private:
  TQVXCursor& cursor_;
  uint8_t* saved_;
};

// Lends the caller's copy of the record the cursor stands on, for a step that reads into
// another buffer (see TQVXCursor::StandingRecord); nullptr: the record buffer holds it.
class TQVXStandingRecordLoan {
 public:
  TQVXStandingRecordLoan(TQVXCursor& cursor, const uint8_t* record)
      : cursor_(cursor), saved_(cursor.standing_record_) {
    cursor.standing_record_ = record;
  }
  ~TQVXStandingRecordLoan() { cursor_.standing_record_ = saved_; }
  TQVXStandingRecordLoan(const TQVXStandingRecordLoan&) = delete;
  TQVXStandingRecordLoan& operator=(const TQVXStandingRecordLoan&) = delete;

 private:
  TQVXCursor& cursor_;
  const uint8_t* saved_;
};

class TQVXOldRecordBufferLoan {
 public:
  TQVXOldRecordBufferLoan(TQVXCursor& cursor, uint8_t* buffer)
      : cursor_(cursor), saved_(cursor.old_record_buffer_) {
    cursor.old_record_buffer_ = buffer;
  }
  ~TQVXOldRecordBufferLoan() { cursor_.old_record_buffer_ = saved_; }
  TQVXOldRecordBufferLoan(const TQVXOldRecordBufferLoan&) = delete;
  TQVXOldRecordBufferLoan& operator=(const TQVXOldRecordBufferLoan&) = delete;

 private:
  TQVXCursor& cursor_;
  uint8_t* saved_;
};

}  // namespace qvx
