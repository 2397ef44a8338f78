/*
 * Keeps one process-wide parser pointer, stored and loaded atomically and not owned here. Without
 * a registered parser, no value counts as an expression.
 */
#include "engine/schema/default_expression.h"

#include <atomic>

namespace qvx {
namespace {

std::atomic<TQVXDefaultExpressionParser*> registered_parser{nullptr};

}  // namespace

void SetDefaultExpressionParser(TQVXDefaultExpressionParser* parser) {
  registered_parser.store(parser);
}

TQVXDefaultExpressionParser* GetDefaultExpressionParser() {
  return registered_parser.load();
}

bool IsDefaultValueExpression(const TQVXVariant& value) {
  TQVXDefaultExpressionParser* parser = registered_parser.load();
  return parser != nullptr && parser->IsDefaultValueExpression(value);
}

}  // namespace qvx
