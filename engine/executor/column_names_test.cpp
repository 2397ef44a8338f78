// Names of output columns: repeated names are extended to X, X_1, X_12, and unnamed computed
// columns are named "Expr" and a number that a seeded generator repeats.
#include "engine/executor/column_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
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
