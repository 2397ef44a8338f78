#include "engine/executor/top_rows_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/index_def.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "engine/values/typed_value_bytes.h"

namespace qvx {

TQVXTopRowsScan::~TQVXTopRowsScan() {
  if (table_ != nullptr) table_->LentRow().Withdraw();
}

bool TQVXTopRowsScan::MayServe(TQVXAO& table, std::vector<TQVXOrderColumn>& table_order) {
  TQVXTable* result = table.IsBaseTable() && !table.Distinct() ? table.ResultTable() : nullptr;
  TQVXLocalCursor* cursor = result != nullptr ? result->Cursor() : nullptr;
  if (cursor == nullptr || cursor->TableData() == nullptr || cursor->AttachedTableData() == nullptr)
    return false;
  // Set in another order, the table's steps give its rows (and the ties among them) in that order.
  if (!result->IndexName().empty() || !result->IndexFieldNames().empty() || result->IsDistinct())
    return false;
  // Only the WHERE is the search's to test; anything else that hides records is the cursor's.
  const TQVXCursorRestrictions& restrictions = cursor->Restrictions();
  if (cursor->HasRange() || cursor->IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr)
    return false;
  TQVXTableData& data = *cursor->TableData();
  // A kept row is no record buffer that a BLOB value could be followed through; the rows lent
  // must be laid out as the cursor's own.
  if (data.SharedWithOtherProcesses() || data.FieldManager() == nullptr ||
      data.FieldManager()->HasBlobFields() || data.RecordManager() == nullptr ||
      cursor->DataSize() != data.FieldManager()->FieldDefs().GetRecordBufferSize())
    return false;
  return table.OrderAsTableFields(table_order);
}

bool TQVXTopRowsScan::Read(TQVXAO& fill, const std::vector<TQVXOrderColumn>& table_order, size_t count) {
  TQVXAO& table = *fill.Left();
  TQVXLocalCursor& cursor = *table.ResultTable()->Cursor();
  TQVXTableData& data = *cursor.TableData();
  if (count == 0 || table_order.empty() || count > UINT32_MAX / 2) return false;
  // The key a temporary index over the same columns makes, which the sort of stepped rows makes
  // as well; a key that cuts a text cannot tell its rows apart.
  TQVXIndexDef definition;
  SetOrderIndexColumns(definition, table_order);
  key_.Init(definition, data);
  for (const TQVXKeyColumn& column : key_.Columns())
    if (column.TruncatedBytes > 0) return false;
  number_bytes_ = 0;
  if (key_.Columns().size() == 1) {
    switch (static_cast<TQVXBaseDataType>(key_.Columns()[0].DataType)) {
      case bdtInt32:
      case bdtDate:
      case bdtTime:
        number_bytes_ = 4;
        break;
      case bdtInt64:
        number_bytes_ = 8;
        break;
      default:
        break;
    }
  }
  session_id_ = cursor.SessionID();
  row_size_ = static_cast<size_t>(cursor.DataSize());
  key_size_ = static_cast<size_t>(key_.KeySize());
  // The slots grow with the rows kept: a range past the table's records takes no more than them.
  slots_ = 0;
  rows_read_ = 0;
  heap_.clear();
  spare_ = static_cast<uint32_t>(count);
  bool read = false;
  try {
    // Room for every record's hit, so that a walk of an index for the WHERE keeps the table's order.
    const int64_t hit_limit = std::max<int64_t>(1, data.RecordManager()->RecordCount());
    read = data.VisitQualifyingRecords(
        cursor, [&](const uint8_t* row) { Take(row, count); }, hit_limit);
  } catch (const std::exception&) {
    // The WHERE failed on some row: stepping the table meets that where it meets it.
    read = false;
  }
  if (!read) {
    heap_.clear();
    return false;
  }
  std::sort_heap(heap_.begin(), heap_.end(),
                 [this](uint32_t left, uint32_t right) { return Before(left, right); });
  table.LentRow().Withdraw();
  table_ = &table;
  at_ = 0;
  return true;
}

bool TQVXTopRowsScan::KeysBefore(uint32_t left, uint32_t right) {
  const int32_t c = key_.Compare(KeyOf(left), KeyOf(right), false, session_id_, nullptr, nullptr);
  return c != 0 ? c < 0 : read_as_[left] < read_as_[right];
}

TQVXTopRowsScan::TNumberRank TQVXTopRowsScan::RankOf(const uint8_t* key) const {
  const TQVXKeyColumn& column = key_.Columns()[0];
  const bool descending = column.Descending != 0;
  // Nulls go first, last where the column descends.
  if (IsKeyColumnNull(key, column)) return {static_cast<uint8_t>(descending ? 1 : 0), 0};
  const uint8_t* data = KeyColumnData(key, column);
  const int64_t number =
      number_bytes_ == 8 ? LoadValue<int64_t>(data) : static_cast<int64_t>(LoadValue<int32_t>(data));
  // ~n orders the numbers in reverse without the overflow of -n.
  return {static_cast<uint8_t>(descending ? 0 : 1), descending ? ~number : number};
}

void TQVXTopRowsScan::Take(const uint8_t* row, size_t count) {
  const auto before = [this](uint32_t left, uint32_t right) { return Before(left, right); };
  const bool filling = heap_.size() < count;
  const uint32_t slot = filling ? static_cast<uint32_t>(heap_.size()) : spare_;
  if (slot >= slots_) AddSlot();
  key_.MakeKey(row, keys_.data() + slot * key_size_);
  if (number_bytes_ != 0) ranks_[slot] = RankOf(KeyOf(slot));
  read_as_[slot] = rows_read_++;
  // Once the heap is full, a row that does not go before its top (the last row kept) is dropped.
  if (!filling && !Before(slot, heap_.front())) return;
  std::memcpy(RowOf(slot), row, row_size_);
  if (!filling) {
    ReplaceTop(slot);
    return;
  }
  heap_.push_back(slot);
  std::push_heap(heap_.begin(), heap_.end(), before);
}

void TQVXTopRowsScan::AddSlot() {
  ++slots_;
  rows_.resize(slots_ * row_size_);
  keys_.resize(slots_ * key_size_);
  read_as_.resize(slots_);
  if (number_bytes_ != 0) ranks_.resize(slots_);
}

void TQVXTopRowsScan::ReplaceTop(uint32_t slot) {
  spare_ = heap_.front();
  const size_t size = heap_.size();
  size_t at = 0;
  // Each row of the heap goes after the rows below it: the row sinks past every child that goes
  // after it, the later of the two first.
  for (size_t child = 1; child < size; child = 2 * at + 1) {
    if (child + 1 < size && Before(heap_[child], heap_[child + 1])) ++child;
    if (!Before(slot, heap_[child])) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = slot;
}

void TQVXTopRowsScan::First() {
  at_ = 0;
  Show();
}

void TQVXTopRowsScan::Next() {
  ++at_;
  Show();
}

void TQVXTopRowsScan::Show() const {
  if (at_ < heap_.size()) {
    table_->LentRow().Show({rows_.data() + heap_[at_] * row_size_, TQVXRecordID()});
  } else {
    table_->LentRow().Withdraw();
  }
}

}  // namespace qvx
