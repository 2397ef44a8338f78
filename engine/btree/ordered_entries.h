#pragma once
// TQVXOrderedEntries: the entries of a B+-tree (key, then value) gathered in one buffer before
// the tree is filled, and put in the tree's order: by key as the key reference compares keys,
// then by value as references compare.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/btree/btree_key_ref.h"

namespace qvx {

class TQVXOrderedEntries {
 public:
  TQVXOrderedEntries(int32_t key_size, int32_t value_size);

  // Room for one more entry at the end, zeroed; valid until Clear or the list goes. Every key of
  // a fill comes through here: an entry with room in the block at hand and no order to drop is
  // made without a call.
  uint8_t* Append() {
    if (next_ == block_end_ || !suggested_.empty()) MakeRoom();
    appended_in_order_ = -1;
    uint8_t* entry = next_;
    std::memset(entry, 0, entry_size_);
    next_ += entry_size_;
    ++count_;
    return entry;
  }
  size_t Bytes() const { return count_ * entry_size_; }
  // No entries; the room stays for the next ones.
  void Clear() {
    suggested_.clear();
    appended_in_order_ = -1;
    count_ = 0;
    next_ = block_end_ = nullptr;
  }
  // The order the entries are expected to be in, as their places in the order they were
  // appended, each place once (the order of an index of another table that holds the same
  // keys): Sorted lists them so, and sorts only when that is not the tree's order after all. A
  // list that is not such an order is ignored; Append and Clear drop it.
  void SuggestOrder(std::vector<uint32_t> places);
  // Whether the entries as appended are in tree order: one pass, its answer kept until the next
  // Append or Clear (Sorted then needs no pass of its own).
  bool AppendedInOrder(TQVXBTreeKeyRef& key_ref, int32_t session_id) const;
  // The entries in tree order. Truncated keys are told apart through the values as references,
  // with the session's view of the records. With numbers_drawn, a key of one whole number whose
  // values are record ids is sorted by the numbers drawn out of the entries once (the key's rank,
  // then the record id's) instead of by comparisons that read both entries each time: the same
  // order.
  std::vector<const uint8_t*> Sorted(TQVXBTreeKeyRef& key_ref, int32_t session_id,
                                     bool numbers_drawn = false) const;

 private:
  // The entries lie in blocks of a whole number of them, taken as the list grows: growing moves
  // no entry and touches no memory twice, and a block stays below the size the heap hands out
  // as its own mapping, so the blocks of one index's keys serve the next index's again.
  static constexpr size_t kBlockBytes = 64 * 1024;

  int32_t key_size_;
  int32_t value_size_;
  size_t entry_size_;
  size_t per_block_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  // The room for the next entry in the block the last one went to.
  uint8_t* next_ = nullptr;
  uint8_t* block_end_ = nullptr;
  // See SuggestOrder; empty: the order they were appended in.
  std::vector<uint32_t> suggested_;
  // AppendedInOrder's answer: -1 not asked yet, else 0 or 1.
  mutable int8_t appended_in_order_ = -1;

  // Before an Append: takes the next block where the one at hand is full and drops a suggested
  // order.
  void MakeRoom();
  // The entries in the suggested order, or in the order they were appended.
  std::vector<const uint8_t*> InPlaces(bool suggested) const;
  // entries put in tree order by the numbers drawn out of them (see Sorted); false, untouched,
  // where the key is not one whole number or the values are no record ids.
  bool SortByDrawnNumbers(const TQVXWholeNumberKey& number_key, std::vector<const uint8_t*>& entries) const;
  // use called with the "comes before" of tree order (a plain compare of whole numbers where
  // the keys are such).
  template <typename Use>
  auto WithTreeOrder(TQVXBTreeKeyRef& key_ref, int32_t session_id, const Use& use) const;
};

}  // namespace qvx
