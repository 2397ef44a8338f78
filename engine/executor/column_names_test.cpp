// Names of output columns: repeated names are extended to X, X_1, X_12, and unnamed computed
// columns are named "Expr" and a number that a seeded generator repeats.
#include "engine/executor/column_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random_name.h"

namespace qvx {
namespace {

TEST(ColumnNames, RepeatedNamesAreExtendedUntilUnique) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> unique;
  };
  const Case cases[] = {
      {{"EngineID", "Iron", "BN"}, {"EngineID", "Iron", "BN"}},
      // Two joined tables with ID, then a third.
      {{"ID", "ID", "ID"}, {"ID", "ID_1", "ID_12"}},
      {{"ID", "ID", "ID", "ID", "ID"}, {"ID", "ID_1", "ID_12", "ID_123", "ID_1234"}},
      // Names equal ignoring case and keep their own spelling.
      {{"SampleID", "sampleid", "SAMPLEID"}, {"SampleID", "sampleid_1", "SAMPLEID_12"}},
      {{"\xC3\x96lstand", "\xC3\xB6lstand", "OLSTAND"}, {"\xC3\x96lstand", "\xC3\xB6lstand_1", "OLSTAND"}},
      // An extension that another column already has is extended further.
      {{"Water", "Water_1", "Water"}, {"Water", "Water_1", "Water_12"}},
      {{"Water", "Water", "Water_1"}, {"Water", "Water_1", "Water_1_1"}},
      {{}, {}},
      // The columns of a join of many tables, looked up by hash rather than each against all.
      {{"ID", "a", "ID", "b", "id", "c", "ID_1", "d", "e", "f", "g", "h", "ID", "Id_12"},
       {"ID", "a", "ID_1", "b", "id_12", "c", "ID_1_1", "d", "e", "f", "g", "h", "ID_123", "Id_12_1"}},
      {{"\xC3\x96lstand", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "\xC3\xB6lstand", "OLSTAND"},
       {"\xC3\x96lstand", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "\xC3\xB6lstand_1", "OLSTAND"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.names;
    MakeNamesUnique(names);
    EXPECT_EQ(names, c.unique);
  }
}

TEST(ColumnNames, NamesAddedBehindHeldOnesMatchTheWholeListMadeUnique) {
  // A join's columns: its left child's, made unique before, then its right child's. Adding the
  // parts one after another must give the names the whole list gets at once.
  const std::vector<std::vector<std::string>> parts_cases[] = {
      {{"ID", "a"}, {"ID", "b"}, {"id", "c"}, {"ID_1", "d", "ID", "Id_12"}},
      {{"Water", "Water"}, {"Water_1"}, {"water_1", "WATER_1_1"}},
      {{"k"}, {}, {"K", "k_1", "k"}},
      // Enough names that the set grows past its first table more than once.
      {{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"},
       {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"},
       {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"},
       {"c0_1", "c1_1", "c0", "c1", "c0_12", "x", "y", "z", "c0", "c0"}},
  };
  for (const auto& parts : parts_cases) {
    std::vector<std::string> whole;
    for (const auto& part : parts) whole.insert(whole.end(), part.begin(), part.end());
    MakeNamesUnique(whole);
    TQVXUniqueNames held;
    std::vector<std::string> added;
    for (auto part : parts) {
      ASSERT_TRUE(held.AddAll(part));
      added.insert(added.end(), part.begin(), part.end());
    }
    EXPECT_EQ(added, whole);
    EXPECT_EQ(held.Count(), whole.size());
  }
}

TEST(ColumnNames, NamesBeyondAsciiAreNotHeld) {
  TQVXUniqueNames held;
  std::vector<std::string> first = {"ID", "Name"};
  ASSERT_TRUE(held.AddAll(first));
  std::vector<std::string> second = {"ID", "\xC3\x96lstand"};
  EXPECT_FALSE(held.AddAll(second));
  EXPECT_EQ(second, (std::vector<std::string>{"ID", "\xC3\x96lstand"}));
  EXPECT_EQ(held.Count(), 2u);
}

TEST(ColumnNames, HeldNamesAreFoundWhereTheyStandIgnoringCase) {
  TQVXUniqueNames held;
  EXPECT_EQ(held.Find("ID"), -1);
  std::vector<std::string> first = {"ID", "VesselName"};
  std::vector<std::string> second = {"id", "EngineRoomID"};
  ASSERT_TRUE(held.AddAll(first));
  ASSERT_TRUE(held.AddAll(second));
  // The second "id" was extended to id_1; a name that is not ASCII is never found, even one
  // whose upper case is ASCII (a dotless i then d).
  const std::string dotless_id = std::string("\xC4\xB1") + "d";
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"ID", 0},          {"vesselname", 1}, {"ID_1", 2},      {"ENGINEROOMID", 3},
      {"EngineRoom", -1}, {"", -1},          {dotless_id, -1},
  };
  for (const auto& [name, position] : cases) EXPECT_EQ(held.Find(name), position) << name;
}

TEST(ColumnNames, NameFilterLetsThroughEveryNameItHolds) {
  const std::vector<std::string> held = {"ID", "VesselName", "EngineRoomID", "Iron_1"};
  TQVXNameFilter filter;
  for (const std::string& name : held) filter.Add(name);
  for (const std::string& name : held) {
    EXPECT_TRUE(filter.MayHold(TQVXNameFilter::TProbe(name))) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    EXPECT_TRUE(filter.MayHold(TQVXNameFilter::TProbe(upper))) << upper;
  }
  // An empty filter holds no ASCII name; a name that is not ASCII (and an empty one) passes any
  // filter, and a filter that holds one passes every name.
  TQVXNameFilter empty;
  EXPECT_FALSE(empty.MayHold(TQVXNameFilter::TProbe("ID")));
  EXPECT_TRUE(empty.MayHold(TQVXNameFilter::TProbe(std::string("\xC4\xB1") + "d")));
  EXPECT_TRUE(empty.MayHold(TQVXNameFilter::TProbe("")));
  TQVXNameFilter beyond_ascii;
  beyond_ascii.Add("\xC3\x96lstand");
  EXPECT_TRUE(beyond_ascii.MayHold(TQVXNameFilter::TProbe("Iron")));
  TQVXNameFilter joined;
  joined.Add(beyond_ascii);
  EXPECT_TRUE(joined.MayHold(TQVXNameFilter::TProbe("Iron")));
}

TEST(ColumnNames, UnnamedColumnsAreNamedExprAndStableUnderASeed) {
  const auto three_names = [] {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(MakeExpressionName());
    return names;
  };
  SeedRandomNames(20260101);
  const std::vector<std::string> names = three_names();
  for (const std::string& name : names) {
    ASSERT_EQ(name.rfind("Expr", 0), 0u) << name;
    const std::string digits = name.substr(4);
    ASSERT_FALSE(digits.empty());
    EXPECT_LE(digits.size(), 6u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
  SeedRandomNames(20260101);
  EXPECT_EQ(three_names(), names);
}

}  // namespace
}  // namespace qvx
