#pragma once
// The 20-byte header in front of every compressed block of a BLOB value. Stored little-endian:
//   0  int32   compressed size: data bytes that follow the header
//   4  int32   uncompressed size
//   8  uint32  CRC32 (started at 0) of the uncompressed bytes
//   12 int64   next offset: from this header's first byte to the next header's first byte;
//              the writer always makes it 20 + compressed size

#include <cstdint>

namespace qvx {

struct TQVXCompressedStreamBlockHeader {
  static constexpr int32_t kStoredSize = 20;

  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t NextOffset = 0;

  void Encode(uint8_t (&bytes)[kStoredSize]) const;
  static TQVXCompressedStreamBlockHeader Decode(const uint8_t (&bytes)[kStoredSize]);

  friend bool operator==(const TQVXCompressedStreamBlockHeader&,
                         const TQVXCompressedStreamBlockHeader&) = default;
};

}  // namespace qvx
