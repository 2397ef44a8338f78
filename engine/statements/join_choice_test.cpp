// The join strategy chosen where the statement is planned (MakeJoinOperator), from the kind, the
// paired columns' types, the scanned side and the engine options: one case per way a choice goes.

#include "engine/statements/join_choice.h"

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/executor/ao_join_hash.h"
#include "engine/executor/ao_join_key_probe.h"
#include "engine/executor/ao_join_merge.h"
#include "engine/executor/ao_join_nested_loop.h"
#include "engine/statements/testing/operator_test_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

// The test's own names for the four join classes; WayName's table must list them in this same
// order, since it indexes by the enum's value.
enum class Way { kNestedLoop, kMerge, kKeyProbe, kHash };

// Comparing the names rather than the enum values makes a failing EXPECT_STREQ print the strategy
// in words.
const char* WayName(Way way) {
  static constexpr const char* kNames[] = {"nested loop", "merge", "key probe", "hash"};
  return kNames[static_cast<int>(way)];
}

// A dynamic_cast also succeeds for any class derived from the one asked for, so the checks go
// hash, key probe, then merge, each landing on the most specific of these the join is. Anything
// else must be the nested loop join, or the expectation fails.
Way WayOf(const TQVXAOJoin& join) {
  if (dynamic_cast<const TQVXAOHashJoin*>(&join) != nullptr) return Way::kHash;
  if (dynamic_cast<const TQVXAOKeyProbeJoin*>(&join) != nullptr) return Way::kKeyProbe;
  if (dynamic_cast<const TQVXAOMergeJoin*>(&join) != nullptr) return Way::kMerge;
  EXPECT_NE(dynamic_cast<const TQVXAONestedLoopJoin*>(&join), nullptr);
  return Way::kNestedLoop;
}

// Each key is written alias.column and split at its first dot: "e.EngineID" gives table e and
// field EngineID.
TQVXFields Columns(const std::vector<std::string>& keys) {
  TQVXFields fields;
  for (const std::string& key : keys) {
    TQVXSelectListItem item;
    const size_t dot = key.find('.');
    item.TableName = key.substr(0, dot);
    item.FieldName = key.substr(dot + 1);
    fields.Add(std::move(item));
  }
  return fields;
}

// Three memory tables with one row each. Samples offers an integer, a float and a string column to
// pair against Engines. Notes holds a memo, which puts a BLOB column on the scanned side.
class JoinChoiceTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(FleetStore::kMemory, "Engines",
                     {{"EngineID", data::ftInteger}, {"Make", data::ftString, 20}, {"Rating", data::ftFloat}},
                     {{int64_t{1}, std::string("man"), 1.5}});
    CreateFleetTable(FleetStore::kMemory, "Samples",
                     {{"SampleID", data::ftInteger},
                      {"EngineID", data::ftInteger},
                      {"Iron", data::ftFloat},
                      {"Code", data::ftString, 10}},
                     {{int64_t{10}, int64_t{1}, 1.5, std::string("1")}});
    CreateFleetTable(FleetStore::kMemory, "Notes", {{"EngineID", data::ftInteger}, {"Remark", data::ftMemo}},
                     {{int64_t{1}, std::string("liner wear")}});
  }
};

// Engines, aliased e, is always the left side; only the right table, the kind, the keys and the
// hash row limit vary from case to case.
TEST_F(JoinChoiceTest, TheKindThePairTypesAndTheScannedSideChooseTheStrategy) {
  struct ChoiceCase {
    const char* title;
    const char* right_table;
    TQVXJoinKind kind;
    std::vector<std::string> left_keys;
    std::vector<std::string> right_keys;
    int32_t hash_row_limit;
    Way way;
  };
  // The default HashJoinRowLimit, so most cases run as plain default options would. The case that
  // sets 0 lets no side into memory, which turns a hash choice into key probe.
  const int32_t limit = TQVXEngineOptions().HashJoinRowLimit;
  const std::vector<ChoiceCase> cases = {
      {"no pairs", "Samples", jkInner, {}, {}, limit, Way::kNestedLoop},
      {"a number against a text", "Samples", jkInner, {"e.EngineID"}, {"s.Code"}, limit, Way::kNestedLoop},
      {"one pair of another family among others",
       "Samples",
       jkLeft,
       {"e.EngineID", "e.EngineID"},
       {"s.EngineID", "s.Code"},
       limit,
       Way::kNestedLoop},
      {"texts", "Samples", jkInner, {"e.Make"}, {"s.Code"}, limit, Way::kMerge},
      {"a FULL join", "Samples", jkFull, {"e.EngineID"}, {"s.EngineID"}, limit, Way::kMerge},
      {"numbers of different base types", "Samples", jkInner, {"e.EngineID"}, {"s.Iron"}, limit, Way::kMerge},
      {"floating-point numbers", "Samples", jkInner, {"e.Rating"}, {"s.Iron"}, limit, Way::kKeyProbe},
      {"no side into memory", "Samples", jkLeft, {"e.EngineID"}, {"s.EngineID"}, 0, Way::kKeyProbe},
      // The memo is found as the join opens (below).
      {"a scanned side with a memo", "Notes", jkInner, {"e.EngineID"}, {"n.EngineID"}, limit, Way::kHash},
      {"whole numbers", "Samples", jkInner, {"e.EngineID"}, {"s.EngineID"}, limit, Way::kHash},
      {"whole numbers named right to left",
       "Samples",
       jkLeft,
       {"s.EngineID"},
       {"e.EngineID"},
       limit,
       Way::kHash},
      {"a RIGHT join, Left scanned", "Samples", jkRight, {"e.EngineID"}, {"s.EngineID"}, limit, Way::kHash},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.title);
    TQVXEngineOptions options;
    options.HashJoinRowLimit = c.hash_row_limit;
    // The alias is the right table's first letter in lower case, "Samples" giving 's' and "Notes"
    // 'n', to match the aliases written in right_keys.
    const std::string right_alias(1, static_cast<char>(c.right_table[0] - 'A' + 'a'));
    const auto join = MakeJoinOperator(Scan(FleetStore::kMemory, "Engines", "e"),
                                       Scan(FleetStore::kMemory, c.right_table, right_alias), c.kind, false,
                                       Columns(c.left_keys), Columns(c.right_keys), nullptr, options);
    EXPECT_STREQ(WayName(WayOf(*join)), WayName(c.way));
  }
}

// Planning cannot see the memo, so it picks the hash join. Opening finds the memo and reads Notes
// by key instead, as the plan note shows.
TEST_F(JoinChoiceTest, AHashJoinWhoseSideHoldsAMemoReadsItByKeyAsItRuns) {
  const auto join =
      MakeJoinOperator(Scan(FleetStore::kMemory, "Engines", "e"), Scan(FleetStore::kMemory, "Notes", "n"),
                       jkInner, false, Columns({"e.EngineID"}), Columns({"n.EngineID"}), nullptr);
  ASSERT_STREQ(WayName(WayOf(*join)), WayName(Way::kHash));
  // The fallback is decided as the join opens, so the checks below only hold after Open. Both
  // tables hold EngineID 1, so there is exactly one joined row before Eof.
  join->Open(true, nullptr, nullptr);
  join->First();
  ASSERT_FALSE(join->Eof());
  EXPECT_FALSE(join->ScannedSideInMemory());
  EXPECT_EQ(join->PlanNote().Strategy, TQVXPlanStrategy::kJoinKeyProbe);
  join->Next();
  EXPECT_TRUE(join->Eof());
}

// Engines and Samples share only the name EngineID, an integer on both sides, so NATURAL yields
// one whole-number pair and chooses hash.
TEST_F(JoinChoiceTest, NaturalAndBoundPairsChooseAsNamedOnesDo) {
  const auto natural =
      MakeJoinOperator(Scan(FleetStore::kMemory, "Engines", "e"), Scan(FleetStore::kMemory, "Samples", "s"),
                       jkInner, true, TQVXFields(), TQVXFields(), nullptr);
  EXPECT_STREQ(WayName(WayOf(*natural)), WayName(Way::kHash));
  // Engines' links come first (EngineID, Make, Rating), then Samples' (SampleID, EngineID, ...).
  const struct {
    const char* title;
    std::vector<TQVXAOJoin::TLinkPair> pairs;
    Way way;
  } bound_cases[] = {
      {"whole numbers", {{0, 4}}, Way::kHash},
      {"scanned column first", {{4, 0}}, Way::kHash},
      {"a number against a text", {{0, 6}}, Way::kNestedLoop},
      {"no pairs", {}, Way::kNestedLoop},
  };
  // Link numbers count Engines' three columns first: 0 is e.EngineID, 4 is s.EngineID (3 + 1) and
  // 6 is s.Code (3 + 3). ChooseWay swaps {4, 0} so the left link comes first. An empty list makes
  // the join a cross join.
  for (const auto& c : bound_cases) {
    SCOPED_TRACE(c.title);
    const auto join =
        MakeJoinOperator(Scan(FleetStore::kMemory, "Engines", "e"), Scan(FleetStore::kMemory, "Samples", "s"),
                         std::span<const TQVXAOJoin::TLinkPair>(c.pairs));
    EXPECT_STREQ(WayName(WayOf(*join)), WayName(c.way));
  }
}

}  // namespace
}  // namespace qvx::testing
