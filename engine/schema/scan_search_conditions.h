#pragma once
// The search conditions of a table scan: expression conditions (a WHERE, filter or extra
// condition) and index conditions (a key with a comparison kind on one index). The table search
// gathers them in a TQVXScanSearchConditionArray, lets the expressions add index conditions,
// chooses a start and a stop condition and drops the index conditions that need no checking.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/schema/scan_condition_expression.h"
#include "engine/schema/scan_condition_kind.h"

namespace qvx {

class TQVXScanSearchCondition {
 public:
  explicit TQVXScanSearchCondition(bool key_buffer_not_owned);
  ~TQVXScanSearchCondition();
  TQVXScanSearchCondition(const TQVXScanSearchCondition&) = delete;
  TQVXScanSearchCondition& operator=(const TQVXScanSearchCondition&) = delete;

  // Frees KeyBuffer unless it belongs to someone else; KeyBuffer is nil afterwards.
  void FreeKeyBuffer();
  // Copies Other; the key bytes go into a new block owned by this condition.
  void Assign(const TQVXScanSearchCondition& other);

  // The expression the condition stands for; nil for a condition built for an index. Borrowed.
  TQVXScanConditionExpression* Node = nullptr;
  uint8_t Kind = sckNone;
  // Key values for the index search, laid out as a record buffer; from the engine memory manager.
  uint8_t* KeyBuffer = nullptr;
  int32_t KeySize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
  uint8_t IndexCondition = 0;
  // Per key column: the expression the value came from and the node that supplied it.
  std::vector<TQVXScanConditionExpression*> KeyOrigins;
  std::vector<TQVXExprNode*> KeyNodes;
  uint8_t KeyBufferNotOwned = 0;
  uint8_t PartialKey = 0;
  // The key is compared in the index's own order rather than by the records' full values (the
  // two differ on an index that cuts a text column short): distinct stepping asks for the next
  // key group of the index, not for the next larger value.
  uint8_t IndexOrder = 0;
};

class TQVXScanSearchConditionArray {
 public:
  TQVXScanSearchConditionArray() = default;
  ~TQVXScanSearchConditionArray() = default;
  TQVXScanSearchConditionArray(const TQVXScanSearchConditionArray&) = delete;
  TQVXScanSearchConditionArray& operator=(const TQVXScanSearchConditionArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TQVXScanSearchCondition* Item(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }

  void Delete(int32_t index);
  // Exchanges the conditions of the two arrays.
  void Swap(TQVXScanSearchConditionArray& other) noexcept { items_.swap(other.items_); }
  // Appends an expression condition for Node and returns it.
  TQVXScanSearchCondition* AddNodeCondition(TQVXScanConditionExpression* node);
  // Appends a copy of Condition, which must have a node or an index.
  TQVXScanSearchCondition* AddCondition(const TQVXScanSearchCondition& condition);
  // The same for a condition that is done with: an owned key block and the key columns' lists
  // move over instead of being copied, and Condition keeps no key (a borrowed key is copied).
  TQVXScanSearchCondition* AddCondition(TQVXScanSearchCondition&& condition);

  // Lets every expression condition add the index conditions it supports, then extends the
  // conditions on multi-column indexes by further columns.
  void ExtractIndexConditions(const TQVXIndexDefs& index_defs, int32_t session_id);
  void MergeIndexColumnConditions(int32_t position, const TQVXIndexDef* index_def,
                                  const std::vector<TQVXScanConditionExpression*>& nodes);
  // Deletes every index condition that an expression condition settles, except the two kept
  // positions, and moves the kept positions along with the deletions.
  void DeleteMarkedConditions(int32_t& keep1, int32_t& keep2);
  void DetachChosenConditions(int32_t keep1, int32_t keep2);
  // Gives each detached term back once, also when both chosen conditions name it.
  void ReattachChosenConditions(int32_t keep1, int32_t keep2);

 private:
  std::vector<std::unique_ptr<TQVXScanSearchCondition>> items_;
};

// The index walks of an index union (TQVXScanConditionExpression::FillIndexUnion): the walks'
// conditions in turn, a walk's one or two side by side, and after each walk the position of its
// last condition in WalkEnds.
class TQVXIndexUnionWalks {
 public:
  TQVXScanSearchConditionArray Conditions;
  std::vector<int32_t> WalkEnds;

  int32_t WalkCount() const { return static_cast<int32_t>(WalkEnds.size()); }
  // The positions of walk i's first and last condition (the same for a walk with one end).
  int32_t First(int32_t i) const { return i == 0 ? 0 : WalkEnds[static_cast<size_t>(i) - 1] + 1; }
  int32_t Last(int32_t i) const { return WalkEnds[static_cast<size_t>(i)]; }
  // Closes the walk of the conditions added since the last one closed.
  void EndWalk() { WalkEnds.push_back(Conditions.Count() - 1); }
};

}  // namespace qvx
