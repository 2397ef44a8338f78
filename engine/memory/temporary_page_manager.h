#pragma once
// TQVXTemporaryPageManager: index pages of TEMP tables and of disk tables' temporary indexes.
// Pages below a limit taken from the machine's free memory live in an inner memory page manager
// (borrowed blocks, changed in place); pages from the limit on go to a temporary file (created on
// first need, unlinked at once) at number x 4096, and their numbers are never reused. With
// temporary files disabled every page stays in memory and no file is ever made.

#include <cstdint>
#include <memory>

#include "engine/core/bits_array.h"
#include "engine/core/temporary_stream.h"
#include "engine/memory/memory_page_manager.h"
#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXTemporaryPageManager : public TQVXPageManager {
 public:
  // memory_page_limit below 0: a tenth of the available memory in pages (64-bit, capped). The
  // temporary file is one of file_system's when given (see TQVXTemporaryStream).
  explicit TQVXTemporaryPageManager(bool disable_temp_files, int64_t memory_page_limit = -1,
                                    rtl::FileSystem* file_system = nullptr);
  ~TQVXTemporaryPageManager() override;

  void AllocatePage(TQVXPage& page) override;
  void FreePage(int32_t page_no) override;
  // A number not handed out raises "Not released page is allocated" (10396 read, 10397 write).
  bool ReadPage(TQVXPage& page) override;
  void WritePage(TQVXPage& page) override;

  int64_t MemoryPageLimit() const { return memory_page_limit_; }
  TQVXTemporaryStream* FileStream() const { return file_.get(); }

 private:
  bool InMemoryPage(int32_t page_no) const { return disable_temp_files_ || page_no < memory_page_limit_; }
  void MarkUsed(int32_t page_no);
  void EnsureFile();

  TQVXBitsArray used_pages_;
  int32_t next_page_ = 0;
  int64_t memory_page_limit_;
  TQVXMemoryPageManager memory_pages_;
  std::unique_ptr<TQVXTemporaryStream> file_;
  bool disable_temp_files_;
  rtl::FileSystem* file_system_;
};

}  // namespace qvx
