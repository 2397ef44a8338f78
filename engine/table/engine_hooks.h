#pragma once
// TQVXEngineHooks: the parts that upper layers of the engine lend to the lower ones, kept in one
// context instead of process-wide pointers: the parser of default-value expressions and of cursor
// filter conditions (the SQL layer's), the factory of the nodes that reach beyond one row (the
// query layer's), the table opener behind LASTAUTOINC (the table component's), the dialogs
// through which the components ask a person (the application's), and the engine's options (the
// switches of its fast paths and its limits, engine_options.h). The engine globals hold one
// context for the program; each engine session carries a pointer to it, and an expression is
// parsed with the context of the session it belongs to. A test builds its own. The context borrows
// every part it names.

namespace qvx {

class TQVXAutoincTableOpener;
class TQVXDefaultExpressionParser;
class TQVXEngineDialogs;
struct TQVXEngineOptions;
class TQVXQueryNodeFactory;
class TQVXRecordConditionParser;

struct TQVXEngineHooks {
  TQVXDefaultExpressionParser* DefaultExpressionParser = nullptr;
  TQVXRecordConditionParser* RecordConditionParser = nullptr;
  // nullptr: subqueries and aggregates raise "not supported yet" where the grammar meets them.
  TQVXQueryNodeFactory* QueryNodeFactory = nullptr;
  TQVXAutoincTableOpener* AutoincTableOpener = nullptr;
  // nullptr: the components show nothing and answer every question No.
  TQVXEngineDialogs* Dialogs = nullptr;
  // nullptr: the defaults (EngineOptionsOf). Borrowed like the rest, so that whoever lends them may
  // turn a fast path off between two statements.
  const TQVXEngineOptions* Options = nullptr;
};

}  // namespace qvx
