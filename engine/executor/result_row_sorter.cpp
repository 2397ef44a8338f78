#include "engine/executor/result_row_sorter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/components/result_table_keeper.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/index_def.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"

namespace qvx {
namespace {

// The options of the engine context the cursor's session carries.
const TQVXEngineOptions& OptionsOf(const TQVXLocalCursor& cursor) {
  return EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr);
}

// Whether key, made over table's fields for an order by definition's columns, is the key that
// order gives now: the same columns, each read from a field of the same name, place, type and
// size (the table's fields may have changed since).
bool KeyFits(const TQVXIndexDef& definition, TQVXRecordKeyRef& key, const TQVXTableData& table,
             const std::vector<TQVXOrderColumn>& order) {
  if (definition.GetColumnCount() != static_cast<int32_t>(order.size()) ||
      key.Columns().size() != order.size() || table.FieldManager() == nullptr)
    return false;
  const TQVXFieldDefs& fields = table.FieldManager()->FieldDefs();
  for (size_t i = 0; i < order.size(); ++i) {
    const TQVXIndexColumn& column = *definition.GetColumn(static_cast<int32_t>(i));
    if (column.FieldName() != order[i].Column || (column.Descending() != 0) != order[i].Descending ||
        (column.CaseInsensitive() != 0) != order[i].CaseInsensitive)
      return false;
    const TQVXKeyColumn& part = key.Columns()[i];
    if (part.FieldNo < 0 || part.FieldNo >= fields.GetCount()) return false;
    const TQVXFieldDef& field = *fields.GetFieldDef(part.FieldNo);
    if (!SameIdentifier(field.Name(), column.FieldName()) || field.BufferOffset() != part.RecordOffset ||
        field.BaseType() != static_cast<TQVXBaseDataType>(part.DataType) ||
        field.BufferSize() + 1 != part.FullKeyLength)
      return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TQVXResultRowSorter> TQVXResultRowSorter::For(TQVXLocalCursor& cursor,
                                                              const std::vector<TQVXOrderColumn>& order,
                                                              TQVXResultTableKeeper* keeper) {
  TQVXTableData* table = cursor.TableData();
  if (table == nullptr || order.empty()) return nullptr;
  const auto row_size = static_cast<size_t>(cursor.RecordBufferSize());
  if (row_size == 0 || row_size > TQVXSortMemory::kBlockBytes) return nullptr;
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetFieldDef(i)->BaseType())) return nullptr;
  std::unique_ptr<TQVXResultRowSorter> sorter(new TQVXResultRowSorter(cursor, keeper));
  TQVXSortMemory& memory = *sorter->memory_;
  if (!memory.KeyIsFor(*table) || !KeyFits(memory.KeyDefinition, memory.Key, *table, order)) {
    memory.KeyTable.reset();
    // The index definition a temporary index over these columns gets.
    SetOrderIndexColumns(memory.KeyDefinition, order);
    memory.Key.Init(memory.KeyDefinition, *table);
    memory.KeyTable = table->Identity();
  }
  for (const TQVXKeyColumn& column : memory.Key.Columns())
    if (column.TruncatedBytes > 0) return nullptr;
  sorter->key_size_ = static_cast<size_t>(memory.Key.KeySize());
  sorter->key_sort_ = ChooseRowKeySort(memory.Key.Columns(), OptionsOf(cursor));
  return sorter;
}

TQVXResultRowSorter::TQVXResultRowSorter(TQVXLocalCursor& cursor, TQVXResultTableKeeper* keeper)
    : session_id_(cursor.SessionID()),
      max_sort_bytes_(OptionsOf(cursor).SortBytesInMemory),
      row_size_(static_cast<size_t>(cursor.RecordBufferSize())),
      rows_per_block_(TQVXSortMemory::kBlockBytes / row_size_),
      keeper_(keeper),
      memory_(keeper != nullptr ? keeper->TakeSortMemory() : std::make_unique<TQVXSortMemory>()),
      key_ref_(memory_->Key) {}

TQVXResultRowSorter::~TQVXResultRowSorter() {
  if (keeper_ != nullptr) keeper_->KeepSortMemory(std::move(memory_));
}

uint8_t* TQVXResultRowSorter::Slot(size_t index) {
  const size_t block = index / rows_per_block_;
  if (block == blocks_.size()) blocks_.push_back(memory_->Block(block));
  return blocks_[block] + (index % rows_per_block_) * row_size_;
}

void TQVXResultRowSorter::Add() {
  const uint8_t* row = Slot(count_);
  std::vector<uint8_t>& keys = memory_->Keys;
  keys.resize((count_ + 1) * key_size_);
  key_ref_.MakeKey(row, keys.data() + count_ * key_size_);
  // A row that does not go before the last of the first rows kept (ties: the kept one came
  // first) can never be among the first rows: its slot takes the next row.
  if (first_rows_in_front_ &&
      !Keys().Before(static_cast<uint32_t>(count_), static_cast<uint32_t>(first_only_ - 1))) {
    keys.resize(count_ * key_size_);
    return;
  }
  ++count_;
  if (first_only_ > 0 && count_ >= 2 * first_only_) KeepOnlyFirstRows();
}

void TQVXResultRowSorter::KeepOnlyFirstRows() {
  std::vector<uint32_t>& order = memory_->Order;
  order.resize(count_);
  std::iota(order.begin(), order.end(), 0u);
  TQVXKeyCompareSort::SortFirst(Keys(), order, first_only_);
  // Rows and keys gathered apart first: a kept row may stand in the slot another one goes to.
  kept_rows_.resize(first_only_ * row_size_);
  kept_keys_.resize(first_only_ * key_size_);
  const uint8_t* keys = memory_->Keys.data();
  for (size_t i = 0; i < first_only_; ++i) {
    std::memcpy(kept_rows_.data() + i * row_size_, Row(order[i]), row_size_);
    std::memcpy(kept_keys_.data() + i * key_size_, keys + static_cast<size_t>(order[i]) * key_size_,
                key_size_);
  }
  // In sort order from slot 0 on: ties stay in the order they came, and every later row comes
  // after them, so the rows' places still break ties as their arrival did.
  for (size_t i = 0; i < first_only_; ++i) std::memcpy(Slot(i), kept_rows_.data() + i * row_size_, row_size_);
  memory_->Keys.assign(kept_keys_.begin(), kept_keys_.end());
  count_ = first_only_;
  first_rows_in_front_ = true;
}

const std::vector<const uint8_t*>& TQVXResultRowSorter::Sorted() {
  std::vector<uint32_t>& order = memory_->Order;
  order.resize(count_);
  std::iota(order.begin(), order.end(), 0u);
  method_ = SortRowKeys(key_sort_, Keys(), *memory_, order);
  std::vector<const uint8_t*>& rows = memory_->Rows;
  rows.clear();
  rows.reserve(count_);
  for (const uint32_t index : order) rows.push_back(Row(index));
  return rows;
}

const std::vector<const uint8_t*>& TQVXResultRowSorter::FirstSorted(size_t count) {
  if (count >= count_) return Sorted();
  std::vector<uint32_t>& order = memory_->Order;
  order.resize(count_);
  std::iota(order.begin(), order.end(), 0u);
  TQVXKeyCompareSort::SortFirst(Keys(), order, count);
  const auto end = order.begin() + static_cast<std::ptrdiff_t>(count);
  method_ = TQVXPlanSort::kKey;
  std::vector<const uint8_t*>& rows = memory_->Rows;
  rows.clear();
  rows.reserve(count);
  for (auto it = order.begin(); it != end; ++it) rows.push_back(Row(*it));
  return rows;
}

namespace {

// A hash of a key's bytes, eight at a time.
uint64_t HashOfBytes(const uint8_t* bytes, size_t size) {
  uint64_t hash = 0x9E3779B97F4A7C15u ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
  return hash ^ (hash >> 29);
}

}  // namespace

bool TQVXResultRowSorter::KeyBytesTellEquality() const {
  const std::vector<TQVXKeyColumn>& columns = key_ref_.Columns();
  if (columns.empty() || LeadingColumnsKeyBytes(columns, columns.size()) != key_size_) return false;
  return std::all_of(columns.begin(), columns.end(), [](const TQVXKeyColumn& column) {
    const auto type = static_cast<TQVXBaseDataType>(column.DataType);
    return IsIntegerBaseType(type) || type == bdtDate || type == bdtTime;
  });
}

void TQVXResultRowSorter::ClearNullColumns() {
  uint8_t* keys = memory_->Keys.data();
  for (size_t row = 0; row < count_; ++row) {
    uint8_t* key = keys + row * key_size_;
    for (const TQVXKeyColumn& column : key_ref_.Columns()) {
      if (!IsKeyColumnNull(key, column)) continue;
      std::memset(key + KeyColumnDataOffset(column), 0, static_cast<size_t>(column.KeyLength - 1));
    }
  }
}

const std::vector<const uint8_t*>& TQVXResultRowSorter::FirstOfEachKey(bool by_bytes_where_exact) {
  const bool by_bytes = by_bytes_where_exact && KeyBytesTellEquality();
  if (by_bytes) ClearNullColumns();
  const uint8_t* keys = memory_->Keys.data();
  const auto key_of = [&](uint32_t row) { return keys + static_cast<size_t>(row) * key_size_; };
  // A row whose key has the very bytes of an earlier row's key is a repeat of it: it goes in a
  // hash of the bytes, which most repeats (a small number of keys over many rows) meet.
  constexpr uint32_t kEmpty = UINT32_MAX;
  size_t slots = 16;
  while (slots < count_ * 2) slots *= 2;
  std::vector<uint32_t>& hashed = memory_->Counts;
  hashed.assign(slots, kEmpty);
  std::vector<uint32_t>& candidates = memory_->Order;
  candidates.clear();
  for (uint32_t row = 0; row < count_; ++row) {
    const uint8_t* key = key_of(row);
    size_t slot = HashOfBytes(key, key_size_) & (slots - 1);
    bool repeat = false;
    for (; hashed[slot] != kEmpty; slot = (slot + 1) & (slots - 1)) {
      if (std::memcmp(key_of(hashed[slot]), key, key_size_) == 0) {
        repeat = true;
        break;
      }
    }
    if (repeat) continue;
    hashed[slot] = row;
    candidates.push_back(row);
  }
  std::vector<const uint8_t*>& rows = memory_->Rows;
  if (by_bytes) {
    // The first of each key, in the order the rows came.
    rows.clear();
    for (const uint32_t row : candidates) rows.push_back(Row(row));
    return rows;
  }
  // Keys of other bytes may still be equal to the index's comparison (texts the collator calls
  // equal, a null's unused bytes): the rest is sorted by that comparison, ties in the order the
  // rows came, and of each run of equal keys the first stays, the row the unique index takes.
  TQVXKeyCompareSort::SortByKeys(Keys(), candidates);
  std::vector<uint32_t>& kept = memory_->Counts;
  kept.assign(count_, 0u);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const bool repeat = i > 0 && key_ref_.Compare(key_of(candidates[i - 1]), key_of(candidates[i]), false,
                                                  session_id_, nullptr, nullptr) == 0;
    if (!repeat) kept[candidates[i]] = 1;
  }
  rows.clear();
  for (size_t i = 0; i < count_; ++i)
    if (kept[i] != 0) rows.push_back(Row(i));
  return rows;
}

}  // namespace qvx
