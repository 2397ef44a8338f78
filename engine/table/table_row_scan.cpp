#include "engine/table/table_row_scan.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/table/cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"

namespace qvx {

TQVXTableRowScan::TQVXTableRowScan(TQVXCursor& cursor, TQVXRecordCondition* condition)
    : cursor_(cursor), condition_(condition), row_size_(static_cast<size_t>(cursor.DataSize())) {}

bool TQVXTableRowScan::Read(int64_t most_records) {
  rows_.clear();
  ids_.clear();
  TQVXTableData* data = cursor_.AttachedTableData();
  const TQVXCursorRestrictions& restrictions = cursor_.Restrictions();
  // Only the row condition is the scan's to test; anything else that hides records is the
  // cursor's to apply as it steps.
  if (data == nullptr || cursor_.HasRange() || cursor_.IsDistinct() ||
      restrictions.FilterExpression != nullptr || restrictions.FilterRecordCallback != nullptr)
    return false;
  // A reader follows a BLOB value through the record buffer it was read into, which a kept row
  // is not.
  if (data->FieldManager() == nullptr || data->FieldManager()->HasBlobFields()) return false;
  if (data->ReadRowsInTableOrder(cursor_, most_records, rows_, ids_) != TQVXRowsRead::kRead) {
    rows_.clear();
    ids_.clear();
    return false;
  }
  if (condition_ != nullptr) KeepRowsThatPass();
  return true;
}

void TQVXTableRowScan::KeepRowsThatPass() {
  // The condition is asked once the table is read: it may read other tables of the file. Its
  // test of the record bytes holds the values that are no column of the row (constants, columns
  // of enclosing rows, which stand still while the scan reads) for all the rows.
  const TQVXEngineOptions& options =
      EngineOptionsOf(cursor_.Session() != nullptr ? cursor_.Session()->EngineHooks() : nullptr);
  TQVXRecordWalkTest* walk_test = options.WalkTestValuesHeld ? condition_->BeginWalk() : nullptr;
  // A row the byte test cannot decide is evaluated in one buffer, as stepping the cursor
  // evaluates each in its record buffer: a correlated subquery of the condition keeps its tree
  // from one row to the next only while the row it reads stays where it was.
  tested_row_.resize(row_size_);
  size_t kept = 0;
  for (size_t i = 0; i < ids_.size(); ++i) {
    uint8_t* source = rows_.data() + i * row_size_;
    const int tested = walk_test != nullptr ? walk_test->Test(source) : -1;
    if (tested == 0) continue;
    if (tested < 0) {
      std::memcpy(tested_row_.data(), source, row_size_);
      if (!condition_->Evaluate(tested_row_.data())) continue;
    }
    if (kept != i) {
      std::memmove(rows_.data() + kept * row_size_, source, row_size_);
      ids_[kept] = ids_[i];
    }
    ++kept;
  }
  rows_.resize(kept * row_size_);
  ids_.resize(kept);
}

void TQVXTableRowScan::SortByRecordID() {
  const auto before = [](const TQVXRecordID& a, const TQVXRecordID& b) {
    if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo;
    return static_cast<uint16_t>(a.Slot) < static_cast<uint16_t>(b.Slot);
  };
  // A table reads its record pages in the order of their numbers, so this mostly finds them sorted.
  if (std::is_sorted(ids_.begin(), ids_.end(), before)) return;
  std::vector<size_t> order(ids_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(ids_[a], ids_[b]); });
  std::vector<uint8_t> rows(rows_.size());
  std::vector<TQVXRecordID> ids(ids_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    std::memcpy(rows.data() + i * row_size_, rows_.data() + order[i] * row_size_, row_size_);
    ids[i] = ids_[order[i]];
  }
  rows_ = std::move(rows);
  ids_ = std::move(ids);
}

}  // namespace qvx
