/*
 * Builds a cursor's record conditions from a filter text, from one field comparison or from a
 * Locate key list. Each is an expression over a column source that wraps the cursor. It also
 * provides the one parser through which table data turns filter texts into such conditions.
 */
#include "engine/expressions/cursor_condition.h"

#include <memory>

#include "engine/table/cursor.h"
#include "engine/table/record_condition_parser.h"
#include "engine/table/session.h"

namespace qvx {

TQVXCursorCondition::TQVXCursorCondition(TQVXCursor& cursor, std::string_view text, bool ignore_case,
                                         bool partial_compare)
    : TQVXExpressionCondition(expression_), source_(cursor) {
  // The engine hooks come from the cursor's session, when there is one, and are set before
  // parsing.
  if (cursor.Session() != nullptr) expression_.SetEngineHooks(cursor.Session()->EngineHooks());
  expression_.ParseFilter(&source_, text, ignore_case, partial_compare);
}

TQVXCursorCondition::TQVXCursorCondition(TQVXCursor& cursor, std::string_view field_name,
                                         uint8_t operator_code, const TQVXVariant& value)
    : TQVXExpressionCondition(expression_), source_(cursor) {
  expression_.BuildFieldComparison(&source_, field_name, operator_code, value);
}

std::unique_ptr<TQVXCursorCondition> TQVXCursorCondition::LocateCondition(TQVXCursor& cursor,
                                                                          std::string_view field_names,
                                                                          const rtl::Variant& key_values,
                                                                          bool ignore_case,
                                                                          bool partial_key) {
  // The private constructor leaves the expression empty, so the Locate condition is built onto it
  // afterwards.
  std::unique_ptr<TQVXCursorCondition> condition(new TQVXCursorCondition(cursor));
  condition->expression_.BuildLocateCondition(&condition->source_, field_names, key_values, ignore_case,
                                              partial_key);
  return condition;
}

void TQVXCursorCondition::Bind(TQVXCursor& cursor) {
  // The source is pointed at the new cursor before binding, so every column name is looked up
  // again in that cursor's fields.
  source_.SetCursor(cursor);
  BindExpression(source_, nullptr);
}

namespace {

class CursorConditionParser final : public TQVXRecordConditionParser {
 public:
  std::unique_ptr<TQVXRecordCondition> ParseCondition(TQVXCursor& cursor, std::string_view text,
                                                      bool ignore_case, bool partial_compare) override {
    return std::make_unique<TQVXCursorCondition>(cursor, text, ignore_case, partial_compare);
  }
};

}  // namespace

TQVXRecordConditionParser& SqlRecordConditionParser() {
  // A function-local static gives one parser for the process, built on the first call.
  static CursorConditionParser parser;
  return parser;
}

}  // namespace qvx
