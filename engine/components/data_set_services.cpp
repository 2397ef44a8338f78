// The services that the query engine's relational operators call on the data sets they read
// and fill: an extra row condition, a projection, field values as engine values, field copies
// between two cursors, and the distinct mode.

#include <string>
#include <vector>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/where_condition.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "platform/data/field.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The data set's field object at the visible position of field_no.
data::TField* VisibleField(data::TDataSet& data_set, const TQVXCursor& cursor, int32_t field_no,
                           bool by_table_field_no) {
  int32_t position = field_no;
  if (by_table_field_no) {
    position = -1;
    for (int32_t i = 0; i < cursor.VisibleFieldDefs().GetCount(); ++i) {
      if (cursor.VisibleFieldDefs().GetFieldDef(i)->TableFieldNo() == field_no) {
        position = i;
        break;
      }
    }
  }
  if (position < 0 || position >= data_set.Fields().Count()) return nullptr;
  return &data_set.Fields()[position];
}

}  // namespace

void TQVXDataSet::SetWhereCondition(TQVXExpression* expression, TQVXColumnSource* outer) {
  if (cursor_ == nullptr) throw EQVXException(10300, "Nil pointer occured");
  // The cursor lets go of the old condition before it is freed.
  cursor_->SetCondition(nullptr);
  where_condition_.reset();
  if (expression == nullptr) return;
  where_condition_ = std::make_unique<TQVXWhereCondition>(*cursor_, *expression, outer);
  cursor_->SetCondition(where_condition_.get());
}

std::unique_ptr<TQVXLocalCursor> TQVXDataSet::TakeSharedCursor() {
  return std::move(shared_cursor_owner_);
}

std::unique_ptr<TQVXLocalCursor> TQVXDataSet::ReleaseCursor() {
  LayoutChanged();
  reader_parts_.reset();
  // The condition goes while the cursor it was made for is still here.
  if (cursor_ != nullptr && where_condition_ != nullptr) cursor_->SetCondition(nullptr);
  where_condition_.reset();
  return std::move(cursor_);
}

void TQVXDataSet::ParkReader(std::unique_ptr<TQVXLocalCursor> reader) noexcept {
  // A data set without a cursor closes nothing that the reader could outlive.
  if (cursor_ == nullptr) return;
  parked_reader_ = std::move(reader);
}

void TQVXDataSet::SetFieldProjection(const std::vector<std::string>& field_names,
                                     const std::vector<std::string>& alias_names) {
  if (cursor_ == nullptr) throw EQVXException(10320, "Nil pointer occured");
  LayoutChanged();
  cursor_->SetProjection(field_names, alias_names);
  cursor_->SetProjectionSet(true);
  // Closing keeps the cursor (DestroyCursor parks it), and opening takes it back.
  shared_cursor_ = cursor_.get();
  auto clear_shared = rtl::ScopeExit([&] {
    shared_cursor_ = nullptr;
    shared_cursor_owner_.reset();
  });
  Close();
  FieldDefs().SetUpdated(false);
  // A projection that cannot be opened is dropped: the data set opens on its own cursor again.
  rtl::ScopeGuard reopen_unprojected([&] {
    Close();
    shared_cursor_ = nullptr;
    shared_cursor_owner_.reset();
    FieldDefs().SetUpdated(false);
    Open();
  });
  Open();
  reopen_unprojected.Dismiss();
}

bool TQVXDataSet::ShowProjectionInPlace(const std::vector<std::string>& field_names,
                                        const std::vector<std::string>& alias_names) {
  if (cursor_ == nullptr || State() != data::dsBrowse || !DefaultFields() ||
      cursor_->ConstraintDefs().GetCount() != 0)
    return false;
  const auto count = static_cast<int32_t>(field_names.size());
  if (count == 0 || alias_names.size() != field_names.size() || Fields().Count() != count ||
      FieldDefs().Count() != count)
    return false;
  // The fields must be those the cursor's projection made (shown or not), and each must keep its
  // type and size: a field reads its column through the cursor's visible field of its place.
  const bool was_shown = cursor_->ProjectionSet();
  cursor_->SetProjectionSet(true);
  const TQVXFieldDefs& visible = cursor_->VisibleFieldDefs();
  const TQVXFieldDefs& stored = cursor_->FieldDefs();
  bool same_fields = visible.GetCount() == count;
  for (int32_t i = 0; same_fields && i < count; ++i) {
    const TQVXFieldDef& old = *visible.GetFieldDef(i);
    const int32_t table_field = stored.IndexOfName(field_names[static_cast<size_t>(i)]);
    same_fields = old.Name() == Fields()[i].FieldName() && table_field >= 0 &&
                  stored.GetFieldDef(table_field)->FieldType() == old.FieldType() &&
                  stored.GetFieldDef(table_field)->Size() == old.Size();
  }
  if (!same_fields) {
    cursor_->SetProjectionSet(was_shown);
    return false;
  }
  LayoutChanged();
  // A rename that fails half-way (only an allocation can) leaves the data set as a projection
  // that cannot be opened does: open on its own cursor again.
  rtl::ScopeGuard reopen_unprojected([&] {
    Close();
    FieldDefs().SetUpdated(false);
    Open();
  });
  cursor_->SetProjection(field_names, alias_names);
  std::vector<std::string> names;
  names.reserve(field_names.size());
  for (int32_t i = 0; i < count; ++i) {
    names.push_back(cursor_->VisibleFieldDefs().GetFieldDef(i)->Name());
    FieldDefs()[i].SetName(names.back());
  }
  Fields().Rename(names);
  // As after an open: the definitions for restructuring are made anew from the cursor when
  // asked for, and the current index's fields are found at their new places.
  current_adv_field_defs_.Clear();
  adv_field_defs_deferred_ = true;
  GetIndexInfo();
  reopen_unprojected.Dismiss();
  First();
  return true;
}

bool TQVXDataSet::ReadBufferedField(TQVXVariant& value, int32_t field_no, bool by_table_field_no, bool lend) {
  if (cursor_ == nullptr) throw EQVXException(10315, "Nil pointer occured");
  const bool visible =
      !by_table_field_no && field_no >= 0 && field_no < cursor_->VisibleFieldDefs().GetCount();
  const int32_t table_field_no =
      visible ? cursor_->VisibleFieldDefs().GetFieldDef(field_no)->TableFieldNo() : field_no;
  const bool known = table_field_no >= 0 && table_field_no < cursor_->FieldDefs().GetCount();
  if (!known || !(visible || by_table_field_no)) return false;
  const TQVXFieldDef& def = *cursor_->FieldDefs().GetFieldDef(table_field_no);
  if (IsBlobBaseType(def.BaseType())) return false;
  // The operators read every row's columns here: the value is taken from the row's buffer
  // as the cursor would take it, without lending the buffer to the cursor first.
  const uint8_t* record = GetActiveRecBuf();
  if (record == nullptr || IsFieldNull(record, table_field_no)) {
    value.Clear();
  } else if (lend) {
    value.BorrowData(record + def.BufferOffset(), def.BufferSize(), def.BaseType());
  } else {
    value.SetData(record + def.BufferOffset(), def.BufferSize(), def.BaseType(), true);
  }
  return true;
}

void TQVXDataSet::FindFieldSpot(TQVXFieldSpot& spot, int32_t field_no, bool by_table_field_no) const {
  if (cursor_ == nullptr) throw EQVXException(10315, "Nil pointer occured");
  spot = TQVXFieldSpot();
  spot.Layout = layout_changes_;
  const bool visible =
      !by_table_field_no && field_no >= 0 && field_no < cursor_->VisibleFieldDefs().GetCount();
  const int32_t table_field_no =
      visible ? cursor_->VisibleFieldDefs().GetFieldDef(field_no)->TableFieldNo() : field_no;
  const bool known = table_field_no >= 0 && table_field_no < cursor_->FieldDefs().GetCount();
  if (!known || !(visible || by_table_field_no)) return;
  const TQVXFieldDef& def = *cursor_->FieldDefs().GetFieldDef(table_field_no);
  if (IsBlobBaseType(def.BaseType())) return;
  spot.TableFieldNo = table_field_no;
  spot.Offset = def.BufferOffset();
  spot.Size = def.BufferSize();
  spot.BaseType = def.BaseType();
}

void TQVXDataSet::LendFieldAt(TQVXFieldSpot& spot, TQVXVariant& value, int32_t field_no,
                              bool by_table_field_no) {
  if (spot.Layout != layout_changes_) FindFieldSpot(spot, field_no, by_table_field_no);
  if (spot.TableFieldNo < 0) {
    value.Clear();
    LendFieldValue(value, field_no, by_table_field_no);
    return;
  }
  // As ReadBufferedField reads it; lending a value frees what value held first.
  const uint8_t* record = GetActiveRecBuf();
  if (record == nullptr || IsFieldNull(record, spot.TableFieldNo)) {
    value.Clear();
  } else {
    value.BorrowData(record + spot.Offset, spot.Size, spot.BaseType);
  }
}

void TQVXDataSet::LendFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (!ReadBufferedField(value, field_no, by_table_field_no, true))
    GetFieldValue(value, field_no, by_table_field_no);
}

void TQVXDataSet::GetFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (ReadBufferedField(value, field_no, by_table_field_no, false)) return;
  const bool visible =
      !by_table_field_no && field_no >= 0 && field_no < cursor_->VisibleFieldDefs().GetCount();
  const int32_t table_field_no =
      visible ? cursor_->VisibleFieldDefs().GetFieldDef(field_no)->TableFieldNo() : field_no;
  const bool known = table_field_no >= 0 && table_field_no < cursor_->FieldDefs().GetCount();
  TQVXRecordBufferLoan loan(*cursor_, GetActiveRecBuf());
  if (known) {
    const TQVXFieldDef& def = *cursor_->FieldDefs().GetFieldDef(table_field_no);
    if (IsBlobBaseType(def.BaseType())) {
      data::TField* field = VisibleField(*this, *cursor_, field_no, by_table_field_no);
      if (field != nullptr) {
        value.Clear(def.BaseType());
        if (field->IsNull()) return;
        std::unique_ptr<rtl::TStream> stream = CreateBlobStream(*field, data::bmRead);
        std::string bytes(static_cast<size_t>(stream->Size()), '\0');
        if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), def.BaseType(), true);
        return;
      }
    }
  }
  cursor_->GetFieldValue(value, field_no, by_table_field_no);
}

void TQVXDataSet::SetFieldValue(const TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (cursor_ == nullptr) throw EQVXException(10316, "Nil pointer occured");
  TQVXRecordBufferLoan loan(*cursor_, GetActiveRecBuf());
  if (!by_table_field_no && field_no >= 0 && field_no < Fields().Count()) {
    data::TField& field = Fields()[field_no];
    if (field.IsBlob() && !value.IsNull()) {
      std::unique_ptr<rtl::TStream> stream = CreateBlobStream(field, data::bmWrite);
      stream->WriteBuffer(value.Data(), value.DataSize());
      return;
    }
  }
  cursor_->SetFieldValue(value, field_no, by_table_field_no, cursor_->RecordBuffer());
}

void TQVXDataSet::CopyFieldValue(int32_t field_no, bool by_table_field_no, int32_t dest_field_no,
                                 TQVXDataSet* dest) {
  if (cursor_ == nullptr) throw EQVXException(10500, "Nil pointer occured");
  if (dest == nullptr) throw EQVXException(10503, "Nil pointer occured");
  if (dest->cursor_ == nullptr) throw EQVXException(10504, "Nil pointer occured");
  TQVXRecordBufferLoan source_loan(*cursor_, GetActiveRecBuf());
  TQVXRecordBufferLoan dest_loan(*dest->cursor_, dest->GetActiveRecBuf());
  cursor_->CopyFieldValue(field_no, by_table_field_no, dest_field_no, *dest->cursor_);
}

bool TQVXDataSet::IsDistinct() const {
  if (cursor_ == nullptr) throw EQVXException(10326, "Nil pointer occured");
  return cursor_->IsDistinct();
}

const TQVXEngineOptions& TQVXDataSet::EngineOptions() const {
  if (database_ != nullptr) return EngineOptionsOf(&database_->Hooks());
  return UnboundEngineOptions();
}

const TQVXEngineOptions& TQVXDataSet::UnboundEngineOptions() {
  return EngineOptionsOf(TQVXEngineGlobals::Started() ? &TQVXEngineGlobals::Current().Hooks() : nullptr);
}

}  // namespace qvx
