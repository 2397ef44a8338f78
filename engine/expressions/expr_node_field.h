#pragma once
// A column reference. It is bound once to a column source (a cursor or an operator's row) and
// then reads its value per row straight from the record buffer, without copying.

#include <string>

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeField : public TQVXExprNode {
 public:
  // Binds at once when source is given.
  TQVXExprNodeField(TQVXColumnSource* source, std::string field_name, std::string table_name);

  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  void Bind(TQVXColumnSource* source, TQVXColumnSource* outer) override;
  // Final and inline: an expression points its column references at each row's buffer.
  void SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) final {
    if (is_outer == is_outer_) record_buffer_ = record_buffer;
  }
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override { return column_.DataSize; }
  int32_t GetReservedAttribute() override { return column_.ReservedAttribute; }
  void CheckSelectList(std::span<const TQVXSelectListAlias> select_list) override;
  bool CheckGroupBy(const std::vector<std::string>& group_by_field_names) override;
  // Found once in ao, else in outer_ao or cursor (then it is an outer column).
  bool CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                     bool visible_only) override;
  bool IsFieldReference() const override { return true; }

  const std::string& TableName() const { return table_name_; }
  const std::string& FieldName() const { return field_name_; }
  int32_t FieldNo() const { return column_.FieldNo; }
  // Where the value lies in a record buffer, and the type it is read as.
  int32_t ValueOffset() const { return column_.ValueOffset; }
  TQVXBaseDataType BaseType() const { return base_type_; }
  // The value read through the row and kept under its hold (TQVXRowHold), as GetValue would give
  // it again (and counted so); nullptr where GetValue must read.
  const TQVXVariant* KeptValue() {
    if (record_buffer_ != nullptr || kept_stamp_ == 0 || kept_stamp_ != hold_->Stamp) return nullptr;
    ++hold_->KeptReads;
    return &value_;
  }
  // The row the column was bound to (nullptr before binding).
  const TQVXColumnSource* Source() const { return source_; }
  bool IsOuter() const { return is_outer_; }
  void SetIsOuter(bool v) { is_outer_ = v; }
  void SetVisibleOnly(bool v) { visible_only_ = v; }

 private:
  bool BindTo(TQVXColumnSource* source);
  // BindTo the enclosing row outer, or else a row that encloses it.
  bool BindToEnclosing(TQVXColumnSource* outer);

  TQVXColumnSource* source_ = nullptr;
  const uint8_t* record_buffer_ = nullptr;
  // The hold of the row read through (nullptr: none), and the stamp under which value_ was read
  // through it (0: value_ holds no such read).
  TQVXRowHold* hold_ = nullptr;
  uint64_t kept_stamp_ = 0;
  std::string table_name_;
  std::string field_name_;
  TQVXColumnInfo column_;
  TQVXBaseDataType base_type_ = bdtNone;
  bool is_outer_ = false;
  // Bound to an enclosing row: the same value for every row of its query.
  bool bound_to_enclosing_ = false;
  bool visible_only_ = false;
};

}  // namespace qvx
