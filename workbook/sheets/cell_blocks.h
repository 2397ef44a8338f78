#pragma once
// TCellBlocks: the room of a sheet's text cells. A sheet holds up to millions of them, all of
// one size, so they are placed side by side in blocks taken from the heap a few at a time
// instead of one allocation each; the room of a cell removed is used by the next one.
//
// The blocks hold raw room only: whoever places a cell there destroys it before its room goes
// back (GiveBack) or the blocks go (Clear, destruction).

#include <cstddef>
#include <memory>
#include <vector>

#include "workbook/sheets/cells.h"

namespace workbook {

class TCellBlocks {
 public:
  TCellBlocks() = default;
  TCellBlocks(const TCellBlocks&) = delete;
  TCellBlocks& operator=(const TCellBlocks&) = delete;

  // Room for one TStringCell.
  void* Take();
  // The room of a cell destroyed, for the next Take.
  void GiveBack(void* room) noexcept;
  // Frees every block; no cell may live in them any more.
  void Clear() noexcept;

 private:
  static constexpr size_t kSlot =
      (sizeof(TStringCell) + alignof(TStringCell) - 1) / alignof(TStringCell) * alignof(TStringCell);
  static_assert(alignof(TStringCell) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static_assert(kSlot >= sizeof(void*));
  // A small sheet takes a small block; the blocks double up to a size that stays below the
  // heap's threshold for mapping memory of its own, so that a block comes from the heap's pages.
  static constexpr size_t kFirstBlockSlots = 32;
  static constexpr size_t kLargestBlockSlots = 2048;

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t next_block_slots_ = kFirstBlockSlots;
  std::byte* unused_ = nullptr;  // the rest of the last block, never handed out yet
  size_t unused_slots_ = 0;
  void* given_back_ = nullptr;  // rooms given back, each holding the address of the next
};

}  // namespace workbook
