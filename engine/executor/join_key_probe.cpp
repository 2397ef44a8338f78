#include "engine/executor/join_key_probe.h"

#include <cstring>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expr_operators.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/key_seek.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

TQVXJoinKeyProbe::TQVXJoinKeyProbe(TQVXTable& table, TQVXLentRow& shown, std::vector<int32_t> field_nos)
    : table_(table), shown_(shown), field_nos_(std::move(field_nos)) {
  TQVXLocalCursor& cursor = Cursor();
  // The key has one place per column: a column that two pairs name is filled by the first, and
  // the later ones are compared with it.
  repeated_.assign(field_nos_.size(), false);
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    for (size_t j = 0; j < i && !repeated_[i]; ++j) repeated_[i] = field_nos_[j] == field_nos_[i];
    if (repeated_[i] && repeat_buffer_ == nullptr) repeat_buffer_ = cursor.AllocKeyBuffer();
  }
  // The table's WHERE stays on its cursor, which applies it to the rows it walks; the seek tests
  // it on the rows it reads without the cursor.
  row_condition_ = cursor.Restrictions().ConditionExpression;
  seek_ = std::make_unique<TQVXKeySeek>(cursor, row_condition_);
}

void TQVXJoinKeyProbe::Restart() {
  shown_.Withdraw();
  // The last pass's range goes before the cursor's own restrictions are looked at.
  seek_->Release();
  LengthenKey();
  // The key's length decides how its rows are read.
  seek_->SetKeyFieldCount(static_cast<int32_t>(field_nos_.size()) + extra_key_fields_);
}

void TQVXJoinKeyProbe::LengthenKey() {
  TQVXLocalCursor& cursor = Cursor();
  seek_->ClearKey();
  extra_key_fields_ = 0;
  if (row_condition_ == nullptr) return;
  // A range, a filter or distinct stepping of the cursor decides which of the key's rows it shows
  // before the row condition is asked (distinct stepping its first of each key): the key stays
  // the join columns.
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  if (cursor.HasRange() || cursor.IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr)
    return;
  const TQVXIndexDef* index = cursor.IndexDefs().FindIndexDef(cursor.IndexName());
  if (index == nullptr) return;
  const auto join_count = static_cast<int32_t>(field_nos_.size());
  // The join columns stand as an equality on the index's first columns; the row condition adds
  // the columns it fixes after them, writing their values into the key.
  TQVXScanSearchCondition lengthened(true);
  lengthened.Kind = sckEqual;
  lengthened.KeyBuffer = seek_->Key();
  lengthened.KeySize = cursor.RecordBufferSize();
  lengthened.KeyFieldCount = join_count;
  lengthened.IndexID = index->ObjectID();
  lengthened.IndexCondition = 1;
  while (lengthened.KeyFieldCount < index->GetColumnCount()) {
    const int32_t before = lengthened.KeyFieldCount;
    if (!row_condition_->MatchIndexColumn(lengthened, *index) || lengthened.KeyFieldCount != before + 1)
      break;
    // Equality terms only: IS NULL keys may repeat in a unique index.
    if (lengthened.KeyNodes.empty() || lengthened.KeyNodes.back() == nullptr ||
        lengthened.KeyNodes.back()->Operator() != opEqual)
      break;
    // Rows of one text key need not lie together in an index that cuts texts: the key stops
    // before a text column.
    const TQVXFieldDef* field = cursor.FieldDefs().FindFieldDef(index->GetColumn(before)->FieldName());
    if (field == nullptr || IsStringBaseType(field->BaseType()) || IsWideStringBaseType(field->BaseType()) ||
        IsBlobBaseType(field->BaseType()))
      break;
    extra_key_fields_ = lengthened.KeyFieldCount - join_count;
  }
}

bool TQVXJoinKeyProbe::ReadsRuns() const {
  return seek_->ReadsRuns();
}

TQVXJoinKeyProbe::~TQVXJoinKeyProbe() {
  // The row shown lies in the seek's buffers.
  shown_.Withdraw();
  // The seek lets go of its range and its buffers through the cursor it was made over.
  seek_.reset();
  if (table_.Cursor() != nullptr) table_.Cursor()->FreeRecordBuffer(repeat_buffer_);
}

TQVXLocalCursor& TQVXJoinKeyProbe::Cursor() const {
  TQVXLocalCursor* cursor = table_.Cursor();
  if (cursor == nullptr) throw EQVXException(10041, "Nil pointer occured");
  return *cursor;
}

bool TQVXJoinKeyProbe::IndexServes(TQVXTable& table, const std::vector<int32_t>& field_nos) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (cursor == nullptr || field_nos.empty() || cursor->IndexID() == -1 || cursor->HasRange()) return false;
  const TQVXIndexDef* index = cursor->IndexDefs().FindIndexDef(cursor->IndexName());
  if (index == nullptr || index->GetColumnCount() < static_cast<int32_t>(field_nos.size())) return false;
  for (size_t i = 0; i < field_nos.size(); ++i) {
    const int32_t table_field_no = field_nos[i];
    if (table_field_no < 0 || table_field_no >= cursor->FieldDefs().GetCount()) return false;
    const std::string& table_field = cursor->FieldDefs().GetFieldDef(table_field_no)->Name();
    const TQVXIndexColumn& column = *index->GetColumn(static_cast<int32_t>(i));
    // A case-insensitive column would put keys that the join tells apart into one range.
    if (column.CaseInsensitive() != 0) return false;
    if (rtl::AnsiUpperCase(column.FieldName()) != rtl::AnsiUpperCase(table_field)) return false;
  }
  return true;
}

bool TQVXJoinKeyProbe::SetKey(const std::vector<const TQVXVariant*>& values) {
  TQVXLocalCursor& cursor = Cursor();
  uint8_t* key = seek_->Key();
  // The further key columns keep the values Restart wrote.
  if (extra_key_fields_ == 0) seek_->ClearKey();
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    uint8_t* target = repeated_[i] ? repeat_buffer_ : key;
    if (repeated_[i]) cursor.InitKeyBuffer(repeat_buffer_);
    try {
      cursor.SetFieldValue(*values[i], field_nos_[i], true, target);
    } catch (const EQVXException&) {
      // A value the column cannot hold equals none of its keys.
      return false;
    }
    // The column equals both values only where they are equal.
    if (repeated_[i] && !RepeatedValueMatches(field_nos_[i])) return false;
  }
  cursor.ClearStringPadding(key);
  return true;
}

bool TQVXJoinKeyProbe::RepeatedValueMatches(int32_t field_no) const {
  const TQVXFieldDef& def = *Cursor().FieldDefs().GetFieldDef(field_no);
  const uint8_t* key = seek_->Key();
  const bool key_null = IsFieldNull(key, field_no);
  const bool value_null = IsFieldNull(repeat_buffer_, field_no);
  // A null equals nothing, itself included.
  if (key_null || value_null) return false;
  return CompareValues(key + def.BufferOffset(), repeat_buffer_ + def.BufferOffset(), def.BaseType(),
                       def.BaseType(), false, false, -1, false) == crEqual;
}

bool TQVXJoinKeyProbe::PlanKeyFromRow(const TQVXFieldDefs& driving_defs,
                                      const std::vector<int32_t>& driving_field_nos) {
  row_key_columns_.clear();
  if (driving_field_nos.size() != field_nos_.size()) return false;
  const TQVXFieldDefs& defs = Cursor().FieldDefs();
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    const int32_t row_field_no = driving_field_nos[i];
    const int32_t key_field_no = field_nos_[i];
    if (row_field_no < 0 || row_field_no >= driving_defs.GetCount() || key_field_no < 0 ||
        key_field_no >= defs.GetCount()) {
      row_key_columns_.clear();
      return false;
    }
    const TQVXFieldDef& row_def = *driving_defs.GetFieldDef(row_field_no);
    const TQVXFieldDef& key_def = *defs.GetFieldDef(key_field_no);
    if (!IsIntegerBaseType(key_def.BaseType()) || row_def.BaseType() != key_def.BaseType() ||
        row_def.BufferSize() != key_def.BufferSize()) {
      row_key_columns_.clear();
      return false;
    }
    row_key_columns_.push_back({row_field_no, row_def.BufferOffset(), key_field_no, key_def.BufferOffset(),
                                key_def.BufferSize(), repeated_[i]});
  }
  return true;
}

bool TQVXJoinKeyProbe::SetKeyFromRow(const uint8_t* row) {
  uint8_t* key = seek_->Key();
  // The further key columns keep the values Restart wrote.
  if (extra_key_fields_ == 0) seek_->ClearKey();
  for (const RowKeyColumn& column : row_key_columns_) {
    if (IsFieldNull(row, column.row_field_no)) return false;
    // Whole numbers of one type are equal exactly where their bytes are.
    if (column.repeated) {
      if (std::memcmp(key + column.key_offset, row + column.row_offset, static_cast<size_t>(column.size)) !=
          0)
        return false;
      continue;
    }
    std::memcpy(key + column.key_offset, row + column.row_offset, static_cast<size_t>(column.size));
    SetFieldNull(key, column.key_field_no, false);
  }
  return true;
}

bool TQVXJoinKeyProbe::SeekKey() {
  if (!seek_->Seek()) {
    shown_.Withdraw();
    return false;
  }
  ShowRow();
  return true;
}

}  // namespace qvx
