#pragma once
// A filter condition of a cursor written as text: the expression, parsed against the cursor's
// fields, decides per record buffer whether the record passes. The table data reaches it only
// through TQVXRecordCondition, and parses texts through the parser registered here.

#include <string_view>

#include "engine/sql/cursor_column_source.h"
#include "engine/sql/expression.h"
#include "engine/table/record_condition.h"

namespace qvx {

class TQVXCursorCondition final : public TQVXRecordCondition {
 public:
  // Parses as a cursor filter: one condition and nothing after it; unknown fields raise at once.
  TQVXCursorCondition(TQVXCursor& cursor, std::string_view text, bool ignore_case, bool partial_compare);

  // Points the column references at the buffer and evaluates; a null result does not pass.
  bool Evaluate(const uint8_t* record_buffer) override;
  // Finds the columns again in this cursor's fields.
  void Bind(TQVXCursor& cursor) override;

  TQVXExpression& Expression() { return expression_; }

 private:
  TQVXCursorColumnSource source_;
  TQVXExpression expression_;
};

// Registers the condition parser with the table data; idempotent.
void RegisterRecordConditionParser();

}  // namespace qvx
