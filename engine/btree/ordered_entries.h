#pragma once
// TQVXOrderedEntries: the entries of a B+-tree (key, then value) gathered in one buffer before
// the tree is filled, and put in the tree's order: by key as the key reference compares keys,
// then by value as references compare.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/btree/btree_key_ref.h"

namespace qvx {

class TQVXOrderedEntries {
 public:
  TQVXOrderedEntries(int32_t key_size, int32_t value_size);

  // Room for one more entry at the end, zeroed; valid until the next Append or Clear.
  uint8_t* Append();
  size_t Bytes() const { return bytes_.size(); }
  void Clear() { bytes_.clear(); }
  // The entries in tree order. Truncated keys are told apart through the values as references,
  // with the session's view of the records.
  std::vector<const uint8_t*> Sorted(TQVXBTreeKeyRef& key_ref, int32_t session_id) const;

 private:
  int32_t key_size_;
  int32_t value_size_;
  size_t entry_size_;
  std::vector<uint8_t> bytes_;
};

}  // namespace qvx
