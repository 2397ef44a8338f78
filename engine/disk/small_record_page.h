#pragma once
// TQVXSmallRecordPage: reads and changes one record page of a disk table. The data part holds a
// used-slot bitmap of B = ceil(N / 8) bytes (slot i in use when bit i mod 8 of byte i div 8 is
// set) followed by N slots of S bytes each. A freed slot keeps its old bytes; only its bit goes.
// The page is borrowed: its holder takes it from and gives it back to the page manager.

#include <cstdint>

#include "engine/storage/page.h"
#include "engine/storage/record_id.h"

namespace qvx {

class TQVXSmallRecordPage {
 public:
  // Raises "Invalid number of records on page" (20140) when the bitmap and the slots do not fit
  // the page's data part.
  // Made for every record a scan reads: the check stays inline, the error out of line.
  TQVXSmallRecordPage(TQVXPage& page, int32_t record_size, int32_t records_per_page)
      : page_(page),
        record_size_(record_size),
        records_per_page_(records_per_page),
        bitmap_size_(BitmapSizeFor(records_per_page)) {
    const int64_t needed = bitmap_size_ + static_cast<int64_t>(records_per_page) * record_size;
    if (record_size <= 0 || records_per_page <= 0 || needed > page.GetDataSize()) RaiseInvalidLayout();
  }

  // Where the slots begin in a page's buffer: a new record page needs no bytes before them but
  // its header and an empty bitmap, and its slots are given as records fill them.
  static int32_t FirstSlotOffset(int32_t header_size, int32_t records_per_page) {
    return header_size + BitmapSizeFor(records_per_page);
  }
  // N for a record of S bytes on a data part of D bytes: Trunc((D - 1) / (S + 1/8)), so that the
  // bitmap and the slots always fit. Computed in integers: (8 (D - 1)) div (8 S + 1).
  static int32_t RecordsPerPageFor(int32_t page_data_size, int32_t record_size);
  static int32_t BitmapSizeFor(int32_t records_per_page) { return (records_per_page + 7) / 8; }

  int32_t RecordSize() const { return record_size_; }
  int32_t RecordsPerPage() const { return records_per_page_; }
  int32_t BitmapSize() const { return bitmap_size_; }

  // A slot outside 0 .. N - 1 counts as free, so record ids from outside never reach past the page.
  bool IsSlotUsed(int32_t slot) const {
    if (slot < 0 || slot >= records_per_page_) return false;
    return ((Bitmap()[slot >> 3] >> (slot & 7)) & 1) != 0;
  }
  // The first free slot, or from from on: an append that just took a page's first free slot
  // looks for the next one past it, not over the slots it filled.
  bool FindFreeSlot(int32_t& slot, int32_t from = 0) const;
  int64_t GetRecordCount() const;

  // "Cannot add record to page. Page is full" (20141) without a free slot.
  void AddRecord(const uint8_t* stored_record, TQVXRecordID& record_id);
  // AddRecord that leaves the record's bytes to the caller: the slot taken, for the caller to
  // fill whole at once (on a new page the slots may be unset bytes, see TQVXPage::GiveBytes).
  uint8_t* TakeFreeSlot(TQVXRecordID& record_id);
  // TakeFreeSlot of the slot FindFreeSlot has just given, without looking for it again.
  uint8_t* TakeFoundSlot(int32_t slot, TQVXRecordID& record_id);
  // TakeFoundSlot of the free slots that follow one another from slot on, at most count: their
  // number goes to taken, their ids to record_ids, and their bytes, for the caller to fill whole
  // at once, lie one after another from the pointer returned. A run of records takes its slots
  // as one after another TakeFoundSlot calls would.
  uint8_t* TakeFoundSlots(int32_t slot, int32_t count, TQVXRecordID* record_ids, int32_t& taken);
  bool UpdateRecord(const uint8_t* stored_record, const TQVXRecordID& record_id);
  bool DeleteRecord(const TQVXRecordID& record_id);
  bool ReadRecord(const TQVXRecordID& record_id, uint8_t* stored_record) const;
  // The stored record in its slot on the page, valid while the page is held; null for a free slot.
  const uint8_t* RecordBytes(const TQVXRecordID& record_id) const {
    const int32_t slot = SlotOf(record_id);
    return IsSlotUsed(slot) ? Slot(slot) : nullptr;
  }

  // "Record not found. PageNo=%d, PageRecordCount=%d" (20143) / "Record not found" (20144).
  void FirstRecord(TQVXRecordID& record_id) const;
  void LastRecord(TQVXRecordID& record_id) const;
  bool NextRecord(TQVXRecordID& record_id) const;
  bool PriorRecord(TQVXRecordID& record_id) const;
  // The used slot with the 0-based ordinal; "Record not found" (20146) when there is none.
  void RecordAtIndex(int32_t index, TQVXRecordID& record_id) const;
  // Used slots below the record id's slot.
  void CountRecordsBefore(const TQVXRecordID& record_id, int32_t& count) const;

 private:
  uint8_t* Bitmap() const { return page_.GetData(); }
  uint8_t* Slot(int32_t slot) const {
    return page_.GetData() + bitmap_size_ + static_cast<int64_t>(slot) * record_size_;
  }
  void SetSlotUsed(int32_t slot, bool used);
  [[noreturn]] static void RaiseInvalidLayout();
  // Slots are 16-bit in a record id; read them as unsigned so that 0x8000 and up stay outside.
  static int32_t SlotOf(const TQVXRecordID& record_id) { return static_cast<uint16_t>(record_id.Slot); }
  TQVXRecordID IdOf(int32_t slot) const { return {page_.PageNo(), static_cast<int16_t>(slot)}; }

  TQVXPage& page_;
  int32_t record_size_;
  int32_t records_per_page_;
  int32_t bitmap_size_;
};

}  // namespace qvx
