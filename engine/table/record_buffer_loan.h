#pragma once
// TQVXRecordBufferLoan: lends a record buffer of the caller to a cursor while the loan lives and
// gives the cursor its previous buffer back when the loan ends, also when the work in between
// throws. Loans nest: each puts back what it found.
//
// TQVXOldRecordBufferLoan: the same for the record as editing found it, which a post compares
// and updates against: the caller frees its copy after the post, so the cursor must not keep it.

#include <cstdint>

#include "engine/table/cursor.h"

namespace qvx {

class TQVXRecordBufferLoan {
 public:
  // standing_record: the caller's copy of the record the cursor stands on, when buffer holds
  // another (see TQVXCursor::StandingRecord); nullptr: buffer holds it.
  TQVXRecordBufferLoan(TQVXCursor& cursor, uint8_t* buffer, const uint8_t* standing_record = nullptr)
      : cursor_(cursor), saved_(cursor.record_buffer_), saved_standing_(cursor.standing_record_) {
    cursor.record_buffer_ = buffer;
    cursor.standing_record_ = standing_record;
  }
  ~TQVXRecordBufferLoan() {
    cursor_.record_buffer_ = saved_;
    cursor_.standing_record_ = saved_standing_;
  }
  TQVXRecordBufferLoan(const TQVXRecordBufferLoan&) = delete;
  TQVXRecordBufferLoan& operator=(const TQVXRecordBufferLoan&) = delete;

 private:
  TQVXCursor& cursor_;
  uint8_t* saved_;
  const uint8_t* saved_standing_;
};

class TQVXOldRecordBufferLoan {
 public:
  TQVXOldRecordBufferLoan(TQVXCursor& cursor, uint8_t* buffer)
      : cursor_(cursor), saved_(cursor.OldRecordBuffer()) {
    cursor.SetOldRecordBuffer(buffer);
  }
  ~TQVXOldRecordBufferLoan() { cursor_.SetOldRecordBuffer(saved_); }
  TQVXOldRecordBufferLoan(const TQVXOldRecordBufferLoan&) = delete;
  TQVXOldRecordBufferLoan& operator=(const TQVXOldRecordBufferLoan&) = delete;

 private:
  TQVXCursor& cursor_;
  uint8_t* saved_;
};

}  // namespace qvx
