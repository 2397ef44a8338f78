/*
 * Manages a page's buffer: where it comes from (a pool slot or the heap through the buffer pool,
 * or memory borrowed from elsewhere), how much of it is zero-filled when taken and how it is given
 * back. unset_from_ marks where the bytes never written begin, and every path that swaps, grows or
 * refills the buffer drops the checked layout. Session stamps live in a vector indexed by session
 * id plus two.
 */
#include "engine/storage/page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/page_buffer_pool.h"
#include "engine/storage/page_header.h"

namespace qvx {

TQVXPage::TQVXPage(TQVXPageManager& page_manager, TQVXPageBufferPool& buffers, uint16_t page_size,
                   uint16_t header_size)
    : page_manager_(&page_manager),
      buffers_(&buffers),
      page_size_(page_size),
      header_size_(header_size),
      unset_from_(page_size),
      unset_on_alloc_(page_size) {}

TQVXPage::~TQVXPage() {
  // A destructor cannot raise, so a damaged pool slot found here aborts the process
  // (ReleaseOrAbort) instead of throwing.
  if (source_ != BufferSource::kBorrowed && buffer_ != nullptr) {
    buffers_->ReleaseOrAbort(buffer_, source_ == BufferSource::kPool);
  }
}

void TQVXPage::TakeBuffer(bool zeroed) {
  bool pooled = false;
  buffer_ = buffers_->Take(GetPageSize(), zeroed, pooled);
  source_ = pooled ? BufferSource::kPool : BufferSource::kHeap;
}

void TQVXPage::AllocBuffer() {
  layout_checked_ = false;
  FreeBuffer();
  // The header's initialised bytes are always zeroed, and an offset past the page size means the
  // whole page; a LeaveUnsetOnAlloc request holds for this one allocation only.
  const int32_t unset_from =
      std::clamp(unset_on_alloc_, int32_t{page_header::kInitialisedBytes}, GetPageSize());
  unset_on_alloc_ = GetPageSize();
  // With nothing left unset the pool is asked for a zeroed buffer, which skips the memset when it
  // hands out a fresh slot.
  if (unset_from == GetPageSize()) {
    TakeBuffer(true);
  } else {
    TakeBuffer(false);
    std::memset(buffer_, 0, static_cast<size_t>(unset_from));
    unset_from_ = unset_from;
  }
  page_header::Init(buffer_);
}

void TQVXPage::AllocBufferForRead() {
  layout_checked_ = false;
  FreeBuffer();
  TakeBuffer(false);
}

void TQVXPage::ZeroUnsetBytesBefore(int32_t offset) {
  std::memset(buffer_ + unset_from_, 0, static_cast<size_t>(offset - unset_from_));
  unset_from_ = offset;
}

void TQVXPage::ZeroUnsetBytesToEnd() {
  std::memset(buffer_ + unset_from_, 0, static_cast<size_t>(GetPageSize() - unset_from_));
  unset_from_ = GetPageSize();
}

void TQVXPage::ResetForReuse() {
  layout_checked_ = false;
  // A borrowed buffer is not reused: AllocBuffer drops it and takes one the page owns.
  if (!OwnsBuffer() || buffer_ == nullptr) AllocBuffer();
  // The read that follows gives every byte.
  unset_from_ = GetPageSize();
  page_no_ = -1;
  dirty_ = false;
  use_count_ = 0;
  list_ = nullptr;
  session_id_ = 0;
  loaded_ = false;
  may_be_encrypted_ = true;
  session_stamps_.clear();
  lru_older_ = lru_newer_ = nullptr;
  use_stamp_ = 0;
  entry_stamp_ = 0;
  kept_segment_ = false;
}

void TQVXPage::FreeBuffer() {
  layout_checked_ = false;
  // The next buffer's bytes are given as it is filled: a read fills it whole.
  unset_from_ = GetPageSize();
  if (buffer_ == nullptr) return;
  const BufferSource source = source_;
  // Release clears buffer_ through its reference, and for a pool slot does so before the marker
  // check that may raise.
  source_ = BufferSource::kHeap;
  if (source == BufferSource::kBorrowed) {
    buffer_ = nullptr;
  } else {
    buffers_->Release(buffer_, source == BufferSource::kPool);
  }
}

void TQVXPage::UseBorrowedBuffer(uint8_t* buffer) {
  layout_checked_ = false;
  FreeBuffer();
  buffer_ = buffer;
  source_ = BufferSource::kBorrowed;
}

void TQVXPage::SetBufferSize(int32_t new_size) {
  if (buffer_ == nullptr) throw EQVXException(20038, "Invalid page buffer. Buffer is Nil");
  if (new_size < GetPageSize()) throw EQVXException(20039, "Invalid page modification");
  layout_checked_ = false;
  if (source_ == BufferSource::kHeap) {
    EngineMemoryManager().ReallocMem(buffer_, new_size);
    return;
  }
  // A slot or a borrowed buffer holds the page size only: the grown buffer comes from the heap.
  TQVXPageBufferPool& buffers = *buffers_;
  uint8_t* grown = buffers.TakeFromHeap(new_size);
  std::memcpy(grown, buffer_, static_cast<size_t>(GetPageSize()));
  uint8_t* old = buffer_;
  const BufferSource old_source = source_;
  buffer_ = grown;
  source_ = BufferSource::kHeap;
  // A borrowed buffer stays with its owner; a pool slot goes back only after buffer_ points at the
  // copy, so a raise on a damaged slot leaves the page with its grown buffer.
  if (old_source == BufferSource::kPool) buffers.Release(old, true);
}

bool TQVXPage::GetSessionStamp(int32_t session_id, int32_t& table_id, int32_t& stamp) const {
  // The system session -2 maps to index 0; an id beyond the vector, or never stamped, reads as not
  // set.
  const int64_t index = int64_t{session_id} + 2;
  if (index < 0 || index >= static_cast<int64_t>(session_stamps_.size())) return false;
  const SessionStamp& entry = session_stamps_[static_cast<size_t>(index)];
  table_id = entry.table_id;
  stamp = entry.stamp;
  return entry.set;
}

void TQVXPage::SetSessionStamp(int32_t session_id, int32_t table_id, int32_t stamp) {
  const int64_t index = int64_t{session_id} + 2;
  if (index < 0) return;  // no session below the system session -2 exists
  if (index >= static_cast<int64_t>(session_stamps_.size()))
    session_stamps_.resize(static_cast<size_t>(index) + 1);
  session_stamps_[static_cast<size_t>(index)] = {table_id, stamp, true};
}

}  // namespace qvx
