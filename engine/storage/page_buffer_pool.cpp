/*
 * Hands out page buffers either from slots carved out of large mapped blocks or from the engine's
 * heap. The first pooled request fixes the slot size; each slot's stride is rounded up to 64 bytes
 * and holds a 4-byte marker right after the data, checked on release to find writes past the page.
 * Blocks with a free or never-used slot sit on a doubly linked list, and free slots are chained
 * through their own first bytes. Under AddressSanitizer the memory of free slots is poisoned.
 */
#include "engine/storage/page_buffer_pool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/large_page_block.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// The bookkeeping of a block, in its first bytes; the slots follow.
struct TQVXPageBufferPool::Block {
  // Links in the pool's list of blocks that can still hand out a slot; with_room tells whether the
  // block is on that list.
  Block* prev_with_room = nullptr;
  Block* next_with_room = nullptr;
  bool with_room = false;
  uint8_t* free_slots = nullptr;  // a list through the first bytes of the free slots
  int32_t used = 0;
  int32_t fresh = 0;  // slots from this one on were never handed out: still zero bytes

  uint8_t* Slots() { return reinterpret_cast<uint8_t*>(this) + kSlotsOffset; }
  static constexpr size_t kSlotAlignment = 64;
  // Slots start 64 bytes into the block, and Block must fit before them (checked in MapBlock).
  static constexpr size_t kSlotsOffset = 64;
};

namespace {

constexpr uint32_t kPooledTailMarker = 0xACCEACCEu;
constexpr int32_t kPooledTailBytes = 4;

[[noreturn]] void AbortOnDamagedPageBuffer(const void* p) noexcept {
  std::fprintf(stderr, "Page buffer pool: memory overrun detected at %p while an object was destroyed\n", p);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

TQVXPageBufferPool::~TQVXPageBufferPool() {
  // Memory the system may hand out again at the same place carries no poison of ours.
  for (Block* block : blocks_) {
    ASAN_UNPOISON_MEMORY_REGION(block->Slots(), rtl::kLargePageBlockSize - Block::kSlotsOffset);
    rtl::UnmapLargePageBlock(block);
  }
}

uint8_t* TQVXPageBufferPool::Take(int32_t size, bool zeroed, bool& pooled) {
  // Slots are tried only once heap_buffers_ has reached heap_buffers_first_ and only for the one
  // size the pool was set to; any other size, or no slot to be had, falls back to the heap.
  if (heap_buffers_ >= heap_buffers_first_ && size > 0 && (slot_size_ == 0 || size == slot_size_)) {
    if (uint8_t* slot = TakeSlot(size, zeroed)) {
      pooled = true;
      return slot;
    }
  }
  pooled = false;
  void* buffer = zeroed ? EngineMemoryManager().AllocMem(size) : EngineMemoryManager().GetMem(size);
  ++heap_buffers_;
  return static_cast<uint8_t*>(buffer);
}

uint8_t* TQVXPageBufferPool::TakeFromHeap(int64_t size) {
  void* buffer = EngineMemoryManager().GetMem(size);
  ++heap_buffers_;
  return static_cast<uint8_t*>(buffer);
}

void TQVXPageBufferPool::Release(uint8_t*& buffer, bool pooled) {
  if (!pooled) {
    // The memory manager releases the block even when it raises.
    auto counted = rtl::ScopeExit([&] { --heap_buffers_; });
    EngineMemoryManager().FreeAndNillMem(buffer);
    return;
  }
  uint8_t* slot = buffer;
  // The caller's pointer is cleared and the slot joins its free list before the marker result is
  // acted on, so raising 30137 leaks nothing.
  buffer = nullptr;
  if (!ReleaseSlot(slot)) throw EQVXException(30137, "Memory overrun detected");
}

// For callers that must not raise: a damaged marker aborts the process instead.
void TQVXPageBufferPool::ReleaseOrAbort(uint8_t*& buffer, bool pooled) noexcept {
  if (buffer == nullptr) return;
  if (!pooled) {
    EngineMemoryManager().FreeAndNillMemOrAbort(buffer);
    --heap_buffers_;
    return;
  }
  uint8_t* slot = buffer;
  buffer = nullptr;
  if (!ReleaseSlot(slot)) AbortOnDamagedPageBuffer(slot);
}

uint8_t* TQVXPageBufferPool::TakeSlot(int32_t size, bool zeroed) {
  if (slot_size_ == 0) {
    // A 4096-byte page plus the 4-byte marker is 4100 bytes, rounded up to a 4160-byte stride; a
    // size whose stride exceeds the block's room is never pooled.
    const size_t stride = (static_cast<size_t>(size) + kPooledTailBytes + Block::kSlotAlignment - 1) /
                          Block::kSlotAlignment * Block::kSlotAlignment;
    const size_t room = rtl::kLargePageBlockSize - Block::kSlotsOffset;
    if (stride > room) return nullptr;
    slot_size_ = size;
    slot_stride_ = static_cast<int32_t>(stride);
    slots_per_block_ = static_cast<int32_t>(room / stride);
  }
  // The head of the with-room list serves first; with none a new block is mapped, and a failed map
  // sends the request to the heap.
  Block* block = with_room_ != nullptr ? with_room_ : MapBlock();
  if (block == nullptr) return nullptr;
  uint8_t* slot = nullptr;
  bool fresh = false;
  if (block->free_slots != nullptr) {
    slot = block->free_slots;
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(uint8_t*));
    std::memcpy(&block->free_slots, slot, sizeof(uint8_t*));
  } else {
    slot = block->Slots() + static_cast<size_t>(block->fresh) * static_cast<size_t>(slot_stride_);
    ++block->fresh;
    fresh = true;
  }
  // A block that stops being empty lowers the empty count; one with neither a free nor a fresh
  // slot leaves the with-room list.
  if (block->used++ == 0) --empty_blocks_;
  if (block->free_slots == nullptr && block->fresh == slots_per_block_) UnlinkWithRoom(*block);
  ++pooled_buffers_;
  // As on the heap, the marker is addressable and a write past the data meets it first; the rest
  // of the slot stays poisoned.
  ASAN_UNPOISON_MEMORY_REGION(slot, static_cast<size_t>(size) + kPooledTailBytes);
  rtl::StoreLE32(slot + size, kPooledTailMarker);
  // Fresh slots were never handed out and still hold the mapping's zero bytes, so only a reused
  // slot needs clearing.
  if (zeroed && !fresh) std::memset(slot, 0, static_cast<size_t>(size));
  return slot;
}

bool TQVXPageBufferPool::ReleaseSlot(uint8_t* slot) noexcept {
  // The slot's block header is found by rounding the slot's address down to the block size.
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(slot) &
                                         ~(uintptr_t{rtl::kLargePageBlockSize} - 1));
  // The marker is read before the free-list link overwrites the slot's first bytes and before the
  // slot is poisoned.
  const bool intact = rtl::LoadLE32(slot + slot_size_) == kPooledTailMarker;
  std::memcpy(slot, &block->free_slots, sizeof(uint8_t*));
  ASAN_POISON_MEMORY_REGION(slot, static_cast<size_t>(slot_stride_));
  block->free_slots = slot;
  --pooled_buffers_;
  if (!block->with_room) LinkWithRoom(*block);
  if (--block->used == 0) {
    // One empty block stays for the next buffers, so that a cache that gives back and takes a
    // buffer at its edge does not map and unmap a block each time.
    if (empty_blocks_ > 0) {
      UnmapBlock(*block);
    } else {
      ++empty_blocks_;
    }
  }
  return intact;
}

TQVXPageBufferPool::Block* TQVXPageBufferPool::MapBlock() {
  static_assert(sizeof(Block) <= Block::kSlotsOffset);
  void* memory = rtl::MapLargePageBlock();
  if (memory == nullptr) return nullptr;
  rtl::ScopeGuard unmap([&] { rtl::UnmapLargePageBlock(memory); });
  // The vector grows before the block is constructed, so a failed push_back unmaps the memory and
  // leaves no half-registered block.
  blocks_.push_back(nullptr);
  unmap.Dismiss();
  auto* block = new (memory) Block();
  blocks_.back() = block;
  ASAN_POISON_MEMORY_REGION(block->Slots(), rtl::kLargePageBlockSize - Block::kSlotsOffset);
  ++empty_blocks_;
  LinkWithRoom(*block);
  return block;
}

void TQVXPageBufferPool::UnmapBlock(Block& block) noexcept {
  UnlinkWithRoom(block);
  blocks_.erase(std::find(blocks_.begin(), blocks_.end(), &block));
  ASAN_UNPOISON_MEMORY_REGION(block.Slots(), rtl::kLargePageBlockSize - Block::kSlotsOffset);
  rtl::UnmapLargePageBlock(&block);
}

void TQVXPageBufferPool::LinkWithRoom(Block& block) noexcept {
  block.with_room = true;
  block.prev_with_room = nullptr;
  block.next_with_room = with_room_;
  if (with_room_ != nullptr) with_room_->prev_with_room = &block;
  with_room_ = &block;
}

void TQVXPageBufferPool::UnlinkWithRoom(Block& block) noexcept {
  if (!block.with_room) return;
  if (block.prev_with_room != nullptr) {
    block.prev_with_room->next_with_room = block.next_with_room;
  } else {
    with_room_ = block.next_with_room;
  }
  if (block.next_with_room != nullptr) block.next_with_room->prev_with_room = block.prev_with_room;
  block.prev_with_room = block.next_with_room = nullptr;
  block.with_room = false;
}

}  // namespace qvx
