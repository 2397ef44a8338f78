/*
 * Packs a compressed stream block header into a fixed little-endian byte form and reads it back.
 * The compressed size, the uncompressed size and Crc32 take four bytes each at offsets 0, 4 and 8,
 * and NextOffset takes eight bytes at 12. Decode undoes Encode field by field.
 */
#include "engine/core/compressed_stream_block_header.h"

namespace qvx {
namespace {

// Writes the lowest width bytes of value, least significant first, and drops the higher ones. For
// example, 0x1234 with width 4 gives 34 12 00 00.
void PutLittleEndian(uint8_t* out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

void TQVXCompressedStreamBlockHeader::Encode(uint8_t (&bytes)[kStoredSize]) const {
  PutLittleEndian(bytes + 0, static_cast<uint32_t>(CompressedSize), 4);
  PutLittleEndian(bytes + 4, static_cast<uint32_t>(UncompressedSize), 4);
  PutLittleEndian(bytes + 8, Crc32, 4);
  PutLittleEndian(bytes + 12, static_cast<uint64_t>(NextOffset), 8);
}

TQVXCompressedStreamBlockHeader TQVXCompressedStreamBlockHeader::Decode(
    const uint8_t (&bytes)[kStoredSize]) {
  TQVXCompressedStreamBlockHeader header;
  // Going through uint32_t keeps all 32 bits before they are read as int32, so a negative size
  // round-trips. Encode stores -1 as FF FF FF FF, and Decode turns that back into -1.
  header.CompressedSize = static_cast<int32_t>(static_cast<uint32_t>(GetLittleEndian(bytes + 0, 4)));
  header.UncompressedSize = static_cast<int32_t>(static_cast<uint32_t>(GetLittleEndian(bytes + 4, 4)));
  header.Crc32 = static_cast<uint32_t>(GetLittleEndian(bytes + 8, 4));
  header.NextOffset = static_cast<int64_t>(GetLittleEndian(bytes + 12, 8));
  return header;
}

}  // namespace qvx
