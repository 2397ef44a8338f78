/*
 * Orders the references kept with leaf entries and allocates zero-filled key buffers; six-byte
 * references are record ids, ordered by signed page number first, then by unsigned slot, both read
 * little-endian.
 */
#include "engine/btree/btree_key_ref.h"

#include <cstring>

#include "platform/rtl/byte_order.h"

namespace qvx {

int32_t TQVXBTreeKeyRef::CompareReferences(const uint8_t* ref1, const uint8_t* ref2, int32_t size) {
  if (size == 6) {
    const int32_t page1 = rtl::LoadLEInt32(ref1);
    const int32_t page2 = rtl::LoadLEInt32(ref2);
    if (page1 != page2) return page1 < page2 ? -1 : 1;
    const uint16_t slot1 = rtl::LoadLE16(ref1 + 4);
    const uint16_t slot2 = rtl::LoadLE16(ref2 + 4);
    return slot1 == slot2 ? 0 : slot1 < slot2 ? -1 : 1;
  }
  if (size <= 0) return 0;
  const int c = std::memcmp(ref1, ref2, static_cast<size_t>(size));
  return (c > 0) - (c < 0);
}

// A size below 1 becomes one byte, so even a zero key size gets a buffer.
TQVXValueBuffer TQVXBTreeKeyRef::ZeroedBuffer(int32_t size) {
  return TQVXValueBuffer::Zeroed(size < 1 ? 1 : size);
}

}  // namespace qvx
