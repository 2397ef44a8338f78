/*
 * Evaluates comparison and logical predicate nodes row by row into a Logical value that each node
 * reuses. Truth is three-valued: EvaluateTruth gives 1 for true, 0 for false and -1 for unknown,
 * and GetValue turns that into a Boolean, or into a null for the Boolean node. Comparisons try the
 * shortcuts in CompareForCondition for numbers and whole 8-bit texts before they fall back to
 * Variant::Compare. Prepare runs before the rows: the comparison turns wide constants into 8-bit
 * text, and the Boolean node drops its integer list. IN and LIKE keep state from row to row: the
 * integer list, the compiled pattern and scratch strings.
 */
#include "engine/expressions/expr_node_logical.h"

#include <cmath>
#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/number_comparison.h"
#include "engine/expressions/subquery_operand.h"
#include "engine/values/like_matcher.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_conversion.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// The text of an 8-bit text value without copying; other values are converted into scratch.
std::string_view AnsiText(const TQVXVariant& value, std::string& scratch) {
  // A null reads as empty text.
  if (value.IsNull()) return {};
  const char* data = reinterpret_cast<const char*>(value.Data());
  const size_t size = static_cast<size_t>(value.DataSize());
  switch (value.BaseType()) {
    case bdtFixedChar:
    case bdtString:
      // strnlen stops at the first zero byte, so a fixed-size text that is zero-padded to its size
      // reads without its padding; "abc" padded to 8 bytes gives a view of 3.
      return std::string_view(data, strnlen(data, size));
    case bdtClob:
      return std::string_view(data, size);
    default:
      // The view points into scratch, so it is valid only until scratch is written again; the
      // caller passes a scratch string that belongs to the node.
      scratch = value.GetAsString();
      return scratch;
  }
}

// Only called with a non-empty escape text, since text[0] is read on failure.
char32_t FirstCodePoint(std::string_view text) {
  size_t index = 0;
  const int32_t c = rtl::NextUtf8CodePoint(text, index);
  // A negative result means no valid UTF-8 code point was decoded; the first byte, read unsigned,
  // is then taken as the character.
  return c < 0 ? static_cast<char32_t>(static_cast<unsigned char>(text[0])) : static_cast<char32_t>(c);
}

}  // namespace

TQVXExprNodeComparison::TQVXExprNodeComparison(uint8_t operator_code, TQVXExprNodePtr left,
                                               TQVXExprNodePtr right, bool keep_null_results,
                                               bool ignore_case, bool partial_key)
    : TQVXExprNode(operator_code, ignore_case, partial_key), keep_null_results_(keep_null_results) {
  // Operand 0 is the left side and operand 1 the right; EvaluateTruth reads them by these
  // positions.
  AddOperand(std::move(left));
  AddOperand(std::move(right));
  value_.Clear(bdtLogical);
}

TQVXExprNodePtr TQVXExprNodeComparison::Clone() const {
  auto node =
      std::make_unique<TQVXExprNodeComparison>(operator_, operands_[0]->Clone(), operands_[1]->Clone(),
                                               keep_null_results_, ignore_case_, partial_key_);
  // The quantifier is not a constructor argument; a clone without it would evaluate as a plain
  // comparison.
  node->quantifier_ = quantifier_;
  return node;
}

void TQVXExprNodeComparison::Prepare() {
  TQVXExprNode::Prepare();
  // An 8-bit text column against a wide text constant: the constant becomes 8-bit text once, so
  // that each row compares like with like.
  for (int i = 0; i < 2; ++i) {
    // The loop checks both orders, column = constant (i = 0) and constant = column (i = 1).
    TQVXExprNode& column = *operands_[static_cast<size_t>(i)];
    TQVXExprNode& constant = *operands_[static_cast<size_t>(1 - i)];
    if (!column.IsFieldReference() || !constant.IsConstant()) continue;
    const TQVXFieldType field_type = column.GetDataType();
    const bool ansi_column = field_type == qftChar || field_type == qftString || field_type == qftGuid;
    // GUID columns count as 8-bit here too; the constant node's own value is changed in place.
    if (ansi_column && constant.Value().IsWideString()) constant.Value().ConvertTo(bdtString);
  }
}

TQVXVariant* TQVXExprNodeComparison::GetValue() {
  // Unknown (-1), which a quantified subquery can give, is stored as False: a comparison never
  // yields a null value.
  const bool result = EvaluateTruth() == 1;
  // Written in place once the Logical block exists: nothing is allocated per row.
  value_.SetAsBoolean(result);
  return &value_;
}

namespace {

// Two non-null numbers of the commonest types (Int32, Int64, Double) compare here, without the
// general comparison's dispatch (CompareNumberBytes). NaN and every other pair take the general
// way.
bool CompareCommonNumbers(const TQVXVariant& left, const TQVXVariant& right, TQVXCompareResult& result) {
  // Nulls go to the general comparison, which knows the null rules.
  if (left.IsNull() || right.IsNull()) return false;
  return CompareNumberBytes(left.BaseType(), left.Data(), right.BaseType(), right.Data(), result);
}

// Two non-null 8-bit texts of one type, compared whole: straight to the collation, as the
// general comparison ends up doing after its dispatch.
bool CompareAnsiTexts(const TQVXVariant& left, const TQVXVariant& right, bool ignore_case,
                      TQVXCompareResult& result) {
  const TQVXBaseDataType type = left.BaseType();
  // Mixed String and FixedChar pairs, or any other type, take the general way.
  if (type != right.BaseType() || (type != bdtString && type != bdtFixedChar)) return false;
  if (left.IsNull() || right.IsNull()) return false;
  const int sign = rtl::AnsiCompare(AnsiTextOf(left.Data(), left.DataSize()),
                                    AnsiTextOf(right.Data(), right.DataSize()), ignore_case);
  result = sign < 0 ? crLess : sign > 0 ? crGreater : crEqual;
  return true;
}

// Variant::Compare with the commonest pairs (numbers, whole 8-bit texts) taken in place.
inline TQVXCompareResult CompareForCondition(const TQVXVariant& left, const TQVXVariant& right,
                                             bool keep_null_results, bool ignore_case, bool partial_key) {
  TQVXCompareResult c;
  if (CompareCommonNumbers(left, right, c)) return c;
  // With partial_key the text shortcut is skipped, so the general Compare handles it.
  if (!partial_key && CompareAnsiTexts(left, right, ignore_case, c)) return c;
  return left.Compare(right, keep_null_results, ignore_case, partial_key);
}

}  // namespace

int TQVXExprNodeComparison::EvaluateTruth() {
  // A quantified comparison needs a subquery on the right, else error 30117; the left value is
  // compared against its rows.
  if (quantifier_ != 0) {
    TQVXSubqueryOperand* subquery = operands_[1]->AsSubquery();
    if (subquery == nullptr)
      throw EQVXException(30117, "Unknown operator: '%s'", {GetOperatorName(operator_)});
    return subquery->CompareQuantified(operator_, quantifier_, *operands_[0]->GetValue());
  }
  const TQVXVariant* left = operands_[0]->GetValue();
  const TQVXVariant* right = operands_[1]->GetValue();
  const TQVXCompareResult c =
      CompareForCondition(*left, *right, keep_null_results_, ignore_case_, partial_key_);
  // The operator is checked only after both operands have been evaluated and compared.
  if (!IsComparisonOperator(operator_))
    throw EQVXException(30117, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  return ComparisonHolds(operator_, c, keep_null_results_) ? 1 : 0;
}

TQVXExprNodeBoolean::TQVXExprNodeBoolean(uint8_t operator_code, bool ignore_case, bool partial_key,
                                         std::string escape_text)
    : TQVXExprNode(operator_code, ignore_case, partial_key), escape_text_(std::move(escape_text)) {
  value_.Clear(bdtLogical);
}

TQVXExprNodePtr TQVXExprNodeBoolean::Clone() const {
  auto node = std::make_unique<TQVXExprNodeBoolean>(operator_, ignore_case_, partial_key_, escape_text_);
  // The integer list cache is not copied; the clone builds its own at its first IN.
  node->CloneOperandsFrom(*this);
  return node;
}

TQVXVariant* TQVXExprNodeBoolean::GetValue() {
  const int result = EvaluateTruth();
  if (result < 0) {
    value_.SetNull();
  } else {
    value_.SetAsBoolean(result != 0);
  }
  return &value_;
}

int TQVXExprNodeBoolean::EvaluateTruth() {
  auto truth = [](TQVXExprNodePtr& node) { return node->EvaluateTruth(); };
  // Unknown stays unknown, and 1 and 0 swap.
  auto negate = [](int r) { return r < 0 ? r : 1 - r; };
  switch (operator_) {
    case opNot:
      return negate(truth(operands_[0]));
    case opAnd: {
      int result = 1;
      for (auto& operand : operands_) {
        const int r = truth(operand);
        // False decides AND at once; unknown is remembered and the loop goes on, because a later
        // false still makes the result false: (unknown, false) gives 0, and (unknown, true) gives
        // -1.
        if (r == 0) return 0;
        if (r < 0) result = -1;
      }
      return result;
    }
    case opOr: {
      int result = 0;
      for (auto& operand : operands_) {
        const int r = truth(operand);
        // True decides OR at once; (unknown, true) gives 1, and (unknown, false) gives -1.
        if (r == 1) return 1;
        if (r < 0) result = -1;
      }
      return result;
    }
    case opIn:
    case opNotIn: {
      const TQVXVariant* v = operands_[0]->GetValue();
      // A subquery is looked for only when there is exactly one item; otherwise the items form a
      // list.
      if (operands_.size() == 2) {
        // A subquery answers a null value too: without rows, IN is false even for a null.
        if (TQVXSubqueryOperand* subquery = operands_[1]->AsSubquery()) {
          const int result = subquery->ContainsValue(*v);
          return operator_ == opIn ? result : negate(result);
        }
      }
      const int result = EvaluateInList(*v);
      return operator_ == opIn ? result : negate(result);
    }
    case opBetween:
    case opNotBetween: {
      const TQVXVariant* v = operands_[0]->GetValue();
      const TQVXVariant* low = operands_[1]->GetValue();
      const TQVXVariant* high = operands_[2]->GetValue();
      // Any null among the three makes the result unknown.
      if (v->IsNull() || low->IsNull() || high->IsNull()) return -1;
      // Both ends compare without case and with the null-keeping rules.
      const TQVXCompareResult a = CompareForCondition(*v, *low, true, true, false);
      const TQVXCompareResult b = CompareForCondition(*v, *high, true, true, false);
      // Both ends are inclusive: 7 BETWEEN -5 AND 7 gives a = crGreater and b = crEqual, so 1.
      // With low above high, the result is 0.
      const int result = (a == crEqual || a == crGreater) && (b == crEqual || b == crLess) ? 1 : 0;
      return operator_ == opBetween ? result : negate(result);
    }
    case opLike:
      return EvaluateLike();
    case opNotLike:
      return negate(EvaluateLike());
    case opExists: {
      TQVXSubqueryOperand* subquery = operands_[0]->AsSubquery();
      if (subquery == nullptr)
        throw EQVXException(30116, "Unknown operator: '%s'", {GetOperatorName(operator_)});
      return subquery->HasRows() ? 1 : 0;
    }
    case opIsNull:
      // IS NULL and IS NOT NULL are never unknown.
      return operands_[0]->GetValue()->IsNull() ? 1 : 0;
    case opIsNotNull:
      return operands_[0]->GetValue()->IsNull() ? 0 : 1;
    default:
      throw EQVXException(30116, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

void TQVXExprNodeBoolean::Prepare() {
  TQVXExprNode::Prepare();
  // The items may have changed type in their own preparation: the list is read again.
  integer_items_.reset();
  integer_items_checked_ = false;
}

int TQVXExprNodeBoolean::EvaluateInList(const TQVXVariant& value) {
  // A null subject is unknown before any item is read.
  if (value.IsNull()) return -1;
  if (!integer_items_checked_) {
    integer_items_checked_ = true;
    // The list is null unless FromItems accepts the items; it is then searched on every later row
    // without reading the items again.
    integer_items_ = TQVXConstantIntegerList::FromItems(std::span(operands_).subspan(1));
  }
  if (integer_items_) {
    const TQVXConstantIntegerList::TAnswer answer = integer_items_->Find(value);
    // kNotDecided falls through to comparing item by item.
    if (answer != TQVXConstantIntegerList::kNotDecided)
      return answer == TQVXConstantIntegerList::kFound ? 1 : 0;
  }
  // No item equal and a null item among them: unknown, as "v = NULL" is.
  int result = 0;
  // The loop stops at the first equal item, and an equal item overrides an earlier null: 7 IN
  // (NULL, 7) gives 1, while 5 IN (7, NULL) gives -1.
  for (size_t i = 1; i < operands_.size() && result != 1; ++i) {
    const TQVXCompareResult c = CompareForCondition(value, *operands_[i]->GetValue(), true, true, false);
    if (c == crEqual) result = 1;
    if (c == crSecondNull) result = -1;
  }
  return result;
}

int TQVXExprNodeBoolean::EvaluateLike() {
  const TQVXVariant* subject = operands_[0]->GetValue();
  const TQVXVariant* pattern = operands_[1]->GetValue();
  // Only a null pattern is unknown; a null subject still matches, as empty text, so NULL LIKE '%'
  // gives 1.
  if (pattern->IsNull()) return -1;
  // A null subject takes the pattern's type and reads as empty text.
  const TQVXBaseDataType subject_type = subject->IsNull() ? pattern->BaseType() : subject->BaseType();
  // The common type chooses between wide matching and 8-bit matching.
  const TQVXBaseDataType common = ResultBaseType(subject_type, pattern->BaseType(), false);
  if (!IsStringBaseType(common) && common != bdtClob && common != bdtWideClob)
    throw EQVXException(30120, "Not string argument in function '%s'", {"LIKE"});
  const bool use_escape = !escape_text_.empty();
  // Only the first code point of the escape text is used.
  const char32_t escape = use_escape ? FirstCodePoint(escape_text_) : 0;
  // The wide path keeps no compiled pattern and matches afresh on every row.
  if (IsWideStringBaseType(common) || common == bdtWideClob) {
    const std::u16string text = subject->IsNull() ? std::u16string() : subject->GetAsWideString();
    return MatchLikePatternW(text, pattern->GetAsWideString(), use_escape, escape, ignore_case_) ? 1 : 0;
  }
  const std::string_view pattern_text = AnsiText(*pattern, pattern_scratch_);
  // Compiled once per pattern text: a constant pattern is compiled for the first row only.
  if (!like_.IsCompiled() || like_.Pattern() != pattern_text)
    like_.Compile(pattern_text, use_escape, escape, ignore_case_);
  // The subject uses a scratch string apart from the pattern's, so converting the subject cannot
  // invalidate pattern_text.
  const std::string_view text = subject->IsNull() ? std::string_view() : AnsiText(*subject, subject_scratch_);
  return like_.Matches(text) ? 1 : 0;
}

TQVXExprNodePtr MakeBooleanNode(uint8_t operator_code, TQVXExprNodePtr operand1, TQVXExprNodePtr operand2,
                                TQVXExprNodePtr operand3) {
  // Comparisons inside these nodes ignore case and are not partial-key; null operands are left
  // out, so the node has one to three operands.
  auto node = std::make_unique<TQVXExprNodeBoolean>(operator_code, true, false);
  if (operand1) node->AddOperand(std::move(operand1));
  if (operand2) node->AddOperand(std::move(operand2));
  if (operand3) node->AddOperand(std::move(operand3));
  return node;
}

}  // namespace qvx
