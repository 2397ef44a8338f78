#pragma once
// TQVXMemoryRecordManager: the records of one in-memory table as fixed-size slots in one block,
// with one deleted bit per slot. A record keeps its slot for life; a freed slot is not used
// again until the table is emptied. Record id: the slot number and 0.

#include <array>
#include <cstdint>

#include "engine/table/record_manager.h"

namespace qvx {

class TQVXMemoryRecordManager : public TQVXBaseRecordManager {
 public:
  // record_size 0 raises "Invalid record size = 0" (10011).
  TQVXMemoryRecordManager(int32_t record_size, int32_t growth_step);
  ~TQVXMemoryRecordManager() override;

  void EmptyTable(int32_t session_id) override;
  bool InsertRecord(int32_t session_id, const uint8_t* record_buffer, TQVXRecordID& record_id) override;
  bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) override;
  bool DeleteRecord(int32_t session_id, TQVXRecordID& record_id) override;
  void FetchRecord(int32_t session_id, TQVXFetchRequest& request) override;
  int32_t CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const override;
  int64_t ApproximateRecNo(int32_t session_id, const TQVXRecordID& record_id) override;

  // Slot of the live record with the 0-based ordinal; -1 outside 0..count - 1.
  int32_t SlotOfOrdinal(int64_t ordinal) const;
  // Live slots from 0 up to and including the slot; -1 beyond the capacity.
  int64_t OrdinalOfSlot(int32_t slot) const;
  int32_t Capacity() const { return capacity_; }
  int32_t LowestSlot() const { return lowest_; }
  int32_t HighestSlot() const { return highest_; }
  bool IsLive(int32_t slot) const {
    return slot >= 0 && slot < capacity_ && ((deleted_[slot >> 3] >> (slot & 7)) & 1) == 0;
  }
  // The stored bytes of a live slot (for the engine's own walks over the records).
  uint8_t* SlotData(int32_t slot) const { return records_ + static_cast<int64_t>(slot) * RecordSize(); }

 private:
  void Grow();
  void FreeBlocks() noexcept;

  uint8_t* records_ = nullptr;
  uint8_t* deleted_ = nullptr;
  int32_t capacity_ = 0;
  int32_t growth_step_;
  int32_t lowest_ = 0;
  int32_t highest_ = 0;
  std::array<uint8_t, 256> live_count_{};
  bool no_deletions_ = true;
};

}  // namespace qvx
