#include "engine/executor/outer_column_key.h"

#include "engine/executor/subquery_result_cache.h"
#include "engine/table/record_fields.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

// A row as the statement sees it, noting the columns found in it; the rows that enclose it are
// seen through views of their own.
class TQVXOuterColumnKey::TWatchedRow final : public TQVXColumnSource {
 public:
  TWatchedRow(TQVXOuterColumnKey& key, size_t depth, TQVXColumnSource& row)
      : key_(key), depth_(depth), row_(&row) {}
  size_t Depth() const { return depth_; }
  TQVXColumnSource& Row() const { return *row_; }

  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override {
    if (!row_->FindColumn(table_name, field_name, visible_only, info)) return false;
    key_.Note(*row_, depth_, info, table_name, field_name);
    return true;
  }
  const uint8_t* CurrentRecordBuffer() override { return row_->CurrentRecordBuffer(); }
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
    row_->GetColumnValue(value, field_no);
  }
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
    return row_->ReadBlob(field_no, record_buffer);
  }
  TQVXCursor* TableCursor() override { return row_->TableCursor(); }
  TQVXColumnSource* EnclosingSource() override {
    TQVXColumnSource* enclosing = row_->EnclosingSource();
    return enclosing != nullptr ? &key_.ViewAt(depth_ + 1, *enclosing) : nullptr;
  }
  bool QueryItemGoesBy(std::string_view qualifier) override { return row_->QueryItemGoesBy(qualifier); }
  TQVXRowHold* Hold() override { return row_->Hold(); }

 private:
  TQVXOuterColumnKey& key_;
  size_t depth_;
  TQVXColumnSource* row_;
};

TQVXOuterColumnKey::TQVXOuterColumnKey() = default;
TQVXOuterColumnKey::~TQVXOuterColumnKey() = default;

TQVXColumnSource& TQVXOuterColumnKey::Watch(TQVXColumnSource& row) {
  return ViewAt(0, row);
}

TQVXColumnSource& TQVXOuterColumnKey::ViewAt(size_t depth, TQVXColumnSource& row) {
  bool other_row = false;
  for (const std::unique_ptr<TWatchedRow>& view : views_) {
    if (view->Depth() != depth) continue;
    if (&view->Row() == &row) return *view;
    other_row = true;
  }
  // Another row at a depth already seen: the columns noted may belong to a row that no longer
  // encloses the subquery, so the key starts anew. A view is never dropped while the key lives:
  // a statement bound to it may still ask it.
  if (other_row) Reset();
  views_.push_back(std::make_unique<TWatchedRow>(*this, depth, row));
  return *views_.back();
}

void TQVXOuterColumnKey::Note(TQVXColumnSource& row, size_t depth, const TQVXColumnInfo& info,
                              std::string_view table_name, std::string_view field_name) {
  size_t place = 0;
  while (place < columns_.size() &&
         !(columns_[place].Row == &row && columns_[place].Info.FieldNo == info.FieldNo))
    ++place;
  if (place == columns_.size()) {
    columns_.push_back({&row, info, FieldTypeToBaseType(info.FieldType)});
    grew_ = true;
  }
  // Each number in four bytes and each name after its length, so that no two finds read alike.
  std::string find;
  const auto append_number = [&find](uint64_t number) {
    for (int shift = 0; shift < 32; shift += 8) find += static_cast<char>(number >> shift);
  };
  for (const uint64_t number :
       {static_cast<uint64_t>(depth), static_cast<uint64_t>(place), static_cast<uint64_t>(info.FieldType),
        static_cast<uint64_t>(info.DataSize), static_cast<uint64_t>(table_name.size()),
        static_cast<uint64_t>(field_name.size())})
    append_number(number);
  find.append(table_name).append(field_name);
  for (const std::string& known : finds_)
    if (known == find) return;
  names_ += find;
  finds_.push_back(std::move(find));
  ++names_version_;
}

bool TQVXOuterColumnKey::TakeGrowth() {
  const bool grew = grew_;
  grew_ = false;
  return grew;
}

void TQVXOuterColumnKey::Reset() {
  columns_.clear();
  grew_ = true;
  names_.clear();
  finds_.clear();
  ++names_version_;
}

void TQVXOuterColumnKey::WriteKey(std::string& key) {
  key.clear();
  for (const TColumn& column : columns_) {
    // As TQVXExprNodeField::GetValue reads the column.
    const uint8_t* record = column.Row->CurrentRecordBuffer();
    const int32_t field_no = column.Info.FieldNo;
    if (record == nullptr) {
      scratch_.Clear(column.BaseType);
      column.Row->GetColumnValue(scratch_, field_no);
      TQVXKeptValues::AppendValue(key, scratch_);
    } else if (IsFieldNull(record, field_no)) {
      TQVXKeptValues::AppendValue(key, column.BaseType, true, nullptr, 0);
    } else if (column.BaseType == bdtClob || column.BaseType == bdtWideClob) {
      const std::string bytes = column.Row->ReadBlob(field_no, record);
      TQVXKeptValues::AppendValue(key, column.BaseType, false, bytes.data(),
                                  static_cast<int32_t>(bytes.size()));
    } else {
      TQVXKeptValues::AppendValue(key, column.BaseType, false, record + column.Info.ValueOffset,
                                  column.Info.DataSize);
    }
  }
  // A borrowed value is let go of at once: the row's buffer may not outlive the key.
  scratch_.Clear();
}

}  // namespace qvx
