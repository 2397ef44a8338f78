/*
 * Tracks pages with one bit per page number in use and a next number one past the highest number
 * marked. Pages below the memory limit, or every page when temporary files are disabled, go
 * through the inner memory page manager. The rest are read from and written to a temporary file at
 * page number times the page size. Free, read and write each check the bit first, so a number
 * never allocated or already freed raises an error instead of touching storage.
 */
#include "engine/memory/temporary_page_manager.h"

#include <algorithm>
#include <limits>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXTemporaryPageManager::TQVXTemporaryPageManager(bool disable_temp_files, int64_t memory_page_limit,
                                                   rtl::FileSystem* file_system)
    : disable_temp_files_(disable_temp_files), file_system_(file_system) {
  SetPageSizes(TQVXMemoryPageManager::kPageSize, 0);
  if (memory_page_limit < 0) {
    memory_page_limit = EngineMemoryManager().GetAvailableMemory() / 10 / TQVXMemoryPageManager::kPageSize;
  }
  // Whether computed or given, the limit ends up between 0 and one below the largest int32.
  memory_page_limit_ = std::clamp<int64_t>(memory_page_limit, 0, std::numeric_limits<int32_t>::max() - 1);
}

TQVXTemporaryPageManager::~TQVXTemporaryPageManager() = default;

void TQVXTemporaryPageManager::MarkUsed(int32_t page_no) {
  // Only raises next_page_, and FreePage never lowers it, so next_page_ stays one past the highest
  // number ever marked.
  if (page_no >= next_page_) {
    next_page_ = page_no + 1;
    used_pages_.SetSize(next_page_);
  }
  used_pages_.SetBit(page_no, true);
  SetPageCountField(PageCountField() + 1);
}

void TQVXTemporaryPageManager::EnsureFile() {
  if (!file_) file_ = std::make_unique<TQVXTemporaryStream>(false, file_system_);
}

void TQVXTemporaryPageManager::AllocatePage(TQVXPage& page) {
  // Memory pages take the number the inner manager gives. File pages always take next_page_, so a
  // freed file page's number is never handed out again.
  if (disable_temp_files_ || next_page_ < memory_page_limit_) {
    memory_pages_.AllocatePage(page);
    MarkUsed(page.PageNo());
    return;
  }
  EnsureFile();
  const int32_t page_no = next_page_;
  MarkUsed(page_no);
  const int64_t needed = static_cast<int64_t>(next_page_) * TQVXMemoryPageManager::kPageSize;
  // The file grows by half its needed size at a time.
  if (file_->GetSize() < needed) file_->SetSize(needed * 3 / 2);
  page.SetPageNo(page_no);
  page.AllocBuffer();
}

void TQVXTemporaryPageManager::FreePage(int32_t page_no) {
  if (page_no < 0 || page_no >= next_page_ || !used_pages_.GetBit(page_no)) {
    throw EQVXException(10396, "Not released page is allocated");
  }
  SetPageCountField(PageCountField() - 1);
  used_pages_.SetBit(page_no, false);
  // A file page only loses its bit; the file keeps its size.
  if (InMemoryPage(page_no)) memory_pages_.FreePage(page_no);
}

bool TQVXTemporaryPageManager::ReadPage(TQVXPage& page) {
  const int32_t page_no = page.PageNo();
  if (page_no < 0 || page_no >= next_page_ || !used_pages_.GetBit(page_no)) {
    throw EQVXException(10396, "Not released page is allocated");
  }
  if (InMemoryPage(page_no)) return memory_pages_.ReadPage(page);
  if (!file_) throw EQVXException(30482, "Invalid pointer");
  // A missing or borrowed buffer is replaced by one the page owns before the read fills it.
  if (page.GetBuffer() == nullptr || !page.OwnsBuffer()) page.AllocBuffer();
  const int64_t offset = static_cast<int64_t>(page_no) * TQVXMemoryPageManager::kPageSize;
  // A failed seek or short read returns false instead of throwing.
  if (file_->Seek(offset, rtl::soBeginning) != offset ||
      file_->Read(page.GetBuffer(), TQVXMemoryPageManager::kPageSize) != TQVXMemoryPageManager::kPageSize) {
    return false;
  }
  page.SetLoaded(true);
  return true;
}

void TQVXTemporaryPageManager::WritePage(TQVXPage& page) {
  const int32_t page_no = page.PageNo();
  if (page_no < 0 || page_no >= next_page_ || !used_pages_.GetBit(page_no)) {
    throw EQVXException(10397, "Not released page is allocated");
  }
  page.ZeroUnsetTail();
  if (InMemoryPage(page_no)) {
    memory_pages_.WritePage(page);
    return;
  }
  EnsureFile();
  const int64_t offset = static_cast<int64_t>(page_no) * TQVXMemoryPageManager::kPageSize;
  file_->SetPosition(offset);
  file_->WriteBuffer(page.GetBuffer(), TQVXMemoryPageManager::kPageSize);
}

}  // namespace qvx
