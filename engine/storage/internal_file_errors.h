#pragma once
// Errors of internal files that damaged chains and headers raise.

#include <cstdint>

#include "engine/core/qvx_exception.h"

namespace qvx::internal_file {

// A chain that loops, ends before its header says or leads outside the file.
[[noreturn]] inline void RaiseDamagedChain(int32_t start_page_no, int32_t page_no) {
  throw EQVXException(10495, "Damaged internal file page chain. StartPageNo=%d, PageNo=%d",
                      {start_page_no, page_no});
}

// A header whose sizes or codes cannot be true.
[[noreturn]] inline void RaiseDamagedHeader(int32_t start_page_no) {
  throw EQVXException(10496, "Damaged internal file header. StartPageNo=%d", {start_page_no});
}

[[noreturn]] inline void RaiseInvalidSize(int64_t size) {
  throw EQVXException(10497, "Invalid internal file size: %d", {size});
}

}  // namespace qvx::internal_file
