#include "engine/executor/join_key_probe.h"

#include <cstring>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expr_operators.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/index.h"
#include "engine/table/index_manager.h"
#include "engine/table/key_run.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXJoinKeyProbe::TQVXJoinKeyProbe(TQVXTable& table, std::vector<int32_t> field_nos)
    : table_(table), field_nos_(std::move(field_nos)) {
  TQVXLocalCursor& cursor = Cursor();
  key_ = cursor.AllocKeyBuffer();
  run_ = std::make_unique<TQVXKeyRun>();
  // The key has one place per column: a column that two pairs name is filled by the first, and
  // the later ones are compared with it.
  repeated_.assign(field_nos_.size(), false);
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    for (size_t j = 0; j < i && !repeated_[i]; ++j) repeated_[i] = field_nos_[j] == field_nos_[i];
    if (repeated_[i] && repeat_buffer_ == nullptr) repeat_buffer_ = cursor.AllocKeyBuffer();
  }
  // A restricted cursor searches afresh for every row it steps to. Restricted by a row condition
  // alone (the table's WHERE), the cursor lets it go and the probe tests the key's rows itself,
  // so the cursor steps through its index directly; other restrictions keep the search to the
  // key by a range.
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  if (cursor.HasRange() || cursor.IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr)
    return;
  by_key_ = true;
  row_condition_ = restrictions.ConditionExpression;
  if (row_condition_ != nullptr) cursor.SetCondition(nullptr);
}

void TQVXJoinKeyProbe::Restart() {
  LengthenKey();
  PlanKeyColumns();
}

void TQVXJoinKeyProbe::LengthenKey() {
  TQVXLocalCursor& cursor = Cursor();
  cursor.InitKeyBuffer(key_);
  extra_key_fields_ = 0;
  one_row_per_key_ = false;
  if (!by_key_ || row_condition_ == nullptr) return;
  const TQVXIndexDef* index = cursor.IndexDefs().FindIndexDef(cursor.IndexName());
  if (index == nullptr) return;
  const auto join_count = static_cast<int32_t>(field_nos_.size());
  // The join columns stand as an equality on the index's first columns; the row condition adds
  // the columns it fixes after them, writing their values into the key.
  TQVXScanSearchCondition lengthened(true);
  lengthened.Kind = sckEqual;
  lengthened.KeyBuffer = key_;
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
  one_row_per_key_ = index->Unique() != 0 && join_count + extra_key_fields_ == index->GetColumnCount();
}

void TQVXJoinKeyProbe::PlanKeyColumns() {
  key_columns_.clear();
  reads_runs_ = false;
  TQVXLocalCursor& cursor = Cursor();
  const TQVXIndexDef* index = cursor.IndexDefs().FindIndexDef(cursor.IndexName());
  const auto count = static_cast<int32_t>(field_nos_.size()) + extra_key_fields_;
  if (index == nullptr || index->GetColumnCount() < count) return;
  const TQVXFieldDefs& defs = cursor.FieldDefs();
  for (int32_t k = 0; k < count; ++k) {
    const int32_t field_no = defs.IndexOfName(index->GetColumn(k)->FieldName());
    if (field_no < 0) {
      key_columns_.clear();
      return;
    }
    const TQVXFieldDef* def = defs.GetFieldDef(field_no);
    switch (def->BaseType()) {
      case bdtInt8:
      case bdtInt16:
      case bdtInt32:
      case bdtInt64:
      case bdtUInt8:
      case bdtUInt16:
      case bdtUInt32:
        key_columns_.push_back(
            {field_no, def->BufferOffset(), def->BaseType(), FixedBaseTypeSize(def->BaseType())});
        break;
      case bdtSingle:
      case bdtDouble:
      case bdtDate:
      case bdtTime:
      case bdtDateTime:
      case bdtCurrency:
        key_columns_.push_back({field_no, def->BufferOffset(), def->BaseType(), 0});
        break;
      default:
        key_columns_.clear();
        return;
    }
  }
  // The index compares these columns' whole values, as the rows' key is compared here. A row
  // read aside holds no BLOB that the cursor would have to follow.
  bool has_blob = false;
  for (int32_t i = 0; i < defs.GetCount() && !has_blob; ++i)
    has_blob = IsBlobBaseType(defs.GetFieldDef(i)->BaseType());
  reads_runs_ = by_key_ && !has_blob;
}

bool TQVXJoinKeyProbe::RowHasKey() {
  const uint8_t* row = table_.ActiveRowBuffer();
  if (!key_columns_.empty()) {
    for (const KeyColumn& column : key_columns_) {
      const bool row_null = IsFieldNull(row, column.field_no);
      const bool key_null = IsFieldNull(key_, column.field_no);
      if (column.whole_size > 0 && !row_null && !key_null) {
        if (std::memcmp(row + column.offset, key_ + column.offset, static_cast<size_t>(column.whole_size)) !=
            0)
          return false;
        continue;
      }
      const TQVXCompareResult result =
          CompareValues(row + column.offset, key_ + column.offset, column.base_type, column.base_type,
                        row_null, key_null, -1, false);
      if (result != crEqual && result != crBothNull) return false;
    }
    return true;
  }
  TQVXLocalCursor& cursor = Cursor();
  TQVXIndex& index = cursor.TableData()->IndexManager()->GetIndex(cursor.IndexID());
  const auto count = static_cast<int32_t>(field_nos_.size()) + extra_key_fields_;
  return index.CompareRecordKeys(row, key_, count) == 0;
}

bool TQVXJoinKeyProbe::RowPasses() {
  return row_condition_ == nullptr || row_condition_->Evaluate(table_.ActiveRowBuffer());
}

TQVXJoinKeyProbe::~TQVXJoinKeyProbe() {
  try {
    Release();
  } catch (...) {
  }
  if (table_.Cursor() != nullptr) {
    uint8_t* key = key_;
    table_.Cursor()->FreeRecordBuffer(key);
    table_.Cursor()->FreeRecordBuffer(repeat_buffer_);
    // The table reads through its condition again.
    if (row_condition_ != nullptr) {
      try {
        table_.Cursor()->SetCondition(row_condition_);
      } catch (...) {
      }
    }
  }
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
  // The further key columns keep the values Restart wrote.
  if (extra_key_fields_ == 0) cursor.InitKeyBuffer(key_);
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    uint8_t* target = repeated_[i] ? repeat_buffer_ : key_;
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
  cursor.ClearStringPadding(key_);
  return true;
}

bool TQVXJoinKeyProbe::RepeatedValueMatches(int32_t field_no) const {
  const TQVXFieldDef& def = *Cursor().FieldDefs().GetFieldDef(field_no);
  const bool key_null = IsFieldNull(key_, field_no);
  const bool value_null = IsFieldNull(repeat_buffer_, field_no);
  // A null equals nothing, itself included.
  if (key_null || value_null) return false;
  return CompareValues(key_ + def.BufferOffset(), repeat_buffer_ + def.BufferOffset(), def.BaseType(),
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
  // The further key columns keep the values Restart wrote.
  if (extra_key_fields_ == 0) Cursor().InitKeyBuffer(key_);
  for (const RowKeyColumn& column : row_key_columns_) {
    if (IsFieldNull(row, column.row_field_no)) return false;
    // Whole numbers of one type are equal exactly where their bytes are.
    if (column.repeated) {
      if (std::memcmp(key_ + column.key_offset, row + column.row_offset, static_cast<size_t>(column.size)) !=
          0)
        return false;
      continue;
    }
    std::memcpy(key_ + column.key_offset, row + column.row_offset, static_cast<size_t>(column.size));
    SetFieldNull(key_, column.key_field_no, false);
  }
  return true;
}

bool TQVXJoinKeyProbe::SeekKey() {
  TQVXLocalCursor& cursor = Cursor();
  const auto count = static_cast<int32_t>(field_nos_.size()) + extra_key_fields_;
  if (reads_runs_) {
    TQVXTableData* data = cursor.TableData();
    if (data != nullptr && data->ReadKeyRun(cursor, key_, count, *run_) &&
        run_->RowSize == cursor.DataSize()) {
      run_row_ = 0;
      if (run_->Count == 0) return false;
      if (table_.ShowRecordReadAside(run_->Row(0), run_->RecordID(0))) return true;
    }
    // The table cannot be read so: the cursor reads it from here on.
    reads_runs_ = false;
  }
  if (by_key_) {
    bool found = false;
    {
      const uint8_t* saved_key = cursor.SearchKeyBuffer();
      const int32_t saved_count = cursor.SearchKeyFieldCount();
      const rtl::ScopeExit restore([&] { cursor.SetSearchKey(saved_key, saved_count); });
      cursor.SetSearchKey(key_, count);
      found = cursor.GotoKey(sckEqual);
    }
    if (!found) return false;
    table_.ResyncToCursor();
    return true;
  }
  cursor.SetRange(key_, key_, count, count, false, false);
  range_set_ = true;
  table_.First();
  return true;
}

bool TQVXJoinKeyProbe::NextRunRow() {
  if (!reads_runs_ || run_row_ + 1 >= run_->Count) return false;
  ++run_row_;
  // The table showed the key's first row, and nothing has moved it since.
  if (!table_.ShowRecordReadAside(run_->Row(run_row_), run_->RecordID(run_row_)))
    throw EQVXException(10026, "Cannot retreive record");
  return true;
}

void TQVXJoinKeyProbe::Release() {
  if (!range_set_) return;
  range_set_ = false;
  if (table_.Cursor() != nullptr) table_.Cursor()->ClearRange();
}

}  // namespace qvx
