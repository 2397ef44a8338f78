#include "engine/query/join_key_probe.h"

#include <utility>

#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/table/record_condition.h"
#include "engine/values/qvx_variant.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// Reads the row the cursor was put on into the data set (as after a search of its own).
struct TRowAccess : TQVXTable {
  static void ResyncExact(TQVXTable& table) { (table.*(&TRowAccess::Resync))({data::rmExact}); }
  // The data set's buffer of the row it stands on (the record part is the cursor's layout).
  static const uint8_t* ActiveRow(TQVXTable& table) { return (table.*(&TRowAccess::GetActiveRecBuf))(); }
};

}  // namespace

TQVXJoinKeyProbe::TQVXJoinKeyProbe(TQVXTable& table, std::vector<int32_t> field_nos)
    : table_(table), field_nos_(std::move(field_nos)) {
  TQVXLocalCursor& cursor = Cursor();
  key_ = cursor.AllocKeyBuffer();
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

bool TQVXJoinKeyProbe::RowPasses() {
  return row_condition_ == nullptr || row_condition_->Evaluate(TRowAccess::ActiveRow(table_));
}

TQVXJoinKeyProbe::~TQVXJoinKeyProbe() {
  try {
    Release();
  } catch (...) {
  }
  if (table_.Cursor() != nullptr) {
    uint8_t* key = key_;
    table_.Cursor()->FreeRecordBuffer(key);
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

bool TQVXJoinKeyProbe::SeekKey(const std::vector<const TQVXVariant*>& values) {
  TQVXLocalCursor& cursor = Cursor();
  cursor.InitKeyBuffer(key_);
  for (size_t i = 0; i < field_nos_.size(); ++i) {
    try {
      cursor.SetFieldValue(*values[i], field_nos_[i], true, key_);
    } catch (const EQVXException&) {
      // A value the column cannot hold equals none of its keys.
      return false;
    }
  }
  cursor.ClearStringPadding(key_);
  const auto count = static_cast<int32_t>(field_nos_.size());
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
    TRowAccess::ResyncExact(table_);
    return true;
  }
  cursor.SetRange(key_, key_, count, count, false, false);
  range_set_ = true;
  table_.First();
  return true;
}

void TQVXJoinKeyProbe::Release() {
  if (!range_set_) return;
  range_set_ = false;
  if (table_.Cursor() != nullptr) table_.Cursor()->ClearRange();
}

}  // namespace qvx
