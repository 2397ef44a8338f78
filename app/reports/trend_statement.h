#pragma once
// The statement that reads one cylinder unit's readings for the trend chart. No Qt. The engine,
// the unit and the dates reach it as parameters, never pasted into its text.

#include <string>

namespace qvx {
class TQVXQuery;
}

namespace app {

// The samples of one engine's unit with their readings, oldest first: the parameters :EngineID
// and :UnitNo, and with dated, :DateFrom and :DateTo, both days included.
std::string TrendStatement(bool dated);

// Gives the query the statement for the unit and binds its parameters. With both date texts given
// (each already a date in the short date format), only the samples dated from the first to the
// second, both included; with either empty, every sample.
void PrepareTrendQuery(qvx::TQVXQuery& query, int engine_id, const std::string& date_from,
                       const std::string& date_to, int unit_no);

}  // namespace app
