/*
 * Writes a block header into its 20-byte little-endian stored form and reads it back from the same
 * offsets, so decoding encoded bytes gives an equal header.
 */
#include "engine/compress/compressed_stream_block_header.h"

#include "platform/rtl/byte_order.h"

namespace qvx {

void TQVXCompressedStreamBlockHeader::Encode(uint8_t (&bytes)[kStoredSize]) const {
  rtl::StoreLEInt32(bytes + 0, CompressedSize);
  rtl::StoreLEInt32(bytes + 4, UncompressedSize);
  rtl::StoreLE32(bytes + 8, Crc32);
  // The 64-bit next offset fills bytes 12 to 19, so the record ends exactly at kStoredSize.
  rtl::StoreLEInt64(bytes + 12, NextOffset);
}

TQVXCompressedStreamBlockHeader TQVXCompressedStreamBlockHeader::Decode(const uint8_t (&bytes)[kStoredSize]) {
  TQVXCompressedStreamBlockHeader header;
  header.CompressedSize = rtl::LoadLEInt32(bytes + 0);
  header.UncompressedSize = rtl::LoadLEInt32(bytes + 4);
  header.Crc32 = rtl::LoadLE32(bytes + 8);
  header.NextOffset = rtl::LoadLEInt64(bytes + 12);
  return header;
}

}  // namespace qvx
