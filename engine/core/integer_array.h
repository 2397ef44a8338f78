#pragma once
// TQVXIntegerArray: a growable array of int32 whose growth and shrink steps double up to a
// maximum, so that long runs of appends reallocate rarely and a shrunk array gives memory back
// only when a good part of it lies unused.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx {

class TQVXIntegerArray {
 public:
  // Most callers use (0, 10, 100), some (0, 1, 100).
  TQVXIntegerArray(int32_t size, int32_t delta, int32_t max_delta);

  void SetSize(int32_t n);
  void Append(int32_t value);
  // Moves the later items down one place and drops the last.
  void Delete(int32_t index);
  // Linear search from the start.
  bool Contains(int32_t value) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
  int32_t GrowDelta() const { return grow_delta_; }
  int32_t ShrinkDelta() const { return shrink_delta_; }
  int32_t MaxDelta() const { return max_delta_; }

  // Items 0 .. Count - 1; callers read and write them directly.
  int32_t* Items() { return items_.data(); }
  const int32_t* Items() const { return items_.data(); }
  int32_t& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  int32_t operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }

 private:
  void Reallocate(int32_t capacity);

  std::vector<int32_t> items_;  // its size is the capacity
  int32_t count_ = 0;
  int32_t grow_delta_;
  int32_t shrink_delta_;
  int32_t max_delta_;
};

}  // namespace qvx
