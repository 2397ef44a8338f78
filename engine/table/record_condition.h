#pragma once
// A condition on a record buffer: a cursor's filter, the query engine's extra row condition or
// the data set's record filter. The expression layer sits above the table data and supplies
// its expressions through this interface.

#include <cstdint>

namespace qvx {

class TQVXCursor;

class TQVXRecordCondition {
 public:
  virtual ~TQVXRecordCondition() = default;
  // Whether the record held in record_buffer passes.
  virtual bool Evaluate(const uint8_t* record_buffer) = 0;
  // Makes the condition's column references read this cursor's fields. Conditions that find
  // their fields by other means need nothing here.
  virtual void Bind(TQVXCursor& /*cursor*/) {}
};

}  // namespace qvx
