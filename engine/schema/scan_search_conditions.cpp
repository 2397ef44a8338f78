/*
 * Implements the scan condition list. Each condition either stands for an expression (Node set) or
 * carries an index key in an engine-memory block, which it frees unless KeyBufferNotOwned marks
 * the block as borrowed. The array owns its conditions through unique_ptr: the const AddCondition
 * copies a key into a fresh block, and the rvalue overload takes over an owned block.
 * ExtractIndexConditions lets the expressions append index conditions and extend multi-column
 * keys. DeleteMarkedConditions then prunes settled index conditions around two kept positions, and
 * DetachChosenConditions and ReattachChosenConditions unlink the chosen terms for a scan and link
 * them back afterward.
 */
#include "engine/schema/scan_search_conditions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/schema/index_defs.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXScanSearchCondition::TQVXScanSearchCondition(bool key_buffer_not_owned)
    : KeyBufferNotOwned(key_buffer_not_owned ? 1 : 0) {}

TQVXScanSearchCondition::~TQVXScanSearchCondition() {
  // Only an owned block is freed here; a borrowed key is left to whoever supplied it.
  if (KeyBufferNotOwned == 0) EngineMemoryManager().FreeAndNillMemOrAbort(KeyBuffer);
}

void TQVXScanSearchCondition::FreeKeyBuffer() {
  // The pointer is cleared even for a borrowed block so the condition no longer refers to it, but
  // the borrowed flag itself is left unchanged.
  if (KeyBufferNotOwned == 0 && KeyBuffer != nullptr) EngineMemoryManager().FreeAndNillMem(KeyBuffer);
  KeyBuffer = nullptr;
}

void TQVXScanSearchCondition::Assign(const TQVXScanSearchCondition& other) {
  if (&other == this) return;
  uint8_t* copy = nullptr;
  // A null or zero-size source key gives a null key here; a 6-byte borrowed key gives a new 6-byte
  // block with the same bytes.
  if (other.KeyBuffer != nullptr && other.KeySize > 0) {
    copy = static_cast<uint8_t*>(EngineMemoryManager().GetMem(other.KeySize));
    std::memcpy(copy, other.KeyBuffer, static_cast<size_t>(other.KeySize));
  }
  // The copy is made before the old block is freed, so a failed GetMem leaves this condition
  // unchanged; if freeing throws, the guard frees the copy so it cannot leak.
  rtl::ScopeGuard drop_copy([&] { EngineMemoryManager().FreeAndNillMemOrAbort(copy); });
  FreeKeyBuffer();
  drop_copy.Dismiss();
  Kind = other.Kind;
  KeyBuffer = copy;
  // The copy is always owned, whatever the source's flag was, so the destructor frees it.
  KeyBufferNotOwned = 0;
  KeySize = other.KeySize;
  KeyFieldCount = other.KeyFieldCount;
  IndexID = other.IndexID;
  Node = other.Node;
  IndexCondition = other.IndexCondition;
  PartialKey = other.PartialKey;
  IndexOrder = other.IndexOrder;
  KeyOrigins = other.KeyOrigins;
  KeyNodes = other.KeyNodes;
}

void TQVXScanSearchConditionArray::Delete(int32_t index) {
  // Valid positions run from 0 to Count()-1; with two items, both -1 and 2 raise 10413.
  if (index < 0 || index >= Count()) {
    throw EQVXException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {index, Count()});
  }
  if (items_[static_cast<size_t>(index)] == nullptr) throw EQVXException(10414, "Nil pointer occured");
  // Erasing destroys the condition and frees an owned key; later items move down one position.
  items_.erase(items_.begin() + index);
}

TQVXScanSearchCondition* TQVXScanSearchConditionArray::AddNodeCondition(TQVXScanConditionExpression* node) {
  // The new condition owns no key and keeps the defaults sckNone and IndexID -1.
  auto condition = std::make_unique<TQVXScanSearchCondition>(false);
  condition->Node = node;
  items_.push_back(std::move(condition));
  return items_.back().get();
}

TQVXScanSearchCondition* TQVXScanSearchConditionArray::AddCondition(
    const TQVXScanSearchCondition& condition) {
  // A condition with neither an expression nor an index is refused before anything is appended, so
  // the array is left unchanged.
  if (condition.Node == nullptr && condition.IndexID == -1) {
    throw EQVXException(10388, "Invalid scan condition - indexID = %d, count = %d",
                        {condition.IndexID, Count()});
  }
  auto copy = std::make_unique<TQVXScanSearchCondition>(false);
  // Assign duplicates the key, so the caller's condition keeps its own buffer and still frees it
  // itself.
  copy->Assign(condition);
  items_.push_back(std::move(copy));
  return items_.back().get();
}

TQVXScanSearchCondition* TQVXScanSearchConditionArray::AddCondition(TQVXScanSearchCondition&& condition) {
  // A borrowed block must not end up owned by the array, so it goes through the copying overload
  // instead.
  if (condition.KeyBufferNotOwned != 0)
    return AddCondition(static_cast<const TQVXScanSearchCondition&>(condition));
  if (condition.Node == nullptr && condition.IndexID == -1) {
    throw EQVXException(10388, "Invalid scan condition - indexID = %d, count = %d",
                        {condition.IndexID, Count()});
  }
  auto taken = std::make_unique<TQVXScanSearchCondition>(false);
  // With room reserved, push_back cannot fail after the key and the lists have left condition, so
  // a failed allocation leaves condition whole.
  items_.reserve(items_.size() + 1);
  taken->Node = condition.Node;
  taken->Kind = condition.Kind;
  // The source is left with a null key and size 0, so its destructor no longer frees the block
  // that now belongs to the array.
  taken->KeyBuffer = std::exchange(condition.KeyBuffer, nullptr);
  taken->KeySize = std::exchange(condition.KeySize, 0);
  taken->KeyFieldCount = condition.KeyFieldCount;
  taken->IndexID = condition.IndexID;
  taken->IndexCondition = condition.IndexCondition;
  taken->KeyOrigins = std::move(condition.KeyOrigins);
  taken->KeyNodes = std::move(condition.KeyNodes);
  taken->PartialKey = condition.PartialKey;
  taken->IndexOrder = condition.IndexOrder;
  items_.push_back(std::move(taken));
  return items_.back().get();
}

void TQVXScanSearchConditionArray::ExtractIndexConditions(const TQVXIndexDefs& index_defs,
                                                          int32_t session_id) {
  // The expressions append to this array while it is walked: visit only what was there before.
  const int32_t initial_count = Count();
  for (int32_t i = 0; i < initial_count; ++i) {
    TQVXScanConditionExpression* node = Item(i)->Node;
    if (node != nullptr) node->FillScanConditions(index_defs, *this, session_id);
  }
  // Only index conditions are extended by further columns: a search without any (a table
  // without a usable index, walked again for every row of a correlated subquery) gathers nothing.
  const bool any_index_condition = std::any_of(
      items_.begin(), items_.end(), [](const auto& condition) { return condition->Node == nullptr; });
  // Without any index condition there is nothing to extend.
  if (!any_index_condition) return;
  std::vector<TQVXScanConditionExpression*> nodes;
  for (const auto& condition : items_) {
    if (condition->Node != nullptr) nodes.push_back(condition->Node);
  }
  if (nodes.empty()) return;
  // This loop runs up to the current Count(), so it also reaches the index conditions the
  // expressions just appended.
  for (int32_t i = 0; i < Count(); ++i) {
    const TQVXScanSearchCondition* condition = Item(i);
    if (condition->Node != nullptr) continue;
    // FindItemByObjectID may find no definition for the ID; MergeIndexColumnConditions then does
    // nothing.
    MergeIndexColumnConditions(i, index_defs.FindItemByObjectID(condition->IndexID), nodes);
  }
}

void TQVXScanSearchConditionArray::MergeIndexColumnConditions(
    int32_t position, const TQVXIndexDef* index_def, const std::vector<TQVXScanConditionExpression*>& nodes) {
  // An unknown index or a single-column index has no further column to add.
  if (index_def == nullptr || index_def->GetColumnCount() < 2) return;
  // Each success adds one key column and a node refuses once the key has every column of the
  // index, so the repetition ends.
  bool merged = true;
  // For an index on (A,B) with a key on A, one pass finds a node with a term on B and raises
  // KeyFieldCount to 2. The next pass finds no node that accepts, so the loop ends; each pass
  // starts again from the first node.
  while (merged) {
    merged = false;
    for (TQVXScanConditionExpression* node : nodes) {
      if (node->MatchIndexColumn(*Item(position), *index_def)) {
        merged = true;
        break;
      }
    }
  }
}

void TQVXScanSearchConditionArray::DeleteMarkedConditions(int32_t& keep1, int32_t& keep2) {
  // Every condition is considered, the last included.
  int32_t position = 0;
  while (position < Count()) {
    const TQVXScanSearchCondition* condition = Item(position);
    // Expression conditions (IndexCondition 0) and the two kept positions stay. With {expr, 1, 2,
    // 3} and keep1=1, positions 2 and 3 are deleted.
    if (condition->IndexCondition == 0 || position == keep1 || position == keep2) {
      ++position;
      continue;
    }
    Delete(position);
    // Deleting before a kept position moves it down. With {expr, 1, 2, 3}, keep1=3 and keep2=2,
    // deleting position 1 gives keep1=2 and keep2=1; position stays put because the next item has
    // moved into it.
    if (keep1 > position) --keep1;
    if (keep2 > position) --keep2;
    // Positions before this one were already examined and nothing before it moved.
  }
}

void TQVXScanSearchConditionArray::DetachChosenConditions(int32_t keep1, int32_t keep2) {
  for (int32_t i = 0; i < Count(); ++i) {
    TQVXScanConditionExpression* node = Item(i)->Node;
    // Only expression conditions are asked to unlink; each receives both kept positions.
    if (node != nullptr) node->RemoveIndexedConditions(*this, keep1, keep2);
  }
}

void TQVXScanSearchConditionArray::ReattachChosenConditions(int32_t keep1, int32_t keep2) {
  // One condition chosen as both start and stop gives its nodes back once.
  const int32_t chosen[2] = {keep1, keep1 == keep2 ? -1 : keep2};
  std::vector<const TQVXExprNode*> given_back;
  for (const int32_t keep : chosen) {
    // Negative or out-of-range positions are skipped, so -1 or 7 in a four-item array gives
    // nothing back.
    if (keep < 0 || keep >= Count()) continue;
    const TQVXScanSearchCondition* condition = Item(keep);
    // The walk stops at the shorter of the two lists, so lists of different lengths are never read
    // past their end.
    const size_t links = std::min(condition->KeyOrigins.size(), condition->KeyNodes.size());
    for (size_t j = 0; j < links; ++j) {
      TQVXExprNode* node = condition->KeyNodes[j];
      // A null origin has no expression to return its term to. A node already given back, for
      // example one named by both kept conditions, is skipped.
      if (condition->KeyOrigins[j] == nullptr ||
          std::find(given_back.begin(), given_back.end(), node) != given_back.end()) {
        continue;
      }
      given_back.push_back(node);
      // The term goes back to the expression that supplied it.
      condition->KeyOrigins[j]->AddCondition(node);
    }
  }
}

}  // namespace qvx
