#include "engine/executor/join_hash_table.h"

#include <algorithm>
#include <cstring>

namespace qvx {

namespace {

template <typename T>
int64_t Stored(const uint8_t* data) {
  T stored{};
  std::memcpy(&stored, data, sizeof stored);
  return static_cast<int64_t>(stored);
}

uint64_t Mixed(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  return value;
}

}  // namespace

TQVXJoinHashTable::TQVXJoinHashTable(int32_t key_count) : key_count_(key_count) {}

bool TQVXJoinHashTable::IsKeyType(TQVXBaseDataType type) {
  // Whole numbers, and dates and times held as whole numbers.
  return IsIntegerBaseType(type) || type == bdtDate || type == bdtTime;
}

bool TQVXJoinHashTable::KeyPartOf(const TQVXVariant& value, int64_t& part) {
  if (value.IsNull()) return false;
  return KeyPartOf(value.Data(), value.DataSize(), value.BaseType(), part);
}

bool TQVXJoinHashTable::KeyPartOf(const uint8_t* data, int32_t size, TQVXBaseDataType type, int64_t& part) {
  const auto fits = [&](size_t needed) { return size >= static_cast<int32_t>(needed); };
  switch (type) {
    case bdtInt8:
      if (!fits(1)) return false;
      part = Stored<int8_t>(data);
      return true;
    case bdtInt16:
      if (!fits(2)) return false;
      part = Stored<int16_t>(data);
      return true;
    case bdtInt32:
    case bdtDate:
    case bdtTime:
      if (!fits(4)) return false;
      part = Stored<int32_t>(data);
      return true;
    case bdtInt64:
      if (!fits(8)) return false;
      part = Stored<int64_t>(data);
      return true;
    case bdtUInt8:
      if (!fits(1)) return false;
      part = Stored<uint8_t>(data);
      return true;
    case bdtUInt16:
      if (!fits(2)) return false;
      part = Stored<uint16_t>(data);
      return true;
    case bdtUInt32:
      if (!fits(4)) return false;
      part = Stored<uint32_t>(data);
      return true;
    default:
      return false;
  }
}

void TQVXJoinHashTable::Clear(size_t row_size) {
  row_size_ = row_size;
  rows_.clear();
  ids_.clear();
  keys_.clear();
  ordered_rows_.clear();
  groups_.clear();
  slots_.clear();
}

void TQVXJoinHashTable::Reserve(size_t rows) {
  rows_.reserve(rows * row_size_);
  ids_.reserve(rows);
  keys_.reserve(rows * static_cast<size_t>(key_count_));
}

void TQVXJoinHashTable::AddRow(const int64_t* key, const TQVXRowLoan& row) {
  keys_.insert(keys_.end(), key, key + key_count_);
  rows_.insert(rows_.end(), row.Record, row.Record + row_size_);
  ids_.push_back(row.RecordID);
}

uint64_t TQVXJoinHashTable::HashOf(const int64_t* key) const {
  uint64_t hash = 0x9e3779b97f4a7c15ULL;
  for (int32_t i = 0; i < key_count_; ++i) hash = Mixed(hash ^ static_cast<uint64_t>(key[i]));
  return hash;
}

bool TQVXJoinHashTable::SameKey(const int64_t* a, const int64_t* b) const {
  return std::equal(a, a + key_count_, b);
}

void TQVXJoinHashTable::Finish() {
  // One pass finds each row's group through the slots, the first row of a group standing for its
  // key; a second lays the groups out one after another, each with its rows in the order they
  // came.
  const auto key_of = [&](int32_t row) { return keys_.data() + static_cast<size_t>(row) * key_count_; };
  const size_t rows = ids_.size();
  size_t capacity = 4;
  while (capacity < rows * 2) capacity *= 2;
  const size_t mask = capacity - 1;
  slots_.assign(capacity, 0);
  groups_.clear();
  // At most one group a row: room for all at once, not a growth at every doubling.
  groups_.reserve(rows);
  row_groups_.resize(rows);
  for (size_t row = 0; row < rows; ++row) {
    const int64_t* key = key_of(static_cast<int32_t>(row));
    size_t slot = HashOf(key) & mask;
    while (slots_[slot] != 0 && !SameKey(key_of(groups_[static_cast<size_t>(slots_[slot] - 1)].first), key))
      slot = (slot + 1) & mask;
    if (slots_[slot] == 0) {
      groups_.push_back({static_cast<int32_t>(row), 0});
      slots_[slot] = static_cast<int32_t>(groups_.size());
    }
    const int32_t group = slots_[slot] - 1;
    ++groups_[static_cast<size_t>(group)].count;
    row_groups_[row] = group;
  }
  // Each group's first now names its place in ordered_rows_; count is filled again as its rows
  // are laid out.
  int32_t place = 0;
  for (TGroup& group : groups_) {
    group.first = place;
    place += group.count;
    group.count = 0;
  }
  ordered_rows_.resize(rows);
  for (size_t row = 0; row < rows; ++row) {
    TGroup& group = groups_[static_cast<size_t>(row_groups_[row])];
    ordered_rows_[static_cast<size_t>(group.first + group.count++)] = static_cast<int32_t>(row);
  }
}

std::span<const int32_t> TQVXJoinHashTable::Find(const int64_t* key) const {
  if (slots_.empty()) return {};
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HashOf(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const TGroup& group = groups_[static_cast<size_t>(slots_[slot] - 1)];
    const int32_t first_row = ordered_rows_[static_cast<size_t>(group.first)];
    if (!SameKey(keys_.data() + static_cast<size_t>(first_row) * key_count_, key)) continue;
    return {ordered_rows_.data() + group.first, static_cast<size_t>(group.count)};
  }
  return {};
}

}  // namespace qvx
