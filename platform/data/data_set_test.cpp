// The data set's state machine, navigation, record operations, bookmarks, Locate and Lookup,
// filters and key edits, through the vector-backed test data set.

#include "platform/data/data_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/controls_disabled.h"
#include "platform/data/database_error.h"
#include "platform/data/field_kinds.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TRowVectorDataSet;

// SampleData-like rows: an id, an engine designation and the running hours.
class SampleRows : public TRowVectorDataSet {
 public:
  // buffer_count sets how many rows the data set's buffer window holds; SampleID is the only
  // required column, which the required-field test relies on.
  explicit SampleRows(int32_t buffer_count = 1) {
    SetName("SampleData");
    SetBufferCount(buffer_count);
    AddColumn("SampleID", ftInteger, 0, true);
    AddColumn("EngineDesignation", ftString, 20);
    AddColumn("RunningHours", ftFloat);
    AddColumn("Remarks", ftMemo);
  }

  // Ids continue after the rows already stored: with two stored rows the next id is 3 and its
  // RunningHours 3000.0. Only three values are given, so Remarks stays null, which the Locate test
  // relies on. Fill ends on the first row.
  void Fill(const std::vector<std::string>& engines) {
    if (!Active()) Open();
    int32_t id = StoredRowCount() + 1;
    for (const std::string& engine : engines) {
      AppendRecord({rtl::Variant(id), rtl::Variant(engine), rtl::Variant(1000.0 * id)});
      ++id;
    }
    First();
  }

  // The engine designations from the current row to the end.
  std::vector<std::string> RestOfEngines() {
    std::vector<std::string> seen;
    // Leaves the cursor at Eof, which still stands on the last row, as the navigation test checks.
    for (; !Eof(); Next()) seen.push_back(FieldByName("EngineDesignation").AsString());
    return seen;
  }
};

// Run with windows of 1, 2, 4 and 9 rows, some smaller and one larger than the six rows, so that
// moves also cross the window's edges.
class NavigationTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(NavigationTest, WalksForwardBackwardAndByDistance) {
  SampleRows rows(GetParam());
  rows.Fill({"ME-1", "ME-2", "ME-3", "ME-4", "ME-5", "ME-6"});
  EXPECT_TRUE(rows.Bof());
  EXPECT_EQ(rows.RecordCount(), 6);
  EXPECT_EQ(rows.RecNo(), 1);
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("ME-1", "ME-2", "ME-3", "ME-4", "ME-5", "ME-6"));
  EXPECT_TRUE(rows.Eof());
  // Stepping past the last row sets Eof but leaves the cursor on that last row.
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-6");

  // Last sets Eof as well, and the Prior loop ends with Bof set, once Prior is called on the first
  // row.
  rows.Last();
  EXPECT_TRUE(rows.Eof());
  std::vector<std::string> backwards;
  for (; !rows.Bof(); rows.Prior()) backwards.push_back(rows.FieldByName("EngineDesignation").AsString());
  EXPECT_THAT(backwards, ElementsAre("ME-6", "ME-5", "ME-4", "ME-3", "ME-2", "ME-1"));

  rows.First();
  // MoveBy returns the distance actually moved: +3 from row 1 reaches row 4; +10 from row 4 moves
  // only 2, to row 6, and sets Eof; -4 from row 6 reaches row 2; -5 from row 2 moves only 1 and
  // sets Bof.
  EXPECT_EQ(rows.MoveBy(3), 3);
  EXPECT_EQ(rows.RecNo(), 4);
  EXPECT_EQ(rows.MoveBy(10), 2);
  EXPECT_TRUE(rows.Eof());
  EXPECT_EQ(rows.MoveBy(-4), -4);
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 2);
  EXPECT_EQ(rows.MoveBy(-5), -1);
  EXPECT_TRUE(rows.Bof());
  // SetRecNo counts from 1, like RecNo.
  rows.SetRecNo(5);
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-5");
}

TEST_P(NavigationTest, InsertGoesBeforeTheCurrentRowAndCancelReturnsToIt) {
  SampleRows rows(GetParam());
  rows.Fill({"ME-1", "ME-2", "ME-3"});
  rows.Next();
  rows.Insert();
  EXPECT_EQ(rows.State(), dsInsert);
  // A row being inserted has no record number yet.
  EXPECT_EQ(rows.RecNo(), -1);
  rows.Cancel();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-2");

  rows.Insert();
  rows.FieldByName("SampleID").SetAsInteger(9);
  rows.FieldByName("EngineDesignation").SetAsString("AE-1");
  // The posted row takes the place of the row the cursor was on, so it becomes row 2 and ME-2
  // moves to row 3.
  rows.Post();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "AE-1");
  EXPECT_EQ(rows.RecNo(), 2);
  rows.First();
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("ME-1", "AE-1", "ME-2", "ME-3"));

  rows.Append();
  rows.FieldByName("SampleID").SetAsInteger(10);
  rows.FieldByName("EngineDesignation").SetAsString("AE-2");
  rows.Post();
  EXPECT_EQ(rows.RecNo(), 5);
  rows.Append();
  // Cancelling an append returns to the row that was current before it, here the last one.
  rows.Cancel();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "AE-2");
}

TEST_P(NavigationTest, DeleteMovesToTheNextRowOrTheLastOne) {
  SampleRows rows(GetParam());
  rows.Fill({"ME-1", "ME-2", "ME-3"});
  rows.Next();
  // Deleting a middle row moves to the row after it; deleting the last row moves to the row before
  // it.
  rows.Delete();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-3");
  rows.Delete();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-1");
  rows.Delete();
  EXPECT_TRUE(rows.IsEmpty());
  EXPECT_TRUE(rows.Eof() && rows.Bof());
  EXPECT_EQ(rows.RecordCount(), 0);
  // With no rows, field values read as an empty string.
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "");
  // Error messages start with the data set's name.
  EXPECT_THAT([&] { rows.Delete(); }, ::testing::ThrowsMessage<EDatabaseError>(
                                          "SampleData: Cannot perform this operation on an empty dataset"));
}

TEST_P(NavigationTest, NextRowGivesTheRowsNextGivesAndTellsWhoeverWatches) {
  SampleRows rows(GetParam());
  rows.Fill({"ME-1", "ME-2", "ME-3", "ME-4"});
  std::vector<std::string> seen;
  for (; !rows.Eof(); rows.NextRow()) seen.push_back(rows.FieldByName("EngineDesignation").AsString());
  EXPECT_THAT(seen, ElementsAre("ME-1", "ME-2", "ME-3", "ME-4"));
  // Unlike a Prior walk, walking forward leaves Bof false, and the cursor stays on the last row.
  EXPECT_FALSE(rows.Bof());
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-4");
  rows.NextRow();
  EXPECT_TRUE(rows.Eof());
  // Moved about in every way, it stands where a twin stepped by Next stands.
  SampleRows twin(GetParam());
  twin.Fill({"ME-1", "ME-2", "ME-3", "ME-4"});
  rows.First();
  // A char array made from a string literal ends with a '\0', which matches no branch, so the last
  // pass compares the two data sets without moving either.
  const char moves[] = "nnpnnnnpppnlpnfnn";
  for (const char move : moves) {
    if (move == 'n') {
      rows.NextRow();
      twin.Next();
    } else if (move == 'p') {
      rows.Prior();
      twin.Prior();
    } else if (move == 'l') {
      rows.Last();
      twin.Last();
    } else if (move == 'f') {
      rows.First();
      twin.First();
    }
    EXPECT_EQ(rows.Eof(), twin.Eof());
    EXPECT_EQ(rows.Bof(), twin.Bof());
    EXPECT_EQ(rows.RecNo(), twin.RecNo());
    EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), twin.FieldByName("SampleID").AsInteger());
  }
  rows.First();
  // Takes the bookmark of the second row, from a cursor moved there by NextRow.
  const TBookmark second = [&] {
    rows.NextRow();
    return rows.GetBookmark();
  }();
  rows.Last();
  rows.GotoBookmark(second);
  rows.NextRow();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-3");

  // A scroll handler hears every move, and a pending edit is posted as Next posts it.
  int scrolls = 0;
  rows.SetAfterScroll([&scrolls](TDataSet&) { ++scrolls; });
  rows.First();
  // Reset after First, so only the two NextRow moves are counted.
  scrolls = 0;
  rows.Edit();
  rows.FieldByName("EngineDesignation").SetAsString("AE-1");
  rows.NextRow();
  rows.NextRow();
  // Two moves give two scrolls, so the post of the pending edit fires no scroll of its own.
  EXPECT_EQ(scrolls, 2);
  EXPECT_EQ(rows.State(), dsBrowse);
  rows.First();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "AE-1");
}

INSTANTIATE_TEST_SUITE_P(BufferWindows, NavigationTest, ::testing::Values(1, 2, 4, 9));

TEST(DataSetTest, RecordOperationsFireTheirEventsInOrder) {
  SampleRows rows;
  rows.Fill({"ME-1"});
  std::vector<std::string> events;
  // Each handler keeps the literal's pointer; literals live for the whole program, so the pointer
  // stays valid.
  const auto note = [&events](const char* name) {
    return [&events, name](TDataSet&) { events.push_back(name); };
  };
  rows.SetBeforeInsert(note("BeforeInsert"));
  rows.SetAfterInsert(note("AfterInsert"));
  rows.SetOnNewRecord([&events](TDataSet& data_set) {
    events.push_back("OnNewRecord");
    data_set.FieldByName("SampleID").SetAsInteger(2);
  });
  rows.SetBeforeEdit(note("BeforeEdit"));
  rows.SetAfterEdit(note("AfterEdit"));
  rows.SetBeforePost(note("BeforePost"));
  rows.SetAfterPost(note("AfterPost"));
  rows.SetBeforeCancel(note("BeforeCancel"));
  rows.SetAfterCancel(note("AfterCancel"));
  rows.SetBeforeDelete(note("BeforeDelete"));
  rows.SetAfterDelete(note("AfterDelete"));
  rows.SetBeforeScroll(note("BeforeScroll"));
  rows.SetAfterScroll(note("AfterScroll"));

  // Insert fires BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert and AfterScroll in that
  // order; Post, Edit and Cancel fire only their own Before and After pair.
  rows.Insert();
  EXPECT_FALSE(rows.Modified()) << "values set by OnNewRecord do not count as changes";
  rows.Post();
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 2);
  rows.Edit();
  rows.FieldByName("EngineDesignation").SetAsString("ME-2");
  EXPECT_TRUE(rows.Modified());
  rows.Cancel();
  // The posted row never had a designation, so after the cancel it reads as empty again.
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "");
  // Delete brackets its scroll: BeforeDelete, BeforeScroll, AfterDelete, AfterScroll.
  rows.Delete();
  EXPECT_THAT(events,
              ElementsAre("BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                          "BeforePost", "AfterPost", "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                          "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"));
}

TEST(DataSetTest, CheckBrowseModePostsAChangedRowAndCancelsAnUnchangedOne) {
  SampleRows rows;
  rows.Fill({"ME-1", "ME-2"});
  rows.Edit();
  rows.FieldByName("EngineDesignation").SetAsString("ME-1A");
  rows.Next();  // navigation ends the edit through CheckBrowseMode
  EXPECT_EQ(rows.State(), dsBrowse);
  rows.First();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-1A");

  const int32_t stored = rows.StoredRowCount();
  rows.Insert();
  // The inserted row is unmodified, so moving away cancels it instead of posting it.
  rows.First();
  EXPECT_EQ(rows.StoredRowCount(), stored) << "an untouched new row is dropped";
}

TEST(DataSetTest, FailedPostKeepsTheInsertAndErrorEventsChooseRetryOrAbort) {
  SampleRows rows;
  // With SampleID unique, posting a row whose id is already stored fails with "Key violation".
  rows.SetUniqueColumn("SampleID");
  rows.Fill({"ME-1"});

  rows.Insert();
  rows.FieldByName("SampleID").SetAsInteger(1);
  EXPECT_THAT([&] { rows.Post(); }, ::testing::ThrowsMessage<EDatabaseError>("SampleData: Key violation"));
  // A failed post keeps the insert and its values, so the row can be corrected and posted again.
  EXPECT_EQ(rows.State(), dsInsert);
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 1);

  int32_t calls = 0;
  rows.SetOnPostError([&calls](TDataSet& data_set, EDatabaseError&, TDataAction& action) {
    ++calls;
    data_set.FieldByName("SampleID").SetAsInteger(2);
    // daRetry runs the post again after the handler has changed the id to 2, so the second attempt
    // succeeds and the handler runs once.
    action = daRetry;
  });
  rows.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rows.StoredRowCount(), 2);

  rows.Edit();
  rows.FieldByName("SampleID").SetAsInteger(1);
  rows.SetOnPostError([](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; });
  // daAbort raises rtl::EAbort instead of the key violation; the edit stays open until Cancel.
  EXPECT_THROW(rows.Post(), rtl::EAbort);
  EXPECT_EQ(rows.State(), dsEdit);
  rows.Cancel();
}

TEST(DataSetTest, RequiredFieldsReadOnlyDataSetsAndWritesOutsideAnEdit) {
  SampleRows rows;
  rows.Fill({"ME-1"});
  rows.Insert();
  rows.FieldByName("EngineDesignation").SetAsString("ME-2");
  EXPECT_THAT([&] { rows.Post(); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Field 'SampleID' must have a value"));
  EXPECT_EQ(rows.State(), dsInsert);
  rows.Cancel();

  // Writing a field in dsBrowse is refused, as is Post.
  EXPECT_THAT([&] { rows.FieldByName("EngineDesignation").SetAsString("ME-3"); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Dataset not in edit or insert mode"));
  EXPECT_THAT([&] { rows.Post(); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Dataset not in edit or insert mode"));

  rows.SetReadOnly(true);
  EXPECT_FALSE(rows.CanModify());
  // Each of Insert, Append and Edit is called through a member pointer; each must throw and leave
  // the state at dsBrowse.
  for (auto operation : {&TDataSet::Insert, &TDataSet::Append, &TDataSet::Edit}) {
    EXPECT_THAT([&] { (rows.*operation)(); },
                ::testing::ThrowsMessage<EDatabaseError>("SampleData: Cannot modify a read-only dataset"));
    EXPECT_EQ(rows.State(), dsBrowse);
  }
}

TEST(DataSetTest, ClosingWhileEditingCancelsAtTheCursor) {
  SampleRows rows;
  rows.Fill({"ME-1"});
  // In browse, OldValue equals the current value; during an edit it keeps the stored value.
  EXPECT_EQ(rows.FieldByName("EngineDesignation").OldValue().AsString(), "ME-1");
  rows.Edit();
  rows.FieldByName("EngineDesignation").SetAsString("ME-9");
  EXPECT_EQ(rows.FieldByName("EngineDesignation").OldValue().AsString(), "ME-1");
  // Closing during the edit drops the change, so the reopened row still reads ME-1.
  rows.Close();
  rows.Open();
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-1");
  rows.Insert();
  // A new row has no stored value, so OldValue is null.
  EXPECT_TRUE(rows.FieldByName("EngineDesignation").OldValue().IsNull());
}

TEST(DataSetTest, InsertAndAppendRecordPostTheirValuesAtOnce) {
  SampleRows rows;
  rows.Fill({"ME-1", "ME-2"});
  rows.Next();
  // InsertRecord places the row before the current one and posts it at once; a Null element leaves
  // that field null.
  rows.InsertRecord({rtl::Variant(7), rtl::Variant("AE-1"), rtl::Variant::Null()});
  EXPECT_EQ(rows.State(), dsBrowse);
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 7);
  EXPECT_TRUE(rows.FieldByName("RunningHours").IsNull());
  // Fewer values than fields leave the remaining fields null.
  rows.AppendRecord({rtl::Variant(8), rtl::Variant("AE-2")});
  rows.First();
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("ME-1", "AE-1", "ME-2", "AE-2"));

  const int32_t stored = rows.StoredRowCount();
  // A null SampleID fails the required check: nothing is stored, the state returns to dsBrowse and
  // the cursor stays on the last row, AE-2.
  EXPECT_THROW(rows.AppendRecord({rtl::Variant::Null(), rtl::Variant("AE-3")}), EDatabaseError);
  EXPECT_EQ(rows.StoredRowCount(), stored);
  EXPECT_EQ(rows.State(), dsBrowse);
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "AE-2");
}

TEST(DataSetTest, ControlsComeBackAfterWorkThatSucceededOrFailed) {
  SampleRows rows;
  rows.Fill({"ME-1"});
  {
    TControlsDisabled controls(rows);
    EXPECT_TRUE(rows.ControlsDisabled());
    // Enable re-enables the controls early; the guard's destructor does not disable them again.
    controls.Enable();
    EXPECT_FALSE(rows.ControlsDisabled());
  }
  EXPECT_FALSE(rows.ControlsDisabled());
  // The guard's destructor re-enables the controls when the exception unwinds its scope.
  EXPECT_THROW(
      {
        TControlsDisabled controls(rows);
        rows.FieldByName("NoSuchField");
      },
      EDatabaseError);
  EXPECT_FALSE(rows.ControlsDisabled());
  // A row refused for a missing required value leaves the controls enabled as well.
  EXPECT_THROW(rows.AppendRecord({rtl::Variant::Null(), rtl::Variant("AE-3")}), EDatabaseError);
  EXPECT_FALSE(rows.ControlsDisabled());
}

TEST(DataSetTest, FieldsAreFoundByNameWithoutRegardToCase) {
  SampleRows rows;
  rows.Fill({"ME-1"});
  EXPECT_EQ(&rows.FieldByName("enginedesignation"), &rows.Fields()[1]);
  EXPECT_EQ(rows.FindField("SAMPLEID"), &rows.Fields()[0]);
  EXPECT_EQ(rows.FindField("Iron"), nullptr);
  EXPECT_THAT([&] { rows.FieldByName("Iron"); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Field 'Iron' not found"));
  // FieldValues takes names separated by semicolons, spaces allowed, and gives an array in the
  // order of the names.
  const rtl::Variant values = rows.FieldValues("SampleID; EngineDesignation");
  EXPECT_EQ(values.GetElement({0}).AsInteger(), 1);
  EXPECT_EQ(values.GetElement({1}).AsString(), "ME-1");
  rows.Close();
  // Closing drops the fields, but the four definitions remain for the next open.
  EXPECT_EQ(rows.FieldCount(), 0);
  EXPECT_EQ(rows.FieldDefs().Count(), 4);
}

// Rows of a data set that keeps its fields between opens, as a prepared query does.
class FieldsKeptRows : public TRowVectorDataSet {
 public:
  using TDataSet::SetKeepsFieldsBetweenOpens;
};

// A data set that keeps its fields between opens, opened again on the same field definitions,
// shows the field objects of its last open again (a field held between the opens reads the new
// open's rows), each as a new one would be: writable, at its definition's place, Required as
// defined. While closed it shows none, and definitions that changed in between give new fields.
TEST(DataSetTest, AnOpenOnTheSameDefinitionsShowsTheFieldsOfTheLastOpenAsNew) {
  FieldsKeptRows rows;
  rows.SetKeepsFieldsBetweenOpens(true);
  rows.SetName("Units");
  rows.AddColumn("UnitNo", ftInteger, 0, true);
  rows.AddColumn("Iron", ftFloat);
  rows.Open();
  rows.AppendRecord({rtl::Variant(1), rtl::Variant(12.5)});
  TField* iron = &rows.FieldByName("Iron");
  // Set read-only here to show that the next open resets it.
  iron->SetReadOnly(true);
  rows.Close();
  EXPECT_EQ(rows.FieldCount(), 0);
  EXPECT_EQ(rows.FindField("Iron"), nullptr);

  rows.Open();
  ASSERT_EQ(rows.FieldCount(), 2);
  EXPECT_EQ(&rows.FieldByName("iron"), iron);
  EXPECT_FALSE(iron->ReadOnly());
  EXPECT_EQ(iron->Index(), 1);
  // Index counts from 0, FieldNo from 1.
  EXPECT_EQ(iron->FieldNo(), 2);
  EXPECT_TRUE(rows.FieldByName("UnitNo").Required());
  rows.First();
  EXPECT_EQ(iron->AsString(), "12.5");
  // A field reaches the data set it belongs to through DataSet().
  iron->DataSet().Edit();
  iron->SetAsFloat(13.25);
  rows.Post();
  EXPECT_EQ(rows.FieldByName("Iron").AsFloat(), 13.25);
  rows.Close();

  // A new definition means the definitions have changed, so this open makes new fields, in
  // definition order.
  rows.AddColumn("Bn", ftFloat);
  rows.Open();
  ASSERT_EQ(rows.FieldCount(), 3);
  EXPECT_EQ(rows.Fields()[1].FieldName(), "Iron");
  EXPECT_EQ(rows.Fields()[2].FieldName(), "Bn");
  EXPECT_EQ(rows.Fields()[2].DataType(), ftFloat);
  EXPECT_EQ(rows.Fields()[2].Index(), 2);
  rows.Close();
  // Let go: the fields go at each close again.
  rows.SetKeepsFieldsBetweenOpens(false);
  rows.Open();
  EXPECT_EQ(rows.FieldCount(), 3);
  rows.Close();
  EXPECT_EQ(rows.FieldCount(), 0);
}

TEST(DataSetTest, BookmarksFindTheirRowsAndCompareByPosition) {
  // A window of 3 rows over 4 rows, so a bookmarked row can lie outside the buffer.
  SampleRows rows(3);
  rows.Fill({"ME-1", "ME-2", "ME-3", "ME-4"});
  rows.Next();
  const TBookmark second = rows.GetBookmark();
  rows.Next();
  const TBookmark third = rows.GetBookmark();
  rows.Last();
  rows.GotoBookmark(second);
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-2");
  EXPECT_EQ(rows.CompareBookmarks(second, third), -1);
  EXPECT_EQ(rows.CompareBookmarks(third, second), 1);
  EXPECT_EQ(rows.CompareBookmarks(second, second), 0);
  // An empty bookmark sorts after every other bookmark: it compares 1 as the first argument and -1
  // as the second.
  EXPECT_EQ(rows.CompareBookmarks({}, {}), 0);
  EXPECT_EQ(rows.CompareBookmarks({}, second), 1);
  EXPECT_EQ(rows.CompareBookmarks(second, {}), -1);

  // The cursor is on the bookmarked second row, so this deletes that row.
  rows.Delete();
  EXPECT_FALSE(rows.BookmarkValid(second));
  EXPECT_TRUE(rows.BookmarkValid(third));
  EXPECT_EQ(rows.CompareBookmarks(second, third), -1) << "a deleted row counts as number -1";
  EXPECT_THAT([&] { rows.GotoBookmark(second); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Record not found"));

  rows.Insert();
  EXPECT_TRUE(rows.GetBookmark().empty()) << "a row not yet posted has no bookmark";
}

TEST(DataSetTest, LocateMovesAndLookupDoesNot) {
  SampleRows rows;
  rows.Fill({"ME-1", "Aux Engine", "ME-2"});
  int32_t scrolls = 0;
  rows.SetAfterScroll([&scrolls](TDataSet&) { ++scrolls; });

  struct Case {
    std::string fields;
    rtl::Variant keys;
    TLocateOptions options;
    int32_t found_id;  // 0: not found
  };
  // Matching is whole-value and case-sensitive unless the options say otherwise: loPartialKey
  // matches a prefix, and a Null key matches a null field, here the Remarks of row 1.
  const std::vector<Case> cases = {
      {"EngineDesignation", rtl::Variant("ME-2"), {}, 3},
      {"EngineDesignation", rtl::Variant("aux engine"), {}, 0},
      {"EngineDesignation", rtl::Variant("aux engine"), {loCaseInsensitive}, 2},
      {"EngineDesignation", rtl::Variant("Aux"), {}, 0},
      {"EngineDesignation", rtl::Variant("Aux"), {loPartialKey}, 2},
      {"SampleID;EngineDesignation", rtl::VarArrayOf({rtl::Variant(3), rtl::Variant("ME-2")}), {}, 3},
      {"SampleID;EngineDesignation", rtl::VarArrayOf({rtl::Variant(3), rtl::Variant("ME-1")}), {}, 0},
      {"Remarks", rtl::Variant::Null(), {}, 1},
  };
  for (const Case& c : cases) {
    // For the two-field keys the trace shows the second key, the designation.
    SCOPED_TRACE(c.fields + " = " + rtl::VarToStr(c.keys.IsArray() ? c.keys.GetElement({1}) : c.keys));
    rows.First();
    // Each search starts on row 2, so a miss leaves the cursor there; a hit on row 2 still counts
    // one scroll.
    rows.Next();
    scrolls = 0;
    const bool found = rows.Locate(c.fields, c.keys, c.options);
    EXPECT_EQ(found, c.found_id != 0);
    EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), found ? c.found_id : 2);
    EXPECT_EQ(scrolls, found ? 1 : 0);
  }

  rows.First();
  // Lookup returns the result field of the matching row, an array for several result fields, and
  // Null on a miss, without moving the cursor.
  EXPECT_EQ(rows.Lookup("EngineDesignation", rtl::Variant("ME-2"), "RunningHours").AsDouble(), 3000.0);
  const rtl::Variant both = rows.Lookup("SampleID", rtl::Variant(2), "EngineDesignation;SampleID");
  EXPECT_EQ(both.GetElement({0}).AsString(), "Aux Engine");
  EXPECT_TRUE(rows.Lookup("EngineDesignation", rtl::Variant("ME-7"), "SampleID").IsNull());
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 1);
  rows.Next();
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 2) << "Lookup left the cursor on its row";
}

TEST(DataSetTest, FiltersShowOnlyAcceptedRows) {
  SampleRows rows;
  rows.Fill({"ME-1", "AE-1", "ME-2", "AE-2"});
  rows.Last();
  // "AE*" matches designations that start with AE.
  rows.SetFilter("EngineDesignation=AE*");
  EXPECT_EQ(rows.RecordCount(), 4) << "a filter text does nothing until Filtered is set";
  rows.SetFiltered(true);
  // Turning the filter on moves to the first accepted row, even from the last row.
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "AE-1");
  EXPECT_EQ(rows.RecordCount(), 2);
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("AE-1", "AE-2"));

  rows.Last();
  // Filter text changed while filtered applies at once; the match is case-sensitive by default, so
  // no row passes.
  rows.SetFilter("EngineDesignation=me-2");
  EXPECT_TRUE(rows.IsEmpty());
  rows.SetFilterOptions({foCaseInsensitive});
  rows.SetFilter("EngineDesignation=me-2");
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("ME-2"));
  // An empty filter text accepts every row.
  rows.SetFilter("");
  EXPECT_EQ(rows.RecordCount(), 4);

  rows.SetOnFilterRecord([](TDataSet&, bool&) {});
  EXPECT_EQ(rows.RecordCount(), 4) << "a handler that leaves Accept alone accepts every row";
  // Rows with even ids are 2 and 4, which hold AE-1 and AE-2.
  rows.SetOnFilterRecord([](TDataSet& data_set, bool& accept) {
    accept = data_set.FieldByName("SampleID").AsInteger() % 2 == 0;
  });
  EXPECT_THAT(rows.RestOfEngines(), ElementsAre("AE-1", "AE-2"));
  rows.SetOnFilterRecord([](TDataSet& data_set, bool& accept) {
    if (data_set.FieldByName("SampleID").AsInteger() == 3) throw EDatabaseError("Iron reading missing");
    accept = true;
  });
  // The row whose handler threw is still counted, and its error is kept in HandledErrors instead
  // of being raised.
  EXPECT_EQ(rows.RecordCount(), 4);
  EXPECT_THAT(rows.HandledErrors(), ::testing::Contains("Iron reading missing"));
  rows.SetFiltered(false);
  rows.SetOnFilterRecord({});
  EXPECT_EQ(rows.RecordCount(), 4);
}

TEST(DataSetTest, KeyEditWritesIntoTheKeyAndGotoKeyFindsIt) {
  SampleRows rows;
  rows.Fill({"ME-1", "ME-2", "ME-3"});
  rows.SetKey();
  EXPECT_EQ(rows.State(), dsSetKey);
  // In dsSetKey, field writes go into the key and read back from it, not from the stored row.
  rows.FieldByName("EngineDesignation").SetAsString("ME-3");
  EXPECT_EQ(rows.FieldByName("EngineDesignation").AsString(), "ME-3");
  // GotoKey finds the row whose designation equals the key, ends the key edit and returns true.
  EXPECT_TRUE(rows.GotoKey());
  EXPECT_EQ(rows.State(), dsBrowse);
  EXPECT_EQ(rows.FieldByName("SampleID").AsInteger(), 3);

  rows.SetKey();
  rows.FieldByName("EngineDesignation").SetAsString("ME-7");
  // Delete only ends the key edit, so all three rows remain.
  rows.Delete();  // ends a key edit as a cancel
  EXPECT_EQ(rows.State(), dsBrowse);
  EXPECT_EQ(rows.StoredRowCount(), 3);
}

TEST(DataSetTest, OpenAndCloseEventsAndTheStateAfterAFailedOpen) {
  SampleRows rows;
  std::vector<std::string> events;
  rows.SetBeforeOpen([&](TDataSet& d) { events.push_back("BeforeOpen " + std::to_string(d.Active())); });
  rows.SetAfterOpen([&](TDataSet& d) { events.push_back("AfterOpen " + std::to_string(d.Active())); });
  rows.SetBeforeClose([&](TDataSet& d) { events.push_back("BeforeClose " + std::to_string(d.Active())); });
  rows.SetAfterClose([&](TDataSet& d) { events.push_back("AfterClose " + std::to_string(d.Active())); });
  rows.Open();
  // Opening an active data set fires no events.
  rows.Open();
  rows.Close();
  // Active reads false in BeforeOpen and AfterClose and true in AfterOpen and BeforeClose.
  EXPECT_THAT(events, ElementsAre("BeforeOpen 0", "AfterOpen 1", "BeforeClose 1", "AfterClose 0"));
  EXPECT_THAT([&] { rows.First(); }, ::testing::ThrowsMessage<EDatabaseError>(
                                         "SampleData: Cannot perform this operation on a closed dataset"));
  EXPECT_EQ(rows.RecordCount(), 0);

  SampleRows broken;
  // ftCursor is a kind of field the data set cannot make, so Open fails, the data set stays closed
  // and has no fields.
  broken.AddColumn("Picture", ftCursor);
  EXPECT_THAT([&] { broken.Open(); },
              ::testing::ThrowsMessage<EDatabaseError>("SampleData: Field 'Picture' is of an unknown type"));
  EXPECT_FALSE(broken.Active());
  EXPECT_EQ(broken.FieldCount(), 0);
}

// FieldByName: letter case ignored (ASCII and beyond), the first field of a name wins however
// many fields the list grows to, and a name that is only a prefix or differs by one letter finds
// nothing.
TEST(FieldNames, LookupIgnoresCaseAndTheFirstFieldOfANameWins) {
  TRowVectorDataSet cylinders;
  for (int32_t unit = 1; unit <= 30; ++unit)
    cylinders.AddColumn("Unit" + std::to_string(unit) + "Wear", ftFloat);
  cylinders.AddColumn("Ölstand", ftFloat);
  // Indexes: Unit1Wear to Unit30Wear are 0 to 29, Ölstand 30, the second UNIT7WEAR 31, ÖLSTAND 32
  // and Unit@ 33.
  cylinders.AddColumn("UNIT7WEAR", ftFloat);
  cylinders.AddColumn("ÖLSTAND", ftFloat);
  cylinders.AddColumn("Unit@", ftFloat);
  cylinders.Open();
  struct Case {
    const char* name;
    int32_t index;  // -1: not found
  };
  // Lower-case and upper-case ASCII letters differ only by 0x20, and so do '@' and '`'; "Unit`"
  // must find nothing, so only letters are folded.
  const Case cases[] = {
      {"Unit1Wear", 0},   {"unit30wear", 29}, {"UNIT7WEAR", 6},   {"Ölstand", 30},
      {"ölSTAND", 30},    {"ÖLSTAND", 30},    {"Unit@", 33},      {"Unit`", -1},
      {"Unit31Wear", -1}, {"Unit1Wea", -1},   {"Unit1Wearx", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TField* field = cylinders.FindField(c.name);
    if (c.index < 0) {
      EXPECT_EQ(field, nullptr);
    } else {
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->Index(), c.index);
    }
  }
}

}  // namespace
}  // namespace data
