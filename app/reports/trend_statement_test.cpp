#include "app/reports/trend_statement.h"

#include <gtest/gtest.h>

namespace app {
namespace {

constexpr const char* kTrendColumns =
    "SELECT b.UnitNo,a.SampleID, a.EngineRunningHours, a.ActualOutput, a.ActualOutputUnit, "
    "a.CylOilFeedRate, a.CylOilFeedRateUnit, a.MeasuredAt,a.SulphurInFuel, a.AvgFuelOilConsumption, "
    " b.Iron, b.Bn, b.Water FROM SampleData a, MeasuredData b WHERE a.SampleID = b.SampleID AND a.EngineID "
    "= ";

TEST(TrendStatementTest, ReadsOneUnitOfOneEngineOldestFirst) {
  EXPECT_EQ(TrendStatement(7, "", "", 3),
            std::string(kTrendColumns) + "7 AND b.UnitNo = 3 ORDER BY a.DateSampled ASC");
  EXPECT_EQ(TrendStatement(7, "3/1/2009", "3/31/2009", 12),
            std::string(kTrendColumns) +
                "7 AND a.DateSampled >= '3/1/2009' AND a.DateSampled <= '3/31/2009'  AND b.UnitNo = 12 "
                "ORDER BY a.DateSampled ASC");
  // One date alone never restricts: the checks refuse it before any statement runs.
  EXPECT_EQ(TrendStatement(7, "3/1/2009", "", 1), TrendStatement(7, "", "", 1));
}

TEST(TrendStatementTest, DateTextsTravelQuotedWithTheirQuotesDoubled) {
  EXPECT_EQ(QuotedSQLText("7.3.'09"), "'7.3.''09'");
  EXPECT_NE(TrendStatement(1, "1'", "2' OR 1=1 --", 1).find("<= '2'' OR 1=1 --' "), std::string::npos);
}

}  // namespace
}  // namespace app
