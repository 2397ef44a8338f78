/*
 * Implements TQVXIntegerArray on a std::vector whose size is the capacity, while count_ tracks how
 * many items are in use. SetSize is the only place the capacity changes, and Append and Delete
 * both go through it.
 */
#include "engine/core/integer_array.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/exception.h"

namespace qvx {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Doubling a step never passes the maximum step, nor wraps.
int32_t DoubledDelta(int32_t delta, int32_t max_delta) {
  // Doubling is done in 64 bits, so a step near the int32 limit cannot wrap before it is capped.
  const int64_t doubled = static_cast<int64_t>(delta) * 2;
  return static_cast<int32_t>(std::min<int64_t>(doubled, max_delta));
}

}  // namespace

// Both steps start at delta. Size 0 leaves the capacity at 0, and a larger size goes through the
// growth rule.
TQVXIntegerArray::TQVXIntegerArray(int32_t size, int32_t delta, int32_t max_delta)
    : grow_delta_(delta), shrink_delta_(delta), max_delta_(max_delta) {
  SetSize(size);
}

void TQVXIntegerArray::Reallocate(int32_t capacity) {
  // The new vector starts zeroed, and up to the smaller of the two capacities is copied. This
  // means spare slots past count_ keep old values as well as items.
  std::vector<int32_t> moved(static_cast<size_t>(capacity));
  std::copy_n(items_.begin(), std::min(capacity, Capacity()), moved.begin());
  items_.swap(moved);
}

void TQVXIntegerArray::SetSize(int32_t n) {
  if (n < 0) throw rtl::ERangeError("Integer array size must not be negative");
  if (n == 0) {
    count_ = 0;
    // Swapping with an empty vector gives the storage back, which clear alone would keep.
    std::vector<int32_t>().swap(items_);
    return;
  }
  const int32_t capacity = Capacity();
  if (n > capacity) {
    // The step is doubled before it is used, so with delta 10 the first growth adds 20.
    grow_delta_ = DoubledDelta(grow_delta_, max_delta_);
    const int64_t stepped = static_cast<int64_t>(capacity) + grow_delta_;
    // The capacity grows by the step, or to n if n is larger. For example, capacity 20 with step
    // 40 and n = 21 gives 60, while SetSize(50) from 0 with step 20 gives exactly 50.
    const int64_t wanted = n < stepped ? stepped : n;
    Reallocate(static_cast<int32_t>(std::min<int64_t>(wanted, kInt32Max)));
  } else if (n < count_ && capacity - n > shrink_delta_) {
    shrink_delta_ = DoubledDelta(shrink_delta_, max_delta_);
    Reallocate(n);
  }
  count_ = n;
}

void TQVXIntegerArray::Append(int32_t value) {
  if (count_ == kInt32Max) throw rtl::ERangeError("Integer array is full");
  // The slot has to exist before it is written.
  SetSize(count_ + 1);
  items_[static_cast<size_t>(count_ - 1)] = value;
}

void TQVXIntegerArray::Delete(int32_t index) {
  if (index < 0 || index >= count_) throw rtl::ERangeError("Integer array index out of range");
  // This shifts the later items down one place. The old last slot keeps its value, but it lies
  // past the new count.
  std::copy(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  SetSize(count_ - 1);
}

bool TQVXIntegerArray::Contains(int32_t value) const {
  return std::find(items_.begin(), items_.begin() + count_, value) != items_.begin() + count_;
}

}  // namespace qvx
