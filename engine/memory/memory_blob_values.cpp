/*
 * Keeps BLOB values in a vector of entries and addresses them by 10-byte handles written into
 * record slots. Store reuses the most recently freed entry before it appends one. Free and Clear
 * drop the value, mark the entry not live, advance its generation and push its index onto the free
 * list. EntryOf decodes a handle and accepts it only when the index is in range, the entry is live
 * and the generations match, so Find and Free refuse stale or zero-filled slots.
 */
#include "engine/memory/memory_blob_values.h"

#include <cstring>

#include "platform/rtl/byte_order.h"

namespace qvx {

void TQVXMemoryBlobValues::Store(TQVXValueBuffer value, uint8_t* slot) {
  int32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<int32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& entry = entries_[static_cast<size_t>(index)];
  entry.value = std::move(value);
  entry.live = true;
  ++live_count_;
  // Zeroing first leaves bytes 4 and 5 at zero, between the 4-byte index at offset 0 and the
  // generation at offset 6.
  std::memset(slot, 0, kSlotSize);
  rtl::StoreLEInt32(slot, index);
  rtl::StoreLEInt32(slot + 6, static_cast<int32_t>(entry.generation));
}

TQVXMemoryBlobValues::Entry* TQVXMemoryBlobValues::EntryOf(const uint8_t* slot) {
  const int32_t index = rtl::LoadLEInt32(slot);
  const auto generation = static_cast<uint32_t>(rtl::LoadLEInt32(slot + 6));
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  Entry& entry = entries_[static_cast<size_t>(index)];
  return entry.live && entry.generation == generation ? &entry : nullptr;
}

const TQVXValueBuffer* TQVXMemoryBlobValues::Find(const uint8_t* slot) const {
  Entry* entry = const_cast<TQVXMemoryBlobValues*>(this)->EntryOf(slot);
  return entry ? &entry->value : nullptr;
}

bool TQVXMemoryBlobValues::Free(const uint8_t* slot) {
  Entry* entry = EntryOf(slot);
  if (entry == nullptr) return false;
  entry->value = TQVXValueBuffer();
  entry->live = false;
  // Generation 0 is never handed out: a zero-filled slot names nothing.
  if (++entry->generation == 0) entry->generation = 1;
  --live_count_;
  free_.push_back(static_cast<int32_t>(entry - entries_.data()));
  return true;
}

void TQVXMemoryBlobValues::Clear() {
  for (Entry& entry : entries_) {
    if (!entry.live) continue;
    entry.value = TQVXValueBuffer();
    entry.live = false;
    if (++entry.generation == 0) entry.generation = 1;
    free_.push_back(static_cast<int32_t>(&entry - entries_.data()));
  }
  live_count_ = 0;
}

}  // namespace qvx
