#pragma once
// TPagesReadAhead: a run of neighbouring pages read from the database file in one read for the
// page reads of a scope (the open of a database, which reads its system files one page after
// another), which then take their bytes from memory instead of a system call each. Page checks,
// decryption and the page cache work on those bytes as on bytes read one page at a time. A
// write to the file within the scope ends the read-ahead, and so does the scope's end.
//
// Only for a scope during which no other process writes the pages, or where the pages' reads
// take no lock between them: the read-ahead then only reads them a moment earlier.

#include <cstdint>

#include "engine/storage/disk_page_manager.h"

namespace qvx {

class TPagesReadAhead {
 public:
  // Reads pages first_page_no to first_page_no + count - 1, as far as the file has them.
  TPagesReadAhead(TQVXDiskPageManager& manager, int32_t first_page_no, int32_t count) : manager_(manager) {
    manager_.ReadPagesAhead(first_page_no, count);
  }
  ~TPagesReadAhead() { manager_.EndPagesReadAhead(); }
  TPagesReadAhead(const TPagesReadAhead&) = delete;
  TPagesReadAhead& operator=(const TPagesReadAhead&) = delete;

 private:
  TQVXDiskPageManager& manager_;
};

}  // namespace qvx
