/*
 * Reads and changes a record page through its used-slot bitmap. The searches for a free slot and
 * for the next record go a byte, or eight bytes, at a time; the others go slot by slot through
 * IsSlotUsed. Every search stops at slot N - 1, so bits past the last slot in the bitmap's last
 * byte are never taken as records or free slots. Taking a slot sets its bit and marks the page
 * dirty; its bytes come from the page's GiveBytes, for the caller to fill.
 */
#include "engine/disk/small_record_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/qvx_exception.h"

namespace qvx {

void TQVXSmallRecordPage::RaiseInvalidLayout() {
  throw EQVXException(20140, "Invalid number of records on page");
}

// Example: D = 4096, S = 20 gives 32760 div 161 = 203 slots; the bitmap takes 26 bytes and the
// slots 4060, 4086 in all. Gives 0 for a size below 1.
int32_t TQVXSmallRecordPage::RecordsPerPageFor(int32_t page_data_size, int32_t record_size) {
  if (page_data_size < 1 || record_size < 1) return 0;
  return static_cast<int32_t>((8 * (static_cast<int64_t>(page_data_size) - 1)) /
                              (8 * static_cast<int64_t>(record_size) + 1));
}

void TQVXSmallRecordPage::SetSlotUsed(int32_t slot, bool used) {
  const auto bit = static_cast<uint8_t>(1u << (slot & 7));
  if (used) {
    Bitmap()[slot >> 3] |= bit;
  } else {
    Bitmap()[slot >> 3] &= static_cast<uint8_t>(~bit);
  }
}

bool TQVXSmallRecordPage::FindFreeSlot(int32_t& slot, int32_t from) const {
  const uint8_t* bitmap = Bitmap();
  from = std::max(from, 0);
  int32_t byte = from / 8;
  // The slots before from in its byte count as used.
  if (const auto before = static_cast<uint8_t>((1u << (from % 8)) - 1); before != 0 && byte < bitmap_size_) {
    // Example: from = 10 starts at byte 1 with bits 0 and 1 masked as used; a byte of 0b00000101
    // becomes 0b00000111, and its three trailing ones give slot 11.
    const auto bits = static_cast<uint8_t>(bitmap[byte] | before);
    if (bits != 0xFF) {
      const int32_t candidate = byte * 8 + std::countr_one(bits);
      // A first free bit at or past N lies in the bitmap's last byte, so no slot from from on is
      // free.
      if (candidate >= records_per_page_) return false;
      slot = candidate;
      return true;
    }
    ++byte;
  }
  // Eight bytes of full slots at a time: a page of small records has hundreds of slots.
  for (; byte + 8 <= bitmap_size_; byte += 8) {
    // memcpy reads the eight bytes without an alignment demand; a word of all ones is full
    // whatever the byte order.
    uint64_t word = 0;
    std::memcpy(&word, bitmap + byte, sizeof(word));
    if (word != ~uint64_t{0}) break;
  }
  for (; byte < bitmap_size_; ++byte) {
    if (bitmap[byte] == 0xFF) continue;
    const int32_t candidate = byte * 8 + std::countr_one(bitmap[byte]);
    if (candidate >= records_per_page_) return false;
    slot = candidate;
    return true;
  }
  return false;
}

int64_t TQVXSmallRecordPage::GetRecordCount() const {
  // Every insert counts: a byte of the bitmap at a time. Bits past N in the last byte are not
  // slots; a damaged page may have them set.
  const uint8_t* bitmap = Bitmap();
  // Example: N = 203 counts 25 whole bytes and then the low 3 bits of byte 25.
  const int32_t whole_bytes = records_per_page_ / 8;
  int64_t count = 0;
  for (int32_t byte = 0; byte < whole_bytes; ++byte) count += std::popcount(bitmap[byte]);
  const int32_t rest = records_per_page_ % 8;
  if (rest != 0) count += std::popcount(static_cast<uint8_t>(bitmap[whole_bytes] & ((1u << rest) - 1u)));
  return count;
}

void TQVXSmallRecordPage::AddRecord(const uint8_t* stored_record, TQVXRecordID& record_id) {
  std::memcpy(TakeFreeSlot(record_id), stored_record, static_cast<size_t>(record_size_));
}

uint8_t* TQVXSmallRecordPage::TakeFreeSlot(TQVXRecordID& record_id) {
  int32_t slot = 0;
  if (!FindFreeSlot(slot)) throw EQVXException(20141, "Cannot add record to page. Page is full");
  return TakeFoundSlot(slot, record_id);
}

uint8_t* TQVXSmallRecordPage::TakeFoundSlot(int32_t slot, TQVXRecordID& record_id) {
  SetSlotUsed(slot, true);
  page_.SetDirty(true);
  record_id = IdOf(slot);
  // The caller fills the slot whole: on a new page whose slots were left unset, it is given.
  return page_.GiveBytes(page_.GetHeaderSize() + bitmap_size_ + slot * record_size_, record_size_);
}

uint8_t* TQVXSmallRecordPage::TakeFoundSlots(int32_t slot, int32_t count, TQVXRecordID* record_ids,
                                             int32_t& taken) {
  taken = 0;
  // The first slot is taken unchecked, as FindFreeSlot gave it; the run then stops at a used slot,
  // at N or at count. Example: slot 5, count 4, slot 7 used: slots 5 and 6 are taken and taken =
  // 2.
  while (taken < count && slot + taken < records_per_page_ && (taken == 0 || !IsSlotUsed(slot + taken))) {
    SetSlotUsed(slot + taken, true);
    record_ids[taken] = IdOf(slot + taken);
    ++taken;
  }
  page_.SetDirty(true);
  return page_.GiveBytes(page_.GetHeaderSize() + bitmap_size_ + slot * record_size_, taken * record_size_);
}

bool TQVXSmallRecordPage::UpdateRecord(const uint8_t* stored_record, const TQVXRecordID& record_id) {
  const int32_t slot = SlotOf(record_id);
  // A free or out-of-range slot answers false and leaves the page as it was.
  if (!IsSlotUsed(slot)) return false;
  std::memcpy(Slot(slot), stored_record, static_cast<size_t>(record_size_));
  page_.SetDirty(true);
  return true;
}

bool TQVXSmallRecordPage::DeleteRecord(const TQVXRecordID& record_id) {
  const int32_t slot = SlotOf(record_id);
  if (!IsSlotUsed(slot)) return false;
  SetSlotUsed(slot, false);
  page_.SetDirty(true);
  return true;
}

bool TQVXSmallRecordPage::ReadRecord(const TQVXRecordID& record_id, uint8_t* stored_record) const {
  const uint8_t* bytes = RecordBytes(record_id);
  if (bytes == nullptr) return false;
  std::memcpy(stored_record, bytes, static_cast<size_t>(record_size_));
  return true;
}

void TQVXSmallRecordPage::FirstRecord(TQVXRecordID& record_id) const {
  for (int32_t slot = 0; slot < records_per_page_; ++slot) {
    if (IsSlotUsed(slot)) {
      record_id = IdOf(slot);
      return;
    }
  }
  throw EQVXException(20143, "Record not found. PageNo=%d, PageRecordCount=%d",
                      {page_.PageNo(), static_cast<int32_t>(GetRecordCount())});
}

void TQVXSmallRecordPage::LastRecord(TQVXRecordID& record_id) const {
  for (int32_t slot = records_per_page_ - 1; slot >= 0; --slot) {
    if (IsSlotUsed(slot)) {
      record_id = IdOf(slot);
      return;
    }
  }
  throw EQVXException(20144, "Record not found");
}

bool TQVXSmallRecordPage::NextRecord(TQVXRecordID& record_id) const {
  // A byte of the bitmap at a time: the step past a page's last record looks at every slot
  // after it, and a scan takes that step on every page.
  const int32_t first = SlotOf(record_id) + 1;
  // SlotOf reads the slot as unsigned, so first is never negative and only the end of the page
  // needs checking.
  if (first >= records_per_page_) return false;
  const uint8_t* bitmap = Bitmap();
  const int32_t last_byte = (records_per_page_ - 1) >> 3;
  int32_t byte = first >> 3;
  int32_t base = first;
  // Shifted so that bit 0 is slot first. Example: from slot 9, first = 10 and byte 1 is shifted by
  // 2; a byte of 0b01000000 leaves 0b010000, four trailing zeros, so slot 14.
  auto bits = static_cast<uint32_t>(bitmap[byte] >> (first & 7));
  for (;;) {
    if (bits != 0) {
      // Bits past the last slot (of a damaged bitmap) name no record.
      const int32_t slot = base + std::countr_zero(bits);
      if (slot >= records_per_page_) return false;
      record_id = IdOf(slot);
      return true;
    }
    if (++byte > last_byte) return false;
    base = byte * 8;
    bits = bitmap[byte];
  }
}

bool TQVXSmallRecordPage::PriorRecord(TQVXRecordID& record_id) const {
  // An id past the page starts the search from the last slot; slot 0 has no prior record.
  for (int32_t slot = std::min(SlotOf(record_id), records_per_page_) - 1; slot >= 0; --slot) {
    if (IsSlotUsed(slot)) {
      record_id = IdOf(slot);
      return true;
    }
  }
  return false;
}

void TQVXSmallRecordPage::RecordAtIndex(int32_t index, TQVXRecordID& record_id) const {
  int32_t seen = 0;
  // A negative index skips the loop and raises the error.
  for (int32_t slot = 0; slot < records_per_page_ && index >= 0; ++slot) {
    if (!IsSlotUsed(slot)) continue;
    if (seen == index) {
      record_id = IdOf(slot);
      return;
    }
    ++seen;
  }
  throw EQVXException(20146, "Record not found");
}

void TQVXSmallRecordPage::CountRecordsBefore(const TQVXRecordID& record_id, int32_t& count) const {
  // Clamped to N, so an id past the page counts every used slot.
  const int32_t end = std::min(SlotOf(record_id), records_per_page_);
  count = 0;
  for (int32_t slot = 0; slot < end; ++slot) count += IsSlotUsed(slot) ? 1 : 0;
}

}  // namespace qvx
