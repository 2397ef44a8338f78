#pragma once
// A filter condition of a cursor written as text: the expression, parsed against the cursor's
// fields, decides per record buffer whether the record passes. The table data reaches it only
// through TQVXRecordCondition, and parses texts through the parser registered here.

#include <memory>
#include <string_view>

#include "engine/expressions/cursor_column_source.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/expression_condition.h"
#include "engine/table/record_condition_parser.h"

namespace qvx {

class TQVXCursorCondition final : public TQVXExpressionCondition {
 public:
  // Parses as a cursor filter: one condition and nothing after it; unknown fields raise at once.
  TQVXCursorCondition(TQVXCursor& cursor, std::string_view text, bool ignore_case, bool partial_compare);
  // field_name compared with value (LocateByComparison).
  TQVXCursorCondition(TQVXCursor& cursor, std::string_view field_name, uint8_t operator_code,
                      const TQVXVariant& value);

  // Each ';'-separated field equal to its key value (Locate); an array of values gives one per
  // field.
  static std::unique_ptr<TQVXCursorCondition> LocateCondition(TQVXCursor& cursor,
                                                              std::string_view field_names,
                                                              const rtl::Variant& key_values,
                                                              bool ignore_case, bool partial_key);

  // Finds the columns again in this cursor's fields.
  void Bind(TQVXCursor& cursor) override;

  TQVXExpression& Expression() { return expression_; }

 private:
  explicit TQVXCursorCondition(TQVXCursor& cursor) : TQVXExpressionCondition(expression_), source_(cursor) {}

  TQVXCursorColumnSource source_;
  TQVXExpression expression_;
};

// The filter-condition parser of this layer (one for the process; InstallSqlEngineHooks lends it
// to an engine context). A condition is parsed with the context of the cursor's session.
TQVXRecordConditionParser& SqlRecordConditionParser();

}  // namespace qvx
