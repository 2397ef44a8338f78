// Index definitions: finding an index for a field list.

#include "platform/data/index_defs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/data/database_error.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace data {
namespace {

TEST(IndexDefsTest, FindsAnIndexForFieldsExactlyThenByItsLeadingFields) {
  testing::TRowVectorDataSet table;
  table.SetName("MeasuredData");
  TIndexDefs indexes(&table);
  indexes.Add("idxPrimaryKey", "SampleID;UnitNo", {ixPrimary, ixUnique});
  indexes.Add("idxUnit", "UnitNo", {});
  indexes.Add("idxUnitNoCase", "UnitNo; ProductID", {ixCaseInsensitive});
  indexes.Add("idxIron", "", {ixExpression});

  // Letter case and the blanks around ";" are ignored, so this is an exact match on the primary
  // key.
  EXPECT_EQ(indexes.FindIndexForFields("sampleid ; UNITNO").Name(), "idxPrimaryKey");
  // No index is exactly "SampleID". The second pass takes idxPrimaryKey because its list begins
  // with that field.
  EXPECT_EQ(indexes.FindIndexForFields("SampleID").Name(), "idxPrimaryKey");
  // The exact idxUnit wins in the first pass. idxUnitNoCase also begins with UnitNo, but it is
  // case-insensitive and only searched after.
  EXPECT_EQ(indexes.FindIndexForFields("UnitNo").Name(), "idxUnit");
  // Only the case-insensitive index has these fields, so the fallback search finds it. The next
  // check shows the case-heeding search alone returns nullptr.
  EXPECT_EQ(indexes.FindIndexForFields("UnitNo;ProductID").Name(), "idxUnitNoCase");
  EXPECT_EQ(indexes.GetIndexForFields("UnitNo;ProductID", false), nullptr);
  EXPECT_THAT([&] { indexes.FindIndexForFields("Iron"); },
              ::testing::ThrowsMessage<EDatabaseError>("MeasuredData: No index for fields 'Iron'"));
  // An empty field list matches no index, not even the expression index with its empty field text.
  EXPECT_THAT([&] { indexes.FindIndexForFields(""); },
              ::testing::ThrowsMessage<EDatabaseError>("MeasuredData: No index for fields ''"));

  EXPECT_EQ(indexes.IndexOf("IDXUNIT"), 1);
  EXPECT_THAT([&] { indexes.Find("idxBN"); },
              ::testing::ThrowsMessage<EDatabaseError>("MeasuredData: Index 'idxBN' not found"));
  // The copy has no data set. Assign still copies all four definitions, with their options and
  // field text as written.
  TIndexDefs copy;
  copy.Assign(indexes);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_TRUE(copy[0].Options().Contains(ixPrimary));
  EXPECT_EQ(copy[2].Fields(), "UnitNo; ProductID");
}

}  // namespace
}  // namespace data
