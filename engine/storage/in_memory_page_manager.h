#pragma once
// TQVXInMemoryPageManager: a page manager whose pages are stored in process memory, with any
// page size and header size (40 like a database file, or 0 like the memory and temporary
// databases). The layers above the page cache (B-trees, record pages) test themselves on it
// without a file.

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXInMemoryPageManager : public TQVXPageManager {
 public:
  // page_size must exceed header_size; "Invalid page size %d with header size %d" (20173)
  // otherwise.
  TQVXInMemoryPageManager(uint16_t page_size, uint16_t header_size);

  // Numbers freed earlier are reused lowest first, then the store grows by one page.
  void AllocatePage(TQVXPage& page) override;
  // A number not in use raises "Page: %d already free" (30427).
  void FreePage(int32_t page_no) override;
  // False for a number that was never written.
  bool ReadPage(TQVXPage& page) override;
  void WritePage(TQVXPage& page) override;

  bool IsAllocated(int32_t page_no) const;
  // Pages handed out and not freed.
  int32_t AllocatedCount() const { return PageCountField() - static_cast<int32_t>(free_.size()); }
  int64_t ReadCount() const { return read_count_; }
  int64_t WriteCount() const { return write_count_; }
  // The stored bytes of a page (empty when never written).
  const std::vector<uint8_t>& StoredPage(int32_t page_no) const;

 private:
  std::unordered_map<int32_t, std::vector<uint8_t>> stored_;
  std::set<int32_t> free_;
  int64_t read_count_ = 0;
  int64_t write_count_ = 0;
};

}  // namespace qvx
