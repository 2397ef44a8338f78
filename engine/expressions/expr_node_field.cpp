#include "engine/expressions/expr_node_field.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/schema/definition_names.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

TQVXExprNodeField::TQVXExprNodeField(TQVXColumnSource* source, std::string field_name, std::string table_name)
    : TQVXExprNode(opNone, true, false),
      table_name_(std::move(table_name)),
      field_name_(std::move(field_name)) {
  if (source && !BindTo(source)) throw EQVXException(30115, "Field '%s' not found", {field_name_});
}

TQVXExprNodePtr TQVXExprNodeField::Clone() const {
  auto node = std::make_unique<TQVXExprNodeField>(nullptr, field_name_, table_name_);
  node->source_ = source_;
  node->record_buffer_ = record_buffer_;
  node->hold_ = hold_;
  node->column_ = column_;
  node->base_type_ = base_type_;
  node->is_outer_ = is_outer_;
  node->bound_to_enclosing_ = bound_to_enclosing_;
  node->visible_only_ = visible_only_;
  return node;
}

bool TQVXExprNodeField::BindToEnclosing(TQVXColumnSource* outer) {
  // The nearest enclosing row that has the column: its own query's first, then the queries
  // around that one.
  for (TQVXColumnSource* row = outer; row != nullptr; row = row->EnclosingSource())
    if (BindTo(row)) return true;
  return false;
}

bool TQVXExprNodeField::BindTo(TQVXColumnSource* source) {
  TQVXColumnInfo info;
  if (!source || !source->FindColumn(table_name_, field_name_, visible_only_, info)) return false;
  source_ = source;
  column_ = info;
  base_type_ = FieldTypeToBaseType(info.FieldType);
  record_buffer_ = source->CurrentRecordBuffer();
  hold_ = source->Hold();
  kept_stamp_ = 0;
  return true;
}

void TQVXExprNodeField::Bind(TQVXColumnSource* source, TQVXColumnSource* outer) {
  source_ = nullptr;
  record_buffer_ = nullptr;
  hold_ = nullptr;
  kept_stamp_ = 0;
  bound_to_enclosing_ = false;
  if (is_outer_) {
    bound_to_enclosing_ = BindToEnclosing(outer);
    if (bound_to_enclosing_ || BindTo(source)) return;
  } else {
    if (BindTo(source)) return;
    bound_to_enclosing_ = BindToEnclosing(outer);
    if (bound_to_enclosing_) return;
  }
  const std::string name = table_name_.empty() ? field_name_ : table_name_ + "." + field_name_;
  throw EQVXException(30197, "Field '%s' not found", {name});
}

TQVXVariant* TQVXExprNodeField::GetValue() {
  if (!record_buffer_) {
    // The row still holds the values it held when value_ was read through it: the same value.
    if (kept_stamp_ != 0 && kept_stamp_ == hold_->Stamp) {
      ++hold_->KeptReads;
      return &value_;
    }
    if (!source_ || column_.FieldNo < 0) throw EQVXException(30196, "Dataset and AO not assigned");
    value_.Clear(base_type_);
    source_->GetColumnValue(value_, column_.FieldNo);
    kept_stamp_ = hold_ != nullptr ? hold_->Stamp : 0;
    return &value_;
  }
  // value_ is read from the buffer from here on, no longer through the row.
  kept_stamp_ = 0;
  const int32_t field_no = column_.FieldNo;
  if (record_buffer_[field_no / 8] & (1u << (field_no % 8))) {
    // A borrowed buffer is only let go of here; nothing is freed or allocated per row.
    if (value_.NotOwned() || !value_.Data()) {
      value_.SetData(nullptr, 0, base_type_, false);
      value_.SetNull();
    } else {
      value_.Clear(base_type_);
    }
    return &value_;
  }
  if (base_type_ == bdtClob || base_type_ == bdtWideClob) {
    if (!source_) throw EQVXException(30196, "Dataset and AO not assigned");
    const std::string bytes = source_->ReadBlob(field_no, record_buffer_);
    value_.Clear(bdtNone);
    if (base_type_ == bdtClob) {
      value_.SetAsString(bytes);
    } else {
      // A WideClob holds UTF-16 code units.
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      value_.SetAsWideString(text);
    }
    return &value_;
  }
  value_.BorrowData(record_buffer_ + column_.ValueOffset, column_.DataSize, base_type_);
  return &value_;
}

TQVXFieldType TQVXExprNodeField::GetDataType() {
  if (column_.FieldType == qftNone) throw EQVXException(30284, "Cannot determine expression type");
  return column_.FieldType;
}

void TQVXExprNodeField::CheckSelectList(std::span<const TQVXSelectListAlias> select_list) {
  for (const TQVXSelectListAlias& item : select_list) {
    if (item.IsExpression || !SameIdentifier(item.Alias, field_name_)) continue;
    if (!table_name_.empty() && !SameIdentifier(table_name_, item.TableName)) continue;
    field_name_ = item.FieldName;
    table_name_ = item.TableName;
    return;
  }
}

bool TQVXExprNodeField::CheckGroupBy(const std::vector<std::string>& group_by_field_names) {
  // A column of the enclosing row is one value for every group, as a constant is.
  if (bound_to_enclosing_) return true;
  const std::string name = rtl::AnsiUpperCase(field_name_);
  for (const std::string& group_name : group_by_field_names) {
    if (group_name == name) return true;
  }
  return false;
}

}  // namespace qvx
