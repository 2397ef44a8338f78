#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/schema/ascending_index_search.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/testing/metadata_test_support.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using testing::AddField;
using testing::BytesOf;
using testing::EngineErrorOf;
using testing::Fill;

TQVXIndexDef* AddIndex(TQVXIndexDefs& defs, int32_t object_id, const std::vector<std::string>& fields,
                       const std::vector<std::string>& directions, const std::vector<std::string>& cases) {
  TQVXIndexDef* def = defs.AddIndexDef();
  def->SetName("IX" + std::to_string(object_id));
  def->SetObjectID(object_id);
  def->SetColumns(fields, directions, cases);
  return def;
}

TEST(FieldDefsTest, RecordLayoutPlacesColumnsBehindTheNullFlags) {
  TQVXFieldDefs defs;
  AddField(defs, "Id", qftInteger);
  AddField(defs, "Name", qftString, 10);
  AddField(defs, "Notes", qftMemo);
  defs.CalcRecordLayout();
  const int32_t offsets[] = {1, 5, 16};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(defs.GetFieldDef(i)->BufferOffset(), offsets[i]);
    EXPECT_EQ(defs.GetFieldDef(i)->StoredOffset(), offsets[i]);
  }
  EXPECT_EQ(defs.GetRecordBufferSize(), 26);
  EXPECT_EQ(defs.GetStoredRecordSize(), 22);

  // A BLOB column before others moves the stored offsets apart from the buffer offsets.
  TQVXFieldDefs blob_first;
  AddField(blob_first, "Photo", qftBlob);
  AddField(blob_first, "Id", qftInteger);
  blob_first.CalcRecordLayout();
  EXPECT_EQ(blob_first.GetFieldDef(1)->BufferOffset(), 11);
  EXPECT_EQ(blob_first.GetFieldDef(1)->StoredOffset(), 7);

  TQVXFieldDefs none;
  none.CalcRecordLayout();
  EXPECT_EQ(none.GetRecordBufferSize(), 0);
  TQVXFieldDefs nine;
  // append, not "F" + ...: g++ 12 at -O3 warns (-Wrestrict, falsely) on the latter.
  for (int i = 0; i < 9; ++i) AddField(nine, std::string("F").append(std::to_string(i)), qftByte);
  nine.CalcRecordLayout();
  EXPECT_EQ(nine.GetFieldDef(0)->BufferOffset(), 2);
  EXPECT_EQ(nine.GetRecordBufferSize(), 11);
}

TEST(FieldDefsTest, RecordsTooLargeForAnInt32AreRefused) {
  TQVXFieldDefs defs;
  AddField(defs, "A", qftString, 2000000000);
  AddField(defs, "B", qftString, 2000000000);
  EXPECT_THROW(defs.CalcRecordLayout(), rtl::EIntOverflow);
  EXPECT_THROW(defs.GetRecordBufferSize(), rtl::EIntOverflow);
}

TEST(MetaObjectDefsTest, LookupsIgnoreCaseAndFindObjectIDs) {
  TQVXFieldDefs defs;
  AddField(defs, "CustID", qftInteger);
  AddField(defs, "\xC3\xA9t\xC3\xA9", qftInteger);  // été
  EXPECT_EQ(defs.IndexOfName("custid"), 0);
  EXPECT_EQ(defs.IndexOfName("\xC3\x89T\xC3\x89"), 1);  // ÉTÉ
  EXPECT_EQ(defs.IndexOfName("Cust"), -1);
  // A name with a character outside ASCII may still equal an ASCII one: U+0131 is 'I' in upper case.
  EXPECT_EQ(defs.IndexOfName("Cust\xC4\xB1"
                             "d"),
            0);
  EXPECT_EQ(defs.IndexOfName("CustJd"), -1);
  EXPECT_EQ(defs.FindFieldDef("CUSTID"), defs.GetFieldDef(0));
  EXPECT_EQ(defs.FindByName("nothing"), nullptr);
  EXPECT_EQ(defs.IndexOfObjectID(2), 1);
  EXPECT_EQ(defs.FindByObjectID(7), nullptr);

  defs.Move(1, 0);
  EXPECT_EQ(defs.IndexOfName("custid"), 1);
  defs.Delete(0);
  EXPECT_EQ(defs.GetCount(), 1);
  auto replacement = std::make_unique<TQVXFieldDef>();
  replacement->SetName("Other");
  defs.SetItem(0, std::move(replacement));
  EXPECT_EQ(defs.GetFieldDef(0)->Name(), "Other");
}

TEST(MetaObjectDefsTest, AssignStopsAtADuplicateName) {
  TQVXFieldDefs source;
  AddField(source, "A", qftInteger);
  AddField(source, "a", qftString, 5);
  AddField(source, "B", qftInteger);
  TQVXFieldDefs target;
  AddField(target, "Old", qftInteger);
  EXPECT_STREQ(EngineErrorOf([&] { target.Assign(source); }).what(),
               "Duplicate field name a - Native error: 10424");
  ASSERT_EQ(target.GetCount(), 1);
  EXPECT_EQ(target.GetFieldDef(0)->Name(), "A");

  TQVXIndexDefs indexes;
  AddIndex(indexes, 1, {"A"}, {""}, {""});
  AddIndex(indexes, 2, {"B"}, {""}, {""})->SetName("ix1");
  TQVXIndexDefs index_copy;
  EXPECT_EQ(EngineErrorOf([&] { index_copy.Assign(indexes); }).NativeError(), 10424);

  TQVXIndexDefs distinct;
  AddIndex(distinct, 1, {"A", "B"}, {"DESC", ""}, {"", ""});
  index_copy.Assign(distinct);
  ASSERT_EQ(index_copy.GetCount(), 1);
  EXPECT_EQ(index_copy.GetIndexDef(0)->GetColumnCount(), 2);
}

// Names compare as their upper-case forms do, also where a character beyond ASCII maps onto
// an ASCII one (U+0131, dotless i, is 'I' in upper case) or a name only starts like another.
TEST(MetaObjectDefsTest, SameIdentifierFollowsTheUpperCaseForms) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"Iron", "IRON"},
      {"Iron", "Irons"},
      {"UnitNo", "UnitN"},
      {"Bn", "Cn"},
      {"F\xC4\xB1"
       "eld",
       "FIELD"},
      {"AB", "AB\xC4\xB1"},
      {"\xC3\xB6l", "\xC3\x96L"},
      {"Ir\xC3\xB6n", "Iron"},
      {"", ""},
      {"", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameIdentifier(c.a, c.b), IdentifierUpperCase(c.a) == IdentifierUpperCase(c.b))
        << c.a << " / " << c.b;
    EXPECT_EQ(SameIdentifier(c.a, c.b), SameIdentifier(c.b, c.a)) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(
      SameIdentifier("F\xC4\xB1"
                     "eld",
                     "FIELD"));
  EXPECT_FALSE(SameIdentifier("AB", "AB\xC4\xB1"));
}

// Every pair of ASCII characters, at every place of names that reach past one and two eight-byte
// words, compares as the upper-case forms do: the letters' neighbours ('@', '[', '`', '{') and
// DEL never pass for letters.
TEST(MetaObjectDefsTest, SameIdentifierComparesEveryAsciiPairAtEveryPlace) {
  const std::string base = "Measured_Data.Iron_7";
  for (size_t place : {size_t{0}, size_t{5}, size_t{7}, size_t{8}, size_t{15}, size_t{19}}) {
    for (int x = 1; x < 128; ++x) {
      for (int y = 1; y < 128; ++y) {
        std::string a = base;
        std::string b = base;
        a[place] = static_cast<char>(x);
        b[place] = static_cast<char>(y);
        const bool expected = IdentifierUpperCase(a) == IdentifierUpperCase(b);
        ASSERT_EQ(SameIdentifier(a, b), expected) << place << ": " << x << " / " << y;
      }
    }
  }
  // A name cut short at any length, and a character beyond ASCII after a difference.
  for (size_t length = 0; length <= base.size(); ++length) {
    EXPECT_EQ(SameIdentifier(base.substr(0, length), base), length == base.size()) << length;
    EXPECT_TRUE(SameIdentifier(IdentifierUpperCase(base.substr(0, length)), base.substr(0, length)));
  }
  EXPECT_FALSE(SameIdentifier("Measured_Dbta.Ir\xC3\xB6n", "MEASURED_DATA.IR\xC3\x96N"));
  EXPECT_TRUE(SameIdentifier("Measured_Data.Ir\xC3\xB6n", "MEASURED_DATA.IR\xC3\x96N"));
}

// Names outside ASCII are duplicates under simple case mapping too, and only then.
TEST(MetaObjectDefsTest, AssignFindsDuplicatesBeyondAscii) {
  const struct {
    const char* first;
    const char* second;
    bool duplicate;
  } cases[] = {
      {"\xC3\x96lstand", "\xC3\x96LSTAND", true},  // Ölstand, ÖLSTAND
      {"\xC3\xB6lstand", "\xC3\x96lstand", true},  // ölstand, Ölstand
      {"Iron", "Ir\xC3\xB6n", false},              // Iron, Irön
      {"Bn", "BN ", false},
  };
  for (const auto& c : cases) {
    TQVXFieldDefs source;
    AddField(source, c.first, qftInteger);
    AddField(source, c.second, qftInteger);
    TQVXFieldDefs target;
    if (c.duplicate) {
      EXPECT_EQ(EngineErrorOf([&] { target.Assign(source); }).NativeError(), 10424) << c.second;
    } else {
      target.Assign(source);
      EXPECT_EQ(target.GetCount(), 2) << c.second;
    }
  }
}

TEST(MetaObjectDefsTest, ListsThatMakeNoItemsSaySo) {
  TQVXConstraintDefs constraints;
  EXPECT_STREQ(
      EngineErrorOf([&] { constraints.InternalAddCreated(); }).what(),
      "The method 'InternalAddCreated' not overrided in class 'TQVXConstraintDefs' - Native error: 30339");
  TQVXMetaObjectDefs base;
  EXPECT_STREQ(
      EngineErrorOf([&] { base.InternalAddCreated(); }).what(),
      "The method 'InternalAddCreated' not overrided in class 'TQVXMetaObjectDefs' - Native error: 30339");
}

TEST(ConstraintDefsTest, AssignCopiesByKindWithoutComparingNames) {
  TQVXConstraintDefs source;
  source.AddPrimary()->AddColumn("Id", 1);
  source.AddNotNull()->SetName("Same");
  source.AddCheck()->SetName("same");
  source.GetConstraintDef(2)->SetTargetName("Qty");
  static_cast<TQVXConstraintDefCheck*>(source.GetConstraintDef(2))->MaxValue().SetAsInteger(9);
  source.AddUnique()->SetTableName("T");

  TQVXConstraintDefs copy;
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 4);
  TQVXMemoryStream a, b;
  source.SaveToStream(a);
  copy.SaveToStream(b);
  EXPECT_EQ(BytesOf(a), BytesOf(b));
  EXPECT_NE(dynamic_cast<TQVXConstraintDefPrimary*>(copy.GetConstraintDef(0)), nullptr);
  EXPECT_NE(dynamic_cast<TQVXConstraintDefCheck*>(copy.GetConstraintDef(2)), nullptr);
}

// Fields A (text), B (number), C (text) and more, and indexes over them in every direction,
// case rule, owner and kept text length that a search for an order looks at.
void BuildSearchedIndexes(TQVXFieldDefs& fields, TQVXIndexDefs& indexes) {
  AddField(fields, "A", qftString, 10);
  AddField(fields, "B", qftInteger);
  AddField(fields, "C", qftString, 10);

  AddIndex(indexes, 10, {"A", "B"}, {"", ""}, {"NO_CASE", ""});  // A ascending, case-insensitive
  AddIndex(indexes, 11, {"A"}, {"DESC"}, {"CASE"});              // A descending, case-sensitive
  AddIndex(indexes, 12, {"B"}, {"DESC"}, {"NO_CASE"});
  TQVXIndexDef* temporary = AddIndex(indexes, 13, {"C"}, {""}, {""});
  temporary->SetTemporary(TQVXIndexDef::kTemporaryMark);
  temporary->SetOwnerSessionID(7);
  AddIndex(indexes, 14, {"B"}, {""}, {""});
  // Indexes that keep 20 bytes of a text (AddIndex's default) order longer texts by that part
  // first: they serve no order of D, while one that keeps all of D does, and so does one that
  // keeps as much of E as any index may.
  AddField(fields, "D", qftString, 40);
  AddField(fields, "E", qftString, 1000);
  AddIndex(indexes, 15, {"D"}, {""}, {""});
  AddIndex(indexes, 16, {"D"}, {""}, {""})->GetColumn(0)->SetMaxIndexedLength(40);
  AddIndex(indexes, 17, {"E"}, {""}, {""});
  AddIndex(indexes, 18, {"E"}, {""}, {""})
      ->GetColumn(0)
      ->SetMaxIndexedLength(TQVXIndexColumn::kWholeTextKeyLength);
  // A name beyond ASCII compares by its characters' upper case as well.
  AddField(fields, "\xC3\x84pfel", qftInteger);  // "Äpfel"
  AddIndex(indexes, 19, {"\xC3\x84pfel"}, {""}, {""});
}

TEST(IndexDefsTest, FindIndexForFieldsFollowsDirectionCaseAndOwner) {
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  BuildSearchedIndexes(fields, indexes);

  using Names = std::vector<std::string>;
  const struct {
    Names names, directions, cases;
    int32_t session;
    int32_t expected;
  } cases[] = {
      {{"A"}, {"DESC"}, {"NO_CASE"}, 0, -1},  // no descending case-insensitive A
      {{"A"}, {"X"}, {"NO_CASE"}, 0, 10},     // any direction: the leading column of IX10
      {{"a"}, {"ASC"}, {""}, 0, 10},          // names compare without case
      {{"A"}, {"DESC"}, {"CASE"}, 0, 11},
      {{"A"}, {"ASC"}, {"CASE"}, 0, -1},  // IX10 ignores case, which a text field's CASE refuses
      {{"A", "B"}, {"", ""}, {"", ""}, 0, 10},
      {{"B"}, {""}, {""}, 0, 12},               // the first index that leads with B
      {{"B", "A"}, {"", ""}, {"", ""}, 0, -1},  // IX12 and IX14 have too few columns
      {{"B"}, {"ASC"}, {"CASE"}, 0, 14},        // CASE asks nothing of a non-text field...
      {{"B"}, {"ASC"}, {"NO_CASE"}, 0, -1},     // ...NO_CASE asks it of every field
      {{"B"}, {"desc"}, {""}, 0, 12},           // "desc" is no direction keyword
      {{"C"}, {""}, {""}, 0, -1},               // another session's temporary index
      {{"C"}, {""}, {""}, 7, 13},               // its owner's
      {{"Z"}, {""}, {"CASE"}, 0, -1},
      {{"D"}, {""}, {""}, 0, 16},
      {{"E"}, {""}, {""}, 0, 18},
      {{}, {}, {}, 0, 10},                    // no fields: any index serves
      {{"\xC3\xA4PFEL"}, {""}, {""}, 0, 19},  // "äPFEL"
      {{"\xC3\xA4PFE"}, {""}, {""}, 0, -1},   // a name's beginning names no column
      {{"AB"}, {""}, {""}, 0, -1},            // nor does a longer name that begins with one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexes.FindIndexForFields(&c.names, &c.directions, &c.cases, c.session, &fields), c.expected)
        << (c.names.empty() ? std::string("none") : c.names[0]) << " " << c.session;
  }
  const Names one = {"A"};
  EXPECT_TRUE(indexes.IndexExistsForFields(&one, &one, &one, 0, &fields));

  const Names two = {"A", "B"};
  const struct {
    const Names* names;
    const Names* directions;
    const Names* cases;
    const char* text;
  } errors[] = {
      {nullptr, &one, &one, "Nil pointer occured - Native error: 10389"},
      {&one, nullptr, &one, "Nil pointer occured - Native error: 10390"},
      {&one, &one, nullptr, "Nil pointer occured - Native error: 10391"},
      {&two, &one, &two, "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10276"},
      {&two, &two, &one, "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10277"},
  };
  for (const auto& e : errors) {
    EXPECT_STREQ(
        EngineErrorOf([&] { indexes.FindIndexForFields(e.names, e.directions, e.cases, 0, &fields); }).what(),
        e.text);
  }
}

// The search a join makes by its key's table names, each ascending and case-sensitive where
// text, finds what the general search finds with "ASC" and "CASE" for each field.
TEST(IndexDefsTest, AscendingSearchFindsWhatTheGeneralSearchFinds) {
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  BuildSearchedIndexes(fields, indexes);
  using Names = std::vector<std::string>;
  const struct {
    Names names;
    int32_t session;
  } cases[] = {
      {{}, 0},    {{"A"}, 0},      {{"a"}, 0}, {{"B"}, 0}, {{"b", "A"}, 0},       {{"A", "B"}, 0},
      {{"C"}, 0}, {{"C"}, 7},      {{"D"}, 0}, {{"E"}, 0}, {{"\xC3\xA4PFEL"}, 0}, {{"\xC3\xA4PFE"}, 0},
      {{"Z"}, 0}, {{"A", "Z"}, 0},
  };
  for (const auto& c : cases) {
    const Names directions(c.names.size(), "ASC");
    const Names case_rules(c.names.size(), "CASE");
    const std::vector<std::string_view> views(c.names.begin(), c.names.end());
    EXPECT_EQ(FindAscendingIndexForFields(indexes, views, c.session, &fields),
              indexes.FindIndexForFields(&c.names, &directions, &case_rules, c.session, &fields))
        << (c.names.empty() ? std::string("none") : c.names[0]) << " " << c.session;
  }
}

// A table's metadata: its field, index and constraint lists one after the other.
void BuildTable(TQVXFieldDefs& fields, TQVXIndexDefs& indexes, TQVXConstraintDefs& constraints) {
  AddField(fields, "SampleID", qftAutoInc);
  AddField(fields, "Engine", qftString, 30)->DefaultValue().SetAsString("Main");
  AddField(fields, "Notes", qftMemo)->SetBlobCompressionAlgorithm(1);
  AddField(fields, "Taken", qftDateTime);
  TQVXIndexDef* primary = AddIndex(indexes, 20, {"SampleID"}, {""}, {""});
  primary->SetPrimary(255);
  primary->SetUnique(255);
  primary->SetRootPageNo(4);
  TQVXIndexDef* temporary = AddIndex(indexes, 21, {"Engine"}, {"DESC"}, {"NO_CASE"});
  temporary->SetTemporary(TQVXIndexDef::kTemporaryMark);
  AddIndex(indexes, 22, {"Taken", "Engine"}, {"DESC", ""}, {"", "NO_CASE"});
  TQVXConstraintDefPrimary* pk = constraints.AddPrimary();
  pk->SetName("C_PK$SampleID");
  pk->SetTargetName("IX20");
  pk->AddColumn("SampleID", 1);
  constraints.AddNotNull()->SetTargetName("Engine");
  TQVXConstraintDefCheck* check = constraints.AddCheck();
  check->SetTargetName("Taken");
  check->MinValue().SetAsInteger(1);
  constraints.AddUnique()->AddColumn("Taken", 4);
}

TEST(MetadataStreamTest, ListsRoundTripByteExactlyAndLeaveTemporaryIndexesOut) {
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  TQVXConstraintDefs constraints;
  BuildTable(fields, indexes, constraints);
  TQVXMemoryStream stream;
  fields.SaveToStream(stream);
  const int64_t index_start = stream.Position();
  indexes.SaveToStream(stream);
  constraints.SaveToStream(stream);
  const std::vector<uint8_t> bytes = BytesOf(stream);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + index_start, bytes.begin() + index_start + 4),
            (std::vector<uint8_t>{2, 0, 0, 0}));  // the temporary index is not written

  TQVXFieldDefs fields_read;
  TQVXIndexDefs indexes_read;
  TQVXConstraintDefs constraints_read;
  AddField(fields_read, "Stale", qftInteger);
  stream.SetPosition(0);
  fields_read.LoadFromStream(stream);
  indexes_read.LoadFromStream(stream);
  constraints_read.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(fields_read.StreamCount(), 4);
  EXPECT_EQ(indexes_read.StreamCount(), 2);
  EXPECT_EQ(indexes_read.GetIndexDef(1)->ObjectID(), 22);
  EXPECT_EQ(fields_read.GetFieldDef(1)->DefaultValue().GetAsString(), "Main");

  TQVXMemoryStream again;
  fields_read.SaveToStream(again);
  indexes_read.SaveToStream(again);
  constraints_read.SaveToStream(again);
  EXPECT_EQ(BytesOf(again), bytes);
}

TEST(MetadataStreamTest, UnknownConstraintTypesAreRefusedAfterTheItemsBeforeThem) {
  TQVXConstraintDefs constraints;
  constraints.AddNotNull()->SetTargetName("A");
  constraints.AddNotNull()->SetTargetName("B");
  TQVXMemoryStream stream;
  constraints.SaveToStream(stream);
  std::vector<uint8_t> bytes = BytesOf(stream);
  const size_t second_type = 4 + (bytes.size() - 4) / 2;
  ASSERT_EQ(bytes[second_type], ctNotNull);
  bytes[second_type] = 1;
  Fill(stream, bytes);
  TQVXConstraintDefs loaded;
  EXPECT_STREQ(EngineErrorOf([&] { loaded.LoadFromStream(stream); }).what(),
               "Unknown Constraint Type: '1' - Native error: 30316");
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_EQ(loaded.GetConstraintDef(0)->TargetName(), "A");
}

TEST(MetadataStreamTest, ItemCountsTheStreamCannotHoldAreRefusedBeforeAnythingIsMade) {
  for (const std::vector<uint8_t>& count :
       {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0xFF}, {2, 0, 0, 0}}) {
    TQVXMemoryStream stream;
    std::vector<uint8_t> bytes = count;
    bytes.resize(60, 0);  // room for one small item, not two
    Fill(stream, bytes);
    TQVXFieldDefs fields;
    EXPECT_EQ(EngineErrorOf([&] { fields.LoadFromStream(stream); }).NativeError(), 10159);
    stream.SetPosition(0);
    TQVXIndexDefs indexes;
    if (count[0] != 2) {
      EXPECT_EQ(EngineErrorOf([&] { indexes.LoadFromStream(stream); }).NativeError(), 10159);
    }
    stream.SetPosition(0);
    TQVXConstraintDefs constraints;
    EngineErrorOf([&] { constraints.LoadFromStream(stream); });
  }
}

}  // namespace
}  // namespace qvx
