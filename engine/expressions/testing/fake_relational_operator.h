#pragma once
// A small stand-in for the relational operators, for the tests of how conditions sink through an
// operator tree and give up their join columns: base tables with named columns, joins of two
// operators and a grouping operator over one. Column lookup follows the operators' rules
// (names and table names ignore case; a join finds what its children find); conditions handed
// to an operator are kept as it would keep them (ANDed into one).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/integer_array.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/relational_operator.h"
#include "engine/expressions/testing/expression_test_support.h"
#include "platform/rtl/case_mapping.h"

namespace qvx::testing {

class FakeOperator : public TQVXRelationalOperator {
 public:
  enum class Kind { kTable, kInnerJoin, kLeftJoin, kRightJoin, kFullJoin, kGroupBy };

  struct Column {
    std::string name;
    bool hidden = true;
  };

  // A base table; its columns start hidden, as a base table's do until a select list names them.
  static std::unique_ptr<FakeOperator> Table(std::string table_name, std::vector<std::string> columns,
                                             std::string alias = {}) {
    auto table = std::unique_ptr<FakeOperator>(new FakeOperator(Kind::kTable));
    table->table_name_ = std::move(table_name);
    table->alias_ = std::move(alias);
    for (std::string& name : columns) table->columns_.push_back(Column{std::move(name)});
    return table;
  }
  static std::unique_ptr<FakeOperator> Join(Kind kind, std::unique_ptr<FakeOperator> left,
                                            std::unique_ptr<FakeOperator> right) {
    auto join = std::unique_ptr<FakeOperator>(new FakeOperator(kind));
    join->left_ = std::move(left);
    join->right_ = std::move(right);
    return join;
  }
  static std::unique_ptr<FakeOperator> GroupBy(std::unique_ptr<FakeOperator> child) {
    auto group = std::unique_ptr<FakeOperator>(new FakeOperator(Kind::kGroupBy));
    group->left_ = std::move(child);
    return group;
  }

  int32_t FindFields(std::string_view field_name, std::string_view table_name, bool unhide,
                     TQVXIntegerArray* result, bool no_unhide, bool only_visible) override {
    if (kind_ != Kind::kTable) {
      int32_t found = left_->FindFields(field_name, table_name, unhide, result, no_unhide, only_visible);
      if (right_)
        found += right_->FindFields(field_name, table_name, unhide, result, no_unhide, only_visible);
      return found;
    }
    const std::string table = rtl::AnsiUpperCase(table_name);
    if (!table.empty() && table != rtl::AnsiUpperCase(table_name_) && table != rtl::AnsiUpperCase(alias_))
      return 0;
    int32_t found = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      Column& column = columns_[i];
      if (rtl::AnsiUpperCase(column.name) != rtl::AnsiUpperCase(field_name)) continue;
      if (only_visible && column.hidden) continue;
      ++found;
      if (result) result->Append(static_cast<int32_t>(i));
      if (unhide && !no_unhide) column.hidden = false;
    }
    return found;
  }
  bool IsGroupBy() const override { return kind_ == Kind::kGroupBy; }
  bool IsDerivedTable() const override { return false; }
  bool ShowsColumnAsBelow(std::string_view, std::string_view) override { return true; }
  bool IsOuterJoin() const override {
    return kind_ == Kind::kLeftJoin || kind_ == Kind::kRightJoin || kind_ == Kind::kFullJoin;
  }
  FakeOperator* Left() const override { return left_.get(); }
  FakeOperator* Right() const override { return right_.get(); }
  void AddCondition(std::unique_ptr<TQVXExpression> condition) override {
    if (!condition_) {
      condition_ = std::move(condition);
    } else {
      condition_->AddExpression(*condition);
    }
  }

  // The condition the operator holds, as DescribeTree shows it; "" without one.
  std::string ConditionText() const {
    return condition_ && condition_->Root() ? DescribeTree(*condition_->Root()) : "";
  }
  TQVXExpression* Condition() const { return condition_.get(); }
  // Whether the base table's column is still hidden.
  bool Hidden(std::string_view name) const {
    for (const Column& column : columns_) {
      if (rtl::AnsiUpperCase(column.name) == rtl::AnsiUpperCase(name)) return column.hidden;
    }
    return true;
  }

 private:
  explicit FakeOperator(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string table_name_;
  std::string alias_;
  std::vector<Column> columns_;
  std::unique_ptr<FakeOperator> left_;
  std::unique_ptr<FakeOperator> right_;
  std::unique_ptr<TQVXExpression> condition_;
};

}  // namespace qvx::testing
