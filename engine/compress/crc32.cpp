#include "engine/compress/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace qvx {

uint32_t CRC32(uint32_t crc, const void* buffer, int64_t count) {
  if (buffer == nullptr || count <= 0) return crc;
  // zlib's crc32 inverts on entry and on exit; inverting around it cancels both, which leaves
  // the plain table-driven register update that the engine's stored checksums use. zlib takes
  // at most a uInt of bytes per call.
  const auto* bytes = static_cast<const Bytef*>(buffer);
  uLong state = static_cast<uLong>(~crc);
  constexpr int64_t kMaxChunk = 1 << 30;
  while (count > 0) {
    const int64_t chunk = std::min(count, kMaxChunk);
    state = crc32(state, bytes, static_cast<uInt>(chunk));
    bytes += chunk;
    count -= chunk;
  }
  return ~static_cast<uint32_t>(state);
}

}  // namespace qvx
