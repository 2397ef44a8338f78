/*
 * Passes reads and writes to the owned file, answering zero without touching it for a null buffer
 * or a count below 1.
 */
#include "engine/crypto/file_handle_stream.h"

namespace crypto {

int32_t TFileHandleStream::Read(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  return static_cast<int32_t>(file_.Read(buffer, count));
}

int32_t TFileHandleStream::Write(const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  file_.Write(buffer, count);
  return count;
}

}  // namespace crypto
