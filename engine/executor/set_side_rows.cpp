/*
 * Copies chosen fields of every qualifying record of a small table into one packed byte array,
 * then keeps an order over those rows, sorted when asked. Serves and KeepsFields decide beforehand
 * whether a table and its fields can be read this way. Read walks the records, fills the bytes and
 * the order, and shows the first row. ShowRow borrows the row at position_ into current_, so those
 * values point into bytes_ and hold only until the next Read. SortRows picks one of three
 * comparisons by the fields' types.
 */
#include "engine/executor/set_side_rows.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/executor/pair_value_comparison.h"
#include "engine/local/local_cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "engine/values/typed_value_bytes.h"

namespace qvx {
namespace {

// The result is null when the table has no cursor or the cursor has no attached data. The
// constructor, KeepsFields and Read dereference it unchecked, so they need a table that Serves
// accepts.
TQVXTableData* DataOf(TQVXTable& table) {
  TQVXLocalCursor* cursor = table.Cursor();
  return cursor != nullptr ? cursor->AttachedTableData() : nullptr;
}

}  // namespace

TQVXSetSideRows::TQVXSetSideRows(TQVXTable& table, const std::vector<int32_t>& field_nos,
                                 std::vector<std::string> names, bool sorted)
    : table_(table), names_(std::move(names)), sorted_(sorted) {
  const TQVXFieldDefs& defs = DataOf(table)->FieldManager()->FieldDefs();
  for (const int32_t field_no : field_nos) {
    fields_.push_back(TQVXRowField::InRecord(field_no, *defs.GetFieldDef(field_no)));
    // Each row stores, per field, one null-flag byte and then the field's bytes. For example, an
    // Int32 field and an Int64 field give 1+4+1+8 = 14 bytes per row.
    row_bytes_ += 1 + static_cast<size_t>(fields_.back().Size());
    const TQVXRowField& field = fields_.back();
    // The first field that is not a 4-byte Int32 or an 8-byte Int64 clears whole_numbers_ for
    // good, which sends SortRows to the general compare.
    whole_numbers_ = whole_numbers_ && ((field.Type() == bdtInt32 && field.Size() == 4) ||
                                        (field.Type() == bdtInt64 && field.Size() == 8));
    // Each field gets one variant in each set: current_ for the shown row, and first_ and second_
    // for the two sides of a general compare.
    for (auto* values : {&current_, &first_, &second_}) values->push_back(std::make_unique<TQVXVariant>());
  }
}

bool TQVXSetSideRows::Serves(TQVXTable& table, int64_t record_limit) {
  TQVXLocalCursor* cursor = table.Cursor();
  TQVXTableData* data = DataOf(table);
  if (cursor == nullptr || data == nullptr || data->FieldManager() == nullptr ||
      data->RecordManager() == nullptr)
    return false;
  // The row condition is the search's to test; anything else that hides records is the cursor's.
  const TQVXCursorRestrictions& restrictions = cursor->Restrictions();
  // record_limit also bounds the reservation Read makes for every record at once.
  return !cursor->HasRange() && !cursor->IsDistinct() && restrictions.FilterExpression == nullptr &&
         restrictions.FilterRecordCallback == nullptr && !data->SharedWithOtherProcesses() &&
         data->RecordManager()->RecordCount() <= record_limit;
}

bool TQVXSetSideRows::KeepsFields(TQVXTable& table, const std::vector<int32_t>& field_nos) {
  // An empty field list is refused. So is any out-of-range number or BLOB field, because each
  // field is copied as its fixed Size bytes.
  if (field_nos.empty()) return false;
  const TQVXFieldDefs& defs = DataOf(table)->FieldManager()->FieldDefs();
  for (const int32_t field_no : field_nos) {
    if (field_no < 0 || field_no >= defs.GetCount() || IsBlobBaseType(defs.GetFieldDef(field_no)->BaseType()))
      return false;
  }
  return true;
}

bool TQVXSetSideRows::Read() {
  bytes_.clear();
  order_.clear();
  count_ = 0;
  position_ = 0;
  TQVXLocalCursor& cursor = *table_.Cursor();
  TQVXTableData& data = *DataOf(table_);
  // Room for every record the table holds, so that the walk's record ids stay within it.
  const int64_t hit_limit = std::max<int64_t>(1, data.RecordManager()->RecordCount());
  // Room for every record at once (the table is small: Serves), so that no row moves the bytes.
  bytes_.reserve(static_cast<size_t>(hit_limit) * row_bytes_);
  const bool read = data.VisitQualifyingRecords(
      cursor,
      [this](const uint8_t* row) {
        const size_t start = bytes_.size();
        // resize zero-fills the new row, so a null field's bytes stay zero. out is taken after the
        // resize so that it points into the current storage.
        bytes_.resize(start + row_bytes_);
        uint8_t* out = bytes_.data() + start;
        for (const TQVXRowField& field : fields_) {
          const bool null = field.IsNull(row);
          *out++ = null ? 1 : 0;
          const auto size = static_cast<size_t>(field.Size());
          if (!null) std::memcpy(out, field.Data(row), size);
          out += size;
        }
        ++count_;
      },
      hit_limit);
  // A failed walk drops whatever was read, leaving order_ empty and nothing to show.
  if (!read) {
    bytes_.clear();
    count_ = 0;
    return false;
  }
  // Before any sort, order_ lists the rows in the order they were read: 0, 1, …, count_-1.
  order_.resize(count_);
  std::iota(order_.begin(), order_.end(), size_t{0});
  if (sorted_) SortRows();
  position_ = 0;
  // With no rows, ShowRow does nothing and current_ keeps the values it already held.
  ShowRow();
  return true;
}

void TQVXSetSideRows::BorrowRow(size_t row, std::vector<std::unique_ptr<TQVXVariant>>& values) const {
  const uint8_t* in = bytes_.data() + row * row_bytes_;
  for (size_t pair = 0; pair < fields_.size(); ++pair) {
    const TQVXRowField& field = fields_[pair];
    // A nonzero flag byte makes a null value. Otherwise the value borrows the bytes just after the
    // flag, which stay valid until bytes_ changes.
    if (*in != 0) {
      values[pair]->Clear();
    } else {
      values[pair]->BorrowData(in + 1, field.Size(), field.Type());
    }
    in += 1 + static_cast<size_t>(field.Size());
  }
}

void TQVXSetSideRows::ShowRow() {
  if (position_ < count_) BorrowRow(order_[position_], current_);
}

void TQVXSetSideRows::SortRows() {
  const size_t pairs = fields_.size();
  if (whole_numbers_ && pairs == 1) {
    // One whole number per row: the rows sort by their numbers drawn out beside them, ties by
    // their order read (as a stable sort leaves them), with no look-up through the rows.
    const TQVXRowField& field = fields_[0];
    // Keys are (null, value, row) triples. Because the row is the last tie-break, the unstable
    // std::sort still yields read order among equal values.
    single_keys_.resize(count_);
    const uint8_t* in = bytes_.data();
    for (size_t row = 0; row < count_; ++row, in += row_bytes_) {
      TSingleKey& key = single_keys_[row];
      key.Null = *in != 0;
      key.Value = key.Null                   ? 0
                  : field.Type() == bdtInt32 ? LoadValue<int32_t>(in + 1)
                                             : LoadValue<int64_t>(in + 1);
      key.Row = row;
    }
    std::sort(single_keys_.begin(), single_keys_.end(), [](const TSingleKey& x, const TSingleKey& y) {
      // When exactly one key is null, that one sorts first, below every number.
      if (x.Null != y.Null) return x.Null;
      if (x.Value != y.Value) return x.Value < y.Value;
      return x.Row < y.Row;
    });
    for (size_t i = 0; i < count_; ++i) order_[i] = single_keys_[i].Row;
    return;
  }
  if (whole_numbers_) {
    // Two whole numbers of one column compare as their numbers do, a null below every number.
    numbers_.resize(count_ * pairs);
    const uint8_t* in = bytes_.data();
    for (size_t i = 0; i < count_ * pairs; ++i) {
      const TQVXRowField& field = fields_[i % pairs];
      TNumberKey& key = numbers_[i];
      key.Null = *in != 0;
      key.Value = key.Null                   ? 0
                  : field.Type() == bdtInt32 ? LoadValue<int32_t>(in + 1)
                                             : LoadValue<int64_t>(in + 1);
      in += 1 + static_cast<size_t>(field.Size());
    }
    // A stable sort keeps equal rows in read order, matching the single-key path.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      for (size_t pair = 0; pair < pairs; ++pair) {
        const TNumberKey& x = numbers_[a * pairs + pair];
        const TNumberKey& y = numbers_[b * pairs + pair];
        if (x.Null != y.Null) return x.Null;
        if (x.Value != y.Value) return x.Value < y.Value;
      }
      return false;
    });
    return;
  }
  // Each compare borrows both rows into first_ and second_, overwriting them, and compares field
  // by field with names_[pair]. The first result that is not equal decides, so names_ needs an
  // entry for every field.
  std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
    BorrowRow(a, first_);
    BorrowRow(b, second_);
    for (size_t pair = 0; pair < pairs; ++pair) {
      const TQVXCompareResult result = ComparePairValues(*first_[pair], *second_[pair], names_[pair]);
      if (result != crEqual) return result == crLess;
    }
    return false;
  });
}

}  // namespace qvx
