#include "engine/table/held_walk_records.h"

#include "engine/storage/page_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

TQVXHeldWalkRecords::TState TQVXHeldWalkRecords::StateOf(const TQVXTableData& table,
                                                         const TQVXCursor& cursor) {
  TState state;
  state.Table = &table;
  state.SessionID = cursor.SessionID();
  state.IndexID = cursor.IndexID();
  state.BufferSize = table.GetRecordBufferSize();
  state.Generation = table.RecordManager()->Generation();
  state.SessionEnds = table.PageManager() != nullptr ? table.PageManager()->SessionEndCount() : 0;
  return state;
}

TQVXHeldWalkRecords::TUse TQVXHeldWalkRecords::BeginWalk(const TState& state, int32_t record_size,
                                                         int64_t record_count, int64_t byte_limit) {
  if (!(state == state_) || record_size != record_size_) {
    Drop();
    state_ = state;
    record_size_ = record_size;
    walks_ = 0;
    refused_ = false;
  }
  // A hold taken under a larger limit than this walk's goes (its cursor kept open between the
  // runs of statements whose options differ): no cursor holds more than its walks may take now.
  if (held_ && static_cast<int64_t>(bytes_.size()) > byte_limit) Drop();
  if (held_) return TUse::Serve;
  if (walks_ < 1) {
    ++walks_;
    return TUse::Read;
  }
  // The count is what the table holds now; Take checks the bytes it meets besides. Records past
  // the limit are not taken again in the same state.
  if (refused_ || record_size <= 0 || record_count > byte_limit / record_size) return TUse::Read;
  bytes_.clear();
  bytes_.reserve(static_cast<size_t>(record_count * record_size));
  byte_limit_ = byte_limit;
  over_limit_ = false;
  return TUse::Take;
}

void TQVXHeldWalkRecords::Take(const uint8_t* record) {
  if (over_limit_) return;
  if (static_cast<int64_t>(bytes_.size()) + record_size_ > byte_limit_) {
    over_limit_ = true;
    return;
  }
  bytes_.insert(bytes_.end(), record, record + record_size_);
}

void TQVXHeldWalkRecords::EndTaking(const TState& state) {
  held_ = !over_limit_ && state == state_;
  refused_ = over_limit_;
  if (!held_) Drop();
}

void TQVXHeldWalkRecords::Drop() {
  held_ = false;
  over_limit_ = false;
  // The memory goes too: a hold lives as long as its cursor.
  std::vector<uint8_t>().swap(bytes_);
}

}  // namespace qvx
