#include "engine/table/table_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/scan_condition_expression.h"
#include "engine/storage/page_manager.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/held_walk_records.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_manager.h"
#include "engine/table/record_page_hold.h"
#include "engine/table/scan_condition_merge.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// Every expression condition of a search is a record condition: the search adds no others.
TQVXRecordCondition& ConditionOf(const TQVXScanSearchCondition& condition) {
  return *static_cast<TQVXRecordCondition*>(condition.Node);
}

// Gives the detached nodes back on every way out of the scan.
class ReattachGuard {
 public:
  ReattachGuard(TQVXScanSearchConditionArray& conditions, int32_t keep1, int32_t keep2)
      : conditions_(conditions), keep1_(keep1), keep2_(keep2) {
    conditions_.DetachChosenConditions(keep1_, keep2_);
  }
  ~ReattachGuard() { conditions_.ReattachChosenConditions(keep1_, keep2_); }
  ReattachGuard(const ReattachGuard&) = delete;
  ReattachGuard& operator=(const ReattachGuard&) = delete;

 private:
  TQVXScanSearchConditionArray& conditions_;
  int32_t keep1_;
  int32_t keep2_;
};

}  // namespace

TQVXTableSearch::TQVXTableSearch(TQVXTableData& table, TQVXCursor& cursor, bool from_start, bool forward,
                                 TQVXRecordBitmap* bitmap, bool fill_bitmap)
    : table_(table),
      cursor_(cursor),
      session_id_(cursor.SessionID()),
      from_start_(from_start),
      forward_(forward),
      bitmap_(bitmap),
      fill_bitmap_(fill_bitmap) {}

void TQVXTableSearch::NoteSearch() {
  TQVXSearchNote note;
  note.Searched = true;
  const TQVXScanSearchCondition* start = start_ >= 0 ? conditions_.Item(start_) : nullptr;
  const TQVXScanSearchCondition* stop = stop_ >= 0 ? conditions_.Item(stop_) : nullptr;
  if (start != nullptr) {
    note.IndexID = start->IndexID;
    note.StartKind = start->Kind;
    note.StartFieldCount = start->KeyFieldCount;
  }
  if (stop != nullptr) {
    note.IndexID = stop->IndexID;
    note.StopKind = stop->Kind;
    note.StopFieldCount = stop->KeyFieldCount;
  }
  cursor_.NoteSearch(note);
}

bool TQVXTableSearch::Plan(TQVXRecordCondition* expression, const TQVXScanSearchCondition* key_condition) {
  BuildScanConditions(expression, key_condition);
  conditions_.ExtractIndexConditions(table_.IndexManager()->IndexDefs(), session_id_);
  TQVXBaseIndexManager& indexes = *table_.IndexManager();
  const bool empty = MergeIndexConditions(
      conditions_,
      [&indexes](int32_t index_id, const uint8_t* key1, const uint8_t* key2, int32_t key_field_count) {
        return indexes.GetIndex(index_id).CompareRecordKeys(key1, key2, key_field_count);
      });
  // A search by key (a seek of the cursor's own) is no search by the cursor's conditions.
  const bool noted = key_condition == nullptr;
  if (empty) {
    if (noted) cursor_.NoteSearch({.Empty = true, .Searched = true});
    return false;
  }
  ChooseScanConditions(start_, stop_);
  conditions_.DeleteMarkedConditions(start_, stop_);
  PrepareSeek();
  planned_ = true;
  if (noted) NoteSearch();
  return true;
}

void TQVXTableSearch::MakeScanBuffer() {
  // One buffer serves the whole scan: the record, and behind it the record id the data set's
  // record filter expects at the cursor's record-id position.
  const int32_t size = std::max(table_.GetRecordBufferSize(), cursor_.RecordBufferSize());
  record_ = TQVXValueBuffer(size);
  std::memset(record_.Data(), 0, static_cast<size_t>(size));
}

bool TQVXTableSearch::WalkLeavesConditionsUntested() const {
  // A chosen condition that the walk does not settle is tested on the records.
  return NeedsRecordCheck(start_, stop_) || (start_ >= 0 && !start_settled_by_seek_) ||
         (stop_ >= 0 && !stop_settled_by_seek_);
}

bool TQVXTableSearch::Run(TQVXRecordCondition* expression, const TQVXScanSearchCondition* key_condition,
                          TQVXRecordID& record_id) {
  if (!Plan(expression, key_condition)) return false;
  BeginHolding();
  auto let_page_go = rtl::ScopeExit([&] { held_page_.LetGo(); });
  MakeScanBuffer();
  ReattachGuard reattach(conditions_, start_, stop_);
  needs_record_check_ = WalkLeavesConditionsUntested();
  bool found = false;
  if (MayWalkIndexUnion(key_condition) && WalkIndexUnion(found, record_id)) return found && !fill_bitmap_;
  found = ScanConditions(start_, stop_, record_id);
  return found;
}

bool TQVXTableSearch::MayWalkIndexUnion(const TQVXScanSearchCondition* key_condition) const {
  if (start_ >= 0 || stop_ >= 0 || key_condition != nullptr || bitmap_ == nullptr || !from_start_ ||
      !forward_ || cursor_.IsDistinct() || cursor_.Restrictions().FilterRecordCallback != nullptr) {
    return false;
  }
  // A temporary index made for the cursor's order need not hold every record a walk finds.
  if (cursor_.IndexID() != -1) {
    const TQVXIndexDef* def = table_.IndexManager()->IndexDefs().FindItemByObjectID(cursor_.IndexID());
    if (def == nullptr || def->Temporary() != 0) return false;
  }
  return EngineOptionsOf(cursor_.Session() != nullptr ? cursor_.Session()->EngineHooks() : nullptr)
      .IndexUnion;
}

void TQVXTableSearch::WalkUnionIndex(const TQVXIndexUnionWalks& walks, int32_t walk,
                                     const std::function<void(const TQVXRecordID&)>& take) {
  const TQVXScanSearchCondition* start = walks.Conditions.Item(walks.First(walk));
  const TQVXScanSearchCondition* stop = nullptr;
  TQVXIndex& index = table_.IndexManager()->GetIndex(start->IndexID);
  if (walks.Last(walk) != walks.First(walk)) {
    // Two ends of one index: the walk starts from the one the index's forward walk meets first,
    // as the plan of a range orders them.
    stop = walks.Conditions.Item(walks.Last(walk));
    if (index.ScanDirection(start->Kind) != -1) std::swap(start, stop);
  }
  if (auto* tree_index = dynamic_cast<TQVXBTreeRecordIndex*>(&index)) {
    std::vector<TQVXRecordID> ids;
    tree_index->WalkRange(session_id_, *start, stop, ids, [&](const std::vector<TQVXRecordID>& leaf_ids) {
      for (const TQVXRecordID& hit : leaf_ids) take(hit);
    });
    return;
  }
  auto state = index.NewSearchState();
  TQVXRecordID hit;
  bool restart = true;
  while (index.SearchKey(session_id_, restart, true, start, stop, record_.Data(), hit, state.get())) {
    restart = false;
    take(hit);
  }
}

bool TQVXTableSearch::WalkIndexUnion(bool& found, TQVXRecordID& record_id) {
  const TQVXIndexDefs& index_defs = table_.IndexManager()->IndexDefs();
  std::unique_ptr<TQVXIndexUnionWalks> walks;
  for (int32_t i = 0; i < conditions_.Count() && walks == nullptr; ++i) {
    TQVXScanConditionExpression* expression = conditions_.Item(i)->Node;
    if (expression == nullptr) continue;
    auto offered = std::make_unique<TQVXIndexUnionWalks>();
    if (expression->FillIndexUnion(index_defs, *offered, session_id_)) walks = std::move(offered);
  }
  if (walks == nullptr) return false;
  const int64_t records = table_.RecordManager()->RecordCount();
  const TQVXEngineOptions& options =
      EngineOptionsOf(cursor_.Session() != nullptr ? cursor_.Session()->EngineHooks() : nullptr);
  // Each walk's descent counts as a record besides the keys it reaches. The reach only grows
  // from walk to walk: the estimates stop at the first walk that takes it past the limit, and
  // the descents alone may pass it before any key is counted.
  const double hit_cost = static_cast<double>(std::max(1, options.IndexUnionHitCost));
  const double limit = static_cast<double>(records);
  double reach = static_cast<double>(walks->WalkCount());
  if (reach * hit_cost > limit) return false;
  for (int32_t walk = 0; walk < walks->WalkCount(); ++walk) {
    const TQVXScanSearchCondition& first = *walks->Conditions.Item(walks->First(walk));
    const TQVXScanSearchCondition& last = *walks->Conditions.Item(walks->Last(walk));
    TQVXIndex& index = table_.IndexManager()->GetIndex(first.IndexID);
    reach += static_cast<double>(index.EstimateKeyCount(session_id_, first, last, records));
    if (reach * hit_cost > limit) return false;
  }
  const int32_t cursor_index_id = cursor_.IndexID();
  TQVXIndex* cursor_index =
      cursor_index_id != -1 ? &table_.IndexManager()->GetIndex(cursor_index_id) : nullptr;
  table_.ResetBitmap(*bitmap_, cursor_index_id);
  TQVXKeyPath path;
  // A hit the cursor's index holds no entry of (its null key left out, say) is none of the
  // cursor's records in that order: the scan in the cursor's order answers instead.
  bool placed = true;
  const auto take = [&](const TQVXRecordID& hit) {
    if (!placed || !ReadRecord(hit) || !RecordMatchesConditions(hit)) return;
    if (cursor_index == nullptr) {
      bitmap_->IncludeRecord(hit);
      return;
    }
    placed = cursor_index->FindKeyPath(session_id_, hit, path, record_.Data());
    if (placed) bitmap_->SetBitAtKeyPath(cursor_index_id, path);
  };
  for (int32_t walk = 0; walk < walks->WalkCount() && placed; ++walk) WalkUnionIndex(*walks, walk, take);
  if (!placed) {
    table_.ResetBitmap(*bitmap_, cursor_index_id);
    return false;
  }
  union_walked_ = true;
  cursor_.NoteSearch({.UnionWalks = walks->WalkCount(), .Searched = true});
  found = false;
  if (fill_bitmap_) return true;
  bitmap_->SetBuilt(true);
  found = table_.SearchInBitmap(cursor_, *bitmap_, true, true, record_id);
  return true;
}

bool TQVXTableSearch::Visit(const std::function<void(const uint8_t*)>& visit) {
  if (!Plan(nullptr, nullptr)) return true;
  // An index walk between keys takes the records in key order, not in the cursor's.
  if (start_ >= 0 || stop_ >= 0) return false;
  VisitInRecordOrder(visit);
  return true;
}

void TQVXTableSearch::VisitInRecordOrder(const std::function<void(const uint8_t*)>& visit) {
  TQVXHeldWalkRecords::TUse use = TQVXHeldWalkRecords::TUse::Read;
  if (held_records_ != nullptr) {
    use =
        held_records_->BeginWalk(TQVXHeldWalkRecords::StateOf(table_, cursor_), table_.GetRecordBufferSize(),
                                 table_.RecordManager()->RecordCount(), held_byte_limit_);
  }
  visit_ = &visit;
  auto forget_visit = rtl::ScopeExit([&] { visit_ = nullptr; });
  if (use == TQVXHeldWalkRecords::TUse::Serve) {
    VisitHeldRecords(*held_records_);
    return;
  }
  BeginHolding();
  auto let_page_go = rtl::ScopeExit([&] { held_page_.LetGo(); });
  MakeScanBuffer();
  ReattachGuard reattach(conditions_, start_, stop_);
  // A walk cut short by an error leaves nothing held.
  rtl::ScopeGuard drop_taken([this] {
    if (taking_ != nullptr) taking_->Drop();
    taking_ = nullptr;
  });
  if (use == TQVXHeldWalkRecords::TUse::Take) taking_ = held_records_;
  TQVXRecordID unused;
  ScanTable(unused);
  if (taking_ != nullptr) taking_->EndTaking(TQVXHeldWalkRecords::StateOf(table_, cursor_));
  taking_ = nullptr;
  drop_taken.Dismiss();
}

void TQVXTableSearch::VisitHeldRecords(const TQVXHeldWalkRecords& held) {
  MakeScanBuffer();
  ReattachGuard reattach(conditions_, start_, stop_);
  // The records lie as the fetches left them in the buffer, so each is tested and handed over
  // as a fetch of it would be. The walk tests read the same bytes where the record is held.
  const TQVXRecordID unused;
  const bool gathered = GatherRecordTests();
  TWalkTests walk_tests{};
  const bool walk_tested = gathered && walk_tests_allowed_ && GatherWalkTests(walk_tests);
  const auto size = static_cast<size_t>(held.RecordSize());
  for (const uint8_t* record = held.Begin(); record != held.End(); record += size) {
    if (walk_tested) {
      if (!PassesWalkTests(walk_tests, record)) continue;
      std::memcpy(record_.Data(), record, size);
    } else {
      std::memcpy(record_.Data(), record, size);
      if (!(gathered ? PassesRecordTests() : RecordMatchesConditions(unused))) continue;
    }
    (*visit_)(record_.Data());
  }
}

bool TQVXTableSearch::VisitWalkingIndex(const std::function<void(const uint8_t*)>& visit, int64_t hit_limit) {
  if (!Plan(nullptr, nullptr)) return true;
  if (start_ < 0 && stop_ < 0) {
    VisitInRecordOrder(visit);
    return true;
  }
  // The hits of a walk in the order of another index would have to be placed in the cursor's.
  if (cursor_.IndexID() != -1 || start_ < 0) return false;
  BeginHolding();
  auto let_page_go = rtl::ScopeExit([&] { held_page_.LetGo(); });
  MakeScanBuffer();
  ReattachGuard reattach(conditions_, start_, stop_);
  needs_record_check_ = WalkLeavesConditionsUntested();
  visit_ = &visit;
  auto forget_visit = rtl::ScopeExit([&] { visit_ = nullptr; });
  return VisitIndexWalkHits(hit_limit);
}

bool TQVXTableSearch::VisitIndexWalkHits(int64_t hit_limit) {
  TQVXIndex& index = table_.IndexManager()->GetIndex(StartCondition()->IndexID);
  std::vector<TQVXRecordID> hits;
  auto* tree_index = dynamic_cast<TQVXBTreeRecordIndex*>(&index);
  if (tree_index != nullptr && SeekStart() != nullptr) {
    // The index's entries taken a leaf at a time instead of a page visit for each.
    std::vector<TQVXRecordID> ids;
    tree_index->WalkRange(session_id_, *SeekStart(), SeekStop(), ids,
                          [&hits, hit_limit](const std::vector<TQVXRecordID>& leaf_ids) {
                            if (static_cast<int64_t>(hits.size()) > hit_limit) return;
                            hits.insert(hits.end(), leaf_ids.begin(), leaf_ids.end());
                          });
  } else {
    auto state = index.NewSearchState();
    TQVXRecordID hit;
    bool restart = true;
    while (index.SearchKey(session_id_, restart, true, SeekStart(), SeekStop(), record_.Data(), hit,
                           state.get())) {
      restart = false;
      hits.push_back(hit);
      if (static_cast<int64_t>(hits.size()) > hit_limit) break;
    }
  }
  // Nothing is visited yet: the caller steps the cursor instead.
  if (static_cast<int64_t>(hits.size()) > hit_limit) return false;
  const TQVXBaseRecordManager& records = *table_.RecordManager();
  std::sort(hits.begin(), hits.end(), [&records](const TQVXRecordID& a, const TQVXRecordID& b) {
    return records.CompareRecordIDs(a, b) < 0;
  });
  for (const TQVXRecordID& hit : hits) {
    if (!ReadRecord(hit)) continue;
    if (needs_record_check_ && !RecordMatchesConditions(hit)) continue;
    (*visit_)(record_.Data());
  }
  return true;
}

bool TQVXTableSearch::Step(bool forward, TQVXRecordBitmap* bitmap, TQVXRecordID& record_id) {
  from_start_ = false;
  forward_ = forward;
  bitmap_ = bitmap;
  // Each step notes the same search.
  NoteSearch();
  BeginHolding();
  hold_ = hold_pages_ && cursor_hold_ != nullptr && TQVXTableData::KeepsCursorPage(cursor_) ? cursor_hold_
                                                                                            : &held_page_;
  auto let_page_go = rtl::ScopeExit([&] { held_page_.LetGo(); });
  if (start_ < 0) return ScanTable(record_id);
  // The terms the walk settles stay out of the expressions for the step, as in Run.
  ReattachGuard reattach(conditions_, start_, stop_);
  return ScanCursorIndex(record_id);
}

bool TQVXTableSearch::WalksCursorIndexByFixedKeys() const {
  if (!planned_ || fill_bitmap_ || start_ < 0 || cursor_.IndexID() == -1) return false;
  const TQVXScanSearchCondition& start = *conditions_.Item(start_);
  if (start.IndexID != cursor_.IndexID() || !KeysStayFixed(start)) return false;
  return stop_ < 0 || KeysStayFixed(*conditions_.Item(stop_));
}

bool TQVXTableSearch::KeysStayFixed(const TQVXScanSearchCondition& condition) const {
  if (condition.KeyOrigins.size() != condition.KeyNodes.size()) return false;
  for (size_t j = 0; j < condition.KeyNodes.size(); ++j) {
    TQVXScanConditionExpression* origin = condition.KeyOrigins[j];
    TQVXExprNode* node = condition.KeyNodes[j];
    if (origin == nullptr || node == nullptr || !origin->KeyStaysFixed(node)) return false;
  }
  return true;
}

std::unique_ptr<TQVXTableSearch> TQVXTableSearch::KeepPlanOf(TQVXTableSearch& search,
                                                             TQVXRecordPageHold& cursor_hold) {
  auto kept = std::make_unique<TQVXTableSearch>(search.table_, search.cursor_, search.from_start_,
                                                search.forward_, search.bitmap_, search.fill_bitmap_);
  kept->cursor_hold_ = &cursor_hold;
  kept->conditions_.Swap(search.conditions_);
  kept->record_ = std::move(search.record_);
  kept->read_hit_ = search.read_hit_;
  kept->has_read_hit_ = std::exchange(search.has_read_hit_, false);
  kept->planned_ = std::exchange(search.planned_, false);
  kept->start_ = search.start_;
  kept->stop_ = search.stop_;
  // The sought keys point into the conditions or the widened copies, which move along unchanged.
  kept->widened_start_ = std::move(search.widened_start_);
  kept->widened_stop_ = std::move(search.widened_stop_);
  kept->seek_start_ = std::exchange(search.seek_start_, nullptr);
  kept->seek_stop_ = std::exchange(search.seek_stop_, nullptr);
  kept->start_settled_by_seek_ = search.start_settled_by_seek_;
  kept->stop_settled_by_seek_ = search.stop_settled_by_seek_;
  kept->needs_record_check_ = search.needs_record_check_;
  // Where the walk stood at the hit, for the next step to go on from.
  TQVXIndexPositionCache& position = kept->walk_position_;
  position.KeyPath.Assign(search.walk_position_.KeyPath);
  position.IndexID = search.walk_position_.IndexID;
  position.RecordID = search.walk_position_.RecordID;
  position.ChangeStamp = search.walk_position_.ChangeStamp;
  position.Leaf = std::move(search.walk_position_.Leaf);
  kept->walk_state_ = std::move(search.walk_state_);
  kept->walk_hit_ = search.walk_hit_;
  kept->walk_forward_ = search.walk_forward_;
  return kept;
}

// ---- conditions ----

int32_t TQVXTableSearch::FullKeyFieldCount(int32_t index_id, int32_t key_field_count) {
  if (key_field_count > 0) return key_field_count;
  const TQVXIndexDef* def = table_.IndexManager()->IndexDefs().FindItemByObjectID(index_id);
  return def != nullptr ? def->GetColumnCount() : 0;
}

TQVXScanSearchCondition* TQVXTableSearch::AddKeyCondition(uint8_t kind, const uint8_t* key,
                                                          int32_t key_field_count, int32_t key_size,
                                                          bool not_owned) {
  TQVXScanSearchCondition condition(true);
  condition.Kind = kind;
  condition.KeyBuffer = const_cast<uint8_t*>(key);
  condition.KeySize = key_size;
  condition.KeyFieldCount = FullKeyFieldCount(cursor_.IndexID(), key_field_count);
  condition.IndexID = cursor_.IndexID();
  (void)not_owned;
  return conditions_.AddCondition(condition);
}

void TQVXTableSearch::BuildScanConditions(TQVXRecordCondition* expression,
                                          const TQVXScanSearchCondition* key_condition) {
  if (key_condition != nullptr) {
    if (key_condition->IndexID == -1) {
      throw EQVXException(
          20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
    }
    TQVXScanSearchCondition* copy = conditions_.AddCondition(*key_condition);
    copy->KeyFieldCount = FullKeyFieldCount(copy->IndexID, copy->KeyFieldCount);
  }
  const TQVXCursorRestrictions& restrictions = cursor_.Restrictions();
  for (TQVXRecordCondition* condition :
       {expression, restrictions.FilterExpression, restrictions.ConditionExpression}) {
    if (condition != nullptr) conditions_.AddNodeCondition(condition);
  }
  if (cursor_.IndexID() != -1) {
    if (restrictions.RangeStartKey != nullptr) {
      AddKeyCondition(restrictions.RangeStartExclusive ? sckGreater : sckGreaterOrEqual,
                      restrictions.RangeStartKey, restrictions.RangeStartFieldCount, cursor_.KeySize(), true);
    }
    if (restrictions.RangeEndKey != nullptr) {
      AddKeyCondition(restrictions.RangeEndExclusive ? sckLess : sckLessOrEqual, restrictions.RangeEndKey,
                      restrictions.RangeEndFieldCount, cursor_.KeySize(), true);
    }
    if (cursor_.IsDistinct() && !cursor_.BOF() && !cursor_.EOF_()) {
      // The previous record is a record of the table's layout: its record data is the key.
      const int32_t record_size = table_.GetRecordBufferSize();
      TQVXScanSearchCondition* distinct;
      if (cursor_.PreviousRecordBuffer() != nullptr) {
        distinct = AddKeyCondition(forward_ ? sckGreater : sckLess, cursor_.PreviousRecordBuffer(),
                                   restrictions.DistinctFieldCount, record_size, true);
      } else {
        // Without a previous record every record's key follows the zero key.
        TQVXValueBuffer zero(record_size);
        std::memset(zero.Data(), 0, static_cast<size_t>(zero.Size()));
        distinct = AddKeyCondition(forward_ ? sckGreater : sckLess, zero.Data(),
                                   restrictions.DistinctFieldCount, record_size, true);
      }
      // Distinct stepping goes on with the next key group of the cursor's index. Where the index
      // cuts a distinct column short its groups follow the index's own order, which is not the
      // order of the full values.
      const int32_t count = distinct->KeyFieldCount;
      if (table_.IndexManager()->GetIndex(cursor_.IndexID()).OrderedKeyFieldCount(count) < count)
        distinct->IndexOrder = 1;
    }
  }
}

bool TQVXTableSearch::SettledByIndex(const TQVXScanSearchCondition& condition) const {
  if (condition.Node != nullptr || condition.IndexOrder != 0) return true;
  // Equal texts share their cut part, and the index resolves equal cut parts by the full values:
  // the entries of one full key stand together.
  if (condition.Kind == sckEqual && condition.PartialKey == 0) return true;
  TQVXIndex& index = table_.IndexManager()->GetIndex(condition.IndexID);
  const int32_t columns = index.IndexDef()->GetColumnCount();
  const int32_t count = condition.KeyFieldCount > 0 ? std::min(condition.KeyFieldCount, columns) : columns;
  return index.OrderedKeyFieldCount(count) >= count;
}

std::unique_ptr<TQVXScanSearchCondition> TQVXTableSearch::WidenedForSeek(
    const TQVXScanSearchCondition& condition) const {
  const int32_t ordered =
      table_.IndexManager()->GetIndex(condition.IndexID).OrderedKeyFieldCount(condition.KeyFieldCount);
  if (ordered <= 0) return nullptr;
  auto widened = std::make_unique<TQVXScanSearchCondition>(false);
  widened->Assign(condition);
  widened->KeyFieldCount = ordered;
  // Records equal on the ordered columns may still lie beyond a strict bound's full key.
  if (widened->Kind == sckLess) widened->Kind = sckLessOrEqual;
  if (widened->Kind == sckGreater) widened->Kind = sckGreaterOrEqual;
  return widened;
}

void TQVXTableSearch::PrepareSeek() {
  widened_start_.reset();
  widened_stop_.reset();
  seek_start_ = seek_stop_ = nullptr;
  start_settled_by_seek_ = stop_settled_by_seek_ = false;
  if (start_ >= 0) {
    const TQVXScanSearchCondition& start = *conditions_.Item(start_);
    start_settled_by_seek_ = SettledByIndex(start);
    if (start_settled_by_seek_) {
      seek_start_ = &start;
    } else {
      widened_start_ = WidenedForSeek(start);
      seek_start_ = widened_start_.get();
    }
  }
  // The walk bounds its far end only from a sought start.
  if (stop_ >= 0 && seek_start_ != nullptr) {
    const TQVXScanSearchCondition& stop = *conditions_.Item(stop_);
    stop_settled_by_seek_ = SettledByIndex(stop);
    if (stop_settled_by_seek_) {
      seek_stop_ = &stop;
    } else {
      widened_stop_ = WidenedForSeek(stop);
      seek_stop_ = widened_stop_.get();
    }
  }
}

bool TQVXTableSearch::SettledBySeek(int32_t i) const {
  return (i == start_ && start_settled_by_seek_) || (i == stop_ && stop_settled_by_seek_);
}

bool TQVXTableSearch::IsUniqueColumnIndex(int32_t index_id) {
  const TQVXIndexDef* def = table_.IndexManager()->IndexDefs().FindItemByObjectID(index_id);
  if (def == nullptr || def->GetColumnCount() != 1) return false;
  if (def->Unique() || def->Primary()) return true;
  const TQVXFieldDef* field = table_.FieldManager()->FieldDefs().FindFieldDef(def->GetColumn(0)->FieldName());
  return field != nullptr && IsAutoincFieldType(field->FieldType());
}

bool TQVXTableSearch::IsUniqueIndex(int32_t index_id) {
  const TQVXIndexDef* def = table_.IndexManager()->IndexDefs().FindItemByObjectID(index_id);
  return def != nullptr && (def->Unique() || def->Primary());
}

bool TQVXTableSearch::ChooseObviousCondition(int32_t& start) {
  int32_t index_conditions = 0;
  int32_t only = -1;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions_.Item(i);
    if (condition.Node != nullptr) continue;
    if (condition.Kind == sckEqual && condition.PartialKey == 0 && IsUniqueColumnIndex(condition.IndexID)) {
      start = i;
      return true;
    }
    ++index_conditions;
    only = i;
  }
  if (index_conditions != 1) return false;
  const TQVXScanSearchCondition& condition = *conditions_.Item(only);
  if (cursor_.IndexID() != -1 && condition.IndexID == cursor_.IndexID()) {
    start = only;
    return true;
  }
  // An equality on a unique index's leading columns matches few records: it is taken without the
  // cost estimate's two descents of the index. The records come in the order of their ids
  // whichever way they are found.
  if (cursor_.IndexID() == -1 && condition.Kind == sckEqual && condition.PartialKey == 0 &&
      IsUniqueIndex(condition.IndexID) && SettledByIndex(condition)) {
    start = only;
    return true;
  }
  return false;
}

void TQVXTableSearch::ChooseScanConditions(int32_t& start, int32_t& stop) {
  start = -1;
  stop = -1;
  if (ChooseObviousCondition(start)) return;
  ChooseCheapestIndex(start, stop);
}

double TQVXTableSearch::PageDataSize() const {
  return table_.PageManager() != nullptr ? static_cast<double>(table_.PageManager()->PageDataSize()) : 0.0;
}

bool TQVXTableSearch::NeedsRecordCheck(int32_t start, int32_t stop) const {
  if (cursor_.Restrictions().FilterRecordCallback != nullptr) return true;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions_.Item(i);
    if (i == start || i == stop) {
      // A chosen condition's terms are detached from its expression: the records answer for it
      // when the walk does not.
      if (!SettledByIndex(condition)) return true;
      continue;
    }
    if (condition.Node == nullptr) {
      if (condition.IndexCondition == 0) return true;
    } else if (!ConditionOf(condition).IsEmpty()) {
      return true;
    }
  }
  return false;
}

double TQVXTableSearch::IndexScanCost(int32_t i, int32_t j) {
  const TQVXScanSearchCondition& first = *conditions_.Item(i);
  const TQVXScanSearchCondition& second = *conditions_.Item(j);
  if (table_.IndexManager()->IndexDefs().FindItemByObjectID(first.IndexID) == nullptr) {
    throw EQVXException(20058, "Pointer is nil");
  }
  TQVXIndex& index = table_.IndexManager()->GetIndex(first.IndexID);
  const double p = PageDataSize();
  const int64_t records = table_.RecordManager()->RecordCount();
  const double record_count = static_cast<double>(records);
  // The walk covers what the conditions it seeks with bound, wider than a condition the index
  // cannot settle.
  std::unique_ptr<TQVXScanSearchCondition> widened_first;
  std::unique_ptr<TQVXScanSearchCondition> widened_second;
  const TQVXScanSearchCondition* lower = &first;
  const TQVXScanSearchCondition* upper = &second;
  if (!SettledByIndex(first)) lower = (widened_first = WidenedForSeek(first)).get();
  if (!SettledByIndex(second)) upper = (widened_second = WidenedForSeek(second)).get();
  if (lower == nullptr) lower = upper;
  if (upper == nullptr) upper = lower;
  const double n = static_cast<double>(
      lower != nullptr ? index.EstimateKeyCount(session_id_, *lower, *upper, records) : records);
  if (p <= 0) return n < record_count ? n : record_count;
  const double entry_size = p / static_cast<double>(std::max(1, index.EntriesPerPage()));
  const bool other = cursor_.IndexID() != -1 && cursor_.IndexID() != first.IndexID;
  double cost = n * entry_size / p;
  if (other || NeedsRecordCheck(i, j)) {
    cost += static_cast<double>(table_.FieldManager()->FieldDefs().GetStoredRecordSize()) / p * n;
  }
  if (other) cost += n * entry_size / p;
  return cost;
}

double TQVXTableSearch::FullScanCost() {
  const int64_t count = table_.RecordManager()->RecordCount();
  int64_t before = 0;
  if (!from_start_ && !cursor_.BOF() && !cursor_.EOF_()) {
    before = table_.RecordManager()->ApproximateRecNo(session_id_, cursor_.CurrentRecordID());
  }
  const double n = static_cast<double>(count - before);
  if (cursor_.IndexID() != -1) return n;
  return n * static_cast<double>(table_.FieldManager()->FieldDefs().GetStoredRecordSize()) / PageDataSize();
}

bool TQVXTableSearch::BoundOppositeEnds(const TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b) {
  // Two conditions of one index that the merge left side by side make one walk only as its lower
  // and its upper end. An equality bounds both ends itself: as the far end of another condition's
  // walk it would bound only its upper end, and the records below its key would pass unchecked
  // (a distinct step's bound in the index's own order beside an equality on the full value).
  TQVXIndex& index = table_.IndexManager()->GetIndex(a.IndexID);
  return index.ScanDirection(a.Kind) * index.ScanDirection(b.Kind) == -1;
}

void TQVXTableSearch::ChooseCheapestIndex(int32_t& start, int32_t& stop) {
  double best = static_cast<double>(table_.RecordManager()->RecordCount());
  int32_t chosen = -1;
  int32_t partner = -1;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions_.Item(i);
    if (condition.Node != nullptr) continue;
    int32_t j = i;
    if (i + 1 < conditions_.Count() && conditions_.Item(i + 1)->Node == nullptr &&
        conditions_.Item(i + 1)->IndexID == condition.IndexID &&
        BoundOppositeEnds(condition, *conditions_.Item(i + 1))) {
      j = i + 1;
    }
    const double cost = IndexScanCost(i, j);
    if (cost < best) {
      best = cost;
      chosen = i;
      partner = j;
    }
    i = j;
  }
  if (chosen == -1) return;
  if (PageDataSize() > 0 && FullScanCost() < best) return;
  if (partner == chosen) {
    start = chosen;
    return;
  }
  TQVXIndex& index = table_.IndexManager()->GetIndex(conditions_.Item(chosen)->IndexID);
  if (index.ScanDirection(conditions_.Item(chosen)->Kind) == -1) {
    start = chosen;
    stop = partner;
  } else {
    start = partner;
    stop = chosen;
  }
  if (!forward_) std::swap(start, stop);
}

// ---- checks ----

bool TQVXTableSearch::ReadRecord(const TQVXRecordID& record_id) {
  table_.CountRecordRead();
  TQVXFetchRequest request;
  request.Mode = gmCurrent;
  request.RecordID = record_id;
  request.Buffer = record_.Data();
  FetchHolding(request);
  return request.Result == frOK;
}

void TQVXTableSearch::FetchHolding(TQVXFetchRequest& request) {
  if (hold_pages_) {
    table_.RecordManager()->FetchHolding(session_id_, request, *hold_);
  } else {
    table_.RecordManager()->FetchRecord(session_id_, request);
  }
}

void TQVXTableSearch::BeginHolding() {
  // Not while the data set's record filter runs between the reads: code from outside the engine
  // may change the table or end the transaction there.
  hold_pages_ = cursor_.Restrictions().FilterRecordCallback == nullptr;
}

bool TQVXTableSearch::RecordMatchesCondition(const TQVXScanSearchCondition& condition) {
  TQVXIndex& index = table_.IndexManager()->GetIndex(condition.IndexID);
  const int32_t c =
      condition.IndexOrder != 0
          ? index.CompareRecordKeysInIndexOrder(record_.Data(), condition.KeyBuffer, condition.KeyFieldCount)
          : index.CompareRecordKeys(record_.Data(), condition.KeyBuffer, condition.KeyFieldCount);
  switch (condition.Kind) {
    case sckEqual:
      return c == 0;
    case sckLess:
      return c < 0;
    case sckGreater:
      return c > 0;
    case sckLessOrEqual:
      return c <= 0;
    case sckGreaterOrEqual:
      return c >= 0;
    default:
      return true;
  }
}

bool TQVXTableSearch::RecordMatchesConditions(const TQVXRecordID& record_id) {
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    if (SettledBySeek(i)) continue;
    const TQVXScanSearchCondition& condition = *conditions_.Item(i);
    if (condition.Node == nullptr) {
      if (!RecordMatchesCondition(condition)) return false;
    } else {
      TQVXRecordCondition& expression = ConditionOf(condition);
      if (!expression.IsEmpty() && !expression.Evaluate(record_.Data())) return false;
    }
  }
  TQVXRecordCondition* callback = cursor_.Restrictions().FilterRecordCallback;
  if (callback != nullptr) {
    if (cursor_.RecordIDOffset() + TQVXRecordID::kStoredSize <= record_.Size()) {
      record_id.Store(record_.Data() + cursor_.RecordIDOffset());
    }
    if (!callback->Evaluate(record_.Data())) return false;
  }
  return true;
}

bool TQVXTableSearch::GatherRecordTests() {
  record_test_count_ = 0;
  if (cursor_.Restrictions().FilterRecordCallback != nullptr) return false;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    if (SettledBySeek(i)) continue;
    const TQVXScanSearchCondition& condition = *conditions_.Item(i);
    if (condition.Node == nullptr || record_test_count_ == static_cast<int32_t>(record_tests_.size())) {
      record_test_count_ = 0;
      return false;
    }
    TQVXRecordCondition& expression = ConditionOf(condition);
    if (!expression.IsEmpty()) record_tests_[static_cast<size_t>(record_test_count_++)] = &expression;
  }
  return true;
}

bool TQVXTableSearch::GatherWalkTests(TWalkTests& walk_tests) {
  bool any = false;
  for (int32_t i = 0; i < record_test_count_; ++i) {
    const auto at = static_cast<size_t>(i);
    walk_tests[at] = record_tests_[at]->BeginWalk();
    any = any || walk_tests[at] != nullptr;
  }
  return any;
}

bool TQVXTableSearch::PassesRecordTests() {
  for (int32_t i = 0; i < record_test_count_; ++i) {
    if (!record_tests_[static_cast<size_t>(i)]->Evaluate(record_.Data())) return false;
  }
  return true;
}

bool TQVXTableSearch::PassesWalkTests(const TWalkTests& walk_tests, const uint8_t* record) {
  for (int32_t i = 0; i < record_test_count_; ++i) {
    const auto at = static_cast<size_t>(i);
    const int tested = walk_tests[at] != nullptr ? walk_tests[at]->Test(record) : -1;
    if (tested == 0 || (tested < 0 && !record_tests_[at]->Evaluate(record))) return false;
  }
  return true;
}

bool TQVXTableSearch::HitQualifies(const TQVXRecordID& record_id) {
  if (!needs_record_check_) return true;
  return ReadRecord(record_id) && RecordMatchesConditions(record_id);
}

const TQVXScanSearchCondition* TQVXTableSearch::StartCondition() const {
  return start_ >= 0 ? conditions_.Item(start_) : nullptr;
}

// ---- scans ----

bool TQVXTableSearch::ScanConditions(int32_t start, int32_t, TQVXRecordID& record_id) {
  if (start < 0) return ScanTable(record_id);
  if (start >= conditions_.Count()) {
    throw EQVXException(10382, "Invalid condition number = %d, count = %d", {start, conditions_.Count()});
  }
  if (cursor_.IndexID() == -1) return ScanIndexPhysicalOrder(record_id);
  if (conditions_.Item(start)->IndexID == cursor_.IndexID()) return ScanCursorIndex(record_id);
  return ScanIndexCursorOrder(record_id);
}

bool TQVXTableSearch::ScanTable(TQVXRecordID& record_id) {
  if (!table_.IsDiskTable() && bitmap_ != nullptr && fill_bitmap_ && conditions_.Count() == 0 &&
      cursor_.Restrictions().FilterRecordCallback == nullptr && cursor_.IndexID() == -1) {
    bitmap_->SetSize(table_.GetRecordNoLimit(session_id_));
    bitmap_->SetAll();
    return false;
  }
  has_read_hit_ = false;
  TQVXIndexPositionCache& cache = walk_position_;
  TQVXFetchRequest request;
  request.Mode = forward_ ? gmNext : gmPrior;
  request.IndexID = cursor_.IndexID();
  request.Buffer = record_.Data();
  if (from_start_) {
    request.BOF = forward_ ? 1 : 0;
    request.EOF_ = forward_ ? 0 : 1;
  } else {
    request.RecordID = cursor_.CurrentRecordID();
    request.BOF = cursor_.BOF() ? 1 : 0;
    request.EOF_ = cursor_.EOF_() ? 1 : 0;
    // Navigation from a record that is gone starts from its key, held in the record the cursor
    // stands on as its caller read it.
    if (cursor_.StandingRecord() != nullptr) {
      std::memcpy(record_.Data(), cursor_.StandingRecord(),
                  static_cast<size_t>(table_.GetRecordBufferSize()));
    }
  }
  const int32_t change_stamp = table_.RecordManager()->PositionStamp();
  const bool in_physical_order = request.IndexID == -1;
  // The records an index's order takes one after another mostly share their pages, as the
  // table's own order does: the walk holds the page from one read to the next, in the same hold.
  if (!in_physical_order && hold_pages_) request.Hold = hold_;
  const bool gathered = GatherRecordTests();
  for (;;) {
    table_.CountRecordRead();
    if (in_physical_order) {
      FetchHolding(request);
    } else {
      table_.FetchRecord(session_id_, request, &cache, change_stamp);
    }
    if (request.Result != frOK) return false;
    if (taking_ != nullptr) taking_->Take(record_.Data());
    if (!(gathered ? PassesRecordTests() : RecordMatchesConditions(request.RecordID))) continue;
    if (visit_ != nullptr) (*visit_)(record_.Data());
    if (bitmap_ != nullptr) {
      if (cursor_.IndexID() != -1 && cache.IndexID == cursor_.IndexID()) {
        bitmap_->SetBitAtKeyPath(cursor_.IndexID(), cache.KeyPath);
      } else {
        bitmap_->IncludeRecord(request.RecordID);
      }
    }
    if (!fill_bitmap_) {
      record_id = request.RecordID;
      if (hit_position_ != nullptr && cursor_.IndexID() != -1 && cache.IndexID == cursor_.IndexID())
        *hit_position_ = cache;
      // A read in physical order is the record manager's own, into the scan's buffer.
      read_hit_ = request.RecordID;
      has_read_hit_ = in_physical_order;
      return true;
    }
  }
}

bool TQVXTableSearch::ScanCursorIndex(TQVXRecordID& record_id) {
  TQVXIndex& index = table_.IndexManager()->GetIndex(cursor_.IndexID());
  TQVXRecordID hit;
  // A step in the last hit's direction from the record the cursor stands on goes on from that
  // hit's place in the walk: the index is as it was, since the plan serves only while the table's
  // records are unchanged.
  std::unique_ptr<TQVXIndexSearchState> state = std::move(walk_state_);
  const bool goes_on =
      state != nullptr && !from_start_ && walk_forward_ == forward_ && walk_hit_ == cursor_.CurrentRecordID();
  if (goes_on) {
    hit = walk_hit_;
  } else {
    state = index.NewSearchState();
    if (!from_start_) {
      hit = cursor_.CurrentRecordID();
      if (!ReadRecord(hit)) {
        // The record is gone: the walk goes on from its place, its key as the cursor's caller
        // holds it.
        if (cursor_.StandingRecord() == nullptr) return false;
        std::memcpy(record_.Data(), cursor_.StandingRecord(),
                    static_cast<size_t>(table_.GetRecordBufferSize()));
      }
    }
  }
  bool restart = from_start_;
  // A bit's number is its key path's position in the index (as GetKeyPathPosition gives it),
  // worked out here with the page's entry count taken once for the whole scan.
  const int32_t entries_per_page = index.EntriesPerPage();
  // Filling the bitmap of a range the index settles alone needs the positions, not the records.
  state->PathsOnly = fill_bitmap_ && bitmap_ != nullptr && !needs_record_check_;
  while (index.SearchKey(session_id_, restart, forward_, SeekStart(), SeekStop(), record_.Data(), hit,
                         state.get())) {
    restart = false;
    if (!HitQualifies(hit)) continue;
    if (bitmap_ != nullptr)
      bitmap_->SetBitGrowing(state->CurrentPath.GetApproxPosition(entries_per_page), true);
    if (!fill_bitmap_) {
      record_id = hit;
      if (hit_position_ != nullptr && !state->PathsOnly) {
        hit_position_->IndexID = cursor_.IndexID();
        hit_position_->RecordID = hit;
        hit_position_->ChangeStamp = table_.RecordManager()->PositionStamp();
        hit_position_->KeyPath.Assign(state->CurrentPath);
      }
      if (!state->PathsOnly) {
        walk_state_ = std::move(state);
        walk_hit_ = hit;
        walk_forward_ = forward_;
      }
      return true;
    }
  }
  return false;
}

bool TQVXTableSearch::ScanIndexPhysicalOrder(TQVXRecordID& record_id) {
  const TQVXScanSearchCondition& start = *StartCondition();
  TQVXIndex& index = table_.IndexManager()->GetIndex(start.IndexID);
  const TQVXIndexDef* def = table_.IndexManager()->IndexDefs().FindItemByObjectID(start.IndexID);
  const bool unique_start =
      start.Kind == sckEqual && def != nullptr && def->GetColumnCount() == 1 && start.PartialKey == 0;
  const TQVXBaseRecordManager& records = *table_.RecordManager();
  const TQVXRecordID current = cursor_.CurrentRecordID();
  bool restart = true;
  TQVXRecordID hit;
  if (!from_start_ && unique_start) {
    hit = current;
    if (!ReadRecord(hit)) return false;
    restart = false;
  }
  if (bitmap_ != nullptr && from_start_) table_.ResetBitmap(*bitmap_, -1);
  // One key of an index that keeps each key once has one record at most, looked up at each step.
  // A key that repeats goes into the bitmap at the first step, as a range does: each later step
  // would walk the key's entries from the start again.
  const bool key_repeats = unique_start && !IsUniqueColumnIndex(start.IndexID);
  if (bitmap_ != nullptr && from_start_ && forward_ && (fill_bitmap_ || !unique_start || key_repeats) &&
      SeekStart() != nullptr) {
    // Every hit goes into the bitmap (the search below reads on to the end as well): the index's
    // entries are taken a leaf at a time instead of a page visit for each.
    if (auto* tree_index = dynamic_cast<TQVXBTreeRecordIndex*>(&index)) {
      bool found = false;
      TQVXRecordID best;
      std::vector<TQVXRecordID> ids;
      tree_index->WalkRange(session_id_, *SeekStart(), SeekStop(), ids,
                            [&](const std::vector<TQVXRecordID>& leaf_ids) {
                              for (const TQVXRecordID& leaf_hit : leaf_ids) {
                                if (!HitQualifies(leaf_hit)) continue;
                                bitmap_->IncludeRecord(leaf_hit);
                                if (fill_bitmap_) continue;
                                if (!found || records.CompareRecordIDs(leaf_hit, best) < 0) {
                                  best = leaf_hit;
                                  found = true;
                                }
                              }
                            });
      if (!fill_bitmap_) bitmap_->SetBuilt(true);
      if (found) record_id = best;
      return found;
    }
  }
  bool found = false;
  TQVXRecordID best;
  auto state = index.NewSearchState();
  bool complete = true;
  while (index.SearchKey(session_id_, restart, forward_, SeekStart(), SeekStop(), record_.Data(), hit,
                         state.get())) {
    restart = false;
    if (!HitQualifies(hit)) continue;
    if (bitmap_ != nullptr) bitmap_->IncludeRecord(hit);
    if (fill_bitmap_) continue;
    if (from_start_) {
      if (!found ||
          (forward_ ? records.CompareRecordIDs(hit, best) < 0 : records.CompareRecordIDs(hit, best) > 0)) {
        best = hit;
        found = true;
      }
      if (unique_start) {
        complete = false;
        break;
      }
      continue;
    }
    const int32_t from_current = records.CompareRecordIDs(hit, current);
    if (forward_ ? from_current <= 0 : from_current >= 0) continue;
    if (!found ||
        (forward_ ? records.CompareRecordIDs(hit, best) < 0 : records.CompareRecordIDs(hit, best) > 0)) {
      best = hit;
      found = true;
    }
    if (unique_start && forward_) {
      complete = false;
      break;
    }
  }
  if (bitmap_ != nullptr && !fill_bitmap_ && from_start_ && complete && !unique_start)
    bitmap_->SetBuilt(true);
  if (found) record_id = best;
  return found;
}

bool TQVXTableSearch::ScanIndexCursorOrder(TQVXRecordID& record_id) {
  TQVXIndex& cursor_index = table_.IndexManager()->GetIndex(cursor_.IndexID());
  const TQVXScanSearchCondition& start = *StartCondition();
  TQVXIndex& index = table_.IndexManager()->GetIndex(start.IndexID);
  const TQVXRecordID current = cursor_.CurrentRecordID();
  TQVXKeyPath current_path;
  // Whether current_path names the entry of the cursor's record; else it names the entry just
  // past the place of a record that is gone.
  bool current_held = true;
  if (!from_start_) {
    const auto raise = [&](int32_t code) {
      throw EQVXException(code, "Cannot find record position in index %d, RecordID = %d %d",
                          {cursor_.IndexID(), current.PageNo, static_cast<int32_t>(current.Slot)});
    };
    table_.CountRecordRead();
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    request.RecordID = current;
    request.Buffer = record_.Data();
    table_.RecordManager()->FetchRecord(session_id_, request);
    if (request.Result == frRecordDeleted && cursor_.StandingRecord() != nullptr) {
      // The record is gone: the walk goes on from its place, its key as the cursor's caller
      // holds it. An index without entries has nothing to give.
      std::memcpy(record_.Data(), cursor_.StandingRecord(),
                  static_cast<size_t>(table_.GetRecordBufferSize()));
      current_held = cursor_index.FindKeyPlace(session_id_, current, current_path, record_.Data());
      if (current_path.LevelCount() == 0) return false;
    } else {
      if (request.Result != frOK) raise(10387);
      if (!(request.RecordID == current)) raise(10415);
      if (!cursor_index.FindKeyPath(session_id_, current, current_path, record_.Data())) raise(10386);
    }
  }
  if (bitmap_ != nullptr && from_start_) table_.ResetBitmap(*bitmap_, cursor_.IndexID());
  bool found = false;
  TQVXKeyPath best_path;
  TQVXKeyPath hit_path;
  TQVXRecordID best;
  TQVXRecordID hit;
  auto state = index.NewSearchState();
  bool restart = true;
  while (index.SearchKey(session_id_, restart, forward_, SeekStart(), SeekStop(), record_.Data(), hit,
                         state.get())) {
    restart = false;
    if (!ReadRecord(hit) || !RecordMatchesConditions(hit)) continue;
    if (!cursor_index.FindKeyPath(session_id_, hit, hit_path, record_.Data())) {
      throw EQVXException(10432, "Cannot find record position in index %d, RecordID = %d %d",
                          {cursor_.IndexID(), hit.PageNo, static_cast<int32_t>(hit.Slot)});
    }
    if (bitmap_ != nullptr) bitmap_->SetBitAtKeyPath(cursor_.IndexID(), hit_path);
    if (fill_bitmap_) continue;
    if (!from_start_) {
      const int32_t from_current = cursor_index.CompareKeyPaths(&hit_path, &current_path);
      if (forward_ ? (current_held ? from_current <= 0 : from_current < 0) : from_current >= 0) continue;
    }
    const bool better = !found || (forward_ ? cursor_index.CompareKeyPaths(&hit_path, &best_path) < 0
                                            : cursor_index.CompareKeyPaths(&hit_path, &best_path) > 0);
    if (better) {
      best_path.Assign(hit_path);
      best = hit;
      found = true;
    }
  }
  if (bitmap_ != nullptr && !fill_bitmap_ && from_start_) bitmap_->SetBuilt(true);
  if (found) record_id = best;
  return found;
}

// ---- the plan kept for a cursor's steps ----

namespace {

std::vector<uint8_t> KeyBytes(const uint8_t* key, int32_t size) {
  if (key == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(key, key + size);
}

bool SameKeyBytes(const std::vector<uint8_t>& kept, const uint8_t* key, int32_t size) {
  if (key == nullptr || size <= 0) return kept.empty();
  return kept.size() == static_cast<size_t>(size) && std::memcmp(kept.data(), key, kept.size()) == 0;
}

bool SameRestrictions(const TQVXCursorRestrictions& a, const TQVXCursorRestrictions& b) {
  return a.RangeStartKey == b.RangeStartKey && a.RangeEndKey == b.RangeEndKey &&
         a.RangeStartExclusive == b.RangeStartExclusive && a.RangeEndExclusive == b.RangeEndExclusive &&
         a.RangeStartFieldCount == b.RangeStartFieldCount && a.RangeEndFieldCount == b.RangeEndFieldCount &&
         a.DistinctFieldCount == b.DistinctFieldCount && a.FilterExpression == b.FilterExpression &&
         a.ConditionExpression == b.ConditionExpression && a.FilterRecordCallback == b.FilterRecordCallback;
}

}  // namespace

TQVXKeptCursorScan::TQVXKeptCursorScan(const TQVXTableData& table, const TQVXCursor& cursor,
                                       std::unique_ptr<TQVXTableSearch> search)
    : table_(&table),
      session_id_(cursor.SessionID()),
      index_id_(cursor.IndexID()),
      record_buffer_size_(cursor.RecordBufferSize()),
      generation_(table.RecordManager()->Generation()),
      restrictions_(cursor.Restrictions()),
      range_start_(KeyBytes(cursor.Restrictions().RangeStartKey, cursor.KeySize())),
      range_end_(KeyBytes(cursor.Restrictions().RangeEndKey, cursor.KeySize())),
      search_(std::move(search)) {}

TQVXKeptCursorScan::~TQVXKeptCursorScan() = default;

bool TQVXKeptCursorScan::Serves(const TQVXTableData& table, const TQVXCursor& cursor) const {
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  return &table == table_ && cursor.SessionID() == session_id_ && cursor.IndexID() == index_id_ &&
         cursor.RecordBufferSize() == record_buffer_size_ &&
         table.RecordManager()->Generation() == generation_ &&
         SameRestrictions(restrictions, restrictions_) &&
         SameKeyBytes(range_start_, restrictions.RangeStartKey, cursor.KeySize()) &&
         SameKeyBytes(range_end_, restrictions.RangeEndKey, cursor.KeySize());
}

bool TQVXKeptCursorScan::Step(bool forward, TQVXRecordBitmap* bitmap, TQVXRecordID& record_id) {
  return search_->Step(forward, bitmap, record_id);
}

// ---- the table data's entry ----

bool TQVXTableData::Search(TQVXCursor& cursor, TQVXRecordCondition* expression,
                           const TQVXScanSearchCondition* key_condition, bool from_start, bool forward,
                           TQVXRecordID* record_id, TQVXRecordBitmap* bitmap, bool fill_bitmap,
                           TQVXIndexPositionCache* hit_position) {
  TQVXTableLock lock(*this);
  // Only a hit of this search is taken from the read that found it (ReadSearchHit).
  if (cursor.kept_scan_ != nullptr) cursor.kept_scan_->ForgetReadHit();
  if (record_manager_->RecordCount() == 0) return false;
  // A bitmap kept in another order than the cursor's now answers nothing.
  if (bitmap != nullptr &&
      (fill_bitmap || bitmap->IsOutdated() || bitmap->InIndexOrder() != cursor.IsIndexActive())) {
    ResetBitmap(*bitmap, cursor.IndexID());
  }
  TQVXRecordID found;
  bool have = false;
  // A step of the cursor by its own restrictions may keep its plan for the next (TQVXKeptCursorScan).
  const auto cursor_step = [&] {
    return expression == nullptr && key_condition == nullptr && !fill_bitmap && hit_position == nullptr &&
           !cursor.IsDistinct() &&
           EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr)
               .KeptCursorScan;
  };
  if (bitmap != nullptr && bitmap->Built()) {
    have = SearchInBitmap(cursor, *bitmap, from_start, forward, found);
  } else if (!from_start && cursor.kept_scan_ != nullptr && cursor_step() &&
             cursor.kept_scan_->Serves(*this, cursor)) {
    // A plan that fails half-way is not taken up again.
    rtl::ScopeGuard drop_plan([&cursor] { cursor.kept_scan_.reset(); });
    have = cursor.kept_scan_->Step(forward, bitmap, found);
    drop_plan.Dismiss();
  } else {
    cursor.kept_scan_.reset();
    ++searches_planned_;
    TQVXTableSearch search(*this, cursor, from_start, forward, bitmap, fill_bitmap);
    search.KeepHitPosition(hit_position);
    have = search.Run(expression, key_condition, found) && !fill_bitmap;
    if ((search.ReadsInCursorOrder() || search.WalksCursorIndexByFixedKeys()) && cursor_step())
      cursor.kept_scan_ = {
          new TQVXKeptCursorScan(*this, cursor, TQVXTableSearch::KeepPlanOf(search, cursor.page_hold_)),
          [](TQVXKeptCursorScan* scan) { delete scan; }};
    if (fill_bitmap) bitmap->SetBuilt(true);
    if (bitmap != nullptr && from_start && bitmap->Built() && cursor.IsDistinct() && cursor.IndexID() != -1) {
      index_manager_->GetIndex(cursor.IndexID())
          .ClearDuplicateBits(cursor.SessionID(), bitmap, cursor.Restrictions().DistinctFieldCount);
    }
  }
  if (have && record_id != nullptr) *record_id = found;
  return have;
}

void TQVXTableData::ReadSearchHit(TQVXCursor& cursor, TQVXFetchRequest& request) {
  const uint8_t* hit =
      cursor.kept_scan_ != nullptr && request.Buffer != nullptr &&
              EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr)
                  .SearchHitReadOnce
          ? cursor.kept_scan_->ReadHit(request.RecordID)
          : nullptr;
  if (hit == nullptr || !record_manager_->CopyReadRecord(hit, request.Buffer)) {
    ReadCursorRecord(cursor, request);
    return;
  }
  request.Result = frOK;
  request.BOF = 0;
  request.EOF_ = 0;
}

bool TQVXTableData::VisitQualifyingRecords(TQVXCursor& cursor,
                                           const std::function<void(const uint8_t*)>& visit,
                                           int64_t walk_hit_limit) {
  TQVXTableLock lock(*this);
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  if (cursor.HasRange() || cursor.IsDistinct() || restrictions.FilterExpression != nullptr ||
      restrictions.FilterRecordCallback != nullptr)
    return false;
  // As a step finds nothing in a table without records, before any condition is asked.
  if (record_manager_->RecordCount() == 0) return true;
  ++searches_planned_;
  TQVXTableSearch search(*this, cursor, true, true, nullptr, true);
  const TQVXEngineOptions& options =
      EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr);
  if (options.HeldWalkRecords) {
    if (cursor.held_walk_records_ == nullptr)
      cursor.held_walk_records_ = {new TQVXHeldWalkRecords(), [](TQVXHeldWalkRecords* held) { delete held; }};
    search.HoldWalkRecords(cursor.held_walk_records_.get(), options.HeldWalkRecordBytes);
  }
  search.UseWalkTests(options.WalkTestValuesHeld);
  return walk_hit_limit > 0 ? search.VisitWalkingIndex(visit, walk_hit_limit) : search.Visit(visit);
}

bool TQVXTableData::SearchInBitmap(TQVXCursor& cursor, const TQVXRecordBitmap& bitmap, bool from_start,
                                   bool forward, TQVXRecordID& record_id) {
  if (!bitmap.InIndexOrder()) {
    return bitmap.FindNextByRecordID(from_start, forward, record_id, cursor.CurrentRecordID());
  }
  const int32_t session_id = cursor.SessionID();
  TQVXKeyPath current;
  if (!from_start) {
    // The record the cursor stands on, as its caller holds it, mostly gives the key that finds
    // the record's place without reading it again. A buffer that holds another row (the key
    // path names the record id too) finds nothing, and the record itself is read.
    bool found = cursor.StandingRecord() != nullptr &&
                 index_manager_->GetIndex(cursor.IndexID())
                     .FindKeyPath(session_id, cursor.CurrentRecordID(), current, cursor.StandingRecord());
    if (!found) found = FindRecordKeyPath(session_id, cursor.IndexID(), cursor.CurrentRecordID(), current);
    if (!found) return false;
  }
  TQVXKeyPath next;
  if (!bitmap.FindNextByKeyPath(from_start, forward, cursor.IndexID(), next, current)) return false;
  GetRecordIDAtKeyPath(session_id, cursor.IndexID(), next, record_id);
  return true;
}

}  // namespace qvx
