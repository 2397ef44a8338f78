#include "engine/statements/join_choice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/integer_array.h"
#include "engine/executor/ao_join_hash.h"
#include "engine/executor/ao_join_key_probe.h"
#include "engine/executor/ao_join_merge.h"
#include "engine/executor/ao_join_nested_loop.h"
#include "engine/expressions/expression.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

enum class TJoinWay : uint8_t { kNestedLoop, kMerge, kKeyProbe, kHash };

// A paired column as a child of the join holds it.
struct TPairedColumn {
  bool OnLeft = false;
  int32_t FieldNo = 0;
};

// A pair of columns, the left child's first.
struct TChildPair {
  int32_t LeftFieldNo = 0;
  int32_t RightFieldNo = 0;
};

// The pairs as the join will make them; false where a column is not found once or a pair does
// not join the two sides, which the join's construction refuses: any strategy serves then.
using TChildPairs = std::vector<TChildPair>;

bool AddChildPair(TPairedColumn first, TPairedColumn second, TChildPairs& pairs) {
  if (first.OnLeft == second.OnLeft) return false;
  if (!first.OnLeft) std::swap(first, second);
  pairs.push_back({first.FieldNo, second.FieldNo});
  return true;
}

// The column of either child that a named join column finds, as the join's own search finds it
// among the columns it passes through; nothing unhidden (the join does that as it pairs). Where
// the left child finds the column once, the right one is not asked: should it find the name too,
// the join refuses the pair, whatever its strategy.
bool FindPairedColumn(TQVXAO& left, TQVXAO& right, const TQVXSelectListItem& item, TPairedColumn& column) {
  TQVXIntegerArray matches(0, 10, 100);
  for (TQVXAO* child : {&left, &right}) {
    const int32_t count = child->FindFields(item.FieldName, item.TableName, false, &matches, true, false);
    if (count == 0) continue;
    column = {child == &left, matches[0]};
    return count == 1;
  }
  return false;
}

bool NamedChildPairs(TQVXAO& left, TQVXAO& right, bool natural, const TQVXFields& fields1,
                     const TQVXFields& fields2, TChildPairs& pairs) {
  if (natural) {
    for (int32_t r = 0; r < right.LinkCount(); ++r) {
      for (int32_t l = 0; l < left.LinkCount(); ++l) {
        if (rtl::AnsiUpperCase(left.Link(l).Name) != rtl::AnsiUpperCase(right.Link(r).Name)) continue;
        pairs.push_back({l, r});
        break;
      }
    }
    return true;
  }
  if (fields1.Count() != fields2.Count()) return false;
  for (int32_t i = 0; i < fields1.Count(); ++i) {
    TPairedColumn first;
    TPairedColumn second;
    if (!FindPairedColumn(left, right, fields1.Item(i), first) ||
        !FindPairedColumn(left, right, fields2.Item(i), second) || !AddChildPair(first, second, pairs))
      return false;
  }
  return true;
}

bool BoundChildPairs(const TQVXAO& left, const TQVXAO& right, std::span<const TQVXAOJoin::TLinkPair> pairs,
                     std::span<TChildPair> child_pairs) {
  const int32_t left_count = left.LinkCount();
  const int32_t link_count = left_count + right.LinkCount();
  const auto column_of = [left_count](int32_t link) {
    return link < left_count ? TPairedColumn{true, link} : TPairedColumn{false, link - left_count};
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    const TQVXAOJoin::TLinkPair& pair = pairs[i];
    if (pair.First < 0 || pair.First >= link_count || pair.Second < 0 || pair.Second >= link_count)
      return false;
    TPairedColumn first = column_of(pair.First);
    TPairedColumn second = column_of(pair.Second);
    if (first.OnLeft == second.OnLeft) return false;
    if (!first.OnLeft) std::swap(first, second);
    child_pairs[i] = {first.FieldNo, second.FieldNo};
  }
  return true;
}

// The fastest way the pairs and the scanned side allow; the join confirms the rest as it runs.
TJoinWay ChooseWay(TQVXJoinKind kind, TQVXAO& left, TQVXAO& right, std::span<const TChildPair> pairs,
                   const TQVXEngineOptions& options) {
  if (pairs.empty()) return TJoinWay::kNestedLoop;
  for (const TChildPair& pair : pairs)
    if (!TQVXAOJoin::PairMerges(left.Link(pair.LeftFieldNo).FieldType,
                                right.Link(pair.RightFieldNo).FieldType))
      return TJoinWay::kNestedLoop;
  const bool right_drives = kind == jkRight;
  TQVXAO& scanned = right_drives ? left : right;
  TQVXAO& driving = right_drives ? right : left;
  if (!TQVXAOJoin::SideReadsByKey(kind, scanned)) return TJoinWay::kMerge;
  for (const TChildPair& pair : pairs)
    if (!TQVXAOJoin::PairReadsByKey(left.Link(pair.LeftFieldNo).FieldType,
                                    right.Link(pair.RightFieldNo).FieldType))
      return TJoinWay::kMerge;
  if (options.HashJoinRowLimit <= 0 || !TQVXAOJoin::SideHashes(scanned)) return TJoinWay::kKeyProbe;
  for (const TChildPair& pair : pairs)
    if (!TQVXAOJoin::PairHashes(left.Link(pair.LeftFieldNo).FieldType,
                                right.Link(pair.RightFieldNo).FieldType, driving,
                                right_drives ? pair.RightFieldNo : pair.LeftFieldNo))
      return TJoinWay::kKeyProbe;
  return TJoinWay::kHash;
}

template <class... TArgs>
std::unique_ptr<TQVXAOJoin> MakeJoinOfWay(TJoinWay way, TArgs&&... args) {
  switch (way) {
    case TJoinWay::kNestedLoop:
      return std::make_unique<TQVXAONestedLoopJoin>(std::forward<TArgs>(args)...);
    case TJoinWay::kMerge:
      return std::make_unique<TQVXAOMergeJoin>(std::forward<TArgs>(args)...);
    case TJoinWay::kKeyProbe:
      return std::make_unique<TQVXAOKeyProbeJoin>(std::forward<TArgs>(args)...);
    case TJoinWay::kHash:
      break;
  }
  return std::make_unique<TQVXAOHashJoin>(std::forward<TArgs>(args)...);
}

void TakeOptions(TQVXAOJoin& join, const TQVXEngineOptions& options) {
  join.AllowPipeline(options.JoinPipeline);
  join.SetHashedRowLimit(options.HashJoinRowLimit);
  join.AllowHashRowScan(options.HashJoinRowScan);
  join.KeepKeyRuns(options.JoinKeyRunsKept);
}

}  // namespace

std::unique_ptr<TQVXAOJoin> MakeJoinOperator(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                                             TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                             const TQVXFields& fields2,
                                             std::unique_ptr<TQVXExpression> on_condition,
                                             const TQVXEngineOptions& options) {
  // As the join takes them: an ON whose terms all became join keys leaves nothing to test, and an
  // inner join with nothing to pair by is a cross join.
  const bool no_condition = !on_condition || on_condition->IsEmpty();
  const TQVXJoinKind effective_kind =
      kind == jkInner && no_condition && fields1.Count() == 0 && !natural ? jkCross : kind;
  TChildPairs pairs;
  // A join the construction refuses may take any way: the fastest one.
  TJoinWay way = TJoinWay::kHash;
  if (effective_kind == jkCross && !natural)
    way = TJoinWay::kNestedLoop;
  else if (NamedChildPairs(*left, *right, natural, fields1, fields2, pairs))
    way = ChooseWay(effective_kind, *left, *right, pairs, options);
  std::unique_ptr<TQVXAOJoin> join = MakeJoinOfWay(way, std::move(left), std::move(right), kind, natural,
                                                   fields1, fields2, std::move(on_condition));
  TakeOptions(*join, options);
  return join;
}

std::unique_ptr<TQVXAOJoin> MakeJoinOperator(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                                             std::span<const TQVXAOJoin::TLinkPair> pairs,
                                             const TQVXEngineOptions& options) {
  // The few pairs of a join are held in place: the tree of a statement makes many joins.
  constexpr size_t kPairsInPlace = 8;
  std::array<TChildPair, kPairsInPlace> pairs_in_place;
  std::vector<TChildPair> pairs_beyond;
  std::span<TChildPair> child_pairs(pairs_in_place.data(), std::min(pairs.size(), kPairsInPlace));
  if (pairs.size() > kPairsInPlace) {
    pairs_beyond.resize(pairs.size());
    child_pairs = pairs_beyond;
  }
  const TJoinWay way = BoundChildPairs(*left, *right, pairs, child_pairs)
                           ? ChooseWay(pairs.empty() ? jkCross : jkInner, *left, *right, child_pairs, options)
                           : TJoinWay::kHash;
  std::unique_ptr<TQVXAOJoin> join = MakeJoinOfWay(way, std::move(left), std::move(right), pairs);
  TakeOptions(*join, options);
  return join;
}

}  // namespace qvx
