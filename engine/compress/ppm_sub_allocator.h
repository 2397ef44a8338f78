#pragma once
// TPPMSubAllocator: the memory of one PPM model. A single zero-filled block of a fixed number
// of megabytes is carved into 12-byte units: multi-unit blocks (the symbol lists of contexts)
// are handed out upwards from the bottom, single units (contexts) downwards from the top, and
// freed blocks go to segregated free lists of 38 size classes (1, 2, 3, 4, 6, 8, 10, 12, 15,
// 18, 21, 24, 28, 32, ..., 128 units). The first 196608 bytes are a reserve: when the two ends
// meet it is cut once into 128 free blocks of 128 units; after that a request is served by
// splitting a larger free block, and fails when there is none (the model then restarts).
//
// Blocks are addressed by 32-bit offsets from the block's origin; offset 0 is never a unit, so
// it serves as the null reference in the model's stored links.

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qvx {

class TPPMSubAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kIndexCount = 38;
  static constexpr uint32_t kReserveBytes = 128 * 128 * kUnitSize;

  // Takes a fresh zero-filled block of memory_mb megabytes (1..256). False when the run-time
  // heap refuses it.
  bool Start(int32_t memory_mb);
  // Forgets every allocation: the state right after Start, apart from the block's contents.
  void Init();

  uint8_t* AllocContext();
  uint8_t* AllocUnits(int index);
  // Moves a block of old_units units into one that holds one unit more (or keeps it when its
  // class already does); nullptr when memory is exhausted, the old block then stays valid.
  uint8_t* ExpandUnits(uint8_t* old_block, uint32_t old_units);
  // Gives back the tail of a block that now needs only new_units units.
  uint8_t* ShrinkUnits(uint8_t* old_block, uint32_t old_units, uint32_t new_units);
  void FreeUnits(uint8_t* block, uint32_t units);

  static int UnitsToIndex(uint32_t units);  // units 1..128: the smallest class holding them
  static uint32_t IndexToUnits(int index);

  uint32_t Offset(const uint8_t* p) const { return static_cast<uint32_t>(p - origin_); }
  uint8_t* Pointer(uint32_t offset) const { return origin_ + offset; }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  void InsertNode(uint8_t* block, int index);
  uint8_t* RemoveNode(int index);
  void SplitBlock(uint8_t* block, int old_index, int new_index);
  uint8_t* AllocUnitsRare(int index);

  std::unique_ptr<uint8_t, FreeDeleter> block_;
  uint8_t* origin_ = nullptr;  // offsets count from here; the heap starts kOriginGap later
  uint32_t heap_size_ = 0;
  uint32_t lo_unit_ = 0;
  uint32_t hi_unit_ = 0;
  bool reserve_cut_ = false;
  uint32_t free_list_[kIndexCount] = {};
};

}  // namespace qvx
