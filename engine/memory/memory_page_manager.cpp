/*
 * Records which page numbers are in use in a bit array that grows by kGrowthStep bits at a time,
 * and backs each number ever handed out with its own 4096-byte block kept in a vector.
 * AllocatePage and ReadPage point the page at that block. FreePage only clears the bit and lowers
 * the page count; the block stays.
 */
#include "engine/memory/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXMemoryPageManager::TQVXMemoryPageManager() {
  SetPageSizes(kPageSize, 0);
}

bool TQVXMemoryPageManager::IsAllocated(int32_t page_no) const {
  return page_no >= 0 && page_no < used_pages_.BitCount() && used_pages_.GetBit(page_no);
}

void TQVXMemoryPageManager::CheckAllocated(int32_t page_no, int32_t native_error) const {
  if (!IsAllocated(page_no)) throw EQVXException(native_error, "Not released page is allocated");
}

void TQVXMemoryPageManager::AllocatePage(TQVXPage& page) {
  int32_t page_no = -1;
  // When no bit up to the capacity is clear, the number after the highest page is taken, and the
  // bit array grows when that number falls outside it.
  if (!used_pages_.FindFirstBit(false, page_no)) {
    page_no = highest_page_ + 1;
    if (page_no >= capacity_) {
      capacity_ += kGrowthStep;
      used_pages_.SetSize(capacity_);
    }
  }
  // A block is made when its page is first handed out: a small index (a temporary result's
  // order or distinct index) costs one page, not a zeroed stock of them.
  if (page_no >= static_cast<int32_t>(blocks_.size())) {
    // The lowest clear bit has every lower page allocated, so this usually adds the single block
    // for page_no.
    while (static_cast<int32_t>(blocks_.size()) <= page_no) {
      TQVXValueBuffer block(kPageSize);
      std::memset(block.Data(), 0, kPageSize);
      blocks_.push_back(std::move(block));
    }
  }
  SetPageCountField(PageCountField() + 1);
  used_pages_.SetBit(page_no, true);
  highest_page_ = std::max(highest_page_, page_no);
  page.SetPageNo(page_no);
  page.UseBorrowedBuffer(blocks_[static_cast<size_t>(page_no)].Data());
}

void TQVXMemoryPageManager::FreePage(int32_t page_no) {
  CheckAllocated(page_no, 10392);
  SetPageCountField(PageCountField() - 1);
  used_pages_.SetBit(page_no, false);
}

bool TQVXMemoryPageManager::ReadPage(TQVXPage& page) {
  CheckAllocated(page.PageNo(), 10392);
  page.UseBorrowedBuffer(blocks_[static_cast<size_t>(page.PageNo())].Data());
  page.SetLoaded(true);
  return true;
}

void TQVXMemoryPageManager::WritePage(TQVXPage& page) {
  CheckAllocated(page.PageNo(), 10393);
  page.ZeroUnsetTail();
  // A page holding its own buffer is copied into the block; a borrowed buffer is the block, so its
  // writes are already in place.
  if (page.OwnsBuffer())
    std::memcpy(blocks_[static_cast<size_t>(page.PageNo())].Data(), page.GetBuffer(), kPageSize);
}

}  // namespace qvx
