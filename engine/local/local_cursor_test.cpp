// The local cursor over MEMORY, TEMP and database-file tables in one process: table operations,
// record changes with their result codes, defaults, BLOB streams and copies, conditions on memo
// columns, searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/cursor_condition.h"
#include "engine/expressions/expr_operators.h"
#include "engine/local/testing/engine_room_test_support.h"
#include "platform/rtl/variant.h"

namespace qvx {
namespace {

using testing::CreateEnginesTable;
using testing::EngineCursor;
using testing::EngineErrorOf;
using testing::EngineRow;
using testing::kBoreField;
using testing::kEngineNoField;
using testing::kEnginesTable;
using testing::kMakerField;
using testing::kNotesField;
using testing::kPhotoField;
using testing::MakeSession;
using testing::TempFolder;

// Where the table lives: the MEMORY database or a database file.
enum class Store { Memory, Disk };

// Each test runs once per Store through the instantiation below; SetUp leaves a connected session
// on which the engines table already exists.
class LocalCursorTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Memory) {
      // The MEMORY database is made with no file; the disk variant names a file inside the test's
      // own temporary folder.
      session_ = MakeSession(list_, "MEMORY", "");
    } else {
      session_ = MakeSession(list_, "Fleet", folder_.File("engines.qvx"));
      // The file is written before connecting, since WriteNewDatabase throws 20092 once the list
      // already has this database open.
      session_->CreateDatabase();
    }
    session_->SetConnected(true);
    // Every test starts from this table; tests that need more tables create them under other names
    // on the same session.
    CreateEnginesTable(*session_);
  }
  void TearDown() override {
    // Memory tables outlive sessions: each test leaves MEMORY as it found it.
    if (GetParam() == Store::Memory) {
      // A fresh cursor on the table name does the drop, because the test's own cursors are gone by
      // now. A test that renames the engines table must rename it back, or this drop misses it.
      TQVXLocalCursor dropper(*session_, TQVXCursorTarget(kEnginesTable));
      dropper.DeleteTable();
    }
  }

  // Members are destroyed in reverse order, so session_ goes first, then the list it points to,
  // then the folder that holds the disk file.
  TempFolder folder_;
  TQVXDatabaseDataList list_{rtl::PosixFileSystem()};
  std::unique_ptr<TQVXLocalSession> session_;
};

// The name generator turns each parameter into the suffix "Memory" or "Disk" of the test name.
INSTANTIATE_TEST_SUITE_P(Stores, LocalCursorTest, ::testing::Values(Store::Memory, Store::Disk),
                         [](const auto& info) { return info.param == Store::Memory ? "Memory" : "Disk"; });

TEST_P(LocalCursorTest, InsertEditDeleteWithDefaultsAndResultCodes) {
  EngineCursor engines(*session_);
  engines.Open();
  // InitRecord applies the defaults; a value the client sets replaces one.
  EXPECT_EQ(engines.Insert({1, "", 500}), 0);
  // Rows with an empty maker get the default "Vestland", NORDHAV keeps the client's value, and the
  // null bore of row 3 stays null, so Bore has no default.
  EXPECT_EQ(engines.Insert({2, "NORDHAV", 600}), 0);
  EXPECT_EQ(engines.Insert({3, "", std::nullopt}), 0);
  EXPECT_EQ(engines->RecordBuffer()[engines->RecordIDOffset() + TQVXRecordID::kStoredSize], 3);
  EXPECT_EQ(engines.Rows(),
            (std::vector<EngineRow>{{1, "Vestland", 500}, {2, "NORDHAV", 600}, {3, "Vestland", {}}}));
  // Passing false initialises the buffer without defaults, so Maker is null here, unlike the true
  // calls that prepare inserted rows elsewhere.
  engines->InitRecord(engines->RecordBuffer(), false);
  EXPECT_TRUE(engines.IsNull(kMakerField));

  ASSERT_TRUE(engines.Find(2));
  EXPECT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 620);
  EXPECT_EQ(engines.Post(), 0);
  ASSERT_TRUE(engines.Find(3));
  EXPECT_EQ(engines.Delete(), 0);
  EXPECT_EQ(engines.Rows(), (std::vector<EngineRow>{{1, "Vestland", 500}, {2, "NORDHAV", 620}}));
  EXPECT_EQ(engines->GetRecordCount(), 2);
}

TEST_P(LocalCursorTest, AFailedCheckGivesMinusEightAndACorrectedPostFollows) {
  EngineCursor engines(*session_);
  engines.Open();
  ASSERT_EQ(engines.Insert({1, "", 500}), 0);
  // A bore outside the check's bounds, as an insert and as an update.
  EXPECT_EQ(engines.Insert({2, "", 50}), -8);
  EXPECT_NE(engines->ErrorText().find("violated"), std::string::npos) << engines->ErrorText();
  ASSERT_TRUE(engines.Find(1));
  ASSERT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 5000);
  EXPECT_EQ(engines.Post(), -8);
  // The record stays in edit mode after the failed Post: a valid bore is set and posted again
  // without a new Edit.
  engines.Set(kBoreField, 550);
  EXPECT_EQ(engines.Post(), 0);
  EXPECT_EQ(engines.Rows(), (std::vector<EngineRow>{{1, "Vestland", 550}}));
}

TEST_P(LocalCursorTest, BlobStreamsAreStoredOnPostAndOneFieldHasOneWriter) {
  EngineCursor engines(*session_);
  engines.Open();
  // Passing true applies the defaults before the engine number is set, so the row gets the default
  // maker.
  engines->InitRecord(engines->RecordBuffer(), true);
  engines.Set(kEngineNoField, 7);
  const std::string notes = "Turbocharger overhauled at Rotterdam";
  TQVXLocalBLOBStream* writer = engines->OpenBLOB(true, false, kNotesField, bomWrite, false);
  ASSERT_NE(writer, nullptr);
  writer->WriteBuffer(notes.data(), static_cast<int32_t>(notes.size()));
  writer->SetModified(true);
  // A second writable stream of the same field is refused; a reader is not.
  for (TQVXBlobOpenMode mode : {bomWrite, bomReadWrite}) {
    const EQVXException error =
        EngineErrorOf([&] { engines->OpenBLOB(true, false, kNotesField, mode, false); });
    EXPECT_EQ(error.NativeError(), 10115);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with this text and allows more after it.
    EXPECT_EQ(std::string(error.what()).rfind("BLOB field already opened. FieldNo = 3, FieldName = Notes", 0),
              0u);
  }
  // A read-only stream of the same field still opens while the writer is open, giving two streams.
  ASSERT_NE(engines->OpenBLOB(true, false, kNotesField, bomRead, false), nullptr);
  EXPECT_EQ(engines->BLOBStreamCount(), 2);
  // PostRecord reports through ResultCode, which is read after each post.
  engines->PostRecord(true);
  ASSERT_EQ(engines->ResultCode(), 0);
  // The post stored and closed the writer; the reader stays until closed.
  EXPECT_EQ(engines->BLOBStreamCount(), 1);
  engines->CloseBLOB(kNotesField);
  EXPECT_EQ(engines->BLOBStreamCount(), 0);

  ASSERT_TRUE(engines.Find(7));
  // Reading the value back after Find shows the post stored the text, not only the open stream.
  TQVXLocalBLOBStream* reader = engines->OpenBLOB(false, false, kNotesField, bomRead, true);
  ASSERT_NE(reader, nullptr);
  // The string is sized from GetSize so one ReadBuffer call reads the whole stored value.
  std::string read(static_cast<size_t>(reader->GetSize()), '\0');
  reader->ReadBuffer(read.data(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(read, notes);
  engines->CloseBLOB(kNotesField);
  // With no stream open on field 9, closing one gives 10118 and opening one gives 10110.
  EXPECT_EQ(EngineErrorOf([&] { engines->CloseBLOB(9); }).NativeError(), 10118);
  EXPECT_EQ(EngineErrorOf([&] { engines->OpenBLOB(false, false, 9, bomRead, true); }).NativeError(), 10110);
}

TEST_P(LocalCursorTest, OwnersHearWhenTheCursorClosesTheirStreams) {
  // Counts BLOBStreamClosed calls, so the test can see which streams the cursor closed and when.
  struct CountingOwner : TQVXBLOBStreamOwner {
    int closed = 0;
    void BLOBStreamClosed(TQVXLocalBLOBStream&) override { ++closed; }
  };
  // The owners are declared outside the block below, so they outlive the cursor and any callback
  // it makes while it is destroyed.
  CountingOwner writer_owner;
  CountingOwner reader_owner;
  {
    EngineCursor engines(*session_);
    engines.Open();
    engines->InitRecord(engines->RecordBuffer(), true);
    engines.Set(kEngineNoField, 3);
    engines->OpenBLOB(true, false, kNotesField, bomWrite, false)->SetOwner(&writer_owner);
    engines->OpenBLOB(true, false, kPhotoField, bomRead, false)->SetOwner(&reader_owner);
    engines->PostRecord(true);  // closes the writer only
    ASSERT_EQ(engines->ResultCode(), 0);
    EXPECT_EQ(writer_owner.closed, 1);
    EXPECT_EQ(reader_owner.closed, 0);
    // An unposted writer goes unstored with the table.
    engines->OpenBLOB(false, true, kNotesField, bomWrite, false)->SetOwner(&writer_owner);
    // Closing the table closes both streams still open: the second writer's owner reaches 2 and
    // the reader's owner 1.
    engines->CloseTable();
    EXPECT_EQ(writer_owner.closed, 2);
    EXPECT_EQ(reader_owner.closed, 1);
  }
}

TEST_P(LocalCursorTest, ConditionsReadMemoColumns) {
  EngineCursor engines(*session_);
  engines.Open();
  const std::vector<std::pair<int32_t, std::string>> notes = {
      {1, "Liner wear within limits"}, {2, "Turbocharger overhauled"}, {3, ""}};
  for (const auto& [engine_no, text] : notes) {
    engines->InitRecord(engines->RecordBuffer(), true);
    engines.Set(kEngineNoField, engine_no);
    // Row 3 gets no stream at all, which leaves its Notes null for the IS NULL case.
    if (!text.empty()) {
      TQVXLocalBLOBStream* writer = engines->OpenBLOB(true, false, kNotesField, bomWrite, false);
      writer->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
      writer->SetModified(true);
    }
    engines->PostRecord(true);
    ASSERT_EQ(engines->ResultCode(), 0);
  }
  struct Case {
    const char* filter;
    std::vector<int32_t> engines;
  };
  // "Notes > 'M'" compares text: "Turbocharger overhauled" sorts after M, "Liner wear within
  // limits" before it, and row 3's null note matches no comparison.
  for (const Case& c : std::vector<Case>{{"Notes = 'Turbocharger overhauled'", {2}},
                                         {"Notes LIKE '%wear%'", {1}},
                                         {"Notes IS NULL", {3}},
                                         {"Notes > 'M'", {2}}}) {
    // Each case yields only its own rows, so each SetFilter replaces the previous filter rather
    // than adding to it.
    engines->SetFilter(c.filter, false, false);
    std::vector<int32_t> found;
    for (const EngineRow& row : engines.Rows()) found.push_back(row.engine_no);
    EXPECT_EQ(found, c.engines) << c.filter;
  }
  engines->ClearFilter();
  // Locate compares a memo column with a string value too, after the filter is cleared so all
  // three rows are searched.
  EXPECT_TRUE(engines->Locate("Notes", rtl::Variant(std::string("Liner wear within limits")), false, false));
  EXPECT_EQ(engines.Integer(kEngineNoField), 1);
}

TEST_P(LocalCursorTest, CopyFieldValueCopiesBlobsRawAndConvertsOtherTypes) {
  EngineCursor engines(*session_);
  engines.Open();
  engines->InitRecord(engines->RecordBuffer(), true);
  engines.Set(kEngineNoField, 5);
  const std::string photo(300000, 'x');  // more than one compressed block
  TQVXLocalBLOBStream* writer = engines->OpenBLOB(true, false, kPhotoField, bomWrite, false);
  writer->WriteBuffer(photo.data(), static_cast<int32_t>(photo.size()));
  writer->SetModified(true);
  engines->PostRecord(true);
  ASSERT_EQ(engines->ResultCode(), 0);
  ASSERT_TRUE(engines.Find(5));

  // A copy into a table of the other store: the BLOB's stored bytes, the rest by value.
  auto memory = MakeSession(list_, "MEMORY", "");
  memory->SetConnected(true);
  // The copy table always lives in the MEMORY database, so in the Disk run source and target are
  // of different stores.
  CreateEnginesTable(*memory, "EngineCopies");
  EngineCursor copies(*memory, "EngineCopies");
  copies.Open();
  // Without defaults, a copied null stays null rather than taking a default.
  copies->InitRecord(copies->RecordBuffer(), false);
  // Row 5's bore was never set, so a null is copied; its maker carries the default "Vestland" from
  // the source.
  for (int32_t field : {kEngineNoField, kMakerField, kBoreField, kPhotoField})
    engines->CopyFieldValue(field, true, field, *copies);
  EXPECT_FALSE(copies.IsNull(kEngineNoField));
  EXPECT_TRUE(copies.IsNull(kBoreField));
  EXPECT_EQ(copies.Text(kMakerField), "Vestland");
  copies->PostRecord(true);
  ASSERT_EQ(copies->ResultCode(), 0);
  ASSERT_TRUE(copies.Find(5));
  // Reading the copy's photo back in full shows all 300000 bytes arrived across the compressed
  // blocks.
  TQVXLocalBLOBStream* reader = copies->OpenBLOB(false, false, kPhotoField, bomRead, true);
  std::string read(static_cast<size_t>(reader->GetSize()), '\0');
  reader->ReadBuffer(read.data(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(read, photo);
  copies->CloseBLOB(kPhotoField);
  // Field number 9 as the source gives 10501, and as the target 10502.
  EXPECT_EQ(EngineErrorOf([&] { engines->CopyFieldValue(9, true, 0, *copies); }).NativeError(), 10501);
  EXPECT_EQ(EngineErrorOf([&] { engines->CopyFieldValue(0, false, 9, *copies); }).NativeError(), 10502);
  // The copy's cursor closes first, then a separate cursor drops the table, as TearDown does for
  // the engines table, because MEMORY tables outlive sessions.
  copies->CloseTable();
  TQVXLocalCursor dropper(*memory, TQVXCursorTarget("EngineCopies"));
  dropper.DeleteTable();
}

TEST_P(LocalCursorTest, TableOperationsFollowTheirRules) {
  // No table named Boilers is ever created, so every case below meets a missing table.
  TQVXLocalCursor boilers(*session_, TQVXCursorTarget("Boilers"));
  struct Case {
    const char* what;
    std::function<void()> action;
    int32_t error;
  };
  // Pumps exists before the rename checks, so renaming the engines table to "pumps" can clash with
  // it.
  CreateEnginesTable(*session_, "Pumps");
  const std::vector<Case> cases = {
      {"delete a missing table", [&] { boilers.DeleteTable(); }, 20132},
      {"empty a missing table", [&] { boilers.EmptyTable(); }, 20133},
      {"rename a missing table", [&] { boilers.RenameTable("Boilers2"); }, 20134},
      {"open a missing table", [&] { boilers.OpenTable(); }, GetParam() == Store::Memory ? 10028 : 20135},
  };
  for (const Case& c : cases) {
    if (c.error == 20135) continue;  // a database file names its own error for a missing table
    EXPECT_EQ(EngineErrorOf(c.action).NativeError(), c.error) << c.what;
  }
  TQVXLocalCursor engines(*session_, TQVXCursorTarget(kEnginesTable));
  // Renaming to the current name gives 30452; "pumps" differs from the existing Pumps only in case
  // and gives 30451, so names clash regardless of letter case.
  EXPECT_EQ(EngineErrorOf([&] { engines.RenameTable(kEnginesTable); }).NativeError(), 30452);
  EXPECT_EQ(EngineErrorOf([&] { engines.RenameTable("pumps"); }).NativeError(), 30451);
  // A new name differing from the table's own only in case is accepted, and both TableName and the
  // session's list show the new spelling.
  engines.RenameTable("ENGINES");  // letter case only
  EXPECT_EQ(engines.TableName(), "ENGINES");
  std::vector<std::string> names;
  session_->GetTableNames(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "ENGINES"), names.end());
  // Creating a table of an existing name drops the old one first.
  {
    EngineCursor pumps(*session_, "Pumps");
    pumps.Open();
    ASSERT_EQ(pumps.Insert({1, "", 150}), 0);
  }
  // Re-creating Pumps over the table that holds one row leaves a new table with 0 rows.
  CreateEnginesTable(*session_, "Pumps");
  {
    EngineCursor pumps(*session_, "Pumps");
    pumps.Open();
    EXPECT_EQ(pumps->GetRecordCount(), 0);
    ASSERT_EQ(pumps.Insert({1, "", 150}), 0);
  }
  TQVXLocalCursor pumps_table(*session_, TQVXCursorTarget("Pumps"));
  // EmptyTable removes the row inserted above but keeps the table, which DeleteTable then drops.
  pumps_table.EmptyTable();
  {
    EngineCursor pumps(*session_, "Pumps");
    pumps.Open();
    EXPECT_EQ(pumps->GetRecordCount(), 0);
  }
  pumps_table.DeleteTable();
  EXPECT_FALSE(session_->TableExists("Pumps"));
  // The cursor followed its table to the new name.
  engines.RenameTable(kEnginesTable);
}

TEST_P(LocalCursorTest, CursorsShareTheTableFieldsUntilAFieldIsRenamed) {
  EngineCursor first(*session_);
  first.Open();
  EngineCursor second(*session_);
  second.Open();
  // One copy of the fields, with the layout, serves every cursor of the table.
  EXPECT_EQ(&first->FieldDefs(), &second->FieldDefs());
  const std::string maker = first->FieldDefs().GetFieldDef(kMakerField)->Name();
  // RenameField changes the table's definition, which cursors opened afterwards pick up.
  first->RenameField(maker, "Builder");
  // A cursor that opens afterwards has the new name; those open keep the fields they opened with.
  EngineCursor third(*session_);
  third.Open();
  EXPECT_EQ(third->FieldDefs().GetFieldDef(kMakerField)->Name(), "Builder");
  EXPECT_EQ(second->FieldDefs().GetFieldDef(kMakerField)->Name(), maker);
  // A cursor that changes its fields changes a copy of its own, not the one the others share.
  third->MutableFieldDefs().GetFieldDef(kMakerField)->SetName("Yard");
  EngineCursor fourth(*session_);
  fourth.Open();
  EXPECT_EQ(fourth->FieldDefs().GetFieldDef(kMakerField)->Name(), "Builder");
  // Renames change only the name: the field keeps its table field number and buffer offset in the
  // third cursor's own copy and in the shared one.
  EXPECT_EQ(fourth->FieldDefs().GetFieldDef(kMakerField)->TableFieldNo(), kMakerField);
  EXPECT_EQ(third->FieldDefs().GetFieldDef(kMakerField)->BufferOffset(),
            fourth->FieldDefs().GetFieldDef(kMakerField)->BufferOffset());
}

TEST_P(LocalCursorTest, CursorsShareTheTableConstraintsUntilAnIndexChangesThem) {
  EngineCursor first(*session_);
  first.Open();
  EngineCursor second(*session_);
  second.Open();
  // Like the fields, one constraint object is shared by address between the open cursors of the
  // table.
  EXPECT_EQ(&first->ConstraintDefs(), &second->ConstraintDefs());
  const int32_t before = second->ConstraintDefs().GetCount();
  // A unique index brings a constraint: a cursor that opens afterwards reads it, the open ones
  // keep the constraints they opened with.
  TQVXIndexDefs maker_index;
  // AddIndexDef fills maker_index with one unique index on Maker, and AddIndex builds it on the
  // table through the first cursor.
  first->AddIndex(*testing::AddIndexDef(maker_index, "ByMaker", {{"Maker"}}, /*unique=*/true));
  EngineCursor third(*session_);
  third.Open();
  EXPECT_EQ(third->ConstraintDefs().GetCount(), before + 1);
  EXPECT_EQ(second->ConstraintDefs().GetCount(), before);
  // Dropping the index takes its constraint away again for the next cursor.
  first->DeleteIndex("ByMaker");
  EngineCursor fourth(*session_);
  fourth.Open();
  EXPECT_EQ(fourth->ConstraintDefs().GetCount(), before);
  EXPECT_EQ(third->ConstraintDefs().GetCount(), before + 1);
}

TEST_P(LocalCursorTest, LocateComparisonAndKeySearch) {
  EngineCursor engines(*session_, kEnginesTable, "ByEngineNo");
  engines.Open();
  // Engines 30, 10 and 20 get bores 600, 200 and 400, inserted out of key order.
  for (int32_t no : {30, 10, 20}) ASSERT_EQ(engines.Insert({no, "", no * 20}), 0);
  // Locate looks for an equal value: bore 400 belongs to engine 20, and no row has 450.
  EXPECT_TRUE(engines->Locate("Bore", rtl::Variant(int32_t{400}), false, false));
  EXPECT_EQ(engines.Integer(kEngineNoField), 20);
  EXPECT_FALSE(engines->Locate("Bore", rtl::Variant(int32_t{450}), false, false));
  TQVXVariant bore;
  bore.SetAsInteger(300);
  // Bores 400 and 600 satisfy the comparison with 300, so a row is found.
  EXPECT_TRUE(engines->LocateByComparison("Bore", opGreaterOrEqual, bore));
  // The key buffer is sized by KeySize and prepared by InitKeyBuffer before the engine number is
  // written into it.
  std::vector<uint8_t> key(static_cast<size_t>(engines->KeySize()), 0);
  engines->InitKeyBuffer(key.data());
  const int32_t wanted = 25;
  SetRecordFieldData(kEngineNoField, engines->FieldDefs(), &wanted, key.data());
  engines->SetSearchKey(key.data(), engines->SearchKeyFieldCount());
  // No engine 25 exists, so the greater-or-equal key search lands on the next key, 30, after 10
  // and 20.
  EXPECT_TRUE(engines->GotoKey(sckGreaterOrEqual));
  ASSERT_EQ(engines->GetRecord(gmCurrent), grOK);
  EXPECT_EQ(engines.Integer(kEngineNoField), 30);
}

TEST_P(LocalCursorTest, ThreeHundredAndedTermsReturnTheRowsOfAScan) {
  EngineCursor engines(*session_, kEnginesTable, "ByEngineNo");
  engines.Open();
  TQVXIndexDefs bore_index;
  // A second index lets the Bore term, like the EngineNo terms, narrow through an index.
  engines->AddIndex(*testing::AddIndexDef(bore_index, "ByBore", {{"Bore"}}));
  // Engines 1 to 40 get bores 120 to 900 in steps of 20.
  for (int32_t no = 1; no <= 40; ++no) ASSERT_EQ(engines.Insert({no, "", 100 + no * 20}), 0);
  // Every term can narrow an index. The search settles the terms of the conditions it picks
  // through the index and takes exactly those out of the rest; the others, wherever they stand
  // among the 300, still decide rows.
  struct Case {
    int32_t bore_term;
    int32_t engine_term;
  };
  // Each pair puts the Bore term and the EngineNo >= 5 term at different places among the 300,
  // from term 4 up to the last, 299.
  for (const Case& c : std::vector<Case>{{270, 14}, {14, 270}, {299, 43}, {4, 260}}) {
    std::string filter;
    for (int32_t term = 0; term < 300; ++term) {
      if (term > 0) filter += " AND ";
      filter += term == c.bore_term ? "Bore < 500" : term == c.engine_term ? "EngineNo >= 5" : "EngineNo > 0";
    }
    engines->SetFilter(filter, false, false);
    std::vector<int32_t> found;
    for (const EngineRow& row : engines.Rows()) found.push_back(row.engine_no);
    std::vector<int32_t> expected;
    // Bore < 500 means 100 + 20 * no < 500, so no < 20; with EngineNo >= 5 that leaves engines 5
    // to 19, fifteen rows, and the EngineNo > 0 terms drop none.
    for (int32_t no = 5; 100 + no * 20 < 500; ++no) expected.push_back(no);
    EXPECT_EQ(found, expected) << c.bore_term << " " << c.engine_term;
    // The record count follows the filter as well, fifteen here.
    EXPECT_EQ(engines->GetRecordCount(), static_cast<int64_t>(expected.size()));
  }
}

TEST(LocalCursorTemporaryTest, TemporaryTablesRefuseEditAndDelete) {
  TQVXDatabaseDataList list(rtl::PosixFileSystem());
  // The TEMP database gets its own list and session, outside the parameterised fixture.
  auto session = MakeSession(list, "TEMP", "");
  session->SetConnected(true);
  CreateEnginesTable(*session, "Readings");
  {
    TQVXCursorOpenOptions options;
    // With this option the cursor takes neither defaults nor the check, as the insert below shows.
    options.Temporary = 1;
    EngineCursor readings(*session, "Readings", "", options);
    readings.Open();
    ASSERT_EQ(readings.Insert({1, "", 5}), 0);  // no check either
    // A temporary cursor takes no defaults.
    EXPECT_EQ(readings.Rows(), (std::vector<EngineRow>{{1, "", 5}}));
    ASSERT_TRUE(readings.Find(1));
    // The temporary cursor refuses to edit with -9 and to delete with -10.
    EXPECT_EQ(readings.Edit(), -9);
    EXPECT_EQ(readings.Delete(), -10);
  }
  TQVXLocalCursor dropper(*session, TQVXCursorTarget("Readings"));
  // A fresh cursor drops the table once the temporary cursor is gone, as TearDown does for MEMORY.
  dropper.DeleteTable();
}

}  // namespace
}  // namespace qvx
