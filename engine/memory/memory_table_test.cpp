// In-memory tables: navigation in physical and index order with its result codes, every base
// type, composite, descending, case-insensitive, cut and unique index keys, the constraints,
// record numbers, restricted cursors, temporary indexes, rollback and the database's own rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::EngineErrorOf;
using testing::MemoryTableFixture;
using testing::TestCursor;

// Liners of an engine: a key, a text, a wide text, a reading and a note.
class LinerTableTest : public ::testing::Test {
 protected:
  void CreateLiners(bool with_indexes = true) {
    TQVXFieldDefs fields;
    AddFields(fields, {{"ID", qftInteger},
                       {"Cylinder", qftString, 30},
                       {"Maker", qftWideString, 10},
                       {"Wear", qftFloat},
                       {"Notes", qftMemo}});
    TQVXIndexDefs indexes;
    TQVXConstraintDefs constraints;
    if (with_indexes) {
      AddIndexDef(indexes, "ByID", {{"ID"}}, true);
      AddIndexDef(indexes, "ByCylinderDesc", {{"Cylinder", true, true}, {"ID"}});
      AddIndexDef(indexes, "ByCylinderCut", {{"Cylinder", false, false, 8}});
      TQVXConstraintDefUnique* unique = constraints.AddUnique();
      unique->SetName("UniqueID");
      unique->SetTargetName("ByID");
      unique->AddColumn("ID", 0);
    }
    fixture_.Create("Liners", fields, indexes, constraints);
  }

  bool Insert(int32_t id, const char* cylinder, double wear = 0, TestCursor* cursor = nullptr) {
    TestCursor& c = cursor ? *cursor : fixture_.Cursor();
    c.ClearRecord();
    fixture_.Set(c, "ID", id);
    if (cylinder != nullptr) {
      fixture_.SetText(c, "Cylinder", cylinder);
    } else {
      fixture_.SetNull(c, "Cylinder");
    }
    fixture_.SetNull(c, "Maker");
    fixture_.Set(c, "Wear", wear);
    fixture_.SetNull(c, "Notes");
    if (!fixture_.Table().ConstraintManager()->CheckConstraints(c.SessionID(), c.RecordBuffer(), nullptr,
                                                                true, c.CurrentRecordID(), false)) {
      return false;
    }
    return fixture_.Table().InsertRecord(c);
  }

  // The IDs in the cursor's order from BOF, with the result that ended the walk.
  std::vector<int32_t> WalkForward(TestCursor& cursor, int32_t& end_result) {
    std::vector<int32_t> ids;
    cursor.First();
    for (;;) {
      end_result = fixture_.Table().GetRecord(cursor, gmNext);
      if (end_result != grOK) return ids;
      ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
    }
  }
  std::vector<int32_t> WalkBackward(TestCursor& cursor, int32_t& end_result) {
    std::vector<int32_t> ids;
    cursor.Last();
    for (;;) {
      end_result = fixture_.Table().GetRecord(cursor, gmPrior);
      if (end_result != grOK) return ids;
      ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
    }
  }
  bool GoToID(TestCursor& cursor, int32_t id) {
    int32_t end = 0;
    cursor.First();
    while ((end = fixture_.Table().GetRecord(cursor, gmNext)) == grOK) {
      if (fixture_.Get<int32_t>(cursor, "ID") == id) return true;
    }
    return false;
  }

  MemoryTableFixture fixture_;
};

TEST_F(LinerTableTest, EmptyTableAnswersTwoInEveryMode) {
  CreateLiners();
  TestCursor& cursor = fixture_.Cursor();
  for (TQVXGetMode mode : {gmCurrent, gmNext, gmPrior}) {
    for (int32_t index_id : {-1, fixture_.IndexID("ByID")}) {
      cursor.SetIndexID(index_id);
      EXPECT_EQ(fixture_.Table().GetRecord(cursor, mode), grEOF);
    }
  }
}

// A cursor is open exactly while a table has it, whoever opened it: the table's own open and close
// say so, and the opener has nothing to mark.
TEST_F(LinerTableTest, ACursorIsOpenWhileItsTableHasIt) {
  CreateLiners(false);
  TestCursor cursor(fixture_.Session(), "Liners");
  EXPECT_FALSE(cursor.IsOpen());
  fixture_.Table().OpenTable(cursor);
  EXPECT_TRUE(cursor.IsOpen());
  EXPECT_EQ(cursor.AttachedTableData(), &fixture_.Table());
  fixture_.Table().CloseTable(cursor);
  EXPECT_FALSE(cursor.IsOpen());
}

TEST_F(LinerTableTest, PhysicalOrderResultCodesAndDeletions) {
  CreateLiners();
  for (int32_t id : {30, 10, 20, 40}) ASSERT_TRUE(Insert(id, "Unit"));
  TestCursor& cursor = fixture_.Cursor();
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{30, 10, 20, 40}));
  EXPECT_EQ(end, grEOF);  // 2 after the end
  EXPECT_EQ(WalkBackward(cursor, end), (std::vector<int32_t>{40, 20, 10, 30}));
  EXPECT_EQ(end, grBOF);  // 1 before the start

  // Another cursor deletes the record this one stands on: re-reading it answers 3, and stepping
  // goes on from where it stood.
  ASSERT_TRUE(GoToID(cursor, 10));
  TestCursor& other = fixture_.NewCursor();
  ASSERT_TRUE(GoToID(other, 10));
  ASSERT_TRUE(fixture_.Table().DeleteRecord(other));
  EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grError);
  EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmNext), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 20);
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{30, 20, 40}));
  EXPECT_EQ(fixture_.Table().GetPhysicalRecordCount(&cursor), 3);
}

TEST_F(LinerTableTest, IndexOrderBothWaysWithNullsDescendingAndCaseIgnored) {
  CreateLiners();
  ASSERT_TRUE(Insert(1, "b-unit"));
  ASSERT_TRUE(Insert(2, nullptr));
  ASSERT_TRUE(Insert(3, "A-unit"));
  ASSERT_TRUE(Insert(4, "B-UNIT"));
  ASSERT_TRUE(Insert(5, "c-unit"));
  TestCursor& cursor = fixture_.Cursor();
  int32_t end = 0;

  cursor.SetIndexID(fixture_.IndexID("ByID"));
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(end, grEOF);
  EXPECT_EQ(WalkBackward(cursor, end), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(end, grBOF);

  // Descending and case-insensitive on Cylinder, then ID ascending: "b-unit" and "B-UNIT" tie
  // on the first column; the null comes last in a descending column.
  cursor.SetIndexID(fixture_.IndexID("ByCylinderDesc"));
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{5, 1, 4, 3, 2}));
  EXPECT_EQ(WalkBackward(cursor, end), (std::vector<int32_t>{2, 3, 4, 1, 5}));

  // Ascending, case-sensitive: the null first.
  cursor.SetIndexID(fixture_.IndexID("ByCylinderCut"));
  std::vector<int32_t> ascending = WalkForward(cursor, end);
  ASSERT_EQ(ascending.size(), 5u);
  EXPECT_EQ(ascending.front(), 2);

  // Deleting the record a cursor stands on in index order: the next step continues from its key.
  ASSERT_TRUE(GoToID(cursor, 1));
  TestCursor& other = fixture_.NewCursor();
  ASSERT_TRUE(GoToID(other, 1));
  ASSERT_TRUE(fixture_.Table().DeleteRecord(other));
  cursor.SetIndexID(fixture_.IndexID("ByID"));
  EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmNext), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 2);
  ASSERT_TRUE(GoToID(cursor, 3));
  ASSERT_TRUE(GoToID(other, 3));
  ASSERT_TRUE(fixture_.Table().DeleteRecord(other));
  EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmPrior), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 2);
}

TEST_F(LinerTableTest, CutKeysAreResolvedFromTheRecords) {
  CreateLiners();
  // The cut index keeps 8 bytes: these agree on all of them.
  ASSERT_TRUE(Insert(1, "Cylinder 7 aft"));
  ASSERT_TRUE(Insert(2, "Cylinder 3 fore"));
  ASSERT_TRUE(Insert(3, "Cylinder 5"));
  ASSERT_TRUE(Insert(4, "Cyl"));
  TestCursor& cursor = fixture_.Cursor();
  cursor.SetIndexID(fixture_.IndexID("ByCylinderCut"));
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{4, 2, 3, 1}));
  // Exact finds land on the right record: record numbers in index order.
  for (auto [id, rec_no] : std::vector<std::pair<int32_t, int64_t>>{{4, 1}, {2, 2}, {3, 3}, {1, 4}}) {
    ASSERT_TRUE(GoToID(cursor, id));
    EXPECT_EQ(fixture_.Table().GetRecNo(cursor), rec_no) << id;
  }
  // A comparison that must not read records stops at the cut column.
  auto& index =
      dynamic_cast<TQVXBTreeRecordIndex&>(fixture_.Table().IndexManager()->GetIndex(cursor.IndexID()));
  TQVXRecordKeyRef& key_ref = *index.KeyRef();
  TQVXValueBuffer key1 = key_ref.AllocKeyBuffer();
  TQVXValueBuffer key2 = key_ref.AllocKeyBuffer();
  ASSERT_TRUE(GoToID(cursor, 1));
  key_ref.MakeKey(cursor.RecordBuffer(), key1.Data());
  ASSERT_TRUE(GoToID(cursor, 2));
  key_ref.MakeKey(cursor.RecordBuffer(), key2.Data());
  EXPECT_EQ(key_ref.Compare(key1.Data(), key2.Data(), false, 0, nullptr, nullptr), 0);
  index.CheckIntegrity(0);
}

// A step from a record that another cursor deleted goes on from the record's place: its key,
// then its record id. Here the keys agree in the cut part the index keeps and often in full,
// and the runs of equal keys span the leaves of a tree of more than one level. The cursor steps
// over every record, and then through a range over its index, which makes each step a search.
TEST_F(LinerTableTest, StepsFromADeletedRecordGoOnBesideItAmongEqualKeys) {
  CreateLiners();
  constexpr int32_t kRows = 1500;
  for (int32_t id = 1; id <= kRows; ++id) {
    const std::string cylinder = "Cylinder " + std::to_string(id % 5);
    ASSERT_TRUE(Insert(id, id % 13 == 0 ? nullptr : cylinder.c_str()));
  }
  TestCursor& cursor = fixture_.Cursor();
  TestCursor& other = fixture_.NewCursor();
  cursor.SetIndexID(fixture_.IndexID("ByCylinderCut"));
  // The range leaves out the records without a cylinder.
  std::vector<uint8_t> start(static_cast<size_t>(cursor.KeySize()), 0);
  std::vector<uint8_t> stop(static_cast<size_t>(cursor.KeySize()), 0);
  SetRecordFieldData(fixture_.FieldNo("Cylinder"), fixture_.Fields(), "Cylinder", start.data());
  SetRecordFieldData(fixture_.FieldNo("Cylinder"), fixture_.Fields(), "Cylinder 9", stop.data());
  std::mt19937 random(62);
  int32_t end = 0;
  for (const bool in_range : {false, true}) {
    SCOPED_TRACE(in_range ? "in a range" : "every record");
    if (in_range) cursor.SetRange(start.data(), stop.data(), 1, 1, false, false);
    std::vector<int32_t> order = WalkForward(cursor, end);
    ASSERT_GT(order.size(), 1000u);
    for (int32_t step = 0; step < 40; ++step) {
      // The very first and last records, then records anywhere.
      const size_t at = step < 4 ? (step < 2 ? 0 : order.size() - 1) : random() % order.size();
      const bool forward = step % 2 == 0;
      ASSERT_TRUE(GoToID(cursor, order[at]));
      ASSERT_TRUE(GoToID(other, order[at]));
      ASSERT_TRUE(fixture_.Table().DeleteRecord(other));
      const TQVXGetResult result = fixture_.Table().GetRecord(cursor, forward ? gmNext : gmPrior);
      if (forward ? at + 1 < order.size() : at > 0) {
        ASSERT_EQ(result, grOK) << "step " << step;
        EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), order[forward ? at + 1 : at - 1]) << "step " << step;
      } else {
        EXPECT_EQ(result, forward ? grEOF : grBOF) << "step " << step;
      }
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(WalkForward(cursor, end), order);
  }
}

TEST_F(LinerTableTest, UniqueKeysAndConstraintMessages) {
  CreateLiners();
  ASSERT_TRUE(Insert(7, "Unit"));
  TestCursor& cursor = fixture_.Cursor();
  cursor.ClearRecord();
  fixture_.Set(cursor, "ID", 7);
  const EQVXException error = EngineErrorOf([&] {
    fixture_.Table().ConstraintManager()->CheckConstraints(0, cursor.RecordBuffer(), nullptr, true,
                                                           cursor.CurrentRecordID(), true);
  });
  EXPECT_EQ(error.Message(), "Constraint unique 'UniqueID' violated. Duplicate found. - Native error: 30320");
  EXPECT_FALSE(Insert(7, "Other"));

  // An update that keeps its key is accepted; one that takes another record's key is not.
  ASSERT_TRUE(Insert(8, "Unit"));
  ASSERT_TRUE(GoToID(cursor, 7));
  std::memcpy(cursor.OldRecordBuffer(), cursor.RecordBuffer(), static_cast<size_t>(cursor.DataSize()));
  fixture_.SetText(cursor, "Cylinder", "Renamed");
  EXPECT_TRUE(fixture_.Table().ConstraintManager()->CheckConstraints(
      0, cursor.RecordBuffer(), cursor.OldRecordBuffer(), false, cursor.CurrentRecordID(), false));
  fixture_.Set(cursor, "ID", 8);
  EXPECT_FALSE(fixture_.Table().ConstraintManager()->CheckConstraints(
      0, cursor.RecordBuffer(), cursor.OldRecordBuffer(), false, cursor.CurrentRecordID(), false));

  // A unique index takes one NULL and refuses a second.
  TQVXIndex& by_id = fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID("ByID"));
  cursor.ClearRecord();
  fixture_.SetNull(cursor, "ID");
  EXPECT_TRUE(by_id.CanInsertKey(0, cursor.RecordBuffer()));
  ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  EXPECT_FALSE(by_id.CanInsertKey(0, cursor.RecordBuffer()));
  // A non-unique index takes any duplicate.
  EXPECT_TRUE(fixture_.Table()
                  .IndexManager()
                  ->GetIndex(fixture_.IndexID("ByCylinderCut"))
                  .CanInsertKey(0, cursor.RecordBuffer()));
}

TEST_F(LinerTableTest, AllConstraintKindsWithTheirMessages) {
  TQVXFieldDefs fields;
  AddFields(fields,
            {{"Engine", qftInteger}, {"Unit", qftInteger}, {"Name", qftString, 10}, {"Hours", qftInteger}});
  TQVXIndexDefs indexes;
  AddIndexDef(indexes, "PK", {{"Engine"}, {"Unit"}}, true, true);
  TQVXConstraintDefs constraints;
  TQVXConstraintDefPrimary* primary = constraints.AddPrimary();
  primary->SetName("PK_Units");
  primary->SetTargetName("PK");
  primary->AddColumn("Engine", 0);
  primary->AddColumn("Unit", 0);
  TQVXConstraintDefNotNull* not_null = constraints.AddNotNull();
  not_null->SetTargetName("Name");
  TQVXConstraintDefNotNull* second_not_null = constraints.AddNotNull();
  second_not_null->SetTargetName("Name");
  TQVXConstraintDefCheck* check = constraints.AddCheck();
  check->SetName("HoursRange");
  check->SetTargetName("Hours");
  check->MinValue().SetAsInteger(0);
  check->MaxValue().SetAsInteger(100000);
  fixture_.Create("Units", fields, indexes, constraints);

  TQVXConstraintDefs& bound = fixture_.Table().ConstraintManager()->ConstraintDefs();
  EXPECT_EQ(bound.GetConstraintDef(1)->Name(), "$C_NotNull$Units$Name");
  EXPECT_NE(bound.GetConstraintDef(2)->Name(), bound.GetConstraintDef(1)->Name());
  EXPECT_EQ(bound.GetConstraintDef(2)->Name().rfind("$C_NotNull$Units$Name", 0), 0u);

  TestCursor& cursor = fixture_.Cursor();
  auto check_message = [&](const std::string& expected) {
    if (expected.empty()) {
      EXPECT_TRUE(fixture_.Table().ConstraintManager()->CheckConstraints(
          0, cursor.RecordBuffer(), nullptr, true, cursor.CurrentRecordID(), true));
      return;
    }
    EXPECT_EQ(testing::EngineErrorText([&] {
                fixture_.Table().ConstraintManager()->CheckConstraints(0, cursor.RecordBuffer(), nullptr,
                                                                       true, cursor.CurrentRecordID(), true);
              }),
              expected);
  };
  auto fill = [&](bool engine, bool unit, const char* name, int32_t hours, bool hours_null = false) {
    cursor.ClearRecord();
    if (engine)
      fixture_.Set(cursor, "Engine", 1);
    else
      fixture_.SetNull(cursor, "Engine");
    if (unit)
      fixture_.Set(cursor, "Unit", 2);
    else
      fixture_.SetNull(cursor, "Unit");
    if (name)
      fixture_.SetText(cursor, "Name", name);
    else
      fixture_.SetNull(cursor, "Name");
    if (hours_null)
      fixture_.SetNull(cursor, "Hours");
    else
      fixture_.Set(cursor, "Hours", hours);
  };
  fill(false, false, "A", 5);
  check_message(
      "Constraint 'PK_Units' violated. Value in field 'Engine,Unit' cannot be null - Native error: 30330");
  fill(true, false, "A", 5);
  check_message("");  // one non-null key column passes
  fill(true, true, nullptr, 5);
  check_message(
      "Constraint '$C_NotNull$Units$Name' violated. Value in field 'Name' cannot be null - Native error: "
      "30026");
  fill(true, true, "A", -1);
  check_message(
      "Constraint 'HoursRange' violated. Value in field 'Hours' cannot be lower than '0' - Native error: "
      "30029");
  fill(true, true, "A", 100001);
  check_message(
      "Constraint 'HoursRange' violated. Value in field 'Hours' cannot be greater than '100000' - Native "
      "error: 30030");
  for (int32_t edge : {0, 100000}) {
    fill(true, true, "A", edge);
    check_message("");
  }
  fill(true, true, "A", 0, true);
  check_message("");  // a null passes a check
  ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  check_message("Primary Key constraint 'PK_Units' violated. Duplicate found. - Native error: 30319");
}

TEST_F(LinerTableTest, RefusedConstraintTypesAndTableRules) {
  CreateLiners(false);
  TQVXConstraintDefs constraints;
  TQVXConstraintDefUnique* foreign = constraints.AddUnique();
  // A definition read back with type 1 (foreign key) is not supported.
  struct ForeignKey : TQVXConstraintDefUnique {
    ForeignKey() { SetConstraintType(1); }
  };
  constraints.Add(std::make_unique<ForeignKey>());
  (void)foreign;
  const EQVXException error = EngineErrorOf([&] { fixture_.Table().SetConstraintDefs(constraints); });
  EXPECT_EQ(error.NativeError(), 30040);

  EXPECT_TRUE(fixture_.Database().TableExists("LINERS"));
  EXPECT_FALSE(fixture_.Database().TableExists("Pistons"));
  EXPECT_EQ(EngineErrorOf([&] { fixture_.Table().DeleteTable(nullptr, false); }).Message(),
            "Cannot delete table 'Liners'. Table is open by another dataset - Native error: 20017");
  EXPECT_EQ(EngineErrorOf([&] { fixture_.Table().RenameTable("Other", nullptr); }).NativeError(), 10150);
  EXPECT_EQ(EngineErrorOf([&] { fixture_.Table().RenameField("Missing", "X"); }).NativeError(), 30343);
  EXPECT_EQ(EngineErrorOf([&] { fixture_.Table().RenameField("ID", "wear"); }).NativeError(), 30344);
  TQVXFieldDefs none;
  TQVXIndexDefs no_indexes;
  TestCursor cursor(fixture_.Session(), "Empty");
  TQVXTableData& empty = fixture_.Database().GetTableData(cursor);
  EXPECT_EQ(EngineErrorOf([&] { empty.CreateTable(cursor, none, no_indexes, constraints); }).NativeError(),
            10025);
}

TEST(MemoryDatabaseTest, ObjectIDsCountAcrossTablesAndDestructionForceClosesTables) {
  auto database = std::make_unique<TQVXMemoryDatabaseData>();
  TQVXBaseSession session;
  session.SetSessionID(5);
  database->ConnectSession(session);
  EXPECT_EQ(session.SessionID(), 0);
  EXPECT_EQ(database->GetNextObjectID(), 1);
  TQVXFieldDefs fields;
  AddFields(fields, {{"A", qftInteger}, {"B", qftInteger}});
  TQVXIndexDefs indexes;
  AddIndexDef(indexes, "ByA", {{"A"}});
  TQVXConstraintDefs constraints;
  TestCursor first(session, "First");
  database->GetTableData(first).CreateTable(first, fields, indexes, constraints);
  // 2 and 3 for the fields, 4 for the index.
  EXPECT_EQ(database->GetNextObjectID(), 5);
  TestCursor second(session, "Second");
  TQVXTableData& table = database->GetTableData(second);
  table.CreateTable(second, fields, indexes, constraints);
  table.OpenTable(second);
  EXPECT_EQ(database->GetNextObjectID(), 9);
  // Still open: destroying the database closes and frees the table without raising.
  database->DisconnectSession(session);
  EXPECT_NO_THROW(database.reset());
}

TEST_F(LinerTableTest, RecordNumbersInBothOrders) {
  CreateLiners();
  for (int32_t id : {50, 10, 40, 20, 30}) ASSERT_TRUE(Insert(id, "Unit"));
  TestCursor& cursor = fixture_.Cursor();
  TestCursor& other = fixture_.NewCursor();
  ASSERT_TRUE(GoToID(other, 10));
  ASSERT_TRUE(fixture_.Table().DeleteRecord(other));  // slots 0, 2, 3, 4 remain

  cursor.SetIndexID(-1);
  cursor.First();
  EXPECT_EQ(fixture_.Table().GetRecNo(cursor), -1);
  fixture_.Table().SetRecNo(cursor, 2);
  ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 40);
  EXPECT_EQ(fixture_.Table().GetRecNo(cursor), 2);
  fixture_.Table().SetRecNo(cursor, 99);  // above the count: the last record
  ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 30);

  cursor.SetIndexID(fixture_.IndexID("ByID"));
  for (int64_t rec_no : {1, 2, 3, 4}) {
    fixture_.Table().SetRecNo(cursor, rec_no);
    ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
    EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 10 + 10 * rec_no);
    EXPECT_EQ(fixture_.Table().GetRecNo(cursor), rec_no);
  }
  for (int64_t below : {0, -7}) {
    fixture_.Table().SetRecNo(cursor, below);  // below 1: the first record
    ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
    EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 20);
  }
}

// Passes records whose Wear is at least a limit.
class WearAtLeast : public TQVXRecordCondition {
 public:
  WearAtLeast(const TQVXFieldDefs& fields, double limit) : fields_(fields), limit_(limit) {}
  bool Evaluate(const uint8_t* record) override {
    double wear = 0;
    return GetRecordFieldData(fields_.IndexOfName("Wear"), fields_, &wear, record) && wear >= limit_;
  }

 private:
  const TQVXFieldDefs& fields_;
  double limit_;
};

TEST_F(LinerTableTest, RestrictedCursorsCountNumberAndStepOnlyVisibleRecords) {
  CreateLiners();
  for (int32_t id = 1; id <= 9; ++id) ASSERT_TRUE(Insert(id, id % 2 ? "Odd" : "Even", id * 0.1));
  TestCursor& cursor = fixture_.Cursor();
  cursor.SetFilterExpression(std::make_unique<WearAtLeast>(fixture_.Fields(), 0.45));
  int32_t end = 0;
  for (int32_t index_id : {-1, fixture_.IndexID("ByID")}) {
    cursor.SetIndexID(index_id);
    EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 5);
    EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(end, grEOF);
    fixture_.Table().SetRecNo(cursor, 2);
    ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
    EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 6);
    EXPECT_EQ(fixture_.Table().GetRecNo(cursor), 2);
  }
  // Another cursor's insert outdates the bitmap; the next count sees the new record.
  TestCursor& other = fixture_.NewCursor();
  ASSERT_TRUE(Insert(10, "Even", 1.0, &other));
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 6);

  // A range over the index: IDs 3 (exclusive) to 8 (inclusive), with the filter.
  std::vector<uint8_t> start(static_cast<size_t>(cursor.KeySize()), 0);
  std::vector<uint8_t> stop(static_cast<size_t>(cursor.KeySize()), 0);
  const int32_t three = 3;
  const int32_t eight = 8;
  SetRecordFieldData(fixture_.FieldNo("ID"), fixture_.Fields(), &three, start.data());
  SetRecordFieldData(fixture_.FieldNo("ID"), fixture_.Fields(), &eight, stop.data());
  cursor.SetRange(start.data(), stop.data(), 1, 1, true, false);
  cursor.SetFilterExpression(nullptr);
  cursor.ResetFilterBitmap();
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 5);
}

TEST_F(LinerTableTest, DistinctSteppingKeepsTheFirstOfEachKey) {
  CreateLiners();
  const char* names[] = {"Fore", "Aft", "Fore", "Mid", "Aft", "Fore"};
  for (int32_t id = 1; id <= 6; ++id) ASSERT_TRUE(Insert(id, names[id - 1]));
  TestCursor& cursor = fixture_.Cursor();
  cursor.SetIndexID(fixture_.IndexID("ByCylinderDesc"));
  cursor.SetDistinctFieldCount(1);
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{4, 1, 2}));  // Mid, Fore, Aft
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 3);
}

// A record condition that raises while asked to, as a failing filter does.
class RaisingCondition : public TQVXRecordCondition {
 public:
  explicit RaisingCondition(const bool& raise) : raise_(raise) {}
  bool Evaluate(const uint8_t*) override {
    if (raise_) throw EQVXException(10026, "Cannot retreive record");
    return true;
  }

 private:
  const bool& raise_;
};

// The record a distinct step steps from lives only for that step: a step that fails leaves the
// cursor no pointer to it, which the next search would read as the key to step past.
TEST_F(LinerTableTest, AFailedDistinctStepLeavesNoRecordItSteppedFrom) {
  CreateLiners();
  const char* names[] = {"Fore", "Aft", "Fore", "Mid", "Aft", "Fore"};
  for (int32_t id = 1; id <= 6; ++id) ASSERT_TRUE(Insert(id, names[id - 1]));
  TestCursor& cursor = fixture_.Cursor();
  cursor.SetIndexID(fixture_.IndexID("ByCylinderCut"));
  cursor.SetDistinctFieldCount(1);
  bool raise = false;
  cursor.SetFilterExpression(std::make_unique<RaisingCondition>(raise));
  cursor.First();
  ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmNext), grOK);
  raise = true;
  EXPECT_EQ(EngineErrorOf([&] { fixture_.Table().GetRecord(cursor, gmNext); }).NativeError(), 10026);
  EXPECT_EQ(cursor.PreviousRecordBuffer(), nullptr);
  // A search from where the cursor stands, which once read the freed record as its key.
  raise = false;
  RaisingCondition any(raise);
  EXPECT_TRUE(fixture_.Table().Locate(cursor, &any));
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 2);  // Aft
}

TEST_F(LinerTableTest, UpdatesOutsideTheKeyLeaveTheIndexesAlone) {
  CreateLiners();
  for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "Unit"));
  TestCursor& cursor = fixture_.Cursor();
  fixture_.Session().SetInTransaction(true);  // keeps changed index pages in the session's list
  ASSERT_TRUE(GoToID(cursor, 2));
  fixture_.Set(cursor, "Wear", 0.7);
  auto dirty_pages = [&] {
    const TQVXSortedPageList* dirty = fixture_.Table().MemoryPageManager().SessionDirtyPages(0);
    return dirty == nullptr ? 0 : dirty->Count();
  };
  ASSERT_TRUE(fixture_.Table().UpdateRecord(cursor));
  EXPECT_EQ(dirty_pages(), 0);

  fixture_.SetText(cursor, "Cylinder", "Moved");
  ASSERT_TRUE(fixture_.Table().UpdateRecord(cursor));
  EXPECT_GT(dirty_pages(), 0);
  fixture_.Session().SetInTransaction(false);
  fixture_.Database().Commit(0, false);
  fixture_.Table().MemoryPageManager().ApplySessionPages(0);

  cursor.SetIndexID(fixture_.IndexID("ByCylinderCut"));
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{2, 1, 3}));
  ASSERT_TRUE(GoToID(cursor, 2));
  EXPECT_DOUBLE_EQ(fixture_.Get<double>(cursor, "Wear"), 0.7);
}

// A walk takes more steps than the table has rows when other cursors add rows ahead of it and
// move rows it passed ahead of it again; each such change lets it go on, and it runs to its end.
TEST_F(LinerTableTest, AWalkThatOtherCursorsChangesLengthenRunsToItsEnd) {
  CreateLiners();
  for (int32_t id = 1; id <= 20; ++id) ASSERT_TRUE(Insert(id, "Liner"));
  TestCursor& walker = fixture_.Cursor();
  TestCursor& other = fixture_.NewCursor();
  walker.SetIndexID(fixture_.IndexID("ByID"));
  walker.First();
  std::vector<int32_t> met;
  int32_t next_id = 1000;
  int32_t end = 0;
  while ((end = fixture_.Table().GetRecord(walker, gmNext)) == grOK) {
    const int32_t id = fixture_.Get<int32_t>(walker, "ID");
    met.push_back(id);
    if (id >= 1000) continue;
    ASSERT_TRUE(Insert(next_id++, "Added", 0, &other));
    // The row met before this one (the walker stands on this one).
    if (id == 1) continue;
    ASSERT_TRUE(GoToID(other, id - 1));
    fixture_.Set(other, "ID", next_id++);
    ASSERT_TRUE(fixture_.Table().UpdateRecord(other));
  }
  EXPECT_EQ(end, grEOF);
  EXPECT_EQ(met.size(), 20u + 20u + 19u);
  EXPECT_EQ(fixture_.Table().GetPhysicalRecordCount(nullptr), 40);
}

TEST_F(LinerTableTest, RollbackKeepsChangesAndEveryReferencedPage) {
  CreateLiners();
  fixture_.Session().SetInTransaction(true);
  for (int32_t id = 1; id <= 600; ++id) ASSERT_TRUE(Insert(id, "A cylinder liner of some length"));
  fixture_.Database().Rollback(0);
  fixture_.Session().SetInTransaction(false);
  EXPECT_EQ(fixture_.Table().GetPhysicalRecordCount(nullptr), 600);
  TQVXMemoryPageManager& pages = fixture_.Table().MemoryPageManager();
  EXPECT_FALSE(pages.HasUncommittedPages());
  for (const char* name : {"ByID", "ByCylinderDesc", "ByCylinderCut"}) {
    fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID(name)).CheckIntegrity(0);
  }
  // Further inserts reuse no page a tree still holds.
  for (int32_t id = 601; id <= 900; ++id) ASSERT_TRUE(Insert(id, "Another liner"));
  for (const char* name : {"ByID", "ByCylinderDesc", "ByCylinderCut"}) {
    fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID(name)).CheckIntegrity(0);
  }
  TestCursor& cursor = fixture_.Cursor();
  cursor.SetIndexID(fixture_.IndexID("ByID"));
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end).size(), 900u);
}

TEST_F(LinerTableTest, TemporaryIndexesHaveDistinctNamesAndAreRebuiltWhenOutdated) {
  CreateLiners();
  for (int32_t id = 1; id <= 5; ++id) ASSERT_TRUE(Insert(id, id % 2 ? "Odd" : "Even", 1.0 - id * 0.1));
  TestCursor& cursor = fixture_.Cursor();
  bool created = false;
  std::string first_name;
  std::string second_name;
  const int32_t by_wear =
      fixture_.Table().FindOrCreateTemporaryIndex(cursor, {"Wear"}, {"ASC"}, {""}, created, first_name);
  EXPECT_TRUE(created);
  EXPECT_EQ(first_name.rfind("TEMPORARY_INDEX_", 0), 0u);
  const int32_t again =
      fixture_.Table().FindOrCreateTemporaryIndex(cursor, {"Wear"}, {"ASC"}, {""}, created, second_name);
  EXPECT_FALSE(created);
  EXPECT_EQ(again, by_wear);
  fixture_.Table().FindOrCreateTemporaryIndex(cursor, {"Maker"}, {"DESC"}, {""}, created, second_name);
  EXPECT_TRUE(created);
  EXPECT_NE(first_name, second_name);

  cursor.SetIndexID(by_wear);
  int32_t end = 0;
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{5, 4, 3, 2, 1}));

  // Another cursor empties and refills the table: the temporary index is rebuilt before use.
  TestCursor& other = fixture_.NewCursor();
  fixture_.Table().EmptyTable(&other);
  ASSERT_TRUE(Insert(7, "Odd", 0.5, &other));
  ASSERT_TRUE(Insert(8, "Even", 0.2, &other));
  bool rebuilt = false;
  fixture_.Table().IndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(WalkForward(cursor, end), (std::vector<int32_t>{8, 7}));
  fixture_.Table().IndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
  EXPECT_FALSE(rebuilt);
}

TEST(MemoryRecordManagerTest, SlotsAndPhysicalRecordNumbers) {
  EXPECT_EQ(EngineErrorOf([] { TQVXMemoryRecordManager(0, 1000); }).NativeError(), 10011);
  TQVXMemoryRecordManager records(4, 3);  // a tiny growth step: several reallocations
  uint8_t row[4] = {};
  TQVXRecordID id;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(records.InsertRecord(0, row, id));
  EXPECT_EQ(id.PageNo, 3);
  TQVXRecordID one{1, 0};
  ASSERT_TRUE(records.DeleteRecord(0, one));
  EXPECT_FALSE(records.DeleteRecord(0, one));  // already gone
  EXPECT_EQ(records.OrdinalOfSlot(2), 2);
  EXPECT_EQ(records.SlotOfOrdinal(1), 2);
  EXPECT_EQ(records.SlotOfOrdinal(3), -1);
  // Deleting the highest slot moves it down; the next insert takes highest + 1, not the hole.
  TQVXRecordID three{3, 0};
  ASSERT_TRUE(records.DeleteRecord(0, three));
  EXPECT_EQ(three.PageNo, 2);
  ASSERT_TRUE(records.InsertRecord(0, row, id));
  EXPECT_EQ(id.PageNo, 3);
  // Steps from the ends.
  TQVXFetchRequest request;
  request.Buffer = row;
  request.Mode = gmNext;
  request.RecordID = TQVXRecordID{3, 0};
  records.FetchRecord(0, request);
  EXPECT_EQ(request.Result, frEmptyTable);
  request.Mode = gmPrior;
  request.RecordID = TQVXRecordID{0, 0};
  records.FetchRecord(0, request);
  EXPECT_EQ(request.Result, frNoRecord);
  // Emptied, the table starts again at slot 0.
  for (int32_t slot : {0, 2, 3}) {
    TQVXRecordID gone{slot, 0};
    ASSERT_TRUE(records.DeleteRecord(0, gone));
  }
  ASSERT_TRUE(records.InsertRecord(0, row, id));
  EXPECT_EQ(id.PageNo, 0);
}

}  // namespace
}  // namespace qvx
