#pragma once
// TQVXNumberKeySet: a set of 64-bit keys held in one array by open addressing, for the few dozen
// keys a subquery's value set takes at each run: adding a key allocates nothing but the array's
// growth (a node-based set allocates one node per key and frees every one when it goes), and a
// look-up reads one run of neighbouring slots.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/executor/number_bits_spread.h"

namespace qvx {

class TQVXNumberKeySet {
 public:
  // False when the key was in the set already.
  bool Insert(uint64_t key) {
    if (key == 0) {
      // Zero marks a free slot: its presence is kept apart.
      const bool added = !has_zero_;
      has_zero_ = true;
      return added;
    }
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = SlotOf(key);
    while (slots_[i] != 0) {
      if (slots_[i] == key) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = key;
    ++count_;
    return true;
  }

  bool Contains(uint64_t key) const {
    if (key == 0) return has_zero_;
    if (slots_.empty()) return false;
    for (size_t i = SlotOf(key); slots_[i] != 0; i = (i + 1) & (slots_.size() - 1))
      if (slots_[i] == key) return true;
    return false;
  }

 private:
  static constexpr size_t kFirstSlots = 64;

  size_t SlotOf(uint64_t key) const {
    return static_cast<size_t>(SpreadNumberBits(key)) & (slots_.size() - 1);
  }

  void Grow() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
    for (const uint64_t key : old) {
      if (key == 0) continue;
      size_t i = SlotOf(key);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = key;
    }
  }

  // Always empty or a power of two long, at most half full.
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
  bool has_zero_ = false;
};

}  // namespace qvx
