#pragma once
// TQVXPageBufferPool: where the buffers of one page manager's pages come from.
//
// A transaction that adds thousands of pages holds all of them until its commit. Taken one by
// one from the heap, each buffer's memory is new to the process and faults in a small page at a
// time; on a virtual machine those faults cost a third of a bulk insert. Once a manager holds
// more than a few hundred buffers, the pool serves them instead from blocks of memory that the
// system backs with large pages where it can, cut into slots of the page size. A block that
// becomes empty goes back to the system, but for one kept for the next buffers.
//
// Every buffer, from the heap or a slot, has a tail marker right behind its data that its
// release checks, as the engine's memory manager does for its blocks. Free slots are poisoned
// for AddressSanitizer, so that a page used after its buffer went back is caught as on the heap.

#include <cstdint>
#include <vector>

namespace qvx {

class TQVXPageBufferPool {
 public:
  // Buffers out of the heap before the pool maps a block, where the owner sets no other (a disk
  // database sets the engine options' PageHeapBuffersFirst): a small database's pages never take
  // a block of their own.
  static constexpr int32_t kHeapBuffersFirst = 256;
  void SetHeapBuffersFirst(int32_t buffers) { heap_buffers_first_ = buffers; }

  TQVXPageBufferPool() = default;
  // Returns every block to the system: every buffer of a slot must have come back.
  ~TQVXPageBufferPool();
  TQVXPageBufferPool(const TQVXPageBufferPool&) = delete;
  TQVXPageBufferPool& operator=(const TQVXPageBufferPool&) = delete;

  // A buffer of size bytes, zero-filled when zeroed asks for it, else of undefined contents.
  // pooled tells whether it lies in a slot, for Release. Slots serve the size of the first
  // buffer they served only; any other size and a system without memory for a block leave it
  // to the heap. Heap failures raise as the memory manager's GetMem does.
  uint8_t* Take(int32_t size, bool zeroed, bool& pooled);
  // A buffer of size bytes from the heap (never a slot), for a buffer grown past the page size.
  uint8_t* TakeFromHeap(int64_t size);
  // Gives back a buffer of this pool and sets it to nullptr. A damaged tail marker raises
  // "Memory overrun detected" (30137) after the buffer went back; a heap buffer raises what the
  // memory manager's FreeAndNillMem raises.
  void Release(uint8_t*& buffer, bool pooled);
  // For destructors: a damaged buffer is reported on stderr and stops the process.
  void ReleaseOrAbort(uint8_t*& buffer, bool pooled) noexcept;

  // For tests: the blocks mapped now and the buffers that lie in them.
  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }
  int32_t PooledBuffers() const { return pooled_buffers_; }

 private:
  struct Block;

  uint8_t* TakeSlot(int32_t size, bool zeroed);
  // false: the marker behind the slot's data was damaged (the slot went back all the same).
  bool ReleaseSlot(uint8_t* slot) noexcept;
  // A new empty block with room, or nullptr when the system gives no memory.
  Block* MapBlock();
  void UnmapBlock(Block& block) noexcept;
  void LinkWithRoom(Block& block) noexcept;
  void UnlinkWithRoom(Block& block) noexcept;

  int32_t heap_buffers_first_ = kHeapBuffersFirst;
  int32_t heap_buffers_ = 0;
  int32_t pooled_buffers_ = 0;
  int32_t slot_size_ = 0;    // the size the slots serve; 0 before the first
  int32_t slot_stride_ = 0;  // bytes from one slot to the next
  int32_t slots_per_block_ = 0;
  int32_t empty_blocks_ = 0;
  Block* with_room_ = nullptr;  // blocks with a free slot, the one to take from first
  std::vector<Block*> blocks_;
};

}  // namespace qvx
