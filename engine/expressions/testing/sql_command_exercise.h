#pragma once
// The SQL fuzz test and the SQL text fuzz target drive the lexer and the expression grammar the
// same way: each command of a text is parsed as a condition and as a value, and what parses is
// evaluated.

#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "platform/rtl/exception.h"

namespace qvx::testing {

// Every command of the lexer's text as a condition and as a value; an engine (or run-time) error
// of one parse ends that parse only, and any other exception goes to the caller.
inline void ParseEachCommand(TQVXLexer& lexer) {
  while (lexer.NextCommand()) {
    TQVXExpression condition;
    try {
      condition.ParseCondition(lexer);
      condition.GetValue(false);
    } catch (const rtl::Exception&) {
    }
    lexer.SetTokenPosition(0);
    TQVXExpression value;
    try {
      value.ParseValue(lexer);
      if (value.Root()) {
        value.GetValue(true);
        value.GetDataType();
        value.GetDataSize();
      }
    } catch (const rtl::Exception&) {
    }
  }
}

}  // namespace qvx::testing
