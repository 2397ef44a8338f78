/*
 * Keeps a set of record positions either as a sorted vector of set bit numbers (few_) or as a bit
 * array, and maps positions to record IDs and index key paths through the table services. Clear
 * returns it to the vector form. SetBitGrowing inserts there until a 65th set bit, and SetSize and
 * SetAll move it over too; after that the bit array holds every bit. Lookups, ranks and searches
 * answer from whichever form is live. Ranks are 1-based: rank r is the r-th set bit.
 */
#include "engine/table/record_bitmap.h"

#include <algorithm>
#include <limits>

#include "engine/core/qvx_exception.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_services.h"

namespace qvx {

namespace {

// The bits hold int32 numbers; a position past them is refused instead of wrapping.
int32_t CheckedBitNo(int64_t bit_no) {
  // For example, 2147483647 itself is refused, as is any negative value, including a rank of 0
  // after the rank is turned into rank - 1.
  if (bit_no < 0 || bit_no >= std::numeric_limits<int32_t>::max()) {
    throw EQVXException(10425, "Record position out of range");
  }
  return static_cast<int32_t>(bit_no);
}

// More set bits than this go into the bit array.
constexpr size_t kMostFewBits = 64;

}  // namespace

TQVXRecordBitmap::TQVXRecordBitmap(TQVXTableServices* table_data) : table_data_(table_data) {
  if (table_data == nullptr) throw EQVXException(10425, "Nil pointer occured");
}

void TQVXRecordBitmap::SetSize(int64_t bit_count) {
  // Converts to the array first, so the new count applies to bits that were held in the vector.
  const int32_t count = CheckedBitNo(bit_count);
  LeaveFewBits();
  bits_.SetSize(count);
}

void TQVXRecordBitmap::SetAll() {
  LeaveFewBits();
  bits_.SetAllBits();
}

void TQVXRecordBitmap::LeaveFewBits() {
  if (!few_) return;
  few_ = false;
  // few_bit_count_ is one past the highest bit ever set in the vector form, so the array covers
  // every kept bit before they are copied in.
  bits_.SetSize(few_bit_count_);
  for (int32_t bit : few_bits_) bits_.SetBit(bit, true);
  few_bits_.clear();
  few_bit_count_ = 0;
}

bool TQVXRecordBitmap::GetBit(int32_t bit_no) const {
  if (!few_) return bits_.GetBit(bit_no);
  return std::binary_search(few_bits_.begin(), few_bits_.end(), bit_no);
}

int32_t TQVXRecordBitmap::BitNoFromOrdinal(int32_t n) const {
  // In the vector form the ordinal indexes the sorted bits: ordinal 0 is the lowest set bit. An
  // ordinal out of range throws 10428.
  if (!few_) return bits_.BitNoFromOrdinal(n);
  const auto count = static_cast<int32_t>(few_bits_.size());
  if (n < 0 || n >= count) throw EQVXException(10428, "Invalid bit no = %d, number of bits = %d", {n, count});
  return few_bits_[static_cast<size_t>(n)];
}

bool TQVXRecordBitmap::FindNextSetBit(bool restart, bool forward, int32_t from, int32_t& bit_no) const {
  if (!few_) return bits_.FindNextSetBit(restart, forward, from, bit_no);
  // As the bit array walks: from the first or last bit, or from the one past `from`, and never
  // from outside the bits.
  const int64_t position =
      restart ? (forward ? 0 : int64_t{few_bit_count_} - 1) : int64_t{from} + (forward ? 1 : -1);
  // For example, with few_bit_count_ 10, a forward search from 9 starts at 10 and finds nothing,
  // and a backward restart starts at 9.
  if (position < 0 || position >= few_bit_count_) return false;
  const auto bit = static_cast<int32_t>(position);
  if (forward) {
    // lower_bound gives the first set bit at or after the position; upper_bound minus one gives
    // the last set bit at or before it.
    const auto next = std::lower_bound(few_bits_.begin(), few_bits_.end(), bit);
    if (next == few_bits_.end()) return false;
    bit_no = *next;
    return true;
  }
  const auto after = std::upper_bound(few_bits_.begin(), few_bits_.end(), bit);
  if (after == few_bits_.begin()) return false;
  bit_no = *(after - 1);
  return true;
}

bool TQVXRecordBitmap::IsOutdated() const {
  // Outdated when the table has no record manager or when its change stamp differs from the stored
  // change_stamp_.
  return table_data_->RecordManager() == nullptr ||
         table_data_->RecordManager()->ChangeStamp() != change_stamp_;
}

void TQVXRecordBitmap::Clear() {
  // Back to the empty vector form, marked as not built.
  built_ = false;
  bits_.SetSize(0);
  few_ = true;
  few_bits_.clear();
  few_bit_count_ = 0;
}

void TQVXRecordBitmap::SetBitGrowing(int64_t bit_no, bool value) {
  // In the vector form this inserts in sorted place, ignores a duplicate and clears by erasing; a
  // 65th set bit converts to the array. The array grows only to set a bit: setting 100 in a 50-bit
  // array resizes it to 101.
  const int32_t bit = CheckedBitNo(bit_no);
  if (few_) {
    const auto place = std::lower_bound(few_bits_.begin(), few_bits_.end(), bit);
    const bool set = place != few_bits_.end() && *place == bit;
    if (!value) {
      if (set) few_bits_.erase(place);
      return;
    }
    if (set) return;
    few_bits_.insert(place, bit);
    few_bit_count_ = std::max(few_bit_count_, bit + 1);
    if (few_bits_.size() > kMostFewBits) LeaveFewBits();
    return;
  }
  if (bit >= bits_.BitCount()) {
    if (!value) return;  // bits past the end read as clear already
    bits_.SetSize(bit + 1);
  }
  bits_.SetBit(bit, value);
}

void TQVXRecordBitmap::IncludeRecord(const TQVXRecordID& record_id) {
  // In index order the bits follow key positions, which a record ID does not give, so the whole
  // bitmap is cleared instead.
  if (in_index_order_) {
    Clear();
    return;
  }
  SetBitGrowing(table_data_->RecordIDToRecordNo(record_id), true);
}

void TQVXRecordBitmap::ExcludeRecord(const TQVXRecordID& record_id) {
  if (in_index_order_) {
    Clear();
    return;
  }
  SetBitGrowing(table_data_->RecordIDToRecordNo(record_id), false);
}

int64_t TQVXRecordBitmap::PositionOf(int32_t index_id, const TQVXKeyPath& key_path) const {
  return table_data_->GetKeyPathPosition(index_id, key_path);
}

void TQVXRecordBitmap::SetBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) {
  SetBitGrowing(PositionOf(index_id, key_path), true);
}

void TQVXRecordBitmap::ClearBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) {
  SetBitGrowing(PositionOf(index_id, key_path), false);
}

bool TQVXRecordBitmap::GetBitAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) const {
  const int64_t position = PositionOf(index_id, key_path);
  // A position outside the current bits reads as clear instead of throwing.
  return position >= 0 && position < BitCount() && GetBit(static_cast<int32_t>(position));
}

// Returns -1 outside the bits. In the vector form the rank counts set bits up to and including
// bit_no: with bits {3,7,9}, bit 7 gives 2 and bit 8 also gives 2.
int64_t TQVXRecordBitmap::RankOfBit(int64_t bit_no) const {
  if (bit_no < 0 || bit_no >= BitCount()) return -1;
  if (few_) {
    return std::upper_bound(few_bits_.begin(), few_bits_.end(), static_cast<int32_t>(bit_no)) -
           few_bits_.begin();
  }
  return static_cast<int64_t>(bits_.OrdinalFromBitNo(static_cast<int32_t>(bit_no))) + 1;
}

int64_t TQVXRecordBitmap::RankOfRecord(const TQVXRecordID& record_id) const {
  return RankOfBit(table_data_->RecordIDToRecordNo(record_id));
}

int64_t TQVXRecordBitmap::RankAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) const {
  return RankOfBit(PositionOf(index_id, key_path));
}

void TQVXRecordBitmap::RecordIDOfRank(TQVXRecordID& record_id, int64_t rank) const {
  // The inverse of the rank: rank 2 over bits {3,7,9} gives bit 7's record, and rank 0 throws in
  // CheckedBitNo.
  table_data_->RecordNoToRecordID(record_id, BitNoFromOrdinal(CheckedBitNo(rank - 1)));
}

void TQVXRecordBitmap::KeyPathOfRank(int32_t index_id, TQVXKeyPath& key_path, int64_t rank) const {
  table_data_->SetKeyPathPosition(index_id, key_path, BitNoFromOrdinal(CheckedBitNo(rank - 1)));
}

bool TQVXRecordBitmap::FindNextByRecordID(bool restart, bool forward, TQVXRecordID& record_id,
                                          const TQVXRecordID& current_record_id) const {
  // On restart 0 is passed and FindNextSetBit starts from the first or last bit; otherwise the
  // search starts next to the current record's number.
  const int64_t from = restart ? 0 : table_data_->RecordIDToRecordNo(current_record_id);
  int32_t bit_no = 0;
  if (!FindNextSetBit(restart, forward, static_cast<int32_t>(from), bit_no)) return false;
  table_data_->RecordNoToRecordID(record_id, bit_no);
  return true;
}

bool TQVXRecordBitmap::FindNextByKeyPath(bool restart, bool forward, int32_t index_id, TQVXKeyPath& key_path,
                                         const TQVXKeyPath& current_key_path) const {
  // The found bit number goes back out as a key path position of the same index.
  const int64_t from = restart ? 0 : PositionOf(index_id, current_key_path);
  int32_t bit_no = 0;
  if (!FindNextSetBit(restart, forward, CheckedBitNo(from), bit_no)) return false;
  table_data_->SetKeyPathPosition(index_id, key_path, bit_no);
  return true;
}

}  // namespace qvx
