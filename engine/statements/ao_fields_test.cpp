// The column bookkeeping of the operators: names of repeated and unnamed columns, finding
// columns through nested joins, the errors of the select list and of ORDER BY by number, and the
// index conditions planned over a real operator tree.

#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

class OperatorFieldsTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(FleetStore::kMemory, "Vessels", kVesselColumns,
                     {{int64_t{1}, std::string("nordic star")}, {int64_t{2}, std::string("baltic wind")}});
    CreateFleetTable(FleetStore::kMemory, "EngineRooms", kEngineRoomColumns,
                     {{int64_t{10}, int64_t{1}}, {int64_t{11}, int64_t{2}}, {int64_t{12}, int64_t{2}}});
    CreateFleetTable(FleetStore::kMemory, "OilSamples", kOilSampleColumns,
                     {{int64_t{100}, int64_t{10}}, {int64_t{101}, int64_t{12}}, {int64_t{102}, int64_t{12}}});
    CreateFleetTable(FleetStore::kMemory, "Audits", kAuditColumns,
                     {{int64_t{1000}, int64_t{101}}, {int64_t{1001}, int64_t{102}}});
  }

  // ((Vessels v JOIN EngineRooms r) JOIN OilSamples o) JOIN Audits a, each on its parent's ID.
  std::unique_ptr<TQVXAOJoin> ThreeNestedJoins() {
    auto rooms = MakeJoinOperator(Scan(FleetStore::kMemory, "Vessels", "v"),
                                  Scan(FleetStore::kMemory, "EngineRooms", "r"), jkInner, false,
                                  OneColumn("v", "ID"), OneColumn("r", "VesselID"), nullptr);
    auto samples = MakeJoinOperator(std::move(rooms), Scan(FleetStore::kMemory, "OilSamples", "o"), jkInner,
                                    false, OneColumn("r", "ID"), OneColumn("o", "EngineRoomID"), nullptr);
    return MakeJoinOperator(std::move(samples), Scan(FleetStore::kMemory, "Audits", "a"), jkInner, false,
                            OneColumn("o", "ID"), OneColumn("a", "OilSampleID"), nullptr);
  }
};

TEST_F(OperatorFieldsTest, ThreeNestedJoinsNameTheirRepeatedColumnsAndFindThemByTable) {
  std::unique_ptr<TQVXAOJoin> audits = ThreeNestedJoins();
  std::vector<std::string> names;
  for (int32_t i = 0; i < audits->LinkCount(); ++i) names.push_back(audits->Link(i).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "VesselName", "ID_1", "VesselID", "ID_12", "EngineRoomID",
                                             "ID_123", "OilSampleID"}));
  // The join columns were unhidden on the way; the others stay hidden until selected.
  EXPECT_FALSE(audits->Link(0).Hidden);
  EXPECT_TRUE(audits->Link(1).Hidden);
  EXPECT_TRUE(audits->Link(6).Hidden);
  EXPECT_FALSE(audits->Link(7).Hidden);

  // An unqualified ID is ambiguous four times over; each table's ID is found once through it.
  EXPECT_EQ(audits->FindFields("ID", "", false, nullptr, false, false), 4);
  for (const char* alias : {"v", "r", "o", "a"}) {
    TQVXIntegerArray found(0, 10, 100);
    EXPECT_EQ(audits->FindFields("ID", alias, false, &found, false, false), 1) << alias;
  }
  // A join's own unique name finds its column.
  TQVXIntegerArray own(0, 10, 100);
  EXPECT_EQ(audits->FindFields("ID_12", "", false, &own, false, false), 1);
  EXPECT_EQ(own[0], 4);

  // Selecting v.VesselName unhides it here and in the joins below, not the other hidden column.
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("v", "VesselName", "Vessel"));
  items.push_back(Column("o", "ID", "SampleID"));
  audits->ExpandSelectList(items, false);
  EXPECT_FALSE(audits->Link(1).Hidden);
  EXPECT_TRUE(audits->Link(6).Hidden);
  EXPECT_EQ(audits->GetSelectDisplayName(0), "Vessel");
  EXPECT_EQ(audits->GetSelectDisplayName(1), "SampleID");
  audits->Open(true, nullptr, nullptr);
  EXPECT_EQ(Sorted(Rows(*audits)), (std::vector<std::string>{"baltic wind|101", "baltic wind|102"}));
}

TEST_F(OperatorFieldsTest, JoinsOfEveryShapeNameTheirColumnsAsTheWholeListMadeUnique) {
  // A join carries on from its left child's unique names; a right child that is a join, or a
  // name beyond ASCII (compared without regard to case by the collator's rules), must still give
  // the names of all the columns below made unique in one go.
  CreateFleetTable(
      FleetStore::kMemory, "Readings",
      {{"ID", data::ftInteger}, {"EngineRoomID", data::ftInteger}, {"\xC3\x96lstand", data::ftInteger}},
      {{int64_t{500}, int64_t{12}, int64_t{7}}});
  CreateFleetTable(
      FleetStore::kMemory, "Gauges",
      {{"ID", data::ftInteger}, {"ReadingID", data::ftInteger}, {"\xC3\xB6lstand", data::ftInteger}},
      {{int64_t{900}, int64_t{500}, int64_t{8}}});
  const auto join = [](std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, const char* left_table,
                       const char* left_column, const char* right_table, const char* right_column) {
    return MakeJoinOperator(std::move(left), std::move(right), jkInner, false,
                            OneColumn(left_table, left_column), OneColumn(right_table, right_column),
                            nullptr);
  };
  const auto names_of = [](const TQVXAO& op) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < op.LinkCount(); ++i) names.push_back(op.Link(i).Name);
    return names;
  };
  // (v JOIN r) JOIN (o JOIN a): the right child's own ID_1 is not what the join above names it.
  auto rooms = join(Scan(FleetStore::kMemory, "Vessels", "v"), Scan(FleetStore::kMemory, "EngineRooms", "r"),
                    "v", "ID", "r", "VesselID");
  auto audits = join(Scan(FleetStore::kMemory, "OilSamples", "o"), Scan(FleetStore::kMemory, "Audits", "a"),
                     "o", "ID", "a", "OilSampleID");
  auto bushy = join(std::move(rooms), std::move(audits), "r", "ID", "o", "EngineRoomID");
  EXPECT_EQ(names_of(*bushy), (std::vector<std::string>{"ID", "VesselName", "ID_1", "VesselID", "ID_12",
                                                        "EngineRoomID", "ID_123", "OilSampleID"}));
  // A search by name finds a column by any join's own name for it on the way up: ID_1 is r.ID
  // here and in the left join, and a.ID in the right one. A name beyond ASCII may equal ASCII
  // ones (a dotless i then d is ID in upper case).
  const std::vector<std::pair<std::string, std::vector<int32_t>>> searches = {
      {"ID_1", {2, 6}},
      {"id_123", {6}},
      {"ID_12", {4}},
      {"id", {0, 2, 4, 6}},
      {"Missing", {}},
      {"OilSampleID", {7}},
      {std::string("\xC4\xB1") + "d", {0, 2, 4, 6}},
  };
  for (const auto& [name, expected] : searches) {
    TQVXIntegerArray found(0, 10, 100);
    bushy->FindFields(name, "", false, &found, false, false);
    EXPECT_EQ(std::vector<int32_t>(found.Items(), found.Items() + found.Count()), expected) << name;
  }
  bushy->Open(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*bushy).size(), 2u);

  // ((v JOIN r) JOIN Readings g) JOIN Gauges u, then Audits: a name beyond ASCII halfway up.
  rooms = join(Scan(FleetStore::kMemory, "Vessels", "v"), Scan(FleetStore::kMemory, "EngineRooms", "r"), "v",
               "ID", "r", "VesselID");
  auto readings =
      join(std::move(rooms), Scan(FleetStore::kMemory, "Readings", "g"), "r", "ID", "g", "EngineRoomID");
  auto gauges =
      join(std::move(readings), Scan(FleetStore::kMemory, "Gauges", "u"), "g", "ID", "u", "ReadingID");
  auto samples =
      join(std::move(gauges), Scan(FleetStore::kMemory, "OilSamples", "o"), "r", "ID", "o", "EngineRoomID");
  EXPECT_EQ(names_of(*samples),
            (std::vector<std::string>{"ID", "VesselName", "ID_1", "VesselID", "ID_12", "EngineRoomID",
                                      "\xC3\x96lstand", "ID_123", "ReadingID", "\xC3\xB6lstand_1", "ID_1234",
                                      "EngineRoomID_1"}));
  samples->Open(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*samples).size(), 2u);
}

TEST_F(OperatorFieldsTest, UnnamedExpressionsGetExprNamesThatASeedRepeats) {
  auto names_of_three = [&] {
    auto projection = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "Vessels"));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Computed("ID + 1"));
    items.push_back(Computed("ID * 2"));
    items.push_back(Computed("ID - 3"));
    projection->ExpandSelectList(items, false);
    std::vector<std::string> names;
    for (int32_t i = 0; i < projection->VisibleColumns().Count(); ++i)
      names.push_back(projection->Link(projection->VisibleColumns()[i]).Name);
    return names;
  };
  SeedRandomNames(2718);
  const std::vector<std::string> first = names_of_three();
  SeedRandomNames(2718);
  EXPECT_EQ(names_of_three(), first);
  ASSERT_EQ(first.size(), 3u);
  for (const std::string& name : first) EXPECT_EQ(name.rfind("Expr", 0), 0u) << name;
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  EXPECT_NE(first[0], first[2]);
}

TEST_F(OperatorFieldsTest, DistinctComputesEachColumnOnceARowSoRowNumCountsEveryRowOnce) {
  auto numbered = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "EngineRooms"));
  std::vector<TQVXSelectListItem> items;
  items.push_back(Computed("ROWNUM", "RowNo"));
  items.push_back(Column("", "VesselID"));
  numbered->ExpandSelectList(items, true);
  numbered->Open(true, nullptr, nullptr);
  // The two rooms of vessel 2 differ in their row numbers, which run 1, 2, 3 without a gap.
  EXPECT_EQ(Sorted(Rows(*numbered)), (std::vector<std::string>{"1|1", "2|2", "3|2"}));

  auto zeros = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "EngineRooms"));
  std::vector<TQVXSelectListItem> zero_items;
  zero_items.push_back(Computed("VesselID * 0", "Zero"));
  zeros->ExpandSelectList(zero_items, true);
  zeros->Open(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*zeros), (std::vector<std::string>{"0"}));
}

TEST_F(OperatorFieldsTest, SelectListAndOrderByNumberErrors) {
  auto projection = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "Vessels"));
  std::vector<TQVXSelectListItem> unknown;
  unknown.push_back(Column("", "Tonnage"));
  try {
    projection->ExpandSelectList(unknown, false);
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 10305);
  }
  std::vector<TQVXSelectListItem> two;
  two.push_back(Column("", "ID"));
  two.push_back(Column("", "VesselName"));
  auto named = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "Vessels"));
  named->ExpandSelectList(two, false);
  for (int32_t position : {-1, 2}) {
    try {
      named->GetSelectDisplayName(position);
      ADD_FAILURE() << "no error for " << position;
    } catch (const EQVXException& error) {
      EXPECT_EQ(error.NativeError(), 20243);
      EXPECT_NE(std::string(error.what()).find(std::to_string(position + 1)), std::string::npos)
          << error.what();
    }
  }
}

TEST_F(OperatorFieldsTest, OuterJoinsReadNullFromTheirNullSideAlsoInComputedColumns) {
  auto join = MakeJoinOperator(Scan(FleetStore::kMemory, "Vessels", "v"),
                               Scan(FleetStore::kMemory, "EngineRooms", "r"), jkLeft, false,
                               OneColumn("v", "ID"), OneColumn("r", "ID"), nullptr);
  auto projection = std::make_unique<TQVXAOTableExpr>(std::move(join));
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("", "VesselName"));
  items.push_back(Computed("VesselID + 1", "NextVessel"));
  projection->ExpandSelectList(items, false);
  projection->Open(true, nullptr, nullptr);
  EXPECT_EQ(Sorted(Rows(*projection)), (std::vector<std::string>{"baltic wind|NULL", "nordic star|NULL"}));
}

TEST_F(OperatorFieldsTest, WhereTermsSinkToTheirTablesAndJoinEqualitiesStay) {
  auto join = MakeJoinOperator(Scan(FleetStore::kMemory, "Vessels", "v"),
                               Scan(FleetStore::kMemory, "EngineRooms", "r"), jkCross, false, TQVXFields(),
                               TQVXFields(), nullptr);
  std::unique_ptr<TQVXExpression> where =
      ParseConditionText("v.ID = r.VesselID AND r.ID > 10 AND v.ID = v.ID");
  TQVXFields firsts, seconds;
  EXPECT_EQ(where->ExtractJoinFields(join->Left(), join->Right(), firsts, seconds), 1);
  where->PushDownConditions(join.get(), nullptr, nullptr, true, false);
  EXPECT_TRUE(where->IsEmpty());
  EXPECT_NE(join->Left()->Condition(), nullptr);
  EXPECT_NE(join->Right()->Condition(), nullptr);
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("r", "ID"));
  join->ExpandSelectList(items, false);
  join->Open(true, nullptr, nullptr);
  EXPECT_EQ(Sorted(Rows(*join)), (std::vector<std::string>{"11", "11", "12", "12"}));
}

TEST_F(OperatorFieldsTest, ATemporaryResultTableGoesWithItsOperator) {
  auto projection = std::make_unique<TQVXAOTableExpr>(Scan(FleetStore::kMemory, "Vessels"));
  std::vector<TQVXSelectListItem> items;
  items.push_back(Column("", "VesselName"));
  projection->ExpandSelectList(items, false);
  projection->Open(true, nullptr, nullptr);
  const std::string name = projection->ResultTable()->TableName();
  EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
  auto exists = [&] {
    TQVXTable probe;
    probe.SetDatabaseName("TEMP");
    probe.SetTableName(name);
    return probe.Exists();
  };
  EXPECT_TRUE(exists());
  projection.reset();
  EXPECT_FALSE(exists());
}

TEST_F(OperatorFieldsTest, AnUnqualifiedColumnOfBothJoinedTablesIsAmbiguous) {
  auto join = MakeJoinOperator(Scan(FleetStore::kMemory, "Vessels", "v"),
                               Scan(FleetStore::kMemory, "EngineRooms", "r"), jkCross, false, TQVXFields(),
                               TQVXFields(), nullptr);
  std::unique_ptr<TQVXExpression> where = ParseConditionText("ID = VesselID");
  TQVXFields firsts, seconds;
  try {
    where->ExtractJoinFields(join->Left(), join->Right(), firsts, seconds);
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 10404) << error.what();
  }
}

}  // namespace
}  // namespace qvx::testing
