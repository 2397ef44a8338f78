/*
 * Decodes an 8-byte little-endian OfficeArt header: the first word splits into a 4-bit version and
 * a 12-bit instance, followed by type and length.
 */
#include "workbook/drawing/escher_bytes.h"

#include "platform/rtl/byte_order.h"

namespace workbook {

TEscherHeader TEscherHeader::Read(const uint8_t* at) {
  const uint16_t first = rtl::LoadLE16(at);
  return {static_cast<uint16_t>(first & 0xF), static_cast<uint16_t>(first >> 4), rtl::LoadLE16(at + 2),
          rtl::LoadLE32(at + 4)};
}

}  // namespace workbook
