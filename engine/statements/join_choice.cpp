#include "engine/statements/join_choice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/integer_array.h"
#include "engine/executor/ao_join_hash.h"
#include "engine/executor/ao_join_key_probe.h"
#include "engine/executor/ao_join_merge.h"
#include "engine/executor/ao_join_nested_loop.h"
#include "engine/executor/ao_names.h"
#include "engine/expressions/expression.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

enum class TJoinWay : uint8_t { kNestedLoop, kMerge, kKeyProbe, kHash };

// The first link named name among those the join will pass through (the left child's first), as
// the join's own search by name finds it among its links; -1 for none.
int32_t FirstPassedLinkNamed(const TQVXAO& left, const TQVXAO& right, std::string_view name) {
  for (int32_t i = 0; i < left.LinkCount(); ++i)
    if (SameName(left.Link(i).Name, name)) return i;
  for (int32_t i = 0; i < right.LinkCount(); ++i)
    if (SameName(right.Link(i).Name, name)) return left.LinkCount() + i;
  return -1;
}

// The link of the join (the left child's links first) that a named join column finds, found as
// the join's own search would find it and unhiding what that search unhides below it: each
// child's columns of the name, and, for a name with no table, the first link of the join that
// has it. -1 where that is not exactly one link: the join then searches itself, and refuses.
int32_t FindJoinLink(TQVXAO& left, TQVXAO& right, const TQVXSelectListItem& item) {
  TQVXIntegerArray matches(0, 10, 100);
  const int32_t left_count = left.FindFields(item.FieldName, item.TableName, true, &matches, false, false);
  const int32_t right_count = right.FindFields(item.FieldName, item.TableName, true, &matches, false, false);
  int32_t link = -1;
  if (left_count + right_count == 1) link = left_count == 1 ? matches[0] : left.LinkCount() + matches[0];
  if (left_count + right_count > 1) return -1;
  // A join has no table name of its own: only a name with none is sought among its links too.
  if (item.TableName.empty()) {
    const int32_t named = FirstPassedLinkNamed(left, right, item.FieldName);
    if (named >= 0 && link >= 0 && named != link) return -1;
    if (named >= 0) link = named;
  }
  return link;
}

// The named pairs (lists of one length) as links of the join; false where the join's own search
// would find other than one link for a column, left to the join to refuse.
bool FindJoinLinks(TQVXAO& left, TQVXAO& right, const TQVXFields& fields1, const TQVXFields& fields2,
                   std::span<TQVXAOJoin::TLinkPair> pairs) {
  for (int32_t i = 0; i < fields1.Count(); ++i) {
    const int32_t first = FindJoinLink(left, right, fields1.Item(i));
    if (first < 0) return false;
    pairs[static_cast<size_t>(i)].First = first;
  }
  for (int32_t i = 0; i < fields2.Count(); ++i) {
    const int32_t second = FindJoinLink(left, right, fields2.Item(i));
    if (second < 0) return false;
    pairs[static_cast<size_t>(i)].Second = second;
  }
  return true;
}

// NATURAL pairs: each right column with the first left column of its name, as links of the join.
void NaturalLinkPairs(const TQVXAO& left, const TQVXAO& right, std::vector<TQVXAOJoin::TLinkPair>& pairs) {
  const int32_t left_count = left.LinkCount();
  for (int32_t r = 0; r < right.LinkCount(); ++r) {
    for (int32_t l = 0; l < left_count; ++l) {
      if (rtl::AnsiUpperCase(left.Link(l).Name) != rtl::AnsiUpperCase(right.Link(r).Name)) continue;
      pairs.push_back({l, left_count + r});
      break;
    }
  }
}

// The fastest way the pairs (links of the join, the left child's first) and the scanned side
// allow; the join confirms the rest as it runs. Nothing where a pair is no two links of the
// join's, one of each side, which the join refuses.
std::optional<TJoinWay> ChooseWay(TQVXJoinKind kind, TQVXAO& left, TQVXAO& right,
                                  std::span<const TQVXAOJoin::TLinkPair> pairs,
                                  const TQVXEngineOptions& options) {
  const int32_t left_count = left.LinkCount();
  const int32_t link_count = left_count + right.LinkCount();
  bool merged = true;
  bool read_by_key = true;
  bool hashed = true;
  for (const TQVXAOJoin::TLinkPair& pair : pairs) {
    int32_t first = pair.First;
    int32_t second = pair.Second;
    if (first < 0 || first >= link_count || second < 0 || second >= link_count) return std::nullopt;
    if ((first < left_count) == (second < left_count)) return std::nullopt;
    if (first >= left_count) std::swap(first, second);
    const TQVXAOJoin::TPairWays ways =
        TQVXAOJoin::PairWays(left.Link(first).FieldType, right.Link(second - left_count).FieldType);
    merged = merged && ways.Merges;
    read_by_key = read_by_key && ways.ReadsByKey;
    hashed = hashed && ways.KeysHash;
  }
  if (pairs.empty() || !merged) return TJoinWay::kNestedLoop;
  if (!read_by_key || !TQVXAOJoin::SideReadsByKey(kind, kind == jkRight ? left : right))
    return TJoinWay::kMerge;
  // What only a walk of the columns tells (a driving column that is no table field, a BLOB column
  // on the scanned side) the hash join finds as it opens, and reads by key then, as it does for a
  // side too large.
  return options.HashJoinRowLimit > 0 && hashed ? TJoinWay::kHash : TJoinWay::kKeyProbe;
}

bool ReadsByKey(TJoinWay way) {
  return way == TJoinWay::kKeyProbe || way == TJoinWay::kHash;
}

// A join's few pairs, held in place: the tree of a statement makes many joins.
template <class TPair>
class TPairsInPlace {
 public:
  std::span<TPair> Resize(size_t count) {
    if (count <= in_place_.size()) return std::span<TPair>(in_place_.data(), count);
    beyond_.resize(count);
    return beyond_;
  }

 private:
  std::array<TPair, 8> in_place_{};
  std::vector<TPair> beyond_;
};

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
  TJoinWay way = TJoinWay::kNestedLoop;
  if (effective_kind != jkCross && !natural) {
    TPairsInPlace<TQVXAOJoin::TLinkPair> link_pairs;
    const std::span<TQVXAOJoin::TLinkPair> links = link_pairs.Resize(static_cast<size_t>(fields1.Count()));
    std::optional<TJoinWay> chosen;
    if (fields1.Count() == fields2.Count() && FindJoinLinks(*left, *right, fields1, fields2, links) &&
        (chosen = ChooseWay(effective_kind, *left, *right, links, options))) {
      // Found once here, the pairs go to the join as found.
      const TQVXAOJoin::TFoundPairs found{effective_kind, links, ReadsByKey(*chosen)};
      std::unique_ptr<TQVXAOJoin> join =
          MakeJoinOfWay(*chosen, std::move(left), std::move(right), found, std::move(on_condition));
      TakeOptions(*join, options);
      return join;
    }
    // The join's own search raises what it finds wrong; a join it refuses may take any way.
    way = TJoinWay::kHash;
  } else if (natural) {
    std::vector<TQVXAOJoin::TLinkPair> pairs;
    NaturalLinkPairs(*left, *right, pairs);
    way = ChooseWay(effective_kind, *left, *right, pairs, options).value_or(TJoinWay::kHash);
  }
  std::unique_ptr<TQVXAOJoin> join = MakeJoinOfWay(way, std::move(left), std::move(right), kind, natural,
                                                   fields1, fields2, std::move(on_condition));
  TakeOptions(*join, options);
  return join;
}

std::unique_ptr<TQVXAOJoin> MakeJoinOperator(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                                             std::span<const TQVXAOJoin::TLinkPair> pairs,
                                             const TQVXEngineOptions& options) {
  const TQVXJoinKind kind = pairs.empty() ? jkCross : jkInner;
  // Pairs the join refuses may take any way.
  const std::optional<TJoinWay> chosen = ChooseWay(kind, *left, *right, pairs, options);
  const TJoinWay way = chosen.value_or(TJoinWay::kHash);
  const TQVXAOJoin::TFoundPairs found{kind, pairs, chosen && ReadsByKey(way)};
  std::unique_ptr<TQVXAOJoin> join = MakeJoinOfWay(way, std::move(left), std::move(right), found, nullptr);
  TakeOptions(*join, options);
  return join;
}

}  // namespace qvx
