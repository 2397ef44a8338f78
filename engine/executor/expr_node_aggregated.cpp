/*
 * Accumulates SUM, AVG, MIN, MAX and COUNT into a State, which is either the node's own or one
 * lent by UseState, and turns that state into a result in GetValue. Accumulate reads the first
 * operand and passes its value to AccumulateValue, which dispatches by operator. Fast paths
 * rewrite owned Double and integer bytes in place and fall back to the variant's Add, Compare and
 * copy. Under DISTINCT a copy of each value seen is kept in the state's set, so repeats are
 * skipped.
 */
#include "engine/executor/expr_node_aggregated.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/relational_operator.h"
#include "engine/values/base_data_type.h"
#include "engine/values/value_comparison.h"

namespace qvx {

TQVXExprNodeAggregated::TQVXExprNodeAggregated(uint8_t operator_code)
    : TQVXExprNode(operator_code, false, false) {}

TQVXExprNodeAggregated::TQVXExprNodeAggregated(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand)
    : TQVXExprNode(operator_code, false, false), distinct_(distinct) {
  if (operand) AddOperand(std::move(operand));
}

// The clone starts on its own state, not on a state lent to this node.
TQVXExprNodePtr TQVXExprNodeAggregated::Clone() const {
  auto node = std::make_unique<TQVXExprNodeAggregated>(operator_);
  node->distinct_ = distinct_;
  node->CloneOperandsFrom(*this);
  return node;
}

namespace {

// sum += x for a Double sum the node owns and a Double x, in place: what Add does for two
// Doubles (a plain addition, which never raises), without its type dispatch on every row.
bool AddDoubleInPlace(TQVXVariant& sum, const TQVXVariant& x) {
  constexpr int32_t kSize = static_cast<int32_t>(sizeof(double));
  // Anything but a pair of non-null, owned, eight-byte Doubles returns false, and the caller adds
  // through Add instead.
  if (sum.BaseType() != bdtDouble || x.BaseType() != bdtDouble || sum.IsNull() || x.IsNull() ||
      sum.NotOwned() != 0 || sum.DataSize() != kSize || x.DataSize() != kSize)
    return false;
  double total = 0;
  double addend = 0;
  std::memcpy(&total, sum.Data(), sizeof total);
  std::memcpy(&addend, x.Data(), sizeof addend);
  total += addend;
  std::memcpy(sum.Data(), &total, sizeof total);
  return true;
}

template <typename Number>
TQVXCompareResult NumberOrder(const uint8_t* a, const uint8_t* b) {
  Number x;
  Number y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if constexpr (std::is_floating_point_v<Number>) {
    // As the comparison of values orders them: NaN after every number, equal to itself.
    const bool x_nan = std::isnan(x);
    const bool y_nan = std::isnan(y);
    // For example NaN against 1.0 gives crGreater, 1.0 against NaN gives crLess, and two NaNs give
    // crEqual.
    if (x_nan || y_nan) return x_nan == y_nan ? crEqual : x_nan ? crGreater : crLess;
  }
  return x < y ? crLess : y < x ? crGreater : crEqual;
}

// MIN and MAX of a Double, Integer or LargeInt against an extreme of the same type the node
// owns: compared and replaced in place, as the comparison of values and a copy would. False
// for other values, which take the general way.
bool ReplaceExtremeInPlace(TQVXVariant& extreme, const TQVXVariant& x, TQVXCompareResult replaces_when) {
  // A null extreme, as at a group's start, goes the general way, which copies the first value.
  if (extreme.BaseType() != x.BaseType() || extreme.IsNull() || extreme.NotOwned() != 0 ||
      extreme.DataSize() != x.DataSize())
    return false;
  TQVXCompareResult order = crEqual;
  switch (x.BaseType()) {
    case bdtDouble:
      if (x.DataSize() != static_cast<int32_t>(sizeof(double))) return false;
      order = NumberOrder<double>(x.Data(), extreme.Data());
      break;
    case bdtInt32:
      if (x.DataSize() != static_cast<int32_t>(sizeof(int32_t))) return false;
      order = NumberOrder<int32_t>(x.Data(), extreme.Data());
      break;
    case bdtInt64:
      if (x.DataSize() != static_cast<int32_t>(sizeof(int64_t))) return false;
      order = NumberOrder<int64_t>(x.Data(), extreme.Data());
      break;
    default:
      return false;
  }
  // replaces_when is crLess for MIN and crGreater for MAX: with MIN at 5, x = 3 orders crLess and
  // overwrites the bytes, while x = 5 is crEqual and leaves them.
  if (order == replaces_when) std::memcpy(extreme.Data(), x.Data(), static_cast<size_t>(x.DataSize()));
  return true;
}

}  // namespace

bool TQVXExprNodeAggregated::DistinctOrder::Less(const TQVXVariant& a, const TQVXVariant& b) {
  return a.Compare(b, false, false, false) == crLess;
}

void TQVXExprNodeAggregated::UseState(State* state) {
  // nullptr puts the node back on its own state.
  state_ = state != nullptr ? state : &own_state_;
}

void TQVXExprNodeAggregated::State::Reset() {
  count = 0;
  value.Clear();
  sum.Clear();
  sum_state = SumState::kEmpty;
  integer_sum = 0;
  distinct_values.clear();
}

void TQVXExprNodeAggregated::ResetAggregate() {
  state_->Reset();
}

bool TQVXExprNodeAggregated::TakeDistinct(const TQVXVariant& x) {
  if (!distinct_) return true;
  auto& seen = state_->distinct_values;
  // The lookup by raw pointer goes through the transparent comparator, so only a value not yet
  // seen is copied into the set.
  if (seen.find(&x) != seen.end()) return false;
  auto copy = std::make_unique<TQVXVariant>();
  copy->Assign(x, true);
  seen.insert(std::move(copy));
  return true;
}

void TQVXExprNodeAggregated::AccumulateSum(const TQVXVariant& x) {
  if (x.IsNull()) return;
  if (!x.IsNumeric()) throw EQVXException(30132, "Not numeric argument in numeric operator '%s'", {"SUM"});
  if (distinct_ && !TakeDistinct(x)) return;
  State& state = *state_;
  // Integers go into integer_sum only until a non-integer arrives: with 2, 3, then 1.5,
  // integer_sum reaches 5, then value becomes LargeInt 5 plus 1.5, and later integers go through
  // Add on value.
  if (IsIntegerBaseType(x.BaseType()) && state.sum_state != SumState::kValue) {
    // The declared type is LARGEINT: the sum never wraps in a narrower width, and past the
    // 64-bit range it is an error rather than a wrong number.
    if (__builtin_add_overflow(state.integer_sum, x.GetAsLargeInt(), &state.integer_sum))
      throw EQVXException(30620, "Integer overflow in function '%s'", {"SUM"});
    state.sum_state = SumState::kInteger;
    return;
  }
  if (state.sum_state == SumState::kInteger) {
    state.value.SetAsLargeInt(state.integer_sum);
    state.value.Add(x);
  } else if (state.sum_state == SumState::kEmpty) {
    // The first value is not an integer, so it becomes the sum as it stands.
    CopyValueInto(state.value, x);
  } else if (!AddDoubleInPlace(state.value, x)) {
    state.value.Add(x);
  }
  state.sum_state = SumState::kValue;
}

void TQVXExprNodeAggregated::AccumulateAverage(const TQVXVariant& x) {
  if (x.IsNull()) return;
  if (!x.IsNumeric()) throw EQVXException(30133, "Not numeric argument in numeric operator '%s'", {"AVG"});
  if (distinct_ && !TakeDistinct(x)) return;
  State& state = *state_;
  // The first value is converted to Double, so the running sum stays a Double and later Doubles
  // can take the in-place add; GetValue divides it by count.
  if (state.count == 0) {
    CopyValueInto(state.sum, x);
    state.sum.ConvertTo(bdtDouble);
  } else if (!AddDoubleInPlace(state.sum, x)) {
    state.sum.Add(x);
  }
  ++state.count;
}

void TQVXExprNodeAggregated::AccumulateExtreme(const TQVXVariant& x, TQVXCompareResult replaces_when) {
  if (x.IsNull()) return;
  TQVXVariant& extreme = state_->value;
  if (ReplaceExtremeInPlace(extreme, x, replaces_when)) return;
  // A null extreme (no value yet) takes x; otherwise x replaces it when it orders as
  // replaces_when.
  if (extreme.IsNull() || x.Compare(extreme, true, true, false) == replaces_when) CopyValueInto(extreme, x);
}

void TQVXExprNodeAggregated::Accumulate() {
  // COUNT(*) counts every row, null or not, and reads no operand.
  if (operator_ == opAggCountAll) {
    ++state_->count;
    return;
  }
  if (operator_ < opAggSum || operator_ > opAggCount || operands_.empty())
    throw EQVXException(30134, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  AccumulateValue(*operands_[0]->GetValue());
}

void TQVXExprNodeAggregated::AccumulateValue(const TQVXVariant& x) {
  switch (operator_) {
    case opAggSum:
      AccumulateSum(x);
      break;
    case opAggAvg:
      AccumulateAverage(x);
      break;
    case opAggMin:
      AccumulateExtreme(x, crLess);
      break;
    case opAggMax:
      AccumulateExtreme(x, crGreater);
      break;
    case opAggCount:
      // COUNT(x) skips nulls; under DISTINCT it counts a value only the first time TakeDistinct
      // sees it.
      if (!x.IsNull() && (!distinct_ || TakeDistinct(x))) ++state_->count;
      break;
    default:
      throw EQVXException(30134, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

TQVXVariant* TQVXExprNodeAggregated::GetValue() {
  const State& state = *state_;
  switch (operator_) {
    case opAggSum:
      // An integer sum becomes a LargeInt only when read; a state still kEmpty copies the value
      // Reset cleared.
      if (state.sum_state == SumState::kInteger) {
        value_.Clear();
        value_.SetAsLargeInt(state.integer_sum);
      } else {
        CopyValueInto(value_, state.value);
      }
      break;
    case opAggAvg:
      // With no non-null values, AVG is a null Double rather than a division by zero; otherwise a
      // sum of 7.0 over a count of 2 gives 3.5.
      if (state.count == 0) {
        value_.Clear(bdtDouble);
        break;
      }
      CopyValueInto(value_, state.sum);
      divisor_.SetAsDouble(static_cast<double>(state.count));
      value_.Divide(divisor_);
      break;
    case opAggCount:
    case opAggCountAll:
      // count is 64-bit but the result is an INTEGER, so a count above 2147483647 raises an error
      // rather than wrapping.
      if (state.count > std::numeric_limits<int32_t>::max())
        throw EQVXException(30621, "Integer overflow in function '%s'", {"COUNT"});
      value_.SetAsInteger(static_cast<int32_t>(state.count));
      break;
    case opAggMin:
    case opAggMax:
      CopyValueInto(value_, state.value);
      break;
    default:
      break;
  }
  return &value_;
}

TQVXFieldType TQVXExprNodeAggregated::GetDataType() {
  switch (operator_) {
    case opAggSum: {
      const TQVXFieldType type = operands_.empty() ? qftNone : operands_[0]->GetDataType();
      // Floating and currency sums keep their operand's type; every other operand, integers
      // included, reports LARGEINT, matching the 64-bit integer sum.
      const bool keeps_type =
          type == qftSingle || type == qftFloat || type == qftExtended || type == qftCurrency;
      return keeps_type ? type : qftLargeInt;
    }
    case opAggAvg:
      return qftFloat;
    case opAggMin:
    case opAggMax:
      return PromotedOperandType();
    case opAggCount:
    case opAggCountAll:
      return qftInteger;
    default:
      return PromotedOperandType();
  }
}

int32_t TQVXExprNodeAggregated::GetDataSize() {
  if ((operator_ == opAggMin || operator_ == opAggMax) && !operands_.empty())
    return operands_[0]->GetDataSize();
  return 0;
}

bool TQVXExprNodeAggregated::CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                           TQVXColumnSource* cursor, bool visible_only) {
  return ao != nullptr && ao->IsGroupBy() && TQVXExprNode::CanEvaluateIn(ao, outer_ao, cursor, visible_only);
}

}  // namespace qvx
