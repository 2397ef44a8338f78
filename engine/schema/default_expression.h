#pragma once
// Default values of columns may be expressions (NOW, CURRENT_DATE, 2*3) that are evaluated each
// time a record takes its defaults. Telling such a text from a constant and parsing it is the
// expression layer's work; the table layer finds its parser in the engine context of the session
// that takes the defaults. Without a parser no default value counts as an expression.

#include <memory>

namespace qvx {

class TQVXVariant;

// A parsed default-value expression, owned by its field definition.
class TQVXDefaultExpression {
 public:
  virtual ~TQVXDefaultExpression() = default;
  // Evaluates the expression; Result receives a value of its own.
  virtual void Evaluate(TQVXVariant& result) = 0;
};

class TQVXDefaultExpressionParser {
 public:
  virtual ~TQVXDefaultExpressionParser() = default;
  // True when the value is a text that is an expression rather than a constant.
  virtual bool IsDefaultValueExpression(const TQVXVariant& value) = 0;
  // Parses the value's text (one for which IsDefaultValueExpression holds).
  virtual std::unique_ptr<TQVXDefaultExpression> ParseDefaultExpression(const TQVXVariant& value) = 0;
};

}  // namespace qvx
