// The parameter scan of SQL text and the parameter list.

#include "platform/data/params.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One scan case: the SQL text and the names `ScanParamNames` must return, in the order they first
// appear.
struct ScanCase {
  const char* sql;
  std::vector<std::string> names;
};

class ParamScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ParamScanTest, FindsTheMarkersOutsideQuotedText) {
  // Streaming the SQL into the failure message names the failing case.
  EXPECT_THAT(ScanParamNames(GetParam().sql), ElementsAreArray(GetParam().names)) << GetParam().sql;
}

// The cases expect quoted text of all four kinds to be skipped, including '' inside single quotes.
// Names are case-insensitive and kept once, in their first spelling, so "x" and "X" give only "x".
// A quoted name drops its quotes and turns doubled quotes into one. A name ends at '.', '+', '-'
// or ';'. A colon followed by a space or nothing gives no name, and an unterminated quote hides
// everything after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamScanTest,
    ::testing::Values(
        ScanCase{"SELECT * FROM SampleData WHERE SampleID = :SampleID", {"SampleID"}},
        ScanCase{"SELECT * FROM SampleData WHERE EngineID=:Engine AND DateSampled>=:From",
                 {"Engine", "From"}},
        ScanCase{"WHERE a=:x OR b=:X OR c=:y", {"x", "y"}},
        ScanCase{"SELECT ':NotOne', \":NorThis\", [:Nor], `:NorThat` FROM t WHERE a=:Real", {"Real"}},
        ScanCase{"SELECT 'it''s :quoted' FROM t WHERE a=:after", {"after"}},
        ScanCase{"SELECT \":\" FROM t", {}},
        ScanCase{"INSERT INTO Cylinder VALUES (:e,:p,:u,'Y')", {"e", "p", "u"}},
        ScanCase{"WHERE a = :\"Engine ID\" AND b = :'Oil ''A''' AND c = :[Unit No]",
                 {"Engine ID", "Oil 'A'", "Unit No"}},
        ScanCase{"WHERE a = :name.b + :c-1 AND d=:e;", {"name", "c", "e"}},
        ScanCase{"SELECT a: FROM t WHERE b = : c", {}}, ScanCase{"WHERE a = :\xC3\x96lTyp", {"\xC3\x96lTyp"}},
        ScanCase{"SELECT 'unterminated :x", {}}, ScanCase{"SELECT a FROM t WHERE b=:p1 AND c=:p1", {"p1"}}));

// `ENGINEID` matches `:EngineID` without regard to case, so it stays with its value and only
// `UnitNo` is added: untyped and unbound. With false, nothing is added. Both calls return the text
// unchanged.
TEST(ParamsTest, ParseSqlKeepsTheTextAndAddsOnlyNewNames) {
  TParams params;
  params.CreateParam(ftInteger, "ENGINEID").SetAsInteger(4);
  const std::string sql = "SELECT * FROM Cylinder WHERE EngineID = :EngineID AND UnitNo = :UnitNo";
  EXPECT_EQ(params.ParseSQL(sql, true), sql);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].AsInteger(), 4);
  EXPECT_EQ(params[1].Name(), "UnitNo");
  EXPECT_EQ(params[1].DataType(), ftUnknown);
  EXPECT_FALSE(params[1].Bound());
  TParams none;
  EXPECT_EQ(none.ParseSQL(sql, false), sql);
  EXPECT_EQ(none.Count(), 0);
}

TEST(ParamsTest, ValuesCarryOverByNameAndTypesFollowTheSetter) {
  TParams old_params;
  old_params.CreateParam(ftUnknown, "SampleID").SetAsLargeInt(12);
  old_params.CreateParam(ftUnknown, "Gone").SetAsString("x");
  TParams params;
  params.ParseSQL("DELETE FROM MeasuredData WHERE SampleID = :sampleid AND UnitNo = :UnitNo", true);
  // Values go over by name without regard to case: `sampleid` keeps its own spelling but takes the
  // value and type set by `SetAsLargeInt`. "Gone" has no match and is ignored, and `UnitNo` stays
  // null.
  params.AssignValues(old_params);
  EXPECT_EQ(params[0].Name(), "sampleid");
  EXPECT_EQ(params[0].DataType(), ftLargeint);
  EXPECT_EQ(params[0].AsLargeInt(), 12);
  EXPECT_TRUE(params[1].IsNull());

  // A float value types an untyped parameter as `ftFloat`; later values keep that type, but a
  // typed setter such as `SetAsDate` replaces it.
  params[1].SetValue(rtl::Variant(2.5));
  EXPECT_EQ(params[1].DataType(), ftFloat);
  params[1].SetValue(rtl::Variant(3));
  EXPECT_EQ(params[1].DataType(), ftFloat) << "a typed parameter keeps its type";
  params[1].SetAsDate(38412.0);
  EXPECT_EQ(params[1].DataType(), ftDate);
  EXPECT_EQ(params[1].AsDateTime(), 38412.0);
  // `Clear` makes the parameter both null and unbound.
  params[1].Clear();
  EXPECT_TRUE(params[1].IsNull());
  EXPECT_FALSE(params[1].Bound());

  EXPECT_EQ(params.FindParam("UNITNO"), &params[1]);
  EXPECT_THAT([&] { params.ParamByName("Iron"); },
              ::testing::ThrowsMessage<EDatabaseError>("Parameter 'Iron' not found"));
  TParams copy;
  // `Assign` copies the whole list, and the large-int 12 reads back as an integer.
  copy.Assign(params);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].AsInteger(), 12);
}

TEST(ParamsTest, AssignFieldTakesTypeAndValue) {
  testing::TRowVectorDataSet rows;
  rows.AddColumn("EngineID", ftInteger);
  rows.AddColumn("Remarks", ftMemo);
  rows.Open();
  rows.AppendRecord({rtl::Variant(5)});
  TParam param("EngineID", ftUnknown);
  // The parameter takes the field's type and value. Only EngineID was appended, so Remarks is null
  // and the parameter becomes a null `ftMemo`.
  param.AssignField(rows.FieldByName("EngineID"));
  EXPECT_EQ(param.DataType(), ftInteger);
  EXPECT_EQ(param.AsInteger(), 5);
  param.AssignField(rows.FieldByName("Remarks"));
  EXPECT_EQ(param.DataType(), ftMemo);
  EXPECT_TRUE(param.IsNull());
}

}  // namespace
}  // namespace data
