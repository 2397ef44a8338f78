/*
 * Points the engine hooks' default-value and record-condition parser slots at the objects the SQL
 * layer's two parser accessors return.
 */
#include "engine/expressions/sql_engine_hooks.h"

#include "engine/expressions/cursor_condition.h"
#include "engine/expressions/expression.h"
#include "engine/table/engine_hooks.h"

namespace qvx {

void InstallSqlEngineHooks(TQVXEngineHooks& hooks) {
  hooks.DefaultExpressionParser = &SqlDefaultExpressionParser();
  hooks.RecordConditionParser = &SqlRecordConditionParser();
}

}  // namespace qvx
