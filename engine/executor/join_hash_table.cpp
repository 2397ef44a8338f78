#include "engine/executor/join_hash_table.h"

#include <algorithm>
#include <cstring>

#include "engine/executor/number_bits_spread.h"

namespace qvx {

namespace {

template <typename T>
int64_t Stored(const uint8_t* data) {
  T stored{};
  std::memcpy(&stored, data, sizeof stored);
  return static_cast<int64_t>(stored);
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
  // The key parts on a boundary of their own size, the entries one after another on it too.
  constexpr size_t kPartSize = sizeof(int64_t);
  id_offset_ = row_size;
  key_offset_ = (id_offset_ + TQVXRecordID::kStoredSize + kPartSize - 1) / kPartSize * kPartSize;
  entry_size_ = key_offset_ + static_cast<size_t>(key_count_) * kPartSize;
  row_count_ = 0;
  entries_.clear();
  index_.clear();
  slot_count_ = 0;
  group_count_ = 0;
}

void TQVXJoinHashTable::Reserve(size_t rows) {
  entries_.reserve(rows * entry_size_);
}

void TQVXJoinHashTable::AddRow(const int64_t* key, const TQVXRowLoan& row) {
  const size_t needed = (static_cast<size_t>(row_count_) + 1) * entry_size_;
  // The buffer is laid out ahead of the rows, a doubling at a time (within the room reserved,
  // where there is some), and each entry written in its place.
  if (needed > entries_.size())
    entries_.resize(std::max(needed, std::min(entries_.size() * 2, entries_.capacity())));
  uint8_t* entry = Entry(row_count_);
  if (row_size_ > 0) std::memcpy(entry, row.Record, row_size_);
  row.RecordID.Store(entry + id_offset_);
  std::memcpy(entry + key_offset_, key, static_cast<size_t>(key_count_) * sizeof(int64_t));
  ++row_count_;
}

uint64_t TQVXJoinHashTable::HashOf(const uint8_t* parts) const {
  uint64_t hash = 0x9e3779b97f4a7c15ULL;
  for (int32_t i = 0; i < key_count_; ++i) {
    uint64_t part = 0;
    std::memcpy(&part, parts + static_cast<size_t>(i) * sizeof part, sizeof part);
    hash = SpreadNumberBits(hash ^ part);
  }
  return hash;
}

bool TQVXJoinHashTable::SameKey(const uint8_t* parts, int32_t row) const {
  const uint8_t* kept = Entry(row) + key_offset_;
  for (int32_t i = 0; i < key_count_; ++i) {
    int64_t part = 0, kept_part = 0;
    std::memcpy(&part, parts + static_cast<size_t>(i) * sizeof part, sizeof part);
    std::memcpy(&kept_part, kept + static_cast<size_t>(i) * sizeof kept_part, sizeof kept_part);
    if (part != kept_part) return false;
  }
  return true;
}

void TQVXJoinHashTable::Finish() {
  // One pass finds each row's group through the slots, the first row of a group standing for its
  // key; a second lays the groups out one after another, each with its rows in the order they
  // came.
  const auto rows = static_cast<size_t>(row_count_);
  size_t capacity = 4;
  while (capacity < rows * 2) capacity *= 2;
  const size_t mask = capacity - 1;
  // At most one group a row: room for all at once, in the one buffer.
  slot_count_ = capacity;
  ordered_at_ = capacity;
  groups_at_ = ordered_at_ + rows;
  row_groups_at_ = groups_at_ + 2 * rows;
  index_.assign(row_groups_at_ + rows, 0);
  group_count_ = 0;
  for (size_t row = 0; row < rows; ++row) {
    const uint8_t* key = Entry(static_cast<int32_t>(row)) + key_offset_;
    size_t slot = HashOf(key) & mask;
    while (index_[slot] != 0 && !SameKey(key, GroupFirst(index_[slot] - 1))) slot = (slot + 1) & mask;
    if (index_[slot] == 0) {
      GroupFirst(group_count_) = static_cast<int32_t>(row);
      index_[slot] = ++group_count_;
    }
    const int32_t group = index_[slot] - 1;
    ++GroupCount(group);
    index_[row_groups_at_ + row] = group;
  }
  // Each group's first now names its place among the ordered rows; its count is filled again as
  // its rows are laid out.
  int32_t place = 0;
  for (int32_t group = 0; group < group_count_; ++group) {
    GroupFirst(group) = place;
    place += GroupCount(group);
    GroupCount(group) = 0;
  }
  for (size_t row = 0; row < rows; ++row) {
    const int32_t group = index_[row_groups_at_ + row];
    index_[ordered_at_ + static_cast<size_t>(GroupFirst(group) + GroupCount(group)++)] =
        static_cast<int32_t>(row);
  }
}

std::span<const int32_t> TQVXJoinHashTable::Find(const int64_t* key) const {
  if (slot_count_ == 0) return {};
  const auto* parts = reinterpret_cast<const uint8_t*>(key);
  const size_t mask = slot_count_ - 1;
  for (size_t slot = HashOf(parts) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
    const int32_t group = index_[slot] - 1;
    const int32_t first = GroupFirst(group);
    if (!SameKey(parts, index_[ordered_at_ + static_cast<size_t>(first)])) continue;
    return {index_.data() + ordered_at_ + static_cast<size_t>(first), static_cast<size_t>(GroupCount(group))};
  }
  return {};
}

}  // namespace qvx
