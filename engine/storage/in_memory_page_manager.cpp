/*
 * Keeps written pages as byte copies in a hash map keyed by page number. The page-count field is
 * the high-water mark of the numbers handed out, and an ordered set holds the freed numbers below
 * it. Every ReadPage and WritePage call is counted, whether or not it finds a page.
 */
#include "engine/storage/in_memory_page_manager.h"

#include <cstring>

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXInMemoryPageManager::TQVXInMemoryPageManager(uint16_t page_size, uint16_t header_size) {
  if (page_size <= header_size) {
    throw EQVXException(20173, "Invalid page size %d with header size %d",
                        {static_cast<int>(page_size), static_cast<int>(header_size)});
  }
  SetPageSizes(page_size, header_size);
}

void TQVXInMemoryPageManager::AllocatePage(TQVXPage& page) {
  int32_t page_no;
  if (!free_.empty()) {
    page_no = *free_.begin();
    free_.erase(free_.begin());
  } else {
    // With no freed number to reuse, the count field names the next new page: a count of 5 hands
    // out page 5 and becomes 6.
    page_no = PageCountField();
    SetPageCountField(page_no + 1);
  }
  page.SetPageNo(page_no);
  page.AllocBuffer();
}

bool TQVXInMemoryPageManager::IsAllocated(int32_t page_no) const {
  return page_no >= 0 && page_no < PageCountField() && free_.count(page_no) == 0;
}

void TQVXInMemoryPageManager::FreePage(int32_t page_no) {
  if (!IsAllocated(page_no)) throw EQVXException(30427, "Page: %d already free", {page_no});
  free_.insert(page_no);
  // Dropping the image makes a later ReadPage of the reused number return false, as for a page
  // never written.
  stored_.erase(page_no);
}

bool TQVXInMemoryPageManager::ReadPage(TQVXPage& page) {
  ++read_count_;
  if (page.GetBuffer() == nullptr) page.AllocBuffer();
  auto where = stored_.find(page.PageNo());
  if (where == stored_.end()) return false;
  std::memcpy(page.GetBuffer(), where->second.data(), where->second.size());
  page.SetLoaded(true);
  return true;
}

void TQVXInMemoryPageManager::WritePage(TQVXPage& page) {
  ++write_count_;
  page.ZeroUnsetTail();
  std::vector<uint8_t>& image = stored_[page.PageNo()];
  image.assign(page.GetBuffer(), page.GetBuffer() + PageSize());
}

const std::vector<uint8_t>& TQVXInMemoryPageManager::StoredPage(int32_t page_no) const {
  static const std::vector<uint8_t> kNone;
  auto where = stored_.find(page_no);
  return where == stored_.end() ? kNone : where->second;
}

}  // namespace qvx
