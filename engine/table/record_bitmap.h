#pragma once
// TQVXRecordBitmap: which records a restricted cursor sees, one bit per record position: in
// physical order the record number, in index order the key path's position in the cursor's
// index (sparse: the bit count may exceed the record count). Ranks are 1-based counts of set
// bits.

#include <cstdint>
#include <vector>

#include "engine/btree/key_path.h"
#include "engine/core/bits_array.h"
#include "engine/storage/record_id.h"

namespace qvx {

class TQVXTableServices;

class TQVXRecordBitmap {
 public:
  // A nil table raises "Nil pointer occured" (10425).
  explicit TQVXRecordBitmap(TQVXTableServices* table_data);

  void SetSize(int64_t bit_count);
  bool IsOutdated() const;
  int64_t Count() const { return few_ ? static_cast<int64_t>(few_bits_.size()) : bits_.SetCount(); }
  int64_t BitCount() const { return few_ ? few_bit_count_ : bits_.BitCount(); }
  void Clear();
  void SetAll();

  void IncludeRecord(const TQVXRecordID& record_id);
  void ExcludeRecord(const TQVXRecordID& record_id);
  void SetBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path);
  void ClearBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path);
  bool GetBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) const;
  // -1 beyond the bit count.
  int64_t RankOfRecord(const TQVXRecordID& record_id) const;
  int64_t RankAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) const;
  void RecordIDOfRank(TQVXRecordID& record_id, int64_t rank) const;
  void KeyPathOfRank(int32_t index_id, TQVXKeyPath& key_path, int64_t rank) const;
  bool FindNextByRecordID(bool restart, bool forward, TQVXRecordID& record_id,
                          const TQVXRecordID& current_record_id) const;
  bool FindNextByKeyPath(bool restart, bool forward, int32_t index_id, TQVXKeyPath& key_path,
                         const TQVXKeyPath& current_key_path) const;

  bool Built() const { return built_; }
  void SetBuilt(bool built) { built_ = built; }
  bool InIndexOrder() const { return in_index_order_; }
  void SetInIndexOrder(bool value) { in_index_order_ = value; }
  int32_t ChangeStamp() const { return change_stamp_; }
  void SetChangeStamp(int32_t stamp) { change_stamp_ = stamp; }
  // Sets or clears a bit, growing the bits to reach it.
  void SetBitGrowing(int64_t bit_no, bool value);

 private:
  int64_t PositionOf(int32_t index_id, const TQVXKeyPath& key_path) const;
  int64_t RankOfBit(int64_t bit_no) const;
  // The bit array's answers, from the list of set bits while it holds them.
  bool GetBit(int32_t bit_no) const;
  int32_t BitNoFromOrdinal(int32_t n) const;
  bool FindNextSetBit(bool restart, bool forward, int32_t from, int32_t& bit_no) const;
  // Moves the set bits of the list into the bit array.
  void LeaveFewBits();

  // A search that finds a few records far into a large table sets a few bits: they are kept as
  // a sorted list, not in an array that would reach from the table's first record to them.
  bool few_ = true;
  std::vector<int32_t> few_bits_;
  // The bit count the array would have: one past the highest bit ever set.
  int32_t few_bit_count_ = 0;
  TQVXBitsArray bits_;
  TQVXTableServices* table_data_;
  bool built_ = false;
  bool in_index_order_ = false;
  int32_t change_stamp_ = -1;
};

}  // namespace qvx
