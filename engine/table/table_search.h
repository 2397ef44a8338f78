#pragma once
// One index-assisted search of a table (the table data's Search): the conditions a record must
// meet, the choice of a start and a stop condition by cost, and the four scans. It lives for one
// call and holds the one record buffer and index search state that the scan reuses; a plan that
// reads the records in the cursor's order may be kept for the cursor's next steps
// (TQVXKeptCursorScan, below), which go on from the place the last one left in the cursor's index.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/btree/index_position_cache.h"
#include "engine/btree/key_path.h"
#include "engine/core/value_buffer.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/storage/record_id.h"
#include "engine/table/cursor.h"
#include "engine/table/fetch_request.h"
#include "engine/table/index.h"
#include "engine/table/record_page_hold.h"

namespace qvx {

class TQVXCursor;
class TQVXHeldWalkRecords;
class TQVXIndex;
class TQVXIndexUnionWalks;
class TQVXRecordBitmap;
class TQVXRecordCondition;
class TQVXRecordWalkTest;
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
  // Every qualifying record handed to visit in the cursor's order (the search made to fill a
  // bitmap, with none), where the plan reads the table's records in that order and tests every
  // condition on each; false, with nothing visited, where it walks an index between keys of the
  // conditions. True with nothing visited where the conditions contradict one another.
  bool Visit(const std::function<void(const uint8_t*)>& visit);
  // As Visit, and where the plan walks an index between keys of the conditions of a cursor in the
  // table's own order (no index of its own), that walk's hits as well: their record ids are
  // gathered and sorted into the table's order first, so that the records still come as the
  // cursor's steps take them. False, with nothing visited, where the cursor steps in an index's
  // order or the walk has more than hit_limit hits.
  bool VisitWalkingIndex(const std::function<void(const uint8_t*)>& visit, int64_t hit_limit);
  // The plan Run made reads the table's records in the cursor's order and tests every
  // condition on each (no index walk between keys of the conditions): it serves a step from
  // any record as a new plan would, whatever the conditions' values are by then.
  bool ReadsInCursorOrder() const {
    return planned_ && start_ < 0 && stop_ < 0 && !fill_bitmap_ && !union_walked_;
  }
  // The plan Run made walks the cursor's own index between keys that stay the same while the
  // plan serves (taken from constants or the cursor's range, which TQVXKeptCursorScan compares):
  // a step from any record goes on in that walk from the record's key as a new plan would.
  bool WalksCursorIndexByFixedKeys() const;
  // The next step of a plan that reads in the cursor's order, from the cursor's record, into
  // bitmap (may be nullptr) as Run would: the place of the last step's record in the cursor's
  // index is taken up again instead of looking its key up. A plan that walks the cursor's index
  // between fixed keys goes on from the place of its last hit where the cursor still stands on
  // that record and steps the same way, else from the record's key, as Run's step would.
  bool Step(bool forward, TQVXRecordBitmap* bitmap, TQVXRecordID& record_id);
  // A search on the heap that takes over the plan search made (search keeps none): the plan kept
  // past the call that made it, while a search that is not kept lives on the stack. Its steps
  // read their records with the page kept in cursor_hold, the cursor's own hold, which outlives
  // the kept search and stays with the cursor between its steps, where the cursor keeps pages
  // (TQVXTableData::KeepsCursorPage); else each step holds its pages until it returns.
  static std::unique_ptr<TQVXTableSearch> KeepPlanOf(TQVXTableSearch& search,
                                                     TQVXRecordPageHold& cursor_hold);
  // A hit found by walking the cursor's own index leaves its place there in position, so that
  // the cursor's next step goes on from it instead of looking the record's key up again.
  void KeepHitPosition(TQVXIndexPositionCache* position) { hit_position_ = position; }
  // Visit's walk in the cursor's order reads the records held, or takes them as it reads, by
  // what held says (TQVXHeldWalkRecords), keeping within byte_limit.
  void HoldWalkRecords(TQVXHeldWalkRecords* held, int64_t byte_limit) {
    held_records_ = held;
    held_byte_limit_ = byte_limit;
  }
  // Visit's walk over the records held tests them by the conditions' walk tests
  // (TQVXRecordCondition::BeginWalk), which hold the values that are no column of the record for
  // the walk, where the conditions have them: each record is tested where it is held, and only
  // one that passes is copied into the buffer. The walk moves no row those values come from: it
  // hands each record to its reader, which reads the record alone.
  void UseWalkTests(bool v) { walk_tests_allowed_ = v; }
  // The scan's buffer as the record manager's read of the hit record_id left it, where Run's or
  // Step's last hit is that record and was found by reading the table in physical order; else
  // nullptr. ForgetReadHit makes it nullptr until the next hit.
  const uint8_t* ReadHit(const TQVXRecordID& record_id) const {
    return has_read_hit_ && read_hit_ == record_id ? record_.Data() : nullptr;
  }
  void ForgetReadHit() { has_read_hit_ = false; }

 private:
  // Gathers the conditions and chooses the start and stop; false when they contradict one another.
  bool Plan(TQVXRecordCondition* expression, const TQVXScanSearchCondition* key_condition);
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
  // Every key column of condition came from a term whose key stays fixed (or from no term).
  bool KeysStayFixed(const TQVXScanSearchCondition& condition) const;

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

  // A first step forward (or a bitmap's fill) with no index condition chosen may read the union
  // of the index walks an expression of the conditions gives, where they reach few enough of the
  // table's records (TQVXEngineOptions::IndexUnion): each hit read and tested against every
  // condition, its bit set in bitmap_ in the cursor's order, and the bitmap marked built, so
  // that it serves the cursor's next steps. False where no union is taken; else found tells
  // whether a record passed, record_id the first in the cursor's order.
  bool MayWalkIndexUnion(const TQVXScanSearchCondition* key_condition) const;
  bool WalkIndexUnion(bool& found, TQVXRecordID& record_id);
  // The hits of one walk of walks (its conditions first to last) handed to take.
  void WalkUnionIndex(const TQVXIndexUnionWalks& walks, int32_t walk,
                      const std::function<void(const TQVXRecordID&)>& take);

  bool ScanConditions(int32_t start, int32_t stop, TQVXRecordID& record_id);
  bool ScanTable(TQVXRecordID& record_id);
  bool ScanCursorIndex(TQVXRecordID& record_id);
  bool ScanIndexPhysicalOrder(TQVXRecordID& record_id);
  bool ScanIndexCursorOrder(TQVXRecordID& record_id);
  // The index walk's hits in the table's order, each read, tested where anything is left to test
  // and handed to visit_; false, with nothing visited, where there are more than hit_limit.
  bool VisitIndexWalkHits(int64_t hit_limit);
  // Whether the planned walk leaves a condition for each record to be tested against.
  bool WalkLeavesConditionsUntested() const;
  // Visit's reading of the planned search's records in the table's order, each tested against
  // every condition.
  void VisitInRecordOrder(const std::function<void(const uint8_t*)>& visit);
  // The same over the records held, copied into the scan's buffer one by one.
  void VisitHeldRecords(const TQVXHeldWalkRecords& held);

  // Reads a stored record into the scan's record buffer; false when it is gone.
  bool ReadRecord(const TQVXRecordID& record_id);
  // The record manager's read of request, with the page of the record kept in held_page_ for the
  // next read of this call's walk.
  void FetchHolding(TQVXFetchRequest& request);
  // Whether this call's walk may hold pages: set at the start of Run and Step.
  void BeginHolding();
  // The zeroed buffer a scan reads its records into.
  void MakeScanBuffer();
  bool RecordMatchesConditions(const TQVXRecordID& record_id);
  // The expressions every record of a walk is tested against, gathered once when the walk starts
  // (after the chosen conditions' terms are detached, which stay so for the walk): an expression
  // with no term left passes every record and is left out. False, with nothing gathered, where
  // a record is tested against a key or the cursor's record filter besides: there each record
  // goes through RecordMatchesConditions.
  bool GatherRecordTests();
  // The record in the scan's buffer against the tests gathered, as RecordMatchesConditions would.
  bool PassesRecordTests();
  // Beside each test gathered, its walk test for a walk that begins now (nullptr: none); false
  // where none has one.
  using TWalkTests = std::array<TQVXRecordWalkTest*, 3>;
  bool GatherWalkTests(TWalkTests& walk_tests);
  // The record at record (a held one) against the tests gathered, by their walk tests where they
  // have them, as PassesRecordTests would.
  bool PassesWalkTests(const TWalkTests& walk_tests, const uint8_t* record);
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
  // Visit's reader of the qualifying records; nullptr for the other searches.
  const std::function<void(const uint8_t*)>* visit_ = nullptr;
  // The hold of the cursor's walks (nullptr: none), and the one the walk under way takes.
  TQVXHeldWalkRecords* held_records_ = nullptr;
  TQVXHeldWalkRecords* taking_ = nullptr;
  int64_t held_byte_limit_ = 0;
  TQVXIndexPositionCache* hit_position_ = nullptr;
  // Where the table walk in the cursor's order last stood in the cursor's index.
  TQVXIndexPositionCache walk_position_;
  // Where the walk of the cursor's own index stood at its last hit (walk_hit_, found walking
  // forward or not by walk_forward_), for the next step to go on from; nullptr: no hit to go on
  // from (a step that found nothing leaves none).
  std::unique_ptr<TQVXIndexSearchState> walk_state_;
  TQVXRecordID walk_hit_;
  bool walk_forward_ = true;
  // The conditions were gathered and the start and stop chosen (not contradictory).
  bool planned_ = false;
  // Run's records were found by an index union (WalkIndexUnion).
  bool union_walked_ = false;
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
  // GatherRecordTests' tests: a search has at most one expression of each kind (its own, the
  // cursor's filter, its extra condition).
  std::array<TQVXRecordCondition*, 3> record_tests_{};
  bool walk_tests_allowed_ = false;
  int32_t record_test_count_ = 0;
  TQVXValueBuffer record_;
  // The hit ReadHit answers for (has_read_hit_), read into record_.
  TQVXRecordID read_hit_;
  bool has_read_hit_ = false;
  // The record page the walk read last, held until the walk reads another page or Run or Step
  // returns.
  TQVXRecordPageHold held_page_;
  // The cursor's hold of a kept plan (KeepPlanOf); nullptr for a search that is not kept.
  TQVXRecordPageHold* cursor_hold_ = nullptr;
  // The hold this call's reads keep their page in, in the table's order and in an index's alike:
  // held_page_, or cursor_hold_ for a kept plan's step of a cursor that keeps pages. One hold is
  // enough, as the walk reads one record at a time: the other has no page meanwhile.
  TQVXRecordPageHold* hold_ = &held_page_;
  bool hold_pages_ = false;
};

// TQVXKeptCursorScan: the search plan of a restricted cursor, kept for its next steps. A step of a
// restricted cursor (a filter, an extra condition, a range) searches for the nearest record that
// passes; planned anew at each step, it gathers the conditions, weighs the indexes and looks the
// cursor's record up in its index again before it moves on. A plan that reads the records in the
// cursor's order and tests every condition on each (TQVXTableSearch::ReadsInCursorOrder) answers a
// step from any record as a new plan would, since it evaluates the conditions themselves on each
// record and reads no key taken from them: such a plan is kept by the cursor from the search that
// made it, and the next steps go on with it from the place the last one left in the cursor's index.
// So is a plan that walks the cursor's own index between keys that cannot change while it serves
// (TQVXTableSearch::WalksCursorIndexByFixedKeys: constants, the cursor's range): its steps go on
// in that walk from the cursor's record, as a new plan's would; keys from an outer row plan anew.
//
// A kept plan serves while nothing it was made from has changed: the table, the cursor's session,
// index and record size, the restrictions (a setter drops the plan; their pointers and range keys
// are compared besides), and the table's records (their generation, which every change, rollback
// and reload moves on). A first or last record (a new pass over the rows), a search by a key or by
// a Locate expression, a bitmap fill and distinct stepping plan as before. The engine's options
// turn kept plans off (TQVXEngineOptions::KeptCursorScan).
class TQVXKeptCursorScan {
 public:
  // Keeps search, whose plan reads in the cursor's order, as made for cursor on table.
  TQVXKeptCursorScan(const TQVXTableData& table, const TQVXCursor& cursor,
                     std::unique_ptr<TQVXTableSearch> search);
  ~TQVXKeptCursorScan();
  TQVXKeptCursorScan(const TQVXKeptCursorScan&) = delete;
  TQVXKeptCursorScan& operator=(const TQVXKeptCursorScan&) = delete;

  // Whether the plan still answers for the cursor on table as they stand.
  bool Serves(const TQVXTableData& table, const TQVXCursor& cursor) const;
  // The next record from the cursor's one that passes (TQVXTableSearch::Step).
  bool Step(bool forward, TQVXRecordBitmap* bitmap, TQVXRecordID& record_id);
  // TQVXTableSearch::ReadHit and ForgetReadHit of the plan.
  const uint8_t* ReadHit(const TQVXRecordID& record_id) const { return search_->ReadHit(record_id); }
  void ForgetReadHit() { search_->ForgetReadHit(); }

 private:
  const TQVXTableData* table_;
  int32_t session_id_;
  int32_t index_id_;
  int32_t record_buffer_size_;
  int64_t generation_;
  TQVXCursorRestrictions restrictions_;
  // The range keys' bytes when the plan was made: the plan holds copies of them.
  std::vector<uint8_t> range_start_;
  std::vector<uint8_t> range_end_;
  std::unique_ptr<TQVXTableSearch> search_;
};

}  // namespace qvx
