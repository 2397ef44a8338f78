#pragma once
// Runs an aggregate expression over rows of a small column source, as a grouping operator drives
// it: parsed with the query layer's node factory, reset, accumulated once per row, then read.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/expressions/expression.h"
#include "engine/expressions/testing/expression_test_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_hooks.h"

namespace qvx::testing {

// One cell: null, an integer, a float or a text.
using AggregateCell = std::variant<std::monostate, int64_t, double, std::string>;
using AggregateRow = std::vector<AggregateCell>;

class AggregateRunner {
 public:
  // The columns the expressions may name (table T).
  explicit AggregateRunner(std::vector<TestColumnSource::Column> columns) : source_(std::move(columns)) {
    InstallQueryNodes(hooks_);
  }

  // Parses the value expression text over the runner's columns.
  std::unique_ptr<TQVXExpression> Parse(const std::string& text) {
    auto expression = std::make_unique<TQVXExpression>();
    expression->SetCursor(&source_);
    expression->SetEngineHooks(&hooks_);
    TQVXLexer lexer(text, nullptr);
    lexer.NextCommand();
    expression->ParseValue(lexer);
    return expression;
  }

  void Load(const AggregateRow& row) {
    for (size_t i = 0; i < row.size(); ++i) {
      const auto field = static_cast<int32_t>(i);
      TQVXVariant value;
      if (const auto* number = std::get_if<int64_t>(&row[i])) {
        value.SetAsLargeInt(*number);
      } else if (const auto* real = std::get_if<double>(&row[i])) {
        value.SetAsDouble(*real);
      } else if (const auto* text = std::get_if<std::string>(&row[i])) {
        value.SetAsString(*text);
      } else {
        source_.SetNull(field);
        continue;
      }
      source_.Set(field, value);
    }
  }

  // Reset, one Accumulate per row, then the value.
  TQVXVariant* Run(TQVXExpression& expression, const std::vector<AggregateRow>& rows) {
    expression.ResetAggregate();
    for (const AggregateRow& row : rows) {
      Load(row);
      expression.Accumulate();
    }
    return expression.GetValue(true);
  }

  TestColumnSource& Source() { return source_; }

 private:
  TestColumnSource source_;
  TQVXEngineHooks hooks_;
};

// The value as SQLite would print it: NULL, integers in full, floats with 15 digits, texts.
inline std::string AggregateText(const TQVXVariant* value) {
  if (!value || value->IsNull()) return "NULL";
  if (value->BaseType() == bdtDouble || value->BaseType() == bdtSingle || value->BaseType() == bdtExtended) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value->GetAsDouble());
    return text;
  }
  if (value->IsNumeric()) return std::to_string(value->GetAsLargeInt());
  return value->GetAsString();
}

}  // namespace qvx::testing
