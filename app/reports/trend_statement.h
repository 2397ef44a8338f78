#pragma once
// The statement that reads one cylinder unit's readings for the trend chart. No Qt.

#include <string>

namespace app {

// The samples of one engine's unit with their readings, oldest first. With both date texts
// given (each already a date in the short date format), only the samples dated from the first
// to the second, both included; with both empty, every sample. The date texts travel quoted,
// their quotes doubled.
std::string TrendStatement(int engine_id, const std::string& date_from, const std::string& date_to,
                           int unit_no);

// Text as a quoted SQL literal: 'O''Brien'.
std::string QuotedSQLText(const std::string& text);

}  // namespace app
