#pragma once
// Filling the engine data sheet from one stored sample: the sample with its engine and the
// engine's cylinder oil, the units with a reading (their count and a remark line for each unit
// whose oil or feed rate differs from the sample's) and the vessel record.

#include <cstdint>
#include <string>

namespace app {

class TFormDataSheet;
class TReportQuery;

// The sheet of the history page: resets the report, then fills it. A sample that is not found
// leaves the reset report with the count of its units and the vessel. Raises rtl's
// EConvertError for a MaxOutput or ActualOutput that is not a whole number where one is
// needed, or a feed rate that is not a number; the labels keep what was filled so far.
void FillDataSheet(TFormDataSheet& sheet, TReportQuery& query, int32_t sample_id);

// The search dialog's older fill for a SampleID given as text: no reset, no outputs, load or
// piston rings, lubricator and measured-at marks of its own, whole feed rates, every unit row
// counted and no remark lines.
void FillSampleDataSheet(TFormDataSheet& sheet, TReportQuery& query, const std::string& sample_id);

}  // namespace app
