// Set operations over the ports two vessels called at, checked against SQLite: UNION ALL,
// UNION, INTERSECT and EXCEPT, pairing by position and by name, and the column type that holds
// both sides.

#include "engine/core/qvx_exception.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/executor/ao_union.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

// Both vessels' tables share these three columns, so either side can select any of them by name.
const std::vector<FleetColumn> kCallColumns = {
    {"Port", data::ftString, 20}, {"Berth", data::ftInteger}, {"Draught", data::ftFloat}};

// Rotterdam at berth 4 appears twice with equal values, so operations without ALL must drop the
// repeat; houston 2 and rotterdam 4 also occur in BalticWindCalls, with a different Draught.
std::vector<FleetRow> NordicStarCalls() {
  return {{std::string("rotterdam"), int64_t{4}, 11.5},
          {std::string("houston"), int64_t{2}, 12.0},
          {std::string("rotterdam"), int64_t{4}, 11.5},
          {std::string("antwerp"), int64_t{7}, 10.0},
          {std::string("singapore"), int64_t{1}, 12.5}};
}

// santos occurs only here, so on Port;Berth INTERSECT gives rotterdam 4 and houston 2, EXCEPT
// gives antwerp 7 and singapore 1, and UNION on Port alone gives five ports.
std::vector<FleetRow> BalticWindCalls() {
  return {{std::string("rotterdam"), int64_t{4}, 9.0},
          {std::string("santos"), int64_t{3}, 2.5},
          {std::string("houston"), int64_t{2}, 8.0}};
}

struct SetCase {
  const char* title;
  TQVXSetOperationKind kind;
  // False keeps every row, as ALL does.
  bool remove_duplicates;
  // True pairs the columns by name instead of by position.
  bool corresponding;
  // The columns each side selects, ";"-separated.
  const char* left_columns;
  const char* right_columns;
  const char* sqlite;
};

// SetUp creates both vessels' tables in the store of the parameter before each test.
class SetOperationTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(GetParam(), "NordicStarCalls", kCallColumns, NordicStarCalls());
    CreateFleetTable(GetParam(), "BalticWindCalls", kCallColumns, BalticWindCalls());
  }
  // Builds one side as a projection over the named table; SplitFieldNames splits the ";"-separated
  // list, and the names are given in upper case while the tables were created as Port, Berth and
  // Draught.
  std::unique_ptr<TQVXAO> Side(const char* table_name, const std::string& columns) {
    auto projection = std::make_unique<TQVXAOTableExpr>(Scan(GetParam(), table_name));
    std::vector<TQVXSelectListItem> items;
    for (const std::string& name : SplitFieldNames(columns)) items.push_back(Column("", name));
    projection->ExpandSelectList(items, false);
    return projection;
  }
};

TEST_P(SetOperationTest, SetOperationsAgreeWithSqlite) {
  const std::vector<SetCase> cases = {
      {"UNION ALL keeps every row", skUnion, false, false, "PORT;BERTH", "PORT;BERTH",
       "SELECT Port, Berth FROM NordicStarCalls UNION ALL SELECT Port, Berth FROM BalticWindCalls"},
      {"UNION removes repeated rows", skUnion, true, false, "PORT;BERTH", "PORT;BERTH",
       "SELECT Port, Berth FROM NordicStarCalls UNION SELECT Port, Berth FROM BalticWindCalls"},
      {"UNION merges one column that repeats on both sides", skUnion, true, false, "PORT", "PORT",
       "SELECT Port FROM NordicStarCalls UNION SELECT Port FROM BalticWindCalls"},
      {"INTERSECT", skIntersect, true, false, "PORT;BERTH", "PORT;BERTH",
       "SELECT Port, Berth FROM NordicStarCalls INTERSECT SELECT Port, Berth FROM BalticWindCalls"},
      {"EXCEPT", skExcept, true, false, "PORT;BERTH", "PORT;BERTH",
       "SELECT Port, Berth FROM NordicStarCalls EXCEPT SELECT Port, Berth FROM BalticWindCalls"},
      {"pairs stop at the shorter list", skUnion, false, false, "PORT;BERTH", "PORT",
       "SELECT Port FROM NordicStarCalls UNION ALL SELECT Port FROM BalticWindCalls"},
      {"CORRESPONDING pairs by name", skUnion, true, true, "BERTH;PORT", "PORT;DRAUGHT",
       "SELECT Port FROM NordicStarCalls UNION SELECT Port FROM BalticWindCalls"},
      {"an integer column beside a float column holds both", skUnion, false, false, "BERTH", "DRAUGHT",
       "SELECT Berth FROM NordicStarCalls UNION ALL SELECT Draught FROM BalticWindCalls"},
  };
  for (const SetCase& test_case : cases) {
    // Without ALL the repeats go by the result table's unique index, or in the merge.
    for (const bool in_merge : {false, true}) {
      SCOPED_TRACE(std::string(test_case.title) + (in_merge ? ", repeats dropped in the merge" : ""));
      // The arguments are left side, right side, kind, two null arguments, the CORRESPONDING flag,
      // the flag that drops repeats, a null field list and the merge flag.
      TQVXAOUnion set_operation(Side("NordicStarCalls", test_case.left_columns),
                                Side("BalticWindCalls", test_case.right_columns), test_case.kind, nullptr,
                                nullptr, test_case.corresponding, test_case.remove_duplicates, nullptr,
                                in_merge);
      set_operation.Open(true, nullptr, nullptr);
      // No query orders its rows, so both lists are sorted before the comparison.
      EXPECT_EQ(Sorted(Rows(set_operation)), Sorted(OracleRows(test_case.sqlite)));
    }
  }
}

TEST_P(SetOperationTest, SidesWithoutAPairAreRefused) {
  TQVXFields empty;
  try {
    // An empty field list in the place where the cases pass null makes the constructor throw,
    // before any Open.
    TQVXAOUnion by_nothing(Side("NordicStarCalls", "PORT"), Side("BalticWindCalls", "PORT"), skUnion, nullptr,
                           nullptr, false, false, &empty);
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 10337);
  }
  try {
    // With CORRESPONDING set, a Port side beside a Berth side shares no column name, and the
    // constructor throws.
    TQVXAOUnion no_shared_name(Side("NordicStarCalls", "PORT"), Side("BalticWindCalls", "BERTH"), skUnion,
                               nullptr, nullptr, true, false, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 10339);
  }
}

TEST_P(SetOperationTest, AnUnknownKindIsRefused) {
  // 3 is cast to the kind enum; the test names no constant for it.
  const auto unknown_kind = static_cast<TQVXSetOperationKind>(3);
  try {
    // The constructor and Open are both inside the try, so the error can come from either one.
    TQVXAOUnion set_operation(Side("NordicStarCalls", "PORT"), Side("BalticWindCalls", "PORT"), unknown_kind,
                              nullptr, nullptr, false, true, nullptr);
    set_operation.Open(true, nullptr, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 10336) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SetOperationTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));

}  // namespace
}  // namespace qvx::testing
