#include "engine/sql/sql_engine_hooks.h"

#include "engine/sql/cursor_condition.h"
#include "engine/sql/expression.h"
#include "engine/table/engine_hooks.h"

namespace qvx {

// Points an engine's expression and record-condition parser hooks at this SQL layer's process-wide
// parsers.
void InstallSqlEngineHooks(TQVXEngineHooks& hooks) {
  hooks.DefaultExpressionParser = &SqlDefaultExpressionParser();
  hooks.RecordConditionParser = &SqlRecordConditionParser();
}

}  // namespace qvx
