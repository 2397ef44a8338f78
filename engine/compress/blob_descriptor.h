#pragma once
// TQVXBLOBDescriptor: what the owner of a stored BLOB value knows about it. The owner passes it
// to the compressed BLOB stream and reads it back after writing, to store the block count and
// the size with the value.

#include <cstdint>

#include "engine/compress/compression.h"

namespace qvx {

struct TQVXBLOBDescriptor {
  int32_t BlockSize = 0;      // uncompressed bytes per block; 0 asks for the level's default
  int64_t BlockCount = 0;     // compressed blocks stored
  int64_t BLOBSize = 0;       // uncompressed size of the value
  int64_t StartPosition = 0;  // where the value begins in the underlying stream
  TQVXCompressionAlgorithm Algorithm = caNone;
  uint8_t Level = 0;  // 1..9

  friend bool operator==(const TQVXBLOBDescriptor&, const TQVXBLOBDescriptor&) = default;
};

}  // namespace qvx
