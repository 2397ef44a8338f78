#include "engine/executor/refill_key_read.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expr_operators.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/index_def.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/key_seek.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The columns of index the WHERE (condition, on cursor) fixes by equalities from the first on,
// with the values it reads now, written into key (a record buffer of cursor's layout); 0 where
// it fixes none so. A key column must hold whole values that compare as stored (no text, which
// an index may cut or compare without case), and no value may be null. With fixed_key (a key
// buffer as key), the key as it stands after the last column taken is copied there.
int32_t FixedKeyColumns(TQVXRecordCondition& condition, const TQVXLocalCursor& cursor,
                        const TQVXIndexDef& index, uint8_t* key, int32_t at_most,
                        uint8_t* fixed_key = nullptr) {
  TQVXScanSearchCondition fixed(true);
  // Each column taken is an equality: the next may follow it.
  fixed.Kind = sckEqual;
  fixed.KeyBuffer = key;
  fixed.KeySize = cursor.RecordBufferSize();
  fixed.KeyFieldCount = 0;
  fixed.IndexID = index.ObjectID();
  fixed.IndexCondition = 1;
  int32_t count = 0;
  while (count < at_most && count < index.GetColumnCount()) {
    const int32_t field_no = cursor.FieldDefs().IndexOfName(index.GetColumn(count)->FieldName());
    if (field_no < 0) break;
    const TQVXBaseDataType type = cursor.FieldDefs().GetFieldDef(field_no)->BaseType();
    if (IsStringBaseType(type) || IsWideStringBaseType(type) || IsBlobBaseType(type)) break;
    if (!condition.MatchIndexColumn(fixed, index) || fixed.KeyFieldCount != count + 1) break;
    if (fixed.KeyNodes.empty() || fixed.KeyNodes.back() == nullptr ||
        fixed.KeyNodes.back()->Operator() != opEqual || IsFieldNull(key, field_no))
      break;
    ++count;
    if (fixed_key != nullptr) std::memcpy(fixed_key, key, static_cast<size_t>(cursor.KeySize()));
  }
  return count;
}

}  // namespace

std::unique_ptr<TQVXRefillKeyRead> TQVXRefillKeyRead::For(TQVXTable& table) {
  TQVXLocalCursor* base = table.Cursor();
  if (base == nullptr || base->TableData() == nullptr || !table.Active()) return nullptr;
  TQVXRecordCondition* condition = base->Restrictions().ConditionExpression;
  const TQVXCursorRestrictions& restrictions = base->Restrictions();
  // The table's own restrictions decide which rows it shows. Stepped along an index, it shows
  // them in that index's order: only that index may be read then, and its key's rows are shown
  // in the order the index keeps them.
  const int32_t order_index = base->IndexID();
  if (condition == nullptr || base->HasRange() || base->IsDistinct() ||
      restrictions.FilterExpression != nullptr || restrictions.FilterRecordCallback != nullptr ||
      base->TableData()->FieldManager()->HasBlobFields())
    return nullptr;
  // The index whose first columns the WHERE fixes most of; a temporary one may be another's.
  const TQVXIndexDef* chosen = nullptr;
  int32_t chosen_count = 0;
  uint8_t* trial_key = base->AllocKeyBuffer();
  // The key of the index chosen, as the first Read would make it, and the one tried.
  uint8_t* chosen_key = base->AllocKeyBuffer();
  uint8_t* index_key = base->AllocKeyBuffer();
  auto free_keys = rtl::ScopeExit([&] {
    base->FreeRecordBuffer(trial_key);
    base->FreeRecordBuffer(chosen_key);
    base->FreeRecordBuffer(index_key);
  });
  try {
    for (int32_t i = 0; i < base->IndexDefs().GetCount(); ++i) {
      const TQVXIndexDef& index = *base->IndexDefs().GetIndexDef(i);
      if (index.Temporary() != 0 || index.GetColumnCount() == 0 ||
          (order_index != -1 && index.ObjectID() != order_index))
        continue;
      base->InitKeyBuffer(trial_key);
      const int32_t count =
          FixedKeyColumns(*condition, *base, index, trial_key, index.GetColumnCount(), index_key);
      if (count > chosen_count) {
        chosen = &index;
        chosen_count = count;
        std::swap(chosen_key, index_key);
      }
    }
  } catch (const std::exception&) {
    // A value the WHERE cannot put in a key now: the table is read its own way.
    chosen = nullptr;
  }
  if (chosen == nullptr) return nullptr;
  if (std::unique_ptr<TQVXRefillKeyRead> held =
          table.EngineOptions().KeyReadKeptWithTable ? TakeHeld(table, *chosen, chosen_count) : nullptr) {
    std::memcpy(held->seek_->Key(), chosen_key, static_cast<size_t>(base->KeySize()));
    held->key_made_ = true;
    held->in_index_order_ = order_index != -1;
    return held;
  }
  TQVXCursorTarget target(base->TableName(), chosen->Name(), base->Options());
  target.Options.ReadOnly = 1;
  auto cursor = std::make_unique<TQVXLocalCursor>(base->LocalSession(), std::move(target));
  try {
    cursor->OpenOnTableData(*base->TableData());
  } catch (const std::exception&) {
    // The table is read its own way, as it was when this read was not asked for.
    return nullptr;
  }
  // The rows the cursor reads are read by the table's record layout.
  if (cursor->IndexID() != chosen->ObjectID() || cursor->DataSize() != base->DataSize() ||
      cursor->RecordBufferSize() != base->RecordBufferSize() || cursor->KeySize() != base->KeySize())
    return nullptr;
  std::unique_ptr<TQVXRefillKeyRead> read(new TQVXRefillKeyRead(table, std::move(cursor), chosen_count));
  // The first Read follows with the WHERE's values as they are now: it takes the key made here.
  std::memcpy(read->seek_->Key(), chosen_key, static_cast<size_t>(base->KeySize()));
  read->key_made_ = true;
  read->in_index_order_ = order_index != -1;
  return read;
}

std::unique_ptr<TQVXRefillKeyRead> TQVXRefillKeyRead::TakeHeld(TQVXTable& table, const TQVXIndexDef& index,
                                                               int32_t key_field_count) {
  std::unique_ptr<TQVXRefillKeyRead> read = table.TakeReaderParts<TQVXRefillKeyRead>();
  // Parts of another reader go as well: the read made instead takes their place.
  if (read == nullptr) table.HoldReaderParts<TQVXRefillKeyRead>(nullptr);
  const TQVXLocalCursor& base = *table.Cursor();
  // The rows the cursor reads are read by the table's record layout.
  if (read == nullptr || &read->table_ != &table || read->cursor_->TableData() != base.TableData() ||
      read->cursor_->IndexID() != index.ObjectID() || read->cursor_->DataSize() != base.DataSize() ||
      read->cursor_->RecordBufferSize() != base.RecordBufferSize() ||
      read->cursor_->KeySize() != base.KeySize())
    return nullptr;
  read->condition_ = base.Restrictions().ConditionExpression;
  read->seek_->SetCondition(read->condition_);
  if (read->key_field_count_ != key_field_count) {
    read->key_field_count_ = key_field_count;
    read->seek_->SetKeyFieldCount(key_field_count);
  }
  return read;
}

void TQVXRefillKeyRead::GiveBack(std::unique_ptr<TQVXRefillKeyRead> read) noexcept {
  if (read == nullptr) return;
  TQVXTable& table = read->table_;
  // A seek that reads runs sets no range on its cursor: letting its last key go undoes nothing.
  if (!table.EngineOptions().KeyReadKeptWithTable || table.Cursor() == nullptr || read->failed_ ||
      !read->seek_->ReadsRuns())
    return;
  // The condition and the rows are the statement's: they go with it. Room for a long key's rows
  // is not held between statements.
  read->seek_->Release();
  read->seek_->SetCondition(nullptr);
  read->condition_ = nullptr;
  read->key_made_ = false;
  read->rows_.clear();
  read->order_.clear();
  read->at_ = 0;
  if (read->rows_.capacity() > table.EngineOptions().KeptKeyReadRowBytes) {
    std::vector<uint8_t>().swap(read->rows_);
    std::vector<TRowPlace>().swap(read->order_);
  }
  table.HoldReaderParts(std::move(read));
}

TQVXRefillKeyRead::TQVXRefillKeyRead(TQVXTable& table, std::unique_ptr<TQVXLocalCursor> cursor,
                                     int32_t key_field_count)
    : table_(table),
      condition_(table.Cursor()->Restrictions().ConditionExpression),
      cursor_(std::move(cursor)),
      key_field_count_(key_field_count),
      row_size_(static_cast<size_t>(cursor_->DataSize())) {
  // The seek tests the whole WHERE on each row, the key's own terms among them.
  seek_ = std::make_unique<TQVXKeySeek>(*cursor_, condition_);
  seek_->SetKeyFieldCount(key_field_count_);
}

TQVXRefillKeyRead::~TQVXRefillKeyRead() {
  // The seek lets go of its buffers through the cursor.
  seek_.reset();
  cursor_.reset();
}

bool TQVXRefillKeyRead::MakeKey() {
  seek_->ClearKey();
  const TQVXIndexDef* index = cursor_->IndexDefs().FindIndexDef(cursor_->IndexName());
  if (index == nullptr) return false;
  return FixedKeyColumns(*condition_, *cursor_, *index, seek_->Key(), key_field_count_) == key_field_count_;
}

bool TQVXRefillKeyRead::Read() {
  rows_.clear();
  order_.clear();
  at_ = order_.size();
  const TQVXTableData& data = *cursor_->TableData();
  try {
    if (!std::exchange(key_made_, false) && !MakeKey()) return false;
    for (bool found = seek_->Seek(); found; found = seek_->Next()) {
      const TQVXRowLoan& row = seek_->Row();
      const size_t offset = rows_.size();
      rows_.insert(rows_.end(), row.Record, row.Record + row_size_);
      order_.push_back({data.RecordIDToRecordNo(row.RecordID), offset, row.RecordID});
    }
  } catch (const std::exception&) {
    // The table's own reading meets whatever failed here (a value the column cannot hold, a term
    // that fails on a row, a damaged page) as it would have: the rows are read that way instead.
    // The seek may stand anywhere now: it is not kept for another statement.
    failed_ = true;
    rows_.clear();
    order_.clear();
    at_ = 0;
    return false;
  }
  // The plan shows the search the read stands for: the index walked over the key's range.
  TQVXSearchNote note;
  note.Searched = true;
  note.IndexID = cursor_->IndexID();
  note.StartKind = note.StopKind = static_cast<uint8_t>(sckEqual);
  note.StartFieldCount = note.StopFieldCount = key_field_count_;
  table_.Cursor()->NoteSearch(note);
  // The table's search gives its rows in the order of their records (its bitmap's); stepped
  // along the index read, in the index's order, the order the seek found them in.
  if (!in_index_order_)
    std::sort(order_.begin(), order_.end(),
              [](const TRowPlace& a, const TRowPlace& b) { return a.RecordNo < b.RecordNo; });
  at_ = 0;
  return true;
}

void TQVXRefillKeyRead::First(TQVXLentRow& shown) {
  at_ = 0;
  Show(shown);
}

void TQVXRefillKeyRead::Next(TQVXLentRow& shown) {
  ++at_;
  Show(shown);
}

void TQVXRefillKeyRead::Show(TQVXLentRow& shown) const {
  if (Eof()) return;
  const TRowPlace& place = order_[at_];
  shown.Show(TQVXRowLoan{rows_.data() + place.Offset, place.RecordID});
}

}  // namespace qvx
