#include "engine/btree/ordered_entries.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/rtl/byte_order.h"

namespace qvx {

TQVXOrderedEntries::TQVXOrderedEntries(int32_t key_size, int32_t value_size)
    : key_size_(key_size),
      value_size_(value_size),
      entry_size_(static_cast<size_t>(key_size + value_size)),
      per_block_(std::max<size_t>(1, kBlockBytes / std::max<size_t>(1, entry_size_))) {}

void TQVXOrderedEntries::MakeRoom() {
  if (next_ == block_end_) {
    const size_t block = count_ / per_block_;
    if (block == blocks_.size())
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(per_block_ * entry_size_));
    next_ = blocks_[block].get();
    block_end_ = next_ + per_block_ * entry_size_;
  }
  suggested_.clear();
}

void TQVXOrderedEntries::SuggestOrder(std::vector<uint32_t> places) {
  suggested_.clear();
  if (places.size() != count_) return;
  std::vector<bool> seen(count_, false);
  for (const uint32_t place : places) {
    if (place >= count_ || seen[place]) return;
    seen[place] = true;
  }
  suggested_ = std::move(places);
}

std::vector<const uint8_t*> TQVXOrderedEntries::InPlaces(bool suggested) const {
  std::vector<const uint8_t*> entries;
  if (entry_size_ == 0) return entries;
  entries.reserve(count_);
  if (suggested) {
    for (const uint32_t place : suggested_)
      entries.push_back(blocks_[place / per_block_].get() + (place % per_block_) * entry_size_);
    return entries;
  }
  for (size_t block = 0, left = count_; left > 0; ++block) {
    const size_t in_block = std::min(left, per_block_);
    for (size_t i = 0; i < in_block; ++i) entries.push_back(blocks_[block].get() + i * entry_size_);
    left -= in_block;
  }
  return entries;
}

template <typename Use>
auto TQVXOrderedEntries::WithTreeOrder(TQVXBTreeKeyRef& key_ref, int32_t session_id, const Use& use) const {
  const int32_t key_size = key_size_;
  const int32_t value_size = value_size_;
  // Entries in the order of compare_keys, equal keys by their references.
  const auto by_keys = [&](const auto& compare_keys) {
    return use([&](const uint8_t* left, const uint8_t* right) {
      int32_t c = compare_keys(left, right);
      if (c == 0) c = TQVXBTreeKeyRef::CompareReferences(left + key_size, right + key_size, value_size);
      return c < 0;
    });
  };
  // Keys of one whole number, and of a few whole 32-bit numbers, in the order Compare gives them
  // without a call per pair: null first, then by value, reversed when descending.
  const TQVXWholeNumberKey number_key = key_ref.WholeNumberOrder();
  if (number_key.Width != 0)
    return by_keys(
        [&](const uint8_t* left, const uint8_t* right) { return number_key.Compare(left, right); });
  const TQVXInt32ColumnsKey columns_key = key_ref.Int32ColumnsOrder();
  if (columns_key.Count != 0)
    return by_keys(
        [&](const uint8_t* left, const uint8_t* right) { return columns_key.Compare(left, right); });
  return by_keys([&](const uint8_t* left, const uint8_t* right) {
    return key_ref.Compare(left, right, true, session_id, left + key_size, right + key_size);
  });
}

bool TQVXOrderedEntries::AppendedInOrder(TQVXBTreeKeyRef& key_ref, int32_t session_id) const {
  if (appended_in_order_ < 0) {
    // The entries are walked where they lie, block by block: the answer needs no list of them.
    appended_in_order_ = WithTreeOrder(key_ref, session_id, [&](const auto& in_order) {
      const uint8_t* previous = nullptr;
      for (size_t block = 0, left = count_; left > 0; ++block) {
        const size_t in_block = std::min(left, per_block_);
        const uint8_t* entry = blocks_[block].get();
        for (size_t i = 0; i < in_block; ++i, entry += entry_size_) {
          if (previous != nullptr && in_order(entry, previous)) return false;
          previous = entry;
        }
        left -= in_block;
      }
      return true;
    });
  }
  return appended_in_order_ == 1;
}

namespace {

// An entry's place in tree order, drawn from its bytes: the key's null rank, its value as an
// unsigned rank, then its record id's (page, then slot).
struct TDrawnEntry {
  uint64_t Value;
  uint64_t Reference;
  const uint8_t* Entry;
  uint8_t NullRank;
};

bool DrawnBefore(const TDrawnEntry& left, const TDrawnEntry& right) {
  if (left.NullRank != right.NullRank) return left.NullRank < right.NullRank;
  if (left.Value != right.Value) return left.Value < right.Value;
  return left.Reference < right.Reference;
}

}  // namespace

bool TQVXOrderedEntries::SortByDrawnNumbers(const TQVXWholeNumberKey& number_key,
                                            std::vector<const uint8_t*>& entries) const {
  // The numbers take some three times the entries' own bytes: past the bound of the gathered keys
  // they are compared in place.
  constexpr size_t kMaxDrawnBytes = size_t{64} << 20;
  if ((number_key.Width != 4 && number_key.Width != 8) || value_size_ != 6 ||
      entries.size() > kMaxDrawnBytes / sizeof(TDrawnEntry))
    return false;
  // As the key's Compare: nulls first and values upwards, both reversed when descending; equal
  // keys by their record ids as CompareReferences orders them (a signed page, then the slot).
  const bool descending = number_key.Direction < 0;
  std::vector<TDrawnEntry> drawn(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* entry = entries[i];
    const bool null = entry[number_key.Offset] != 0;
    int64_t value = 0;
    if (!null && number_key.Width == 4) {
      int32_t narrow;
      std::memcpy(&narrow, entry + number_key.Offset + 1, sizeof narrow);
      value = narrow;
    } else if (!null) {
      std::memcpy(&value, entry + number_key.Offset + 1, sizeof value);
    }
    const uint64_t rank = static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
    const uint8_t* reference = entry + key_size_;
    const uint64_t page = static_cast<uint32_t>(rtl::LoadLEInt32(reference)) ^ uint32_t { 0x80000000u };
    drawn[i] = {null         ? 0
                : descending ? ~rank
                             : rank,
                page << 16 | rtl::LoadLE16(reference + 4), entry,
                static_cast<uint8_t>(null == descending ? 1 : 0)};
  }
  if (!std::is_sorted(drawn.begin(), drawn.end(), DrawnBefore))
    std::sort(drawn.begin(), drawn.end(), DrawnBefore);
  for (size_t i = 0; i < drawn.size(); ++i) entries[i] = drawn[i].Entry;
  return true;
}

std::vector<const uint8_t*> TQVXOrderedEntries::Sorted(TQVXBTreeKeyRef& key_ref, int32_t session_id,
                                                       bool numbers_drawn) const {
  const bool suggested = !suggested_.empty();
  std::vector<const uint8_t*> entries = InPlaces(suggested);
  if (numbers_drawn && !(!suggested && appended_in_order_ == 1) &&
      SortByDrawnNumbers(key_ref.WholeNumberOrder(), entries))
    return entries;
  WithTreeOrder(key_ref, session_id, [&](const auto& in_order) {
    // Rows gathered in the order they were stored often come in key order already (a key that
    // grows with every row), as do entries in a suggested order: one pass tells (or told), and
    // spares the sort.
    const bool known = !suggested && appended_in_order_ >= 0;
    if (known ? appended_in_order_ == 0 : !std::is_sorted(entries.begin(), entries.end(), in_order))
      std::sort(entries.begin(), entries.end(), in_order);
    return 0;
  });
  return entries;
}

}  // namespace qvx
