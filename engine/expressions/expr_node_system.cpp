/*
 * Evaluates the LASTAUTOINC and ROWNUM nodes. LASTAUTOINC opens its table through the borrowed
 * opener when the node is built, then reads that table's last auto-increment value at every
 * evaluation. ROWNUM counts its own evaluations in row_counter_, which starts at 0 for each node.
 */
#include "engine/expressions/expr_node_system.h"

#include "engine/core/qvx_exception.h"

namespace qvx {
TQVXExprNodeSystem::TQVXExprNodeSystem(uint8_t operator_code, TQVXAutoincTableOpener* opener,
                                       std::string database_name, std::string table_name,
                                       std::string field_name, bool in_memory)
    : TQVXExprNode(operator_code, true, false),
      database_name_(std::move(database_name)),
      table_name_(std::move(table_name)),
      field_name_(std::move(field_name)),
      in_memory_(in_memory),
      opener_(opener) {
  if (operator_code == opLastAutoinc) {
    if (!opener) throw EQVXException(30604, "LASTAUTOINC is not available: no table layer is registered");
    table_ = opener->Open(database_name_, table_name_, field_name_, in_memory_);
  }
}

// A clone goes back through the constructor, so a LASTAUTOINC clone opens a table of its own and a
// ROWNUM clone counts again from 1.
TQVXExprNodePtr TQVXExprNodeSystem::Clone() const {
  return std::make_unique<TQVXExprNodeSystem>(operator_, opener_, database_name_, table_name_, field_name_,
                                              in_memory_);
}

TQVXVariant* TQVXExprNodeSystem::GetValue() {
  switch (operator_) {
    case opLastAutoinc:
      value_.Clear(bdtInt64);
      value_.SetAsLargeInt(table_->GetLastAutoincValue());
      return &value_;
    case opRowNum:
      // The type is reset only when it differs. On the first evaluation row_counter_ goes from 0
      // to 1, so rows are numbered from 1.
      if (value_.BaseType() != bdtInt32) value_.Clear(bdtInt32);
      // Counting past the int32 range would overflow; the counter stays at its largest value.
      if (row_counter_ < INT32_MAX) ++row_counter_;
      value_.SetAsInteger(row_counter_);
      return &value_;
    default:
      throw EQVXException(30338, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

TQVXFieldType TQVXExprNodeSystem::GetDataType() {
  if (operator_ == opLastAutoinc) return table_->FieldType();
  return qftInteger;
}

}  // namespace qvx
