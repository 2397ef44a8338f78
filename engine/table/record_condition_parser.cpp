/*
 * Finds the expression layer's condition parser through the cursor's session and that session's
 * engine hooks, and hands it the text with both compare options. A cursor without a session, a
 * session without hooks or hooks without a parser all end in error 30611, not in a condition.
 */
#include "engine/table/record_condition_parser.h"

#include "engine/core/qvx_exception.h"
#include "engine/table/cursor.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/session.h"

namespace qvx {

std::unique_ptr<TQVXRecordCondition> ParseRecordCondition(TQVXCursor& cursor, std::string_view text,
                                                          bool ignore_case, bool partial_compare) {
  const TQVXEngineHooks* hooks = cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr;
  TQVXRecordConditionParser* parser = hooks != nullptr ? hooks->RecordConditionParser : nullptr;
  if (parser == nullptr) {
    throw EQVXException(30611, "Filter conditions are not available: no expression layer is registered");
  }
  return parser->ParseCondition(cursor, text, ignore_case, partial_compare);
}

}  // namespace qvx
