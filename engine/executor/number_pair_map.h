#pragma once
// TQVXNumberPairMap: a map from pairs of 64-bit keys to small values, held in one array by open
// addressing, for a correlated subquery's keyed rows, looked up once per outer row: a look-up
// hashes the two numbers and reads one run of neighbouring slots, with no node to follow and no
// key text to build. TValue must be cheap to copy; a slot is free while its mark says so.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/executor/number_bits_spread.h"

namespace qvx {

template <typename TValue>
class TQVXNumberPairMap {
 public:
  // The value of (first, second), or nullptr.
  const TValue* Find(uint64_t first, uint64_t second) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = SlotOf(first, second);; i = (i + 1) & (slots_.size() - 1)) {
      const TSlot& slot = slots_[i];
      if (!slot.Used) return nullptr;
      if (slot.First == first && slot.Second == second) return &slot.Value;
    }
  }
  bool Contains(uint64_t first, uint64_t second) const { return Find(first, second) != nullptr; }
  // Adds (first, second) with value; False, and the value kept, where the pair is in the map.
  bool Insert(uint64_t first, uint64_t second, const TValue& value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = SlotOf(first, second);
    while (slots_[i].Used) {
      if (slots_[i].First == first && slots_[i].Second == second) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {first, second, value, true};
    ++count_;
    return true;
  }
  size_t Count() const { return count_; }

 private:
  struct TSlot {
    uint64_t First = 0;
    uint64_t Second = 0;
    TValue Value{};
    bool Used = false;
  };
  static constexpr size_t kFirstSlots = 64;

  // Both numbers' bits mixed (the pair folded into one word, then spread), so that runs of whole
  // numbers spread.
  size_t SlotOf(uint64_t first, uint64_t second) const {
    return static_cast<size_t>(SpreadNumberBits(first * 0x9E3779B97F4A7C15ULL ^ second)) &
           (slots_.size() - 1);
  }

  void Grow() {
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, TSlot{});
    for (const TSlot& slot : old) {
      if (!slot.Used) continue;
      size_t i = SlotOf(slot.First, slot.Second);
      while (slots_[i].Used) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  // Always empty or a power of two long, at most half full.
  std::vector<TSlot> slots_;
  size_t count_ = 0;
};

}  // namespace qvx
