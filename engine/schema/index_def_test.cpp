/*
 * Tests that pin TQVXIndexDef by its outcomes: how SetColumns reads its keyword lists and refuses
 * unequal ones, the exact bytes SaveToStream writes and LoadFromStream reads back, what Assign
 * copies, that SameAs notices every property Assign copies, and which names and stored column
 * counts are refused. Errors are caught with EngineErrorOf and checked by message or native error
 * number.
 */
#include "engine/schema/index_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/schema/testing/metadata_test_support.h"

namespace qvx {
namespace {

using testing::BytesOf;
using testing::EngineErrorOf;
using testing::Fill;

TEST(IndexDefTest, SetColumnsReadsOnlyTheExactKeywords) {
  TQVXIndexDef def;
  // Only the upper-case "DESC" and "NO_CASE" set a flag, and they set it to 255; the lower-case
  // spellings, "ASC", "CASE" and the empty text all leave 0, as the table below expects.
  def.SetColumns({"A", "B", "C", "D"}, {"DESC", "desc", "ASC", ""},
                 {"NO_CASE", "no_case", "CASE", "NO_CASE"});
  ASSERT_EQ(def.GetColumnCount(), 4);
  const struct {
    const char* name;
    uint8_t descending, case_insensitive;
  } expected[] = {{"A", 255, 255}, {"B", 0, 0}, {"C", 0, 0}, {"D", 0, 255}};
  for (int32_t i = 0; i < 4; ++i) {
    const TQVXIndexColumn& column = *def.GetColumn(i);
    EXPECT_EQ(column.FieldName(), expected[i].name);
    EXPECT_EQ(column.Descending(), expected[i].descending) << i;
    EXPECT_EQ(column.CaseInsensitive(), expected[i].case_insensitive) << i;
    EXPECT_EQ(column.MaxIndexedLength(), 20);
  }
  // A second call replaces the four columns rather than adding to them.
  def.SetColumns({"X"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(def.GetColumnCount(), 1);

  // The directions list is checked before the cases list (10278, then 10279 below); L1 is the
  // count of field names.
  EXPECT_STREQ(EngineErrorOf([&] {
                 def.SetColumns({"A", "B"}, {"ASC"}, {"CASE", "CASE"});
               }).what(),
               "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10278");
  EXPECT_STREQ(EngineErrorOf([&] { def.SetColumns({"A"}, {"ASC"}, {}); }).what(),
               "Error - different lists length. L1 = 1, L2 = 0 - Native error: 10279");
  // Both refused calls left the column that the last accepted call set.
  EXPECT_EQ(def.GetColumn(0)->FieldName(), "X");
}

TEST(IndexDefTest, StreamFormRoundTripsByteExactly) {
  TQVXIndexDef def;
  def.SetName("PK");
  def.SetObjectID(12);
  def.SetUnique(255);
  def.SetPrimary(255);
  def.SetRootPageNo(33);
  def.SetColumns({"ID", "Nm"}, {"ASC", "DESC"}, {"CASE", "NO_CASE"});
  def.GetColumn(1)->SetMaxIndexedLength(300);
  // Each int32 is written as four bytes, lowest first: ObjectID 12 is 12,0,0,0, and
  // MaxIndexedLength 300 is 0x2C,0x01,0,0 since 300 = 0x012C. A column is its name's length byte
  // and bytes, then Descending, CaseInsensitive and MaxIndexedLength.
  const std::vector<uint8_t> expected = {
      2, 'P', 'K', 12, 0,  0,  0,     // name, ObjectID
      0, 255, 255,                    // IndexReserved, Unique, Primary
      2, 0,   0,   0,  33, 0,  0, 0,  // column count, RootPageNo
      2, 'I', 'D', 0,  0,  20, 0, 0, 0, 2, 'N', 'm', 255, 255, 0x2C, 0x01, 0, 0,
  };
  TQVXMemoryStream stream;
  def.SaveToStream(stream);
  EXPECT_EQ(BytesOf(stream), expected);

  TQVXIndexDef loaded;
  // The temporary mark and the three stale columns show that loading replaces the columns and
  // clears the mark.
  loaded.SetTemporary(TQVXIndexDef::kTemporaryMark);
  loaded.SetColumns({"a", "b", "c"}, {"", "", ""}, {"", "", ""});
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.RootPageNo(), 33);
  EXPECT_EQ(loaded.Temporary(), 0);  // the temporary mark is never stored
  EXPECT_EQ(loaded.GetColumnCount(), 2);
  TQVXMemoryStream again;
  loaded.SaveToStream(again);
  // Saving the loaded copy again gives the same bytes, so nothing is lost or altered on the way
  // through.
  EXPECT_EQ(BytesOf(again), expected);
}

TEST(IndexDefTest, AssignCopiesTheColumnsAndTheSessionState) {
  TQVXIndexDef source;
  source.SetName("T1");
  source.SetColumns({"A", "B"}, {"DESC", ""}, {"", "NO_CASE"});
  source.SetTemporary(TQVXIndexDef::kTemporaryMark);
  source.SetOwnerSessionID(4);
  source.SetChangeStamp(17);
  source.SetIndexReserved(3);
  TQVXIndexDef copy;
  copy.SetColumns({"Z", "Y", "X"}, {"", "", ""}, {"", "", ""});
  copy.Assign(source);
  EXPECT_EQ(copy.GetColumnCount(), 2);
  // The pointers differ, so Assign makes its own columns rather than sharing the source's.
  EXPECT_NE(copy.GetColumn(0), source.GetColumn(0));
  EXPECT_EQ(copy.GetColumn(0)->FieldName(), "A");
  EXPECT_EQ(copy.GetColumn(0)->Descending(), 255);
  EXPECT_EQ(copy.GetColumn(1)->CaseInsensitive(), 255);
  EXPECT_EQ(copy.Temporary(), 255);
  EXPECT_EQ(copy.OwnerSessionID(), 4);
  EXPECT_EQ(copy.ChangeStamp(), 17);
  EXPECT_EQ(copy.IndexReserved(), 3);
  EXPECT_EQ(copy.RootPageNo(), -1);
}

// A cursor skips copying its table's definitions when they are the same: every property Assign
// copies, changed alone, must make them differ, or the cursor would keep a stale one (the root
// page of a rebuilt temporary index, the stamp it was brought up to date at).
TEST(IndexDefTest, SameAsTellsEveryPropertyAssignCopies) {
  // Every definition built by fill starts out identical, so each change below is its only
  // difference from base.
  const auto fill = [](TQVXIndexDef& def) {
    def.SetName("T1");
    def.SetObjectID(8);
    def.SetColumns({"A", "B"}, {"DESC", ""}, {"", "NO_CASE"});
    def.SetTemporary(TQVXIndexDef::kTemporaryMark);
    def.SetOwnerSessionID(4);
    def.SetChangeStamp(17);
    def.SetRootPageNo(30);
  };
  TQVXIndexDef base;
  fill(base);
  TQVXIndexDef copy;
  copy.Assign(base);
  EXPECT_TRUE(copy.SameAs(base));
  // "t1" differs from "T1" only in case, so SameAs must compare names with case significant.
  const std::vector<void (*)(TQVXIndexDef&)> changes = {
      [](TQVXIndexDef& d) { d.SetName("t1"); },
      [](TQVXIndexDef& d) { d.SetObjectID(9); },
      [](TQVXIndexDef& d) { d.SetIndexReserved(1); },
      [](TQVXIndexDef& d) { d.SetUnique(255); },
      [](TQVXIndexDef& d) { d.SetPrimary(255); },
      [](TQVXIndexDef& d) { d.SetRootPageNo(31); },
      [](TQVXIndexDef& d) { d.SetTemporary(0); },
      [](TQVXIndexDef& d) { d.SetOwnerSessionID(5); },
      [](TQVXIndexDef& d) { d.SetChangeStamp(18); },
      [](TQVXIndexDef& d) { d.SetColumnCount(1); },
      [](TQVXIndexDef& d) { d.GetColumn(1)->SetFieldName("b"); },
      [](TQVXIndexDef& d) { d.GetColumn(0)->SetDescending(0); },
      [](TQVXIndexDef& d) { d.GetColumn(1)->SetCaseInsensitive(0); },
      [](TQVXIndexDef& d) { d.GetColumn(0)->SetMaxIndexedLength(240); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    TQVXIndexDef changed;
    fill(changed);
    changes[i](changed);
    // Checked both ways round, so SameAs must not depend on which side holds the changed part, as
    // when SetColumnCount(1) leaves one side with fewer columns.
    EXPECT_FALSE(changed.SameAs(base)) << i;
    EXPECT_FALSE(base.SameAs(changed)) << i;
  }
}

TEST(IndexDefTest, NamesTheStoredFormCannotHoldAreRefused) {
  TQVXIndexDef def;
  // 255 bytes is the longest field name accepted.
  const std::string longest(255, 'n');
  def.SetColumns({longest}, {""}, {""});
  const EQVXException error = EngineErrorOf([&] {
    // The second name is 256 bytes; the whole list is refused even though its first name would
    // fit.
    def.SetColumns({"A", longest + "n"}, {"", ""}, {"", ""});
  });
  EXPECT_EQ(error.NativeError(), 10354);
  EXPECT_EQ(def.GetColumn(0)->FieldName(), longest);  // the refused list changed nothing

  // An index name is a short string and is cut at a character boundary.
  std::string name(254, 'x');
  name += "\xC3\xA9";  // a two-byte character across the 255-byte limit
  def.SetName(name);
  // The 256-byte name is cut to 254 bytes, not 255, so the two-byte character is dropped whole.
  EXPECT_EQ(def.Name(), std::string(254, 'x'));
}

TEST(IndexDefTest, ColumnCountsTheStreamCannotHoldAreRefused) {
  // Name length 0, ObjectID 1, the three flag bytes, then the column count at offset 8
  // (overwritten by each case below) and RootPageNo.
  std::vector<uint8_t> bytes = {0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::vector<uint8_t>& count :
       {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0xFF}}) {
    std::copy(count.begin(), count.end(), bytes.begin() + 8);
    TQVXMemoryStream stream;
    Fill(stream, bytes);
    TQVXIndexDef def;
    // 0x7FFFFFFF columns cannot fit in the few bytes left, and 0xFFFFFFFF read as an int32 is -1;
    // both raise 10352 and leave no column.
    EXPECT_EQ(EngineErrorOf([&] { def.LoadFromStream(stream); }).NativeError(), 10352);
    EXPECT_EQ(def.GetColumnCount(), 0);
  }
}

}  // namespace
}  // namespace qvx
