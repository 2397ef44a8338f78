#pragma once
// TQVXMemoryBlobValues: the BLOB values of one in-memory table. A record buffer's 10-byte BLOB
// slot never holds a pointer: it holds a handle into this table of values (the value's index as
// a 6-byte reference, then a 32-bit generation). Freeing a value advances its entry's
// generation, so a stale copy of a record buffer is refused instead of reaching whatever value
// took the entry next.
//
// A value is a 12-byte header (int32 block count, int64 BLOB size) followed by the stored bytes
// of its compressed BLOB stream.

#include <cstdint>
#include <vector>

#include "engine/core/value_buffer.h"

namespace qvx {

class TQVXMemoryBlobValues {
 public:
  static constexpr int32_t kValueHeaderSize = 12;
  static constexpr int32_t kSlotSize = 10;

  // Takes the value and writes its handle into the slot.
  void Store(TQVXValueBuffer value, uint8_t* slot);
  // The value the slot names; nullptr for a handle that names no live value.
  const TQVXValueBuffer* Find(const uint8_t* slot) const;
  // False for a handle that names no live value.
  bool Free(const uint8_t* slot);
  void Clear();
  int32_t LiveCount() const { return live_count_; }

 private:
  struct Entry {
    TQVXValueBuffer value;
    uint32_t generation = 1;
    bool live = false;
  };
  Entry* EntryOf(const uint8_t* slot);

  std::vector<Entry> entries_;
  std::vector<int32_t> free_;
  int32_t live_count_ = 0;
};

}  // namespace qvx
