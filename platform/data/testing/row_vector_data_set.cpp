/*
 * An in-memory data set used in tests keeps its rows in `rows_`. Each row holds a byte record, a
 * list of optional BLOB strings (one per field) and an id taken from `next_id_`. A record buffer
 * has `data_size_` bytes (a null bitmap, then each field's data at `offsets_`), then the 4-byte
 * row id that also serves as the bookmark, then one bookmark-flag byte. `cursor_` indexes `rows_`,
 * and filters are checked row by row on a copy in `scratch_`. Edits work on `old_values_` and
 * `pending_blobs_` until `WriteRow` commits them. Columns can only be added while the set is
 * closed, and `SetKey` must come before `GotoKey`.
 */
#include "platform/data/testing/row_vector_data_set.h"

#include <algorithm>
#include <cstring>

#include "platform/data/field_kinds.h"
#include "platform/data/field_names.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/string_stream.h"

namespace data::testing {

namespace {

// The BLOB stream of the test data set: a string stream whose written value goes back to the
// data set when it is freed.
class TRowBlobStream : public rtl::TStringStream {
 public:
  // Holds the record buffer pointer so that the written value can go back to that record later;
  // the buffer must outlive the stream.
  TRowBlobStream(TRowVectorDataSet& data_set, TField& field, TBlobStreamMode mode, std::string value,
                 TRecordBuffer buffer)
      : rtl::TStringStream(std::move(value)),
        data_set_(data_set),
        field_(field),
        mode_(mode),
        buffer_(buffer) {}

  // Writes become visible only here: in any mode but `bmRead`, the whole final string goes to
  // `StoreBlob` when the stream is destroyed.
  ~TRowBlobStream() override {
    if (mode_ != bmRead) data_set_.StoreBlob(field_, DataString(), buffer_);
  }

 private:
  TRowVectorDataSet& data_set_;
  TField& field_;
  TBlobStreamMode mode_;
  TRecordBuffer buffer_;
};

}  // namespace

// `Close` can throw, and nothing may leave a destructor, so the exception is dropped.
TRowVectorDataSet::~TRowVectorDataSet() {
  try {
    Close();
  } catch (...) {
  }
}

// `CheckInactive` keeps the layout fixed while the set is open; the columns take effect at the
// next open through `InternalInitFieldDefs`.
void TRowVectorDataSet::AddColumn(const std::string& name, TFieldType type, int32_t size, bool required) {
  CheckInactive();
  columns_.Add(name, type, size, required);
  FieldDefs().SetUpdated(false);
}

// ---- Opening ----

void TRowVectorDataSet::InternalInitFieldDefs() {
  FieldDefs().Assign(columns_);
}

// Builds the record layout. The bitmap has one bit per field, rounded up to whole bytes. For two
// fields with a `DataSize` of 4 and 21: `null_bytes_` is 1, the offsets are 1 and 5, and
// `data_size_` is 26.
void TRowVectorDataSet::InternalOpen() {
  InternalInitFieldDefs();
  CreateFields();
  const auto count = static_cast<size_t>(Fields().Count());
  null_bytes_ = (count + 7) / 8;
  offsets_.clear();
  size_t offset = null_bytes_;
  for (const auto& field : Fields()) {
    offsets_.push_back(offset);
    offset += static_cast<size_t>(field->DataSize());
  }
  data_size_ = offset;
  // Rows written under another layout (before a column was added) are dropped.
  for (Row& row : rows_) {
    if (row.data.size() != data_size_) {
      row.data.assign(data_size_, 0xFF);
      row.blobs.assign(count, std::nullopt);
    }
  }
  // Both buffers are `RecordBufferSize` long so that they can also hold the id and flag after
  // `data_size_`.
  scratch_.assign(RecordBufferSize(), 0);
  key_buffer_.assign(RecordBufferSize(), 0);
  SetBookmarkSize(4);
  // -1 means before the first row, so the first `gmNext` reads row 0.
  cursor_ = -1;
  open_ = true;
}

void TRowVectorDataSet::InternalClose() {
  open_ = false;
  old_values_.clear();
  pending_blobs_.clear();
}

// ---- Buffers ----

int32_t TRowVectorDataSet::RowId(TRecordBuffer buffer) const {
  // The id may sit at any byte offset, so it is copied rather than read through a cast pointer.
  int32_t id;
  std::memcpy(&id, buffer + data_size_, sizeof id);
  return id;
}

void TRowVectorDataSet::SetRowId(TRecordBuffer buffer, int32_t id) const {
  std::memcpy(buffer + data_size_, &id, sizeof id);
}

// A set bit means null. `field_index` is zero-based (`FieldNo` - 1); field 10 lives in byte 1, bit
// 2.
bool TRowVectorDataSet::IsNullIn(TRecordBuffer buffer, int32_t field_index) const {
  return (buffer[field_index / 8] & (1u << (field_index % 8))) != 0;
}

void TRowVectorDataSet::SetNullIn(TRecordBuffer buffer, int32_t field_index, bool null) const {
  const auto bit = static_cast<uint8_t>(1u << (field_index % 8));
  if (null) {
    buffer[field_index / 8] |= bit;
  } else {
    buffer[field_index / 8] &= static_cast<uint8_t>(~bit);
  }
}

// A linear search. -1 when no row has the id, as with the -1 of a fresh record.
int64_t TRowVectorDataSet::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int64_t>(i);
  }
  return -1;
}

// The flag byte goes at `data_size_` + 4, right after the 4-byte id.
void TRowVectorDataSet::FillBuffer(TRecordBuffer buffer, const Row& row) const {
  std::memcpy(buffer, row.data.data(), data_size_);
  SetRowId(buffer, row.id);
  buffer[data_size_ + 4] = bfCurrent;
}

void TRowVectorDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  std::memcpy(data, buffer + data_size_, 4);
}

void TRowVectorDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  std::memcpy(buffer + data_size_, data, 4);
}

TBookmarkFlag TRowVectorDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[data_size_ + 4]);
}

void TRowVectorDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[data_size_ + 4] = flag;
}

// Every field starts null and the id -1, so the new record matches no stored row until it is
// posted.
void TRowVectorDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, data_size_);
  std::memset(buffer, 0xFF, null_bytes_);
  SetRowId(buffer, -1);
}

// In `dsSetKey`, field reads and writes go to the key buffer; during an edit, `dsOldValue` reads
// the snapshot taken by `InternalEdit`.
TRecordBuffer TRowVectorDataSet::GetActiveRecBuf() {
  switch (State()) {
    case dsSetKey:
      return key_buffer_.data();
    case dsOldValue:
      // Outside an edit the old values are the row as it is.
      if (!old_values_.empty()) return old_values_.data();
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return TDataSet::GetActiveRecBuf();
  }
}

// ---- Reading ----

bool TRowVectorDataSet::MatchesFilterText(TRecordBuffer buffer) {
  // The filter text has the form "Field=value"; text that is empty or has no '=' accepts every
  // row. The field is read from `buffer` under `dsFilter`. A trailing '*' asks for a prefix match
  // unless `foNoPartialCompare` is set. For example, "Remarks=Oil*" accepts "Oil change" but
  // rejects "Oi".
  const std::string& text = Filter();
  const size_t equals = text.find('=');
  if (text.empty() || equals == std::string::npos) return true;
  TField& field = FieldByName(std::string_view(text).substr(0, equals));
  std::string wanted = text.substr(equals + 1);
  SetFilterBuffer(buffer);
  const TDataSetState prior = SetTempState(dsFilter);
  const std::string value = field.AsString();
  RestoreState(prior);
  const bool ignore_case = FilterOptions().Contains(foCaseInsensitive);
  if (!FilterOptions().Contains(foNoPartialCompare) && !wanted.empty() && wanted.back() == '*') {
    wanted.pop_back();
    if (value.size() < wanted.size()) return false;
    return rtl::AnsiCompare(value.substr(0, wanted.size()), wanted, ignore_case) == 0;
  }
  return rtl::AnsiCompare(value, wanted, ignore_case) == 0;
}

// A row must pass both the text filter and the record-filter handler. It is copied into `scratch_`
// so that the active buffer stays untouched.
bool TRowVectorDataSet::Visible(size_t index) {
  if (!Filtered()) return true;
  FillBuffer(scratch_.data(), rows_[index]);
  return MatchesFilterText(scratch_.data()) && RecordFilterAccepts(scratch_.data());
}

// The cursor is clamped first because a delete or a missing row (`rows_.size()` + 1) can leave it
// out of range. Hidden rows are skipped. For rows 0–2 with row 1 filtered out and the cursor at 0,
// `gmNext` tries 1, moves to 2 and returns row 2. At the end the cursor rests at size, so a later
// `gmPrior` starts from the last row.
TGetResult TRowVectorDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  const auto size = static_cast<int64_t>(rows_.size());
  cursor_ = std::clamp<int64_t>(cursor_, -1, size);
  switch (mode) {
    case gmCurrent:
      if (cursor_ < 0) return grBOF;
      if (cursor_ >= size) return grEOF;
      if (!Visible(static_cast<size_t>(cursor_))) return grError;
      break;
    case gmNext: {
      int64_t i = cursor_ + 1;
      while (i < size && !Visible(static_cast<size_t>(i))) ++i;
      cursor_ = i;
      if (i >= size) return grEOF;
      break;
    }
    case gmPrior: {
      int64_t i = cursor_ - 1;
      while (i >= 0 && !Visible(static_cast<size_t>(i))) --i;
      cursor_ = i;
      if (i < 0) return grBOF;
      break;
    }
  }
  FillBuffer(buffer, rows_[static_cast<size_t>(cursor_)]);
  return grOK;
}

void TRowVectorDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  // The next `GetRecord` clamps that position back to `rows_.size()`, so `gmCurrent` then gives
  // `grEOF` and `gmPrior` reads the last visible row.
  const int64_t index = IndexOfId(RowId(buffer));
  // A row that is gone leaves the cursor where no row is current.
  cursor_ = index >= 0 ? index : static_cast<int64_t>(rows_.size()) + 1;
}

// The bookmark's 4 bytes are the row id.
void TRowVectorDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  int32_t id;
  std::memcpy(&id, bookmark, sizeof id);
  const int64_t index = IndexOfId(id);
  cursor_ = index >= 0 ? index : static_cast<int64_t>(rows_.size()) + 1;
}

// Gives the 1-based count of visible rows up to and including `index`. A hidden row gets the
// number of the visible row before it, and each call runs the filter on every row up to `index`.
int64_t TRowVectorDataSet::VisibleNumber(int64_t index) {
  int64_t number = 0;
  for (int64_t i = 0; i <= index && i < static_cast<int64_t>(rows_.size()); ++i) {
    if (Visible(static_cast<size_t>(i))) ++number;
  }
  return number;
}

int64_t TRowVectorDataSet::GetRecordCount() {
  if (!open_) return 0;
  return VisibleNumber(static_cast<int64_t>(rows_.size()) - 1);
}

// -1 while inserting, with no record, or when the row is gone.
int64_t TRowVectorDataSet::GetRecNo() {
  if (State() == dsInsert) return -1;
  TRecordBuffer buffer = GetActiveRecBuf();
  if (buffer == nullptr) return -1;
  const int64_t index = IndexOfId(RowId(buffer));
  return index < 0 ? -1 : VisibleNumber(index);
}

// `value` is 1-based among visible rows; a value that matches no row leaves the cursor and state
// unchanged.
void TRowVectorDataSet::SetRecNo(int64_t value) {
  CheckBrowseMode();
  int64_t number = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (Visible(i) && ++number == value) {
      DoBeforeScroll();
      cursor_ = static_cast<int64_t>(i);
      Resync({rmCenter});
      DoAfterScroll();
      return;
    }
  }
}

bool TRowVectorDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4) return false;
  int32_t id;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return IndexOfId(id) >= 0;
}

// An empty bookmark sorts after any other. Because hidden rows share the number of the visible row
// before them, a hidden row and that visible row compare equal.
int32_t TRowVectorDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) {
  if (first.empty() && second.empty()) return 0;
  if (first.empty()) return 1;
  if (second.empty()) return -1;
  // A row that is gone counts as number -1.
  const auto number = [this](const TBookmark& bookmark) -> int64_t {
    int32_t id;
    std::memcpy(&id, bookmark.data(), sizeof id);
    const int64_t index = IndexOfId(id);
    return index < 0 ? -1 : VisibleNumber(index);
  };
  const int64_t a = number(first);
  const int64_t b = number(second);
  return a == b ? 0 : (a > b ? 1 : -1);
}

// ---- Filters ----

void TRowVectorDataSet::SetFiltered(bool value) {
  // While the set is open, the visible rows change, so the set moves back to the first one.
  if (!Active()) return TDataSet::SetFiltered(value);
  CheckBrowseMode();
  TDataSet::SetFiltered(value);
  First();
}

void TRowVectorDataSet::SetFilterText(const std::string& text) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilterText(text);
  if (Active() && Filtered()) First();
}

void TRowVectorDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetOnFilterRecord(std::move(handler));
  if (Active() && Filtered()) First();
}

// ---- Locate and Lookup ----

bool TRowVectorDataSet::LocateRecord(std::string_view key_fields, const rtl::Variant& key_values,
                                     TLocateOptions options) {
  // Scans the visible rows in order and stops at the first whose key fields all match. Each row is
  // read through `TempBuffer` under `dsFilter`, and `cursor_` moves only on a match. Values are
  // compared as text: a null or empty key matches only a null field, `loPartialKey` matches a
  // prefix, and otherwise a null field never matches.
  CheckBrowseMode();
  CursorPosChanged();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  TRecordBuffer buffer = TempBuffer();
  SetFilterBuffer(buffer);
  const TDataSetState prior = SetTempState(dsFilter);
  bool found = false;
  try {
    for (size_t i = 0; i < rows_.size() && !found; ++i) {
      if (!Visible(i)) continue;
      FillBuffer(buffer, rows_[i]);
      SetFilterBuffer(buffer);
      found = true;
      for (size_t k = 0; k < fields.size() && found; ++k) {
        // A single field with a non-array value takes the whole value; otherwise field k takes
        // element k from the array's low bound. With "EngineID;UnitNo" and [4, 'B'], EngineID gets
        // 4.
        const rtl::Variant key =
            fields.size() == 1 && !key_values.IsArray()
                ? key_values
                : key_values.GetElement({key_values.ArrayLowBound(1) + static_cast<int32_t>(k)});
        if (key.IsNull() || key.IsEmpty()) {
          found = fields[k]->IsNull();
          continue;
        }
        const std::string value = fields[k]->AsString();
        std::string wanted = key.AsString();
        const bool ignore_case = options.Contains(loCaseInsensitive);
        if (options.Contains(loPartialKey)) {
          found = value.size() >= wanted.size() &&
                  rtl::AnsiCompare(value.substr(0, wanted.size()), wanted, ignore_case) == 0;
        } else {
          found = !fields[k]->IsNull() && rtl::AnsiCompare(value, wanted, ignore_case) == 0;
        }
      }
      if (found) cursor_ = static_cast<int64_t>(i);
    }
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
  return found;
}

bool TRowVectorDataSet::Locate(std::string_view key_fields, const rtl::Variant& key_values,
                               TLocateOptions options) {
  // The before-scroll event fires even when nothing is found; the resync and after-scroll event
  // happen only on a match.
  DoBeforeScroll();
  const bool found = LocateRecord(key_fields, key_values, options);
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

rtl::Variant TRowVectorDataSet::Lookup(std::string_view key_fields, const rtl::Variant& key_values,
                                       std::string_view result_fields) {
  rtl::Variant result = rtl::Variant::Null();
  // `TempBuffer` still holds the matched row after `LocateRecord`, so the result fields are read
  // from it under `dsCalcFields`. There is no resync or scroll event.
  if (!LocateRecord(key_fields, key_values, {})) return result;
  SetCalcBuffer(TempBuffer());
  const TDataSetState prior = SetTempState(dsCalcFields);
  try {
    result = FieldValues(result_fields);
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
  return result;
}

// ---- Field data ----

bool TRowVectorDataSet::GetFieldData(TField& field, void* buffer) {
  // Returns false with no record or a null field; a null `buffer` only asks whether a value
  // exists. BLOB bytes live in the row's BLOB list, so nothing is copied for them.
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return false;
  const int32_t index = field.FieldNo() - 1;
  if (IsNullIn(record, index)) return false;
  if (buffer != nullptr && !field.IsBlob()) {
    std::memcpy(buffer, record + offsets_[static_cast<size_t>(index)], static_cast<size_t>(field.DataSize()));
  }
  return true;
}

// A null `buffer` marks the field null and leaves its data bytes as they were. The change event is
// held back in the calc, filter and new-value states.
void TRowVectorDataSet::SetFieldData(TField& field, const void* buffer) {
  if (!InWriteState()) DatabaseError("Dataset not in edit or insert mode", this);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) DatabaseError("Dataset not in edit or insert mode", this);
  const int32_t index = field.FieldNo() - 1;
  SetNullIn(record, index, buffer == nullptr);
  if (buffer != nullptr) {
    std::memcpy(record + offsets_[static_cast<size_t>(index)], buffer, static_cast<size_t>(field.DataSize()));
  }
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, &field);
}

// `bmWrite` starts from empty. Reading while editing sees `pending_blobs_`; otherwise it sees the
// stored row's BLOB, and empty when the row is gone.
std::unique_ptr<rtl::TStream> TRowVectorDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const bool editing = State() == dsEdit || State() == dsInsert;
  if (mode != bmRead && !editing) DatabaseError("Dataset not in edit or insert mode", this);
  if (mode != bmRead && read_only_) DatabaseError("Cannot modify a read-only dataset", this);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return nullptr;
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  std::string value;
  if (mode != bmWrite) {
    if (editing && State() != dsOldValue) {
      value = pending_blobs_[index].value_or("");
    } else {
      const int64_t row = IndexOfId(RowId(record));
      if (row >= 0) value = rows_[static_cast<size_t>(row)].blobs[index].value_or("");
    }
  }
  return std::make_unique<TRowBlobStream>(*this, field, mode, std::move(value), record);
}

// An empty value makes the field null. Because this runs from the stream's destructor, exceptions
// from the change event are recorded by `InternalHandleException` rather than passed on.
void TRowVectorDataSet::StoreBlob(TField& field, std::string bytes, TRecordBuffer buffer) {
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  SetNullIn(buffer, static_cast<int32_t>(index), bytes.empty());
  pending_blobs_[index] = bytes.empty() ? std::nullopt : std::optional<std::string>(std::move(bytes));
  try {
    if (auto* blob = dynamic_cast<TBlobField*>(&field)) blob->SetModified(true);
    DataEvent(deFieldChange, &field);
  } catch (...) {
    InternalHandleException();
  }
}

// ---- Record operations ----

void TRowVectorDataSet::InternalInsert() {
  // All BLOBs start absent, and clearing `old_values_` makes `dsOldValue` fall back to the active
  // buffer.
  ++internal_insert_calls_;
  pending_blobs_.assign(static_cast<size_t>(Fields().Count()), std::nullopt);
  old_values_.clear();
}

void TRowVectorDataSet::InternalEdit() {
  TRecordBuffer buffer = ActiveBuffer();
  const int64_t index = IndexOfId(RowId(buffer));
  if (index < 0) DatabaseError("Record not found", this);
  // The snapshot is the whole record buffer, id and flag included. BLOBs are copied so that BLOB
  // edits leave the stored row alone until the post.
  old_values_.assign(buffer, buffer + RecordBufferSize());
  pending_blobs_ = rows_[static_cast<size_t>(index)].blobs;
}

void TRowVectorDataSet::InternalCancel() {
  old_values_.clear();
  pending_blobs_.clear();
}

void TRowVectorDataSet::WriteRow(TRecordBuffer buffer, bool is_insert, int64_t insert_at) {
  // With a unique column set, each other row's value is read under `dsCalcFields` from `scratch_`
  // and compared as text. A match raises "Key violation" before `rows_` changes.
  if (!unique_column_.empty()) {
    TField& field = FieldByName(unique_column_);
    const std::string value = field.AsString();
    const int32_t own_id = is_insert ? 0 : RowId(buffer);
    for (const Row& row : rows_) {
      if (row.id == own_id) continue;
      FillBuffer(scratch_.data(), row);
      SetCalcBuffer(scratch_.data());
      const TDataSetState prior = SetTempState(dsCalcFields);
      const std::string other = field.AsString();
      RestoreState(prior);
      if (other == value) DatabaseError("Key violation", this);
    }
  }
  Row row;
  row.data.assign(buffer, buffer + data_size_);
  row.blobs = pending_blobs_;
  // Resized to the field count because `pending_blobs_` may have been filled for fewer fields.
  row.blobs.resize(static_cast<size_t>(Fields().Count()));
  // An insert takes a fresh id at the clamped position; an update replaces the row in place and
  // keeps its id. In both cases the cursor moves to the row.
  if (is_insert) {
    row.id = next_id_++;
    insert_at = std::clamp<int64_t>(insert_at, 0, static_cast<int64_t>(rows_.size()));
    rows_.insert(rows_.begin() + insert_at, row);
    cursor_ = insert_at;
  } else {
    row.id = RowId(buffer);
    const int64_t index = IndexOfId(row.id);
    if (index < 0) DatabaseError("Record not found", this);
    rows_[static_cast<size_t>(index)] = row;
    cursor_ = index;
  }
  // The active buffer now carries the stored row's id, so bookmarks and `GetRecNo` find it.
  SetRowId(buffer, row.id);
  SetBookmarkFlag(buffer, bfCurrent);
  old_values_.clear();
  pending_blobs_.clear();
}

void TRowVectorDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsEdit) return WriteRow(buffer, false, 0);
  // The insert position comes from the bookmark flag: `bfBOF` puts the row first, `bfInserted`
  // puts it before the row whose id the buffer carries, and anything else appends it.
  int64_t at = static_cast<int64_t>(rows_.size());
  const TBookmarkFlag flag = GetBookmarkFlag(buffer);
  if (flag == bfBOF) {
    at = 0;
  } else if (flag == bfInserted) {
    const int64_t before = IndexOfId(RowId(buffer));
    if (before >= 0) at = before;
  }
  WriteRow(buffer, true, at);
}

void TRowVectorDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  // `pending_blobs_` is empty when a record is added without `InternalInsert`, so it is sized here
  // for `WriteRow`.
  if (pending_blobs_.empty()) pending_blobs_.assign(static_cast<size_t>(Fields().Count()), std::nullopt);
  const auto size = static_cast<int64_t>(rows_.size());
  WriteRow(buffer, true, append ? size : std::clamp<int64_t>(cursor_, 0, size));
}

void TRowVectorDataSet::InternalDelete() {
  if (read_only_) DatabaseError("Cannot modify a read-only dataset", this);
  const int64_t index = IndexOfId(RowId(ActiveBuffer()));
  if (index < 0) DatabaseError("Record not found", this);
  rows_.erase(rows_.begin() + index);
  // Keeping the index makes the next row current: deleting index 2 of 5 leaves the cursor on the
  // row that was at 3.
  cursor_ = index;
}

// Rethrows the exception currently being handled, so it must be called from inside a catch block;
// the message is kept in `handled_errors_`.
void TRowVectorDataSet::InternalHandleException() {
  try {
    throw;
  } catch (const std::exception& error) {
    handled_errors_.push_back(error.what());
  } catch (...) {
    handled_errors_.push_back("unknown error");
  }
}

// ---- Key edit ----

void TRowVectorDataSet::SetKey() {
  CheckBrowseMode();
  // The old key is saved for `Cancel`, then cleared to all null so that only fields set after this
  // take part in `GotoKey`.
  saved_key_ = key_buffer_;
  InternalInitRecord(key_buffer_.data());
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

void TRowVectorDataSet::Post() {
  if (State() != dsSetKey) return TDataSet::Post();
  // Posting a key keeps the key buffer as edited and only returns to browse.
  DataEvent(deCheckBrowseMode);
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

void TRowVectorDataSet::Cancel() {
  if (State() != dsSetKey) return TDataSet::Cancel();
  key_buffer_ = saved_key_;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

// Finds the first visible row whose non-null, non-BLOB key fields equal the row's bytes over the
// full `DataSize`. A null row field never matches, and a key with no fields set matches the first
// visible row.
bool TRowVectorDataSet::GotoKey() {
  CheckBrowseMode();
  CursorPosChanged();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!Visible(i)) continue;
    bool equal = true;
    for (int32_t f = 0; f < Fields().Count() && equal; ++f) {
      if (IsNullIn(key_buffer_.data(), f) || Fields()[f].IsBlob()) continue;
      const size_t offset = offsets_[static_cast<size_t>(f)];
      const auto size = static_cast<size_t>(Fields()[f].DataSize());
      equal = !IsNullIn(rows_[i].data.data(), f) &&
              std::memcmp(rows_[i].data.data() + offset, key_buffer_.data() + offset, size) == 0;
    }
    if (equal) {
      DoBeforeScroll();
      cursor_ = static_cast<int64_t>(i);
      Resync({rmExact, rmCenter});
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

}  // namespace data::testing
