/*
 * Carves the model's zero-filled block into 12-byte units and keeps them reachable by 32-bit
 * offsets. A free block stores the offset of the next free block of its class in its first four
 * bytes, and free_list_ holds each class's head. Each request tries, in order, its free list, then
 * the untouched gap between lo_unit_ (growing up) and hi_unit_ (growing down), then
 * AllocUnitsRare. AllocUnitsRare releases the reserve once and otherwise splits a larger free
 * block. Expanding or shrinking moves a block only when its size class changes.
 */
#include "engine/compress/ppm_sub_allocator.h"

#include <array>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

// Keeps offset 0 free for the null reference; a multiple of 4 keeps units 4-aligned.
constexpr uint32_t kOriginGap = 16;

// Class sizes grow in steps of 1, 2, 3 and 4 units (1..4, 6..12, 15..24, 28..128). units_to_index
// gives the smallest class holding a count; for example, 5 units gives index 4 (6 units).
struct TUnitTables {
  std::array<uint8_t, TPPMSubAllocator::kIndexCount> index_to_units{};
  std::array<uint8_t, 128> units_to_index{};

  constexpr TUnitTables() {
    int i = 0;
    unsigned k = 1;
    for (; i < 4; ++i, k += 1) index_to_units[i] = static_cast<uint8_t>(k);
    for (k++; i < 8; ++i, k += 2) index_to_units[i] = static_cast<uint8_t>(k);
    for (k++; i < 12; ++i, k += 3) index_to_units[i] = static_cast<uint8_t>(k);
    for (k++; i < TPPMSubAllocator::kIndexCount; ++i, k += 4) index_to_units[i] = static_cast<uint8_t>(k);
    int index = 0;
    for (unsigned units = 1; units <= 128; ++units) {
      // Sizes rise by at least one unit per class, so one step per count is enough.
      if (index_to_units[index] < units) ++index;
      units_to_index[units - 1] = static_cast<uint8_t>(index);
    }
  }
};

constexpr TUnitTables kTables;
static_assert(kTables.index_to_units[0] == 1 && kTables.index_to_units[4] == 6 &&
              kTables.index_to_units[8] == 15 && kTables.index_to_units[12] == 28 &&
              kTables.index_to_units[37] == 128);

}  // namespace

int TPPMSubAllocator::UnitsToIndex(uint32_t units) {
  return kTables.units_to_index[units - 1];
}

uint32_t TPPMSubAllocator::IndexToUnits(int index) {
  return kTables.index_to_units[index];
}

bool TPPMSubAllocator::Start(int32_t memory_mb) {
  block_.reset();
  origin_ = nullptr;
  if (memory_mb < 1 || memory_mb > 256) return false;
  heap_size_ = static_cast<uint32_t>(memory_mb) << 20;
  // calloc hands out fresh zeroed memory, so every call starts from a clean model block.
  block_.reset(static_cast<uint8_t*>(std::calloc(1, kOriginGap + heap_size_)));
  if (!block_) return false;
  origin_ = block_.get();
  Init();
  return true;
}

void TPPMSubAllocator::Init() {
  std::memset(free_list_, 0, sizeof free_list_);
  lo_unit_ = kOriginGap + kReserveBytes;
  // The unit area is rounded down to whole units; for example, 1 MB gives 1048576 - 196608 =
  // 851968 bytes, cut to 851964.
  const uint32_t units_area = (heap_size_ - kReserveBytes) / kUnitSize * kUnitSize;
  hi_unit_ = lo_unit_ + units_area;
  reserve_cut_ = false;
}

void TPPMSubAllocator::InsertNode(uint8_t* block, int index) {
  // Offset 0 ends a list, since no block ever lies there.
  rtl::StoreLE32(block, free_list_[index]);
  free_list_[index] = Offset(block);
}

uint8_t* TPPMSubAllocator::RemoveNode(int index) {
  uint8_t* block = Pointer(free_list_[index]);
  free_list_[index] = rtl::LoadLE32(block);
  return block;
}

void TPPMSubAllocator::SplitBlock(uint8_t* block, int old_index, int new_index) {
  const uint32_t rest_units = IndexToUnits(old_index) - IndexToUnits(new_index);
  uint8_t* rest = block + IndexToUnits(new_index) * kUnitSize;
  int index = UnitsToIndex(rest_units);
  // For example, splitting 8 units down to 3 leaves 5. Class 4 holds 6 units, so the 4-unit class
  // takes the head and the last unit goes to class 0 (5 - 4 - 1).
  if (IndexToUnits(index) != rest_units) {
    // No class fits the rest exactly: file the largest class below it and the small remainder
    // (at most 3 units, whose classes are exact) separately.
    const uint32_t head_units = IndexToUnits(--index);
    InsertNode(rest + head_units * kUnitSize, static_cast<int>(rest_units - head_units - 1));
  }
  InsertNode(rest, index);
}

uint8_t* TPPMSubAllocator::AllocUnitsRare(int index) {
  if (!reserve_cut_) {
    reserve_cut_ = true;
    constexpr uint32_t kReserveBlock = 128 * kUnitSize;
    // The reserve runs from the origin gap up to lo_unit_'s starting point and is cut into
    // 128-unit blocks of 1536 bytes each.
    for (uint32_t offset = kOriginGap; offset < kOriginGap + kReserveBytes; offset += kReserveBlock) {
      InsertNode(Pointer(offset), kIndexCount - 1);
    }
    // A 128-unit request is served straight from the new blocks; others fall through to splitting.
    if (free_list_[index] != 0) return RemoveNode(index);
  }
  int larger = index;
  do {
    // No larger class has a free block, so memory is exhausted.
    if (++larger == kIndexCount) return nullptr;
  } while (free_list_[larger] == 0);
  uint8_t* block = RemoveNode(larger);
  SplitBlock(block, larger, index);
  return block;
}

uint8_t* TPPMSubAllocator::AllocContext() {
  // Contexts take single units from the top end, so they never collide with multi-unit lists
  // growing from the bottom.
  if (hi_unit_ - lo_unit_ >= kUnitSize) {
    hi_unit_ -= kUnitSize;
    return Pointer(hi_unit_);
  }
  if (free_list_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint8_t* TPPMSubAllocator::AllocUnits(int index) {
  if (free_list_[index] != 0) return RemoveNode(index);
  const uint32_t bytes = IndexToUnits(index) * kUnitSize;
  if (hi_unit_ - lo_unit_ >= bytes) {
    uint8_t* block = Pointer(lo_unit_);
    lo_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

uint8_t* TPPMSubAllocator::ExpandUnits(uint8_t* old_block, uint32_t old_units) {
  const int old_index = UnitsToIndex(old_units);
  const int new_index = UnitsToIndex(old_units + 1);
  // For example, 5 units growing to 6 both fall in class 4, so the block already has room.
  if (old_index == new_index) return old_block;
  uint8_t* block = AllocUnits(new_index);
  if (block != nullptr) {
    std::memcpy(block, old_block, old_units * kUnitSize);
    InsertNode(old_block, old_index);
  }
  return block;
}

uint8_t* TPPMSubAllocator::ShrinkUnits(uint8_t* old_block, uint32_t old_units, uint32_t new_units) {
  const int old_index = UnitsToIndex(old_units);
  const int new_index = UnitsToIndex(new_units);
  if (old_index == new_index) return old_block;
  // A free block of the smaller class is preferred over splitting; only new_units units are
  // copied.
  if (free_list_[new_index] != 0) {
    uint8_t* block = RemoveNode(new_index);
    std::memcpy(block, old_block, new_units * kUnitSize);
    InsertNode(old_block, old_index);
    return block;
  }
  SplitBlock(old_block, old_index, new_index);
  return old_block;
}

void TPPMSubAllocator::FreeUnits(uint8_t* block, uint32_t units) {
  // The units must fall in the class the block was allocated with, or it is filed in the wrong
  // list.
  InsertNode(block, UnitsToIndex(units));
}

}  // namespace qvx
