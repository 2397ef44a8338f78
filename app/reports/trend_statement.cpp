#include "app/reports/trend_statement.h"

namespace app {

std::string QuotedSQLText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string TrendStatement(int engine_id, const std::string& date_from, const std::string& date_to,
                           int unit_no) {
  std::string sql =
      "SELECT b.UnitNo,a.SampleID, a.EngineRunningHours, "
      "a.ActualOutput, a.ActualOutputUnit, "
      "a.CylOilFeedRate, a.CylOilFeedRateUnit, a.MeasuredAt,"
      "a.SulphurInFuel, a.AvgFuelOilConsumption, "
      " b.Iron, b.Bn, b.Water "
      "FROM SampleData a, MeasuredData b "
      "WHERE a.SampleID = b.SampleID AND "
      "a.EngineID = " +
      std::to_string(engine_id);
  if (!date_from.empty() && !date_to.empty())
    sql += " AND a.DateSampled >= " + QuotedSQLText(date_from) +
           " AND a.DateSampled <= " + QuotedSQLText(date_to) + " ";
  sql += " AND b.UnitNo = " + std::to_string(unit_no) + " ORDER BY a.DateSampled ASC";
  return sql;
}

}  // namespace app
