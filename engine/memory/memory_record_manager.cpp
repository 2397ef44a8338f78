/*
 * Stores records in one growable block of fixed-size slots, beside a bit array in which a set bit
 * marks a slot with no record. An insert takes the slot after highest_, or slot 0 when no record
 * is live, so live slots stay ascending between lowest_ and highest_. A delete sets the bit and
 * moves those bounds inward. Fetches walk between the bounds and skip set bits. Ordinal lookups
 * count clear bits a byte at a time through live_count_, or use the slot itself while no delete
 * has happened.
 */
#include "engine/memory/memory_record_manager.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXMemoryRecordManager::TQVXMemoryRecordManager(int32_t record_size, int32_t growth_step)
    : TQVXBaseRecordManager(record_size), growth_step_(growth_step < 1 ? 1 : growth_step) {
  if (record_size <= 0) throw EQVXException(10011, "Invalid record size = 0");
  // live_count_[b] is the number of clear bits in byte b, which is the number of live slots in
  // that byte: 0xF0 gives 4 and 0xFF gives 0.
  for (int value = 0; value < 256; ++value) {
    live_count_[static_cast<size_t>(value)] =
        static_cast<uint8_t>(8 - __builtin_popcount(static_cast<unsigned>(value)));
  }
}

TQVXMemoryRecordManager::~TQVXMemoryRecordManager() {
  FreeBlocks();
}

void TQVXMemoryRecordManager::FreeBlocks() noexcept {
  EngineMemoryManager().FreeAndNillMemOrAbort(records_);
  EngineMemoryManager().FreeAndNillMemOrAbort(deleted_);
}

void TQVXMemoryRecordManager::EmptyTable(int32_t) {
  FreeBlocks();
  SetRecordCount(0);
  capacity_ = 0;
  lowest_ = highest_ = 0;
  BumpChangeStamp();
}

namespace {

void Resize(uint8_t*& block, int64_t new_size) {
  if (block == nullptr) {
    block = static_cast<uint8_t*>(EngineMemoryManager().GetMem(new_size));
  } else {
    EngineMemoryManager().ReallocMem(block, new_size);
  }
}

}  // namespace

void TQVXMemoryRecordManager::Grow() {
  // At least the growth step, and half the capacity besides: large tables grow geometrically,
  // so filling a table costs linear time in copying.
  const int64_t step = std::max<int64_t>(growth_step_, capacity_ / 2);
  // The capacity is capped just under the int32 maximum; once it reaches the cap, the step adds
  // nothing and "Table is full" is raised.
  const int64_t new_capacity =
      std::min<int64_t>(static_cast<int64_t>(capacity_) + step, std::numeric_limits<int32_t>::max() - 8);
  if (new_capacity <= capacity_) throw EQVXException(10010, "Table is full");
  const int64_t old_bytes = (static_cast<int64_t>(capacity_) + 7) / 8;
  const int64_t new_bytes = (new_capacity + 7) / 8;
  Resize(records_, new_capacity * RecordSize());
  Resize(deleted_, new_bytes);
  // New slots hold no record: their bits are set, also in the byte the old capacity ended in.
  std::memset(deleted_ + old_bytes, 0xFF, static_cast<size_t>(new_bytes - old_bytes));
  // Example with a step of 50: capacity 50 gives old_bytes 7 and new_bytes 13, so bytes 7 to 12
  // are filled above and bits 50 to 55 of byte 6 are set here.
  for (int64_t slot = capacity_; slot < std::min<int64_t>(old_bytes * 8, new_capacity); ++slot) {
    deleted_[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
  }
  capacity_ = static_cast<int32_t>(new_capacity);
}

bool TQVXMemoryRecordManager::InsertRecord(int32_t, const uint8_t* record_buffer, TQVXRecordID& record_id) {
  // With no live record the slot is 0, even if later slots are marked deleted; otherwise it
  // follows highest_, so holes left by deletes are not filled.
  const int32_t slot = RecordCount() == 0 ? 0 : highest_ + 1;
  if (slot >= capacity_) Grow();
  std::memcpy(SlotData(slot), record_buffer, static_cast<size_t>(RecordSize()));
  deleted_[slot >> 3] &= static_cast<uint8_t>(~(1u << (slot & 7)));
  if (RecordCount() == 0) {
    lowest_ = highest_ = slot;
  } else {
    highest_ = slot;
  }
  SetRecordCount(RecordCount() + 1);
  BumpChangeStamp();
  record_id = TQVXRecordID{slot, 0};
  return true;
}

bool TQVXMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* record_buffer,
                                           const TQVXRecordID& record_id) {
  const int32_t slot = record_id.PageNo;
  // The slot must lie between the bounds and be live; a deleted or never-used slot returns false
  // without writing.
  if (RecordCount() == 0 || slot < lowest_ || slot > highest_ || !IsLive(slot)) return false;
  std::memcpy(SlotData(slot), record_buffer, static_cast<size_t>(RecordSize()));
  BumpChangeStamp();
  return true;
}

bool TQVXMemoryRecordManager::DeleteRecord(int32_t, TQVXRecordID& record_id) {
  const int32_t slot = record_id.PageNo;
  if (RecordCount() == 0 || slot < lowest_ || slot > highest_ || !IsLive(slot)) return false;
  deleted_[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
  SetRecordCount(RecordCount() - 1);
  if (RecordCount() == 0) {
    lowest_ = highest_ = 0;
  } else {
    // The loops end because a live record remains between the old bounds. When the highest slot
    // goes, the caller's id is moved onto the new highest.
    if (slot == lowest_) {
      while (!IsLive(lowest_)) ++lowest_;
    }
    if (slot == highest_) {
      while (!IsLive(highest_)) --highest_;
      record_id.PageNo = highest_;
    }
  }
  // From here on, ordinal lookups must count bits instead of taking slot numbers as ordinals.
  no_deletions_ = false;
  BumpChangeStamp();
  return true;
}

void TQVXMemoryRecordManager::FetchRecord(int32_t, TQVXFetchRequest& request) {
  if (RecordCount() == 0) {
    request.Result = frEmptyTable;
    return;
  }
  int32_t slot = -1;
  // At BOF only gmNext has somewhere to go (the lowest slot); gmPrior reports no record, and any
  // other mode reports a deleted record. EOF mirrors this, and forward motion reports
  // frEmptyTable.
  if (request.BOF) {
    if (request.Mode == gmNext) {
      slot = lowest_;
    } else {
      request.Result = request.Mode == gmPrior ? frNoRecord : frRecordDeleted;
      return;
    }
  } else if (request.EOF_) {
    if (request.Mode == gmPrior) {
      slot = highest_;
    } else {
      request.Result = request.Mode == gmNext ? frEmptyTable : frRecordDeleted;
      return;
    }
  } else {
    const int32_t current = request.RecordID.PageNo;
    switch (request.Mode) {
      case gmCurrent:
        if (current < lowest_ || current > highest_ || !IsLive(current)) {
          request.Result = frRecordDeleted;
          return;
        }
        slot = current;
        break;
      case gmNext:
        // A position below the lowest slot starts at the lowest. Running past highest_ reports
        // frEmptyTable, the same answer an empty table gives.
        slot = current < lowest_ ? lowest_ : current + 1;
        while (slot <= highest_ && !IsLive(slot)) ++slot;
        if (slot > highest_) {
          request.Result = frEmptyTable;
          return;
        }
        break;
      case gmPrior:
        // A position above the highest slot starts there; falling below lowest_ reports
        // frNoRecord.
        slot = current > highest_ ? highest_ : current - 1;
        while (slot >= lowest_ && !IsLive(slot)) --slot;
        if (slot < lowest_) {
          request.Result = frNoRecord;
          return;
        }
        break;
    }
  }
  if (request.Buffer == nullptr) throw EQVXException(10019, "Error retreiving record");
  std::memcpy(request.Buffer, SlotData(slot), static_cast<size_t>(RecordSize()));
  // The request is left on the record, clear of BOF and EOF, so the next fetch continues from this
  // slot.
  request.RecordID = TQVXRecordID{slot, 0};
  request.BOF = 0;
  request.EOF_ = 0;
  request.Result = frOK;
}

int32_t TQVXMemoryRecordManager::CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const {
  if (id1.PageNo == id2.PageNo) return 0;
  return id1.PageNo > id2.PageNo ? 1 : -1;
}

int64_t TQVXMemoryRecordManager::ApproximateRecNo(int32_t, const TQVXRecordID& record_id) {
  const int32_t slot = record_id.PageNo;
  if (RecordCount() == 0 || slot < lowest_ || slot > highest_) return -1;
  if (RecordCount() == 1) return 1;
  const double position = static_cast<double>(slot - lowest_) / static_cast<double>(RecordCount()) *
                          static_cast<double>(highest_ - lowest_);
  return static_cast<int64_t>(std::nearbyint(position)) + 1;
}

int32_t TQVXMemoryRecordManager::SlotOfOrdinal(int64_t ordinal) const {
  if (ordinal < 0 || ordinal >= RecordCount()) return -1;
  // With no delete ever made, the live slots are exactly 0 to count - 1, so the ordinal is the
  // slot.
  if (no_deletions_) return static_cast<int32_t>(ordinal);
  int64_t total = 0;
  const int32_t bytes = (capacity_ + 7) / 8;
  // Whole bytes are skipped by their live count until the byte that holds the ordinal. Example:
  // ordinal 5 with byte 0 = 0x06 (slots 1 and 2 deleted) has 6 live in that byte, and the bit scan
  // meets live slots 0, 3, 4, 5, 6, 7 and returns 7.
  for (int32_t i = 0; i < bytes; ++i) {
    const int64_t live = live_count_[deleted_[i]];
    if (total + live > ordinal) {
      for (int32_t bit = 0; bit < 8; ++bit) {
        if (((deleted_[i] >> bit) & 1) == 0) {
          if (total == ordinal) return i * 8 + bit;
          ++total;
        }
      }
    }
    total += live;
  }
  return -1;
}

int64_t TQVXMemoryRecordManager::OrdinalOfSlot(int32_t slot) const {
  if (slot < 0 || slot >= capacity_) return -1;
  if (no_deletions_) return static_cast<int64_t>(slot) + 1;
  int64_t total = 0;
  // Full bytes before the slot's byte add their live counts, then bits 0 to slot % 8 of its byte
  // add theirs. Slot 4 with byte 0x06 gives 3 (slots 0, 3, 4). A deleted slot gets the count of
  // live slots before it.
  for (int32_t i = 0; i < slot / 8; ++i) total += live_count_[deleted_[i]];
  const uint8_t byte = deleted_[slot / 8];
  for (int32_t bit = 0; bit <= slot % 8; ++bit) {
    if (((byte >> bit) & 1) == 0) ++total;
  }
  return total;
}

}  // namespace qvx
