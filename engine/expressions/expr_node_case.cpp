/*
 * Builds CASE and COALESCE nodes whose WHEN values, results, ELSE value and arguments are all
 * plain operands, and records each one's index in the operand list. GetValue evaluates by walking
 * those indices. Prepare, or the first GetValue, settles one result type and wraps each result of
 * a different type in a CAST in place, so the recorded indices stay valid. The chosen operand's
 * value is then pointed at by value_.
 */
#include "engine/expressions/expr_node_case.h"

#include <algorithm>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_cast.h"
#include "engine/values/value_conversion.h"

namespace qvx {

std::unique_ptr<TQVXExprNodeCase> TQVXExprNodeCase::Create(TQVXExprNodePtr case_operand) {
  std::unique_ptr<TQVXExprNodeCase> node(new TQVXExprNodeCase(Form::kSimple));
  // OperandCount before AddOperand is the index the new operand will take; AddWhen, AddResult and
  // SetElse record their indices the same way.
  node->case_operand_ = node->OperandCount();
  node->AddOperand(std::move(case_operand));
  return node;
}

std::unique_ptr<TQVXExprNodeCase> TQVXExprNodeCase::CreateSearched() {
  return std::unique_ptr<TQVXExprNodeCase>(new TQVXExprNodeCase(Form::kSearched));
}

std::unique_ptr<TQVXExprNodeCase> TQVXExprNodeCase::CreateCoalesce(std::vector<TQVXExprNodePtr> arguments) {
  std::unique_ptr<TQVXExprNodeCase> node(new TQVXExprNodeCase(Form::kCoalesce));
  for (auto& argument : arguments) node->AddOperand(std::move(argument));
  return node;
}

void TQVXExprNodeCase::AddWhen(TQVXExprNodePtr node) {
  // GetValue pairs whens_[i] with results_[i], so the i-th WHEN added goes with the i-th result
  // added.
  whens_.push_back(OperandCount());
  AddOperand(std::move(node));
}

void TQVXExprNodeCase::AddResult(TQVXExprNodePtr node) {
  results_.push_back(OperandCount());
  AddOperand(std::move(node));
}

void TQVXExprNodeCase::SetElse(TQVXExprNodePtr node) {
  else_ = OperandCount();
  AddOperand(std::move(node));
}

TQVXExprNodePtr TQVXExprNodeCase::Clone() const {
  std::unique_ptr<TQVXExprNodeCase> node(new TQVXExprNodeCase(form_));
  node->CloneOperandsFrom(*this);
  node->case_operand_ = case_operand_;
  node->whens_ = whens_;
  node->results_ = results_;
  node->else_ = else_;
  // The cloned operands already include any CASTs from settling, so the clone need not settle
  // again.
  node->settled_ = settled_;
  return node;
}

void TQVXExprNodeCase::Prepare() {
  TQVXExprNode::Prepare();
  SettleResultType();
}

TQVXVariant* TQVXExprNodeCase::GetValue() {
  // Settling here as well gives the same value whether or not Prepare ran first.
  if (!settled_) SettleResultType();
  const TQVXVariant* selected = nullptr;
  if (form_ == Form::kCoalesce) {
    // COALESCE(NULL, 5, 7) stops at 5; when every argument is null, selected is the last
    // argument's null.
    for (auto& argument : operands_) {
      selected = argument->GetValue();
      if (!selected->IsNull()) break;
    }
  } else {
    int32_t chosen = -1;
    if (form_ == Form::kSimple) {
      const TQVXVariant* v = operands_[static_cast<size_t>(case_operand_)]->GetValue();
      for (size_t i = 0; i < whens_.size() && chosen < 0; ++i) {
        // The first WHEN equal to the case operand wins; later equal WHENs are not compared.
        if (v->Compare(*operands_[static_cast<size_t>(whens_[i])]->GetValue(), false, true, false) == crEqual)
          chosen = results_[i];
      }
    } else {
      // A null condition is not true: the next WHEN is tried.
      for (size_t i = 0; i < whens_.size() && chosen < 0; ++i) {
        if (operands_[static_cast<size_t>(whens_[i])]->EvaluateTruth() == 1) chosen = results_[i];
      }
    }
    // With no matching WHEN and no ELSE, chosen stays -1 and selected stays null.
    if (chosen < 0) chosen = else_;
    if (chosen >= 0) selected = operands_[static_cast<size_t>(chosen)]->GetValue();
  }
  // The selected value is taken by reference, not copied.
  if (selected && !selected->IsNull()) {
    value_.SetData(selected->Data(), selected->DataSize(), selected->BaseType(), false);
  } else {
    // A null result keeps the selected operand's base type; bdtNone only when nothing was
    // selected.
    value_.Clear(selected ? selected->BaseType() : bdtNone);
  }
  return &value_;
}

std::vector<int32_t> TQVXExprNodeCase::ResultPositions() const {
  std::vector<int32_t> positions;
  if (form_ == Form::kCoalesce) {
    // Every COALESCE argument can be the result; for CASE the case operand and the WHEN values are
    // left out.
    for (int32_t i = 0; i < OperandCount(); ++i) positions.push_back(i);
  } else {
    positions = results_;
    if (else_ >= 0) positions.push_back(else_);
  }
  return positions;
}

TQVXFieldType TQVXExprNodeCase::GetDataType() {
  const std::vector<int32_t> positions = ResultPositions();
  // For example, a searched CASE with neither a result nor an ELSE.
  if (positions.empty()) throw EQVXException(30283, "Cannot determine expression type");
  TQVXFieldType type = operands_[static_cast<size_t>(positions[0])]->GetDataType();
  // The types fold pairwise: results of types A, B, C give ResultFieldType(ResultFieldType(A, B),
  // C); qftNone means they have no common type.
  for (size_t i = 1; i < positions.size(); ++i)
    type = ResultFieldType(type, operands_[static_cast<size_t>(positions[i])]->GetDataType(), false);
  if (type == qftNone) throw EQVXException(30283, "Cannot determine expression type");
  return type;
}

void TQVXExprNodeCase::SettleResultType() {
  const TQVXFieldType type = GetDataType();
  // CastOperandTo skips operands that already have the type or are CASTs, so settling again adds
  // no second CAST.
  for (int32_t position : ResultPositions()) CastOperandTo(*this, position, type);
  settled_ = true;
}

int32_t TQVXExprNodeCase::GetDataSize() {
  // Settling first makes the sizes read those of the CASTs; results sized 10 and 4096 give 4096.
  SettleResultType();
  int32_t size = 0;
  for (int32_t position : ResultPositions()) size = std::max(size, Operand(position).GetDataSize());
  return size;
}

}  // namespace qvx
