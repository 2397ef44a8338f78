#pragma once
// The 10-byte header at the start of the data part of an internal file's first page, and the
// arithmetic that places the bytes of an internal file along its chain of pages:
//   0  uint8  header size, always 10
//   1  int32  stored size: bytes stored after the header (the compressed size when compressed)
//   5  int32  file size: the content's size before compression
//   9  uint8  compression algorithm (TQVXCompressionAlgorithm, 0 = none)
// Stream position p (p = 0 is the first byte after the header) lies in chain page
// (p + 10) / D at data offset (p + 10) % D, D being the page data size.

#include <cstdint>

#include "platform/rtl/byte_order.h"

namespace qvx::internal_file {

inline constexpr int32_t kHeaderSize = 10;

struct Header {
  uint8_t header_size = kHeaderSize;
  int32_t stored_size = 0;
  int32_t file_size = 0;
  uint8_t compression = 0;
};

inline Header LoadHeader(const uint8_t* data) {
  return {data[0], rtl::LoadLEInt32(data + 1), rtl::LoadLEInt32(data + 5), data[9]};
}

inline void StoreHeader(uint8_t* data, const Header& header) {
  data[0] = header.header_size;
  rtl::StoreLEInt32(data + 1, header.stored_size);
  rtl::StoreLEInt32(data + 5, header.file_size);
  data[9] = header.compression;
}

// Pages a chain needs for stored_size bytes after the header (64-bit: no overflow for any
// int32 size).
inline int64_t PagesFor(int64_t stored_size, int32_t data_size) {
  return (stored_size + kHeaderSize + data_size - 1) / data_size;
}

}  // namespace qvx::internal_file
