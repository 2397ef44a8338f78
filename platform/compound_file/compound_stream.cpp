/*
 * Keeps an in-memory compound document stream below the format's 32-bit size limit. Write and
 * SetSize both check before the base class changes anything.
 */
#include "platform/compound_file/compound_stream.h"

#include "platform/compound_file/ole_error.h"

namespace compound_file {
namespace {

[[noreturn]] void RaiseTooLarge() {
  throw EOleSysError("A stream of a compound document must stay below 4 GiB", STG_E_DOCFILETOOLARGE);
}

}  // namespace

int32_t TCompoundStream::Write(const void* buffer, int32_t count) {
  // Testing Position() > max - count cannot overflow, and a write ending exactly at kMaxStreamSize
  // still passes.
  if (buffer != nullptr && count > 0 && Position() > kMaxStreamSize - count) RaiseTooLarge();
  return rtl::TMemoryStream::Write(buffer, count);
}

void TCompoundStream::SetSize(int64_t new_size) {
  if (new_size > kMaxStreamSize) RaiseTooLarge();
  rtl::TMemoryStream::SetSize(new_size);
}

}  // namespace compound_file
