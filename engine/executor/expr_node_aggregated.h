#pragma once
// TQVXExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT(x) and COUNT(*) over the rows of a group. The
// grouping operator resets it at the start of each group, accumulates each row of the group and
// then reads the value, or, holding many groups at once, lends it each group's state in turn;
// with the DISTINCT keyword SUM, AVG and COUNT take each value once.

#include <cstdint>
#include <memory>
#include <set>

#include "engine/expressions/expr_node.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXExprNodeAggregated : public TQVXExprNode {
 public:
  // COUNT(*).
  explicit TQVXExprNodeAggregated(uint8_t operator_code);
  // Operators 34 to 38 over one operand.
  TQVXExprNodeAggregated(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand);

  TQVXExprNodePtr Clone() const override;
  // SUM, MIN and MAX as accumulated (null when no value was seen), COUNT as an INTEGER, AVG as a
  // Double; reading changes nothing, so the value can be read any number of times.
  TQVXVariant* GetValue() override;
  bool IsAggregated() const override { return true; }
  bool IsCountAll() const override { return operator_ == opAggCountAll; }
  void ResetAggregate() override;
  void Accumulate() override;
  // Accumulate with the operand's value of the row given: a grouping operator that reads the
  // operand's column itself hands it over.
  void AccumulateValue(const TQVXVariant& x);
  // The row count of a whole input, given instead of the rows when every aggregate is COUNT(*).
  void SetRowCount(int32_t row_count) override { state_->count = row_count; }
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;
  // Only a grouping operator evaluates aggregates.
  bool CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                     bool visible_only) override;
  // An aggregate is always allowed beside a GROUP BY.
  bool CheckGroupBy(const std::vector<std::string>&) override { return true; }

  bool Distinct() const { return distinct_; }

 private:
  // Orders the values seen under DISTINCT; texts compare with case, as groups do.
  struct DistinctOrder {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<TQVXVariant>& a, const std::unique_ptr<TQVXVariant>& b) const {
      return Less(*a, *b);
    }
    bool operator()(const std::unique_ptr<TQVXVariant>& a, const TQVXVariant* b) const {
      return Less(*a, *b);
    }
    bool operator()(const TQVXVariant* a, const std::unique_ptr<TQVXVariant>& b) const {
      return Less(*a, *b);
    }
    static bool Less(const TQVXVariant& a, const TQVXVariant& b);
  };

  // SUM of integers runs in 64 bits; a value of another numeric type turns it into a sum of
  // that type (promoted as addition promotes).
  enum class SumState : uint8_t { kEmpty, kInteger, kValue };

 public:
  // What the node has accumulated. The node keeps one of its own; an operator that accumulates
  // many groups at once lends it each group's state in turn (nullptr: the node's own again).
  struct State {
    int64_t count = 0;
    // SUM's sum once it is no 64-bit integer sum, MIN and MAX.
    TQVXVariant value;
    // AVG's running sum, a Double from its first value on.
    TQVXVariant sum;
    SumState sum_state = SumState::kEmpty;
    int64_t integer_sum = 0;
    std::set<std::unique_ptr<TQVXVariant>, DistinctOrder> distinct_values;
    // Back to nothing accumulated, as a new state.
    void Reset();
  };
  void UseState(State* state);

 private:
  // False when DISTINCT has seen an equal value in this group already.
  bool TakeDistinct(const TQVXVariant& x);
  void AccumulateSum(const TQVXVariant& x);
  void AccumulateAverage(const TQVXVariant& x);
  void AccumulateExtreme(const TQVXVariant& x, TQVXCompareResult replaces_when);

  bool distinct_ = false;
  TQVXVariant divisor_;
  State own_state_;
  State* state_ = &own_state_;
};

}  // namespace qvx
