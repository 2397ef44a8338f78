#pragma once
// One index-assisted search of a table (the table data's Search): the conditions a record must
// meet, the choice of a start and a stop condition by cost, and the four scans. It lives for one
// call and holds the one record buffer and index search state that the scan reuses.

#include <cstdint>
#include <memory>

#include "engine/btree/index_position_cache.h"
#include "engine/btree/key_path.h"
#include "engine/core/value_buffer.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/storage/record_id.h"

namespace qvx {

class TQVXCursor;
class TQVXIndex;
class TQVXRecordBitmap;
class TQVXRecordCondition;
class TQVXTableData;

class TQVXTableSearch {
 public:
  TQVXTableSearch(TQVXTableData& table, TQVXCursor& cursor, bool from_start, bool forward,
                  TQVXRecordBitmap* bitmap, bool fill_bitmap);
  TQVXTableSearch(const TQVXTableSearch&) = delete;
  TQVXTableSearch& operator=(const TQVXTableSearch&) = delete;

  // The record id of the nearest qualifying record (false: none), or with fill_bitmap every
  // qualifying record's bit (then false).
  bool Run(TQVXRecordCondition* expression, const TQVXScanSearchCondition* key_condition,
           TQVXRecordID& record_id);
  // A hit found by walking the cursor's own index leaves its place there in position, so that
  // the cursor's next step goes on from it instead of looking the record's key up again.
  void KeepHitPosition(TQVXIndexPositionCache* position) { hit_position_ = position; }

 private:
  void BuildScanConditions(TQVXRecordCondition* expression, const TQVXScanSearchCondition* key_condition);
  TQVXScanSearchCondition* AddKeyCondition(uint8_t kind, const uint8_t* key, int32_t key_field_count,
                                           int32_t key_size, bool not_owned);
  int32_t FullKeyFieldCount(int32_t index_id, int32_t key_field_count);
  void ChooseScanConditions(int32_t& start, int32_t& stop);
  bool ChooseObviousCondition(int32_t& start);
  void ChooseCheapestIndex(int32_t& start, int32_t& stop);
  // Whether a and b (of one index) bound a walk from opposite ends: one from below, one from above.
  bool BoundOppositeEnds(const TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b);
  double IndexScanCost(int32_t i, int32_t j);
  double FullScanCost();
  double PageDataSize() const;
  // Whether the hits of an index walk from condition start to condition stop (either -1) must be
  // read and tested.
  bool NeedsRecordCheck(int32_t start, int32_t stop) const;
  bool IsUniqueColumnIndex(int32_t index_id);
  bool IsUniqueIndex(int32_t index_id);

  // The index walk between a condition's key and the index's end holds just the records that
  // meet it: true unless the condition bounds full values past a column the index cuts short
  // (there the index orders by the cut part first, not by the full values).
  bool SettledByIndex(const TQVXScanSearchCondition& condition) const;
  // What the walk seeks with in place of a condition the index cannot settle: its key over the
  // columns the index orders by full values, the bound made inclusive; nullptr when no such
  // column is left, and the walk covers the whole index. The records check the condition itself.
  std::unique_ptr<TQVXScanSearchCondition> WidenedForSeek(const TQVXScanSearchCondition& condition) const;
  // The conditions the index walk seeks with, from the chosen start and stop.
  void PrepareSeek();
  // A chosen condition that the walk between the sought keys settles needs no record check.
  bool SettledBySeek(int32_t i) const;

  // Tells the cursor which index and keys the search chose (TQVXSearchNote).
  void NoteSearch();

  bool ScanConditions(int32_t start, int32_t stop, TQVXRecordID& record_id);
  bool ScanTable(TQVXRecordID& record_id);
  bool ScanCursorIndex(TQVXRecordID& record_id);
  bool ScanIndexPhysicalOrder(TQVXRecordID& record_id);
  bool ScanIndexCursorOrder(TQVXRecordID& record_id);

  // Reads a stored record into the scan's record buffer; false when it is gone.
  bool ReadRecord(const TQVXRecordID& record_id);
  bool RecordMatchesConditions(const TQVXRecordID& record_id);
  bool RecordMatchesCondition(const TQVXScanSearchCondition& condition);
  // A hit of an index search: read and tested when anything is left to test.
  bool HitQualifies(const TQVXRecordID& record_id);
  const TQVXScanSearchCondition* StartCondition() const;
  // The keys the index walk seeks with (nullptr: the index's end).
  const TQVXScanSearchCondition* SeekStart() const { return seek_start_; }
  const TQVXScanSearchCondition* SeekStop() const { return seek_stop_; }

  TQVXTableData& table_;
  TQVXCursor& cursor_;
  int32_t session_id_;
  bool from_start_;
  bool forward_;
  TQVXRecordBitmap* bitmap_;
  bool fill_bitmap_;
  TQVXIndexPositionCache* hit_position_ = nullptr;
  TQVXScanSearchConditionArray conditions_;
  int32_t start_ = -1;
  int32_t stop_ = -1;
  std::unique_ptr<TQVXScanSearchCondition> widened_start_;
  std::unique_ptr<TQVXScanSearchCondition> widened_stop_;
  const TQVXScanSearchCondition* seek_start_ = nullptr;
  const TQVXScanSearchCondition* seek_stop_ = nullptr;
  bool start_settled_by_seek_ = false;
  bool stop_settled_by_seek_ = false;
  bool needs_record_check_ = true;
  TQVXValueBuffer record_;
};

}  // namespace qvx
