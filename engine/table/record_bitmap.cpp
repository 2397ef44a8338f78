#include "engine/table/record_bitmap.h"

#include <limits>

#include "engine/core/qvx_exception.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_services.h"

namespace qvx {

namespace {

// The bits hold int32 numbers; a position past them is refused instead of wrapping.
int32_t CheckedBitNo(int64_t bit_no) {
  if (bit_no < 0 || bit_no >= std::numeric_limits<int32_t>::max()) {
    throw EQVXException(10425, "Record position out of range");
  }
  return static_cast<int32_t>(bit_no);
}

}  // namespace

TQVXRecordBitmap::TQVXRecordBitmap(TQVXTableServices* table_data) : table_data_(table_data) {
  if (table_data == nullptr) throw EQVXException(10425, "Nil pointer occured");
}

void TQVXRecordBitmap::SetSize(int64_t bit_count) {
  bits_.SetSize(CheckedBitNo(bit_count));
}

bool TQVXRecordBitmap::IsOutdated() const {
  return table_data_->RecordManager() == nullptr ||
         table_data_->RecordManager()->ChangeStamp() != change_stamp_;
}

void TQVXRecordBitmap::Clear() {
  built_ = false;
  bits_.SetSize(0);
}

void TQVXRecordBitmap::SetBitGrowing(int64_t bit_no, bool value) {
  const int32_t bit = CheckedBitNo(bit_no);
  if (bit >= bits_.BitCount()) {
    if (!value) return;  // bits past the end read as clear already
    bits_.SetSize(bit + 1);
  }
  bits_.SetBit(bit, value);
}

void TQVXRecordBitmap::IncludeRecord(const TQVXRecordID& record_id) {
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
  return position >= 0 && position < bits_.BitCount() && bits_.GetBit(static_cast<int32_t>(position));
}

int64_t TQVXRecordBitmap::RankOfBit(int64_t bit_no) const {
  if (bit_no < 0 || bit_no >= bits_.BitCount()) return -1;
  return static_cast<int64_t>(bits_.OrdinalFromBitNo(static_cast<int32_t>(bit_no))) + 1;
}

int64_t TQVXRecordBitmap::RankOfRecord(const TQVXRecordID& record_id) const {
  return RankOfBit(table_data_->RecordIDToRecordNo(record_id));
}

int64_t TQVXRecordBitmap::RankAtKeyPath(int32_t index_id, const TQVXKeyPath& key_path) const {
  return RankOfBit(PositionOf(index_id, key_path));
}

void TQVXRecordBitmap::RecordIDOfRank(TQVXRecordID& record_id, int64_t rank) const {
  table_data_->RecordNoToRecordID(record_id, bits_.BitNoFromOrdinal(CheckedBitNo(rank - 1)));
}

void TQVXRecordBitmap::KeyPathOfRank(int32_t index_id, TQVXKeyPath& key_path, int64_t rank) const {
  table_data_->SetKeyPathPosition(index_id, key_path, bits_.BitNoFromOrdinal(CheckedBitNo(rank - 1)));
}

bool TQVXRecordBitmap::FindNextByRecordID(bool restart, bool forward, TQVXRecordID& record_id,
                                          const TQVXRecordID& current_record_id) const {
  const int64_t from = restart ? 0 : table_data_->RecordIDToRecordNo(current_record_id);
  int32_t bit_no = 0;
  if (!bits_.FindNextSetBit(restart, forward, static_cast<int32_t>(from), bit_no)) return false;
  table_data_->RecordNoToRecordID(record_id, bit_no);
  return true;
}

bool TQVXRecordBitmap::FindNextByKeyPath(bool restart, bool forward, int32_t index_id, TQVXKeyPath& key_path,
                                         const TQVXKeyPath& current_key_path) const {
  const int64_t from = restart ? 0 : PositionOf(index_id, current_key_path);
  int32_t bit_no = 0;
  if (!bits_.FindNextSetBit(restart, forward, CheckedBitNo(from), bit_no)) return false;
  table_data_->SetKeyPathPosition(index_id, key_path, bit_no);
  return true;
}

}  // namespace qvx
