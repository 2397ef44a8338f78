#pragma once
// A filter condition of a cursor written as text: the expression, parsed against the cursor's
// fields, decides per record buffer whether the record passes. The table data reaches it only
// through TQVXRecordCondition, and parses texts through the parser registered here.

#include <memory>
#include <string_view>

#include "engine/sql/cursor_column_source.h"
#include "engine/sql/expression.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_condition_parser.h"

namespace qvx {

class TQVXCursorCondition final : public TQVXRecordCondition {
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

  // Points the column references at the buffer and evaluates; a null result does not pass.
  bool Evaluate(const uint8_t* record_buffer) override;
  // Finds the columns again in this cursor's fields.
  void Bind(TQVXCursor& cursor) override;
  bool IsEmpty() const override { return expression_.IsEmpty(); }

  // The index half: the expression offers its AND terms to the table search.
  void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                          int32_t session_id) override {
    expression_.FillScanConditions(index_defs, conditions, session_id, this);
  }
  bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def) override {
    return expression_.MatchIndexColumn(condition, index_def, this);
  }
  void RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1,
                               int32_t keep2) override {
    expression_.RemoveIndexedConditions(conditions, keep1, keep2, this);
  }
  void AddCondition(TQVXExprNode* node) override { expression_.AddCondition(node); }

  TQVXExpression& Expression() { return expression_; }

 private:
  explicit TQVXCursorCondition(TQVXCursor& cursor) : source_(cursor) {}

  TQVXCursorColumnSource source_;
  TQVXExpression expression_;
};

// The filter-condition parser of this layer (one for the process; InstallSqlEngineHooks lends it
// to an engine context). A condition is parsed with the context of the cursor's session.
TQVXRecordConditionParser& SqlRecordConditionParser();

}  // namespace qvx
