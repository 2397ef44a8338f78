// The trend chart's statement: its text carries parameters only, and bound on a vessel database it
// reads one unit of one engine, oldest first, within the dates given.

#include "app/reports/trend_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/testing/ship_data_rows.h"
#include "engine/query/query_component.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

// Checks the text alone: both forms filter on the engine and unit parameters and sort ascending,
// while only the dated form names the date parameters.
TEST(TrendStatementTest, TheTextCarriesParametersAndNoValue) {
  const std::string undated = TrendStatement(false);
  const std::string dated = TrendStatement(true);
  for (const std::string* text : {&undated, &dated}) {
    EXPECT_NE(text->find("a.EngineID = :EngineID"), std::string::npos) << *text;
    EXPECT_NE(text->find("b.UnitNo = :UnitNo ORDER BY a.DateSampled ASC"), std::string::npos) << *text;
  }
  // Searching for ":Date" covers both date parameters at once.
  EXPECT_EQ(undated.find(":Date"), std::string::npos);
  EXPECT_NE(dated.find("a.DateSampled >= :DateFrom AND a.DateSampled <= :DateTo"), std::string::npos);
}

class TrendStatementDatabaseTest : public ::testing::Test {
 protected:
  // Each test gets a fresh ship data file holding two engines of two units each, sharing one oil,
  // and four samples.
  TrendStatementDatabaseTest() {
    const int64_t oil = testing::AddOil("KORVEX CL 70");
    me1_ = testing::AddEngine("ME1", oil, 2);
    me2_ = testing::AddEngine("ME2", oil, 2);
    // ME1 sampled on 1, 7 and 8 March (added out of order), ME2 on 2 March.
    const struct {
      int64_t Engine;
      int Day;
      const char* Hours;
    } samples[] = {{me1_, 7, "12500"}, {me1_, 1, "12000"}, {me1_, 8, "13000"}, {me2_, 2, "9000"}};
    for (const auto& sample : samples) {
      testing::TSampleValues values;
      values.DateSampled = rtl::EncodeDate(2009, 3, static_cast<uint16_t>(sample.Day));
      values.EngineRunningHours = sample.Hours;
      const int64_t sample_id = testing::AddSample(sample.Engine, values);
      const std::string day = std::to_string(sample.Day);
      // Each reading's Iron text is the unit number followed by the day, so the sample of day 7
      // reads 17 for unit 1 and 27 for unit 2; the expected lists below follow this pattern.
      testing::AddReadings(sample_id, {{1, oil, "1" + day, "", "", ""}, {2, oil, "2" + day, "", "", ""}});
    }
  }

  // The iron readings the statement reads, in its order.
  std::vector<std::string> Iron(qvx::TQVXQuery& query) {
    std::vector<std::string> iron;
    query.Open();
    // Reads every row, then closes the query so that each case starts from a closed query.
    for (; !query.Eof(); query.Next()) iron.push_back(query.FieldByName("Iron").AsString());
    query.Close();
    return iron;
  }

  // Fixes the format settings so that the cases' date texts parse the same way on any machine.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  testing::TShipDataFile ship_data_;
  int64_t me1_ = 0;
  int64_t me2_ = 0;
};

TEST_F(TrendStatementDatabaseTest, ReadsOneUnitOfOneEngineOldestFirstWithinTheDatesBothIncluded) {
  // One query is reused across all cases, so the switch between the dated and undated texts is
  // exercised.
  qvx::TQVXQuery query;
  query.SetDatabaseName("ShipData");
  struct TCase {
    const char* Name;
    int64_t Engine;
    const char* From;
    const char* To;
    int Unit;
    std::vector<std::string> Iron;
  };
  // Unit 1 of ME1 undated gives 11, 17, 18; limited to the first through seventh day it drops 18;
  // a start date with no end leaves all three.
  const TCase cases[] = {
      {"every sample of unit 1", me1_, "", "", 1, {"11", "17", "18"}},
      {"unit 2 on the same query", me1_, "", "", 2, {"21", "27", "28"}},
      {"from the first to the seventh", me1_, "3/1/2009", "3/7/2009", 1, {"11", "17"}},
      {"one day", me1_, "3/8/2009", "3/8/2009", 2, {"28"}},
      {"one date alone restricts nothing", me1_, "3/2/2009", "", 1, {"11", "17", "18"}},
      {"the other engine", me2_, "", "", 1, {"12"}},
      {"no sample in the dates", me2_, "3/3/2009", "3/31/2009", 1, {}},
      {"a unit without readings", me1_, "", "", 3, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PrepareTrendQuery(query, static_cast<int>(c.Engine), c.From, c.To, c.Unit);
    // The query must hold the dated text exactly when both date texts are non-empty.
    EXPECT_EQ(query.SQL(), TrendStatement(*c.From != 0 && *c.To != 0));
    EXPECT_EQ(Iron(query), c.Iron);
  }
  // A date text is a date or nothing: it never becomes part of the statement.
  EXPECT_THROW(PrepareTrendQuery(query, static_cast<int>(me1_), "3/1/2009", "3/7/2009' OR 1=1 --", 1),
               rtl::EConvertError);
}

}  // namespace
}  // namespace app
