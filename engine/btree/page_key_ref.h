#pragma once
// TQVXPageKeyRef: the keys of a page-number index: an int32 page number per entry, with a
// 16-bit amount as the leaf value.

#include "engine/btree/btree_key_ref.h"

namespace qvx {

class TQVXPageKeyRef : public TQVXBTreeKeyRef {
 public:
  TQVXPageKeyRef();

  // Signed 32-bit order of the two page numbers; the other arguments are not looked at.
  int32_t Compare(const uint8_t* key1, const uint8_t* key2, bool resolve_truncated, int32_t session_id,
                  const uint8_t* record_id1, const uint8_t* record_id2) override;
  int32_t FullCompare(const uint8_t* full_key1, const uint8_t* full_key2) override;
};

}  // namespace qvx
