/*
 * Hands out equal rooms for text cells. Take reuses the room given back most recently, and
 * otherwise carves the next slot from the newest block. Clear drops every block and the free list.
 */
#include "workbook/sheets/cell_blocks.h"

#include <algorithm>
#include <cstring>

namespace workbook {

void* TCellBlocks::Take() {
  if (given_back_ != nullptr) {
    void* room = given_back_;
    std::memcpy(&given_back_, room, sizeof given_back_);
    return room;
  }
  if (unused_slots_ == 0) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(next_block_slots_ * kSlot));
    unused_ = blocks_.back().get();
    unused_slots_ = next_block_slots_;
    // Blocks take 32, 64, 128 and so on up to 2048 slots, then 2048 each.
    next_block_slots_ = std::min(next_block_slots_ * 2, kLargestBlockSlots);
  }
  void* room = unused_;
  unused_ += kSlot;
  --unused_slots_;
  return room;
}

void TCellBlocks::GiveBack(void* room) noexcept {
  std::memcpy(room, &given_back_, sizeof given_back_);
  given_back_ = room;
}

void TCellBlocks::Clear() noexcept {
  blocks_.clear();
  next_block_slots_ = kFirstBlockSlots;
  unused_ = nullptr;
  unused_slots_ = 0;
  given_back_ = nullptr;
}

}  // namespace workbook
