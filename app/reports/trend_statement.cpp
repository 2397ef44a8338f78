/*
 * Builds the SQL that joins one engine's samples to one unit's readings, oldest first, and
 * prepares a query with it. PrepareTrendQuery picks the dated text only when both date texts are
 * non-empty and sets it only when it differs from the query's current text. It then binds the
 * engine, the unit and, if dated, both dates, so no value ever enters the text.
 */
#include "app/reports/trend_statement.h"

#include "app/vessel/ship_query.h"
#include "engine/query/query_component.h"
#include "platform/rtl/date_time.h"

namespace app {

std::string TrendStatement(bool dated) {
  std::string sql =
      "SELECT b.UnitNo,a.SampleID, a.EngineRunningHours, "
      "a.ActualOutput, a.ActualOutputUnit, "
      "a.CylOilFeedRate, a.CylOilFeedRateUnit, a.MeasuredAt,"
      "a.SulphurInFuel, a.AvgFuelOilConsumption, "
      " b.Iron, b.Bn, b.Water "
      "FROM SampleData a, MeasuredData b "
      "WHERE a.SampleID = b.SampleID AND "
      "a.EngineID = :EngineID";
  if (dated) sql += " AND a.DateSampled >= :DateFrom AND a.DateSampled <= :DateTo ";
  sql += " AND b.UnitNo = :UnitNo ORDER BY a.DateSampled ASC";
  return sql;
}

void PrepareTrendQuery(qvx::TQVXQuery& query, int engine_id, const std::string& date_from,
                       const std::string& date_to, int unit_no) {
  const bool dated = !date_from.empty() && !date_to.empty();
  // The same text for every unit of a drawing: set once, its parameters bound afresh for each unit.
  std::string statement = TrendStatement(dated);
  if (query.SQL() != statement) query.SetSQL(statement);
  vessel::BindId(query, "EngineID", engine_id);
  vessel::BindId(query, "UnitNo", unit_no);
  if (dated) {
    // StrToDate yields a date value or throws, so a date text that is not a date stops the call
    // before the query runs.
    query.Params().ParamByName("DateFrom").SetAsDate(rtl::StrToDate(date_from));
    query.Params().ParamByName("DateTo").SetAsDate(rtl::StrToDate(date_to));
  }
}

}  // namespace app
