#pragma once
// TQVXMemoryPageManager: the index pages of one in-memory table. Pages have no header; each page
// number owns one zero-filled 4096-byte block for the manager's whole life, and a page object
// borrows that block instead of copying it, so a changed index page is changed in place.

#include <cstdint>
#include <vector>

#include "engine/core/bits_array.h"
#include "engine/core/value_buffer.h"
#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXMemoryPageManager : public TQVXPageManager {
 public:
  static constexpr uint16_t kPageSize = 4096;
  static constexpr int32_t kGrowthStep = 50;

  TQVXMemoryPageManager();

  // The lowest free number, else the next one after the highest; the page borrows its block.
  void AllocatePage(TQVXPage& page) override;
  void FreePage(int32_t page_no) override;
  // A number not handed out raises "Not released page is allocated" (10392 read, 10393 write).
  bool ReadPage(TQVXPage& page) override;
  void WritePage(TQVXPage& page) override;

  bool IsAllocated(int32_t page_no) const;
  int32_t AllocatedCount() const { return PageCountField(); }

 private:
  void CheckAllocated(int32_t page_no, int32_t native_error) const;

  TQVXBitsArray used_pages_;
  int32_t capacity_ = 0;
  int32_t highest_page_ = -1;
  std::vector<TQVXValueBuffer> blocks_;
};

}  // namespace qvx
