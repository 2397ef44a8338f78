#include "engine/table/scan_condition_merge.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/schema/scan_search_conditions.h"

namespace qvx {

namespace {

// A cell of the intersection table, before the key field counts are looked at.
enum Cell : uint8_t {
  kA,            // keep A
  kB,            // A takes B's values
  kS,            // the one with fewer key fields
  kL,            // the one with more key fields
  kQ,            // A becomes an equality (equal key field counts only)
  kE,            // empty
  kBoth,         // both kept
  kAIfALonger,   // A when A has at least as many key fields, else both
  kEIfAShorter,  // empty when A has at most as many key fields, else both
  kBIfBLonger,
  kEIfBShorter,
};

// [A kind - 1][B kind - 1][A before B, A equal to B, A after B]; kinds from sckEqual to
// sckGreaterOrEqual.
constexpr Cell kCells[5][5][3] = {
    // A = sckEqual
    {{kE, kL, kE}, {kA, kE, kE}, {kE, kE, kA}, {kA, kAIfALonger, kE}, {kE, kAIfALonger, kA}},
    // A = sckLess
    {{kE, kE, kB}, {kA, kS, kB}, {kE, kE, kBoth}, {kA, kA, kB}, {kE, kEIfAShorter, kBoth}},
    // A = sckGreater
    {{kB, kE, kE}, {kBoth, kE, kE}, {kB, kS, kA}, {kBoth, kEIfAShorter, kE}, {kB, kA, kA}},
    // A = sckLessOrEqual
    {{kE, kBIfBLonger, kB}, {kA, kBoth, kB}, {kE, kEIfBShorter, kBoth}, {kA, kL, kB}, {kE, kQ, kBoth}},
    // A = sckGreaterOrEqual
    {{kB, kBIfBLonger, kE}, {kBoth, kEIfBShorter, kE}, {kB, kB, kA}, {kBoth, kQ, kE}, {kB, kL, kA}},
};

bool IsKeyKind(uint8_t kind) {
  return kind >= sckEqual && kind <= sckGreaterOrEqual;
}

// The kept condition answers for the dropped one's terms as well: it implies them.
void TakeOverOrigins(TQVXScanSearchCondition& kept, const TQVXScanSearchCondition& dropped) {
  kept.KeyOrigins.insert(kept.KeyOrigins.end(), dropped.KeyOrigins.begin(), dropped.KeyOrigins.end());
  kept.KeyNodes.insert(kept.KeyNodes.end(), dropped.KeyNodes.begin(), dropped.KeyNodes.end());
}

// Intersects B into A; true when A now stands for both.
bool Intersect(TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b,
               const TQVXConditionKeyCompare& compare, bool& empty) {
  const int32_t count = std::min(a.KeyFieldCount, b.KeyFieldCount);
  const int32_t order = compare(a.IndexID, a.KeyBuffer, b.KeyBuffer, count);
  switch (IntersectOutcome(a.Kind, b.Kind, order, a.KeyFieldCount, b.KeyFieldCount)) {
    case TQVXIntersectOutcome::KeepA:
      TakeOverOrigins(a, b);
      return true;
    case TQVXIntersectOutcome::TakeB: {
      std::vector<TQVXScanConditionExpression*> origins = a.KeyOrigins;
      std::vector<TQVXExprNode*> nodes = a.KeyNodes;
      a.Assign(b);
      a.KeyOrigins.insert(a.KeyOrigins.end(), origins.begin(), origins.end());
      a.KeyNodes.insert(a.KeyNodes.end(), nodes.begin(), nodes.end());
      return true;
    }
    case TQVXIntersectOutcome::MakeEqual:
      a.Kind = sckEqual;
      TakeOverOrigins(a, b);
      return true;
    case TQVXIntersectOutcome::Empty:
      empty = true;
      return true;
    case TQVXIntersectOutcome::Both:
      return false;
  }
  return false;
}

bool SameCondition(const TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b,
                   const TQVXConditionKeyCompare& compare) {
  return a.IndexID == b.IndexID && a.Kind != sckNone && a.Kind == b.Kind &&
         a.KeyFieldCount == b.KeyFieldCount && a.IndexOrder == b.IndexOrder &&
         compare(a.IndexID, a.KeyBuffer, b.KeyBuffer, a.KeyFieldCount) == 0;
}

}  // namespace

TQVXIntersectOutcome IntersectOutcome(uint8_t kind_a, uint8_t kind_b, int32_t order, int32_t key_fields_a,
                                      int32_t key_fields_b) {
  if (!IsKeyKind(kind_a) || !IsKeyKind(kind_b)) return TQVXIntersectOutcome::Both;
  const int32_t column = order < 0 ? 0 : order == 0 ? 1 : 2;
  const bool a_not_shorter = key_fields_a >= key_fields_b;
  const bool b_not_shorter = key_fields_b >= key_fields_a;
  switch (kCells[kind_a - 1][kind_b - 1][column]) {
    case kA:
      return TQVXIntersectOutcome::KeepA;
    case kB:
      return TQVXIntersectOutcome::TakeB;
    case kS:
      return key_fields_a <= key_fields_b ? TQVXIntersectOutcome::KeepA : TQVXIntersectOutcome::TakeB;
    case kL:
      return key_fields_a >= key_fields_b ? TQVXIntersectOutcome::KeepA : TQVXIntersectOutcome::TakeB;
    case kQ:
      return key_fields_a == key_fields_b ? TQVXIntersectOutcome::MakeEqual : TQVXIntersectOutcome::Both;
    case kE:
      return TQVXIntersectOutcome::Empty;
    case kBoth:
      return TQVXIntersectOutcome::Both;
    case kAIfALonger:
      return a_not_shorter ? TQVXIntersectOutcome::KeepA : TQVXIntersectOutcome::Both;
    case kEIfAShorter:
      return key_fields_a <= key_fields_b ? TQVXIntersectOutcome::Empty : TQVXIntersectOutcome::Both;
    case kBIfBLonger:
      return b_not_shorter ? TQVXIntersectOutcome::TakeB : TQVXIntersectOutcome::Both;
    case kEIfBShorter:
      return key_fields_b <= key_fields_a ? TQVXIntersectOutcome::Empty : TQVXIntersectOutcome::Both;
  }
  return TQVXIntersectOutcome::Both;
}

bool CanIntersectConditions(const TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b) {
  // Keys compared in the index's own order and keys compared by full values do not bound each
  // other where the two orders differ.
  if (a.IndexOrder != b.IndexOrder) return false;
  const auto strict = [](uint8_t kind) { return kind == sckLess || kind == sckGreater; };
  if (a.Kind == sckEqual && strict(b.Kind)) return a.KeyFieldCount >= b.KeyFieldCount;
  if (b.Kind == sckEqual && strict(a.Kind)) return b.KeyFieldCount >= a.KeyFieldCount;
  return true;
}

bool MergeIndexConditions(TQVXScanSearchConditionArray& conditions, const TQVXConditionKeyCompare& compare) {
  // A search on a table without a usable index has expression conditions alone, and each walk of
  // a kept tree merges them again: with nothing to intersect, they stay as they are, just as the
  // copies below would be (an expression condition without a key is copied whole).
  bool expressions_only = true;
  for (int32_t i = 0; i < conditions.Count() && expressions_only; ++i) {
    const TQVXScanSearchCondition& condition = *conditions.Item(i);
    expressions_only = condition.Node != nullptr && condition.KeyBuffer == nullptr;
  }
  if (expressions_only) return false;
  std::vector<int32_t> index_ids;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions.Item(i);
    if (condition.Node == nullptr &&
        std::find(index_ids.begin(), index_ids.end(), condition.IndexID) == index_ids.end()) {
      index_ids.push_back(condition.IndexID);
    }
  }
  TQVXScanSearchConditionArray result;
  bool empty = false;
  for (const int32_t index_id : index_ids) {
    const int32_t first_of_index = result.Count();
    for (int32_t i = 0; i < conditions.Count(); ++i) {
      TQVXScanSearchCondition& b = *conditions.Item(i);
      if (b.Node != nullptr || b.IndexID != index_id) continue;
      bool merged = false;
      for (int32_t j = first_of_index; j < result.Count(); ++j) {
        TQVXScanSearchCondition& a = *result.Item(j);
        if (!CanIntersectConditions(a, b)) continue;
        if (Intersect(a, b, compare, empty)) merged = true;
        if (empty) return true;
      }
      // Each condition is visited once, and the array it came from goes below.
      if (!merged) result.AddCondition(std::move(b));
    }
  }
  // A condition goes while an equal one remains.
  for (int32_t i = 0; i < result.Count();) {
    bool duplicate = false;
    for (int32_t j = i + 1; j < result.Count() && !duplicate; ++j) {
      duplicate = SameCondition(*result.Item(i), *result.Item(j), compare);
    }
    if (duplicate) {
      result.Delete(i);
    } else {
      ++i;
    }
  }
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TQVXScanSearchCondition& condition = *conditions.Item(i);
    if (condition.Node != nullptr) result.AddCondition(condition);
  }
  conditions.Swap(result);
  return false;
}

}  // namespace qvx
