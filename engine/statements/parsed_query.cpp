#include "engine/statements/parsed_query.h"

#include <algorithm>
#include <functional>
#include <typeinfo>
#include <utility>

#include "engine/expressions/expr_node_parameter.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/statements/expr_node_subquery.h"
#include "engine/statements/sql_union.h"

namespace qvx {

namespace {

// Calls visit for every parameter node of the tree; False when the tree holds a subquery (it
// parses its own statement at each run, from the tokens).
bool VisitParameters(TQVXExprNode& node, const std::function<void(TQVXExprNodeParameter&)>& visit) {
  // Both node classes are final: their exact type names them, without the cast's search (this
  // runs over the whole statement at every run).
  const std::type_info& type = typeid(node);
  if (type == typeid(TQVXExprNodeSubquery)) return false;
  if (type == typeid(TQVXExprNodeParameter)) visit(static_cast<TQVXExprNodeParameter&>(node));
  for (int32_t i = 0; i < node.OperandCount(); ++i)
    if (!VisitParameters(node.Operand(i), visit)) return false;
  return true;
}

bool VisitParameters(TQVXSQLUnion& statement, const std::function<void(TQVXExprNodeParameter&)>& visit) {
  bool whole = true;
  statement.ForEachExpression([&](TQVXExpression& expression) {
    if (whole && expression.Root() != nullptr) whole = VisitParameters(*expression.Root(), visit);
  });
  return whole;
}

}  // namespace

TQVXParsedQuery::TQVXParsedQuery(std::unique_ptr<TQVXSQLUnion> form, const TQVXLexer& lexer, bool in_memory)
    : form_(std::move(form)), shapes_(ShapesOf(lexer)), in_memory_(in_memory) {}

TQVXParsedQuery::~TQVXParsedQuery() = default;

std::unique_ptr<TQVXParsedQuery> TQVXParsedQuery::Keep(const TQVXSQLUnion& parsed, const TQVXLexer& lexer,
                                                       bool in_memory) {
  if (lexer.CommandCount() != 1) return nullptr;
  std::unique_ptr<TQVXSQLUnion> form = parsed.CloneParsed();
  if (form == nullptr) return nullptr;
  // Every marker must have become a parameter node whose value the parse only passed on: a
  // marker read as a name, a TOP count, a password or an escape character, or a value that
  // the parse changed or chose by, does not take another value without a new parse.
  std::vector<const TQVXVariant*> bound;
  bool read_by_value = false;
  const bool whole = VisitParameters(*form, [&](TQVXExprNodeParameter& parameter) {
    bound.push_back(parameter.Bound());
    read_by_value = read_by_value || parameter.ValueRead();
  });
  if (!whole || read_by_value) return nullptr;
  for (const TToken& token : lexer.Command(0).Tokens) {
    if (token.Kind != tktParameter) continue;
    if (std::find(bound.begin(), bound.end(), token.Value) == bound.end()) return nullptr;
  }
  return std::unique_ptr<TQVXParsedQuery>(new TQVXParsedQuery(std::move(form), lexer, in_memory));
}

std::vector<TQVXParsedQuery::TParameterShape> TQVXParsedQuery::ShapesOf(const TQVXLexer& lexer) {
  std::vector<TParameterShape> shapes;
  shapes.reserve(static_cast<size_t>(lexer.ParameterCount()));
  for (int32_t i = 0; i < lexer.ParameterCount(); ++i) {
    const TQVXVariant& value = lexer.Parameter(i);
    shapes.push_back({value.BaseType(), value.IsNull()});
  }
  return shapes;
}

bool TQVXParsedQuery::Fits(const TQVXLexer& lexer, bool in_memory) const {
  if (in_memory != in_memory_ || lexer.CommandCount() != 1 || lexer.ParameterCount() != std::ssize(shapes_))
    return false;
  for (int32_t i = 0; i < lexer.ParameterCount(); ++i) {
    const TQVXVariant& value = lexer.Parameter(i);
    if (!(shapes_[static_cast<size_t>(i)] == TParameterShape{value.BaseType(), value.IsNull()})) return false;
  }
  return true;
}

std::unique_ptr<TQVXSQLUnion> TQVXParsedQuery::NewRun() const {
  std::unique_ptr<TQVXSQLUnion> run = form_->CloneParsed();
  VisitParameters(*run, [](TQVXExprNodeParameter& parameter) { parameter.Rebind(); });
  return run;
}

}  // namespace qvx
