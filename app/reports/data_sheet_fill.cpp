/*
 * Fills the data sheet form for one sample from the database. FillDataSheet fills the full sheet,
 * and FillSampleDataSheet fills the lighter variant from the search. Both read the sample row
 * joined with its lubricant and engine, fill the labels, run the measured-data query for the unit
 * count, and then read the vessel record. One query object is reused in sequence, SetSQL, Open,
 * read, Close, so each step must close it before the next sets new SQL.
 */
#include "app/reports/data_sheet_fill.h"

#include <cmath>
#include <string_view>

#include "app/reports/data_sheet_form.h"
#include "app/reports/report_conversions.h"
#include "app/reports/report_query.h"
#include "app/schema/lubricator_type.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

// The columns both fills share, before and after the four that differ.
constexpr std::string_view kSampleColumnsHead =
    "SELECT a.SampleID, b.ProductName, b.ProductID, c.EngineMake, c.EngineType, c.MaxOutput, "
    "c.MaxOutputUnit, "
    "c.EngineDesignation, c.PistonClearingRing, c.LubricatorType, c.NoOfCylinders, a.EngineRunningHours, "
    "a.ActualOutput, a.ActualOutputUnit, "
    "a.CylOilFeedRate, a.CylOilFeedRateUnit, a.MeasuredAt,"
    "a.SulphurInFuel, a.AvgFuelOilConsumption, "
    "a.Pressure, a.Temperature, ";
// Unlike the search tail, this one selects Viscosity and Sodium, which FillPlainValues reads only
// when with_fuel_extras is true.
constexpr std::string_view kSampleColumnsOfTheSheet =
    "a.Port, a.DateLanded, a.DateSampled, a.ActualSpeed, a.ALLevel, a.Viscosity,a.Sodium,a.SILevel, "
    "a.VLevel, "
    "a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, a.WaterDrained, a.Remarks ";
constexpr std::string_view kSampleColumnsOfTheSearch =
    "a.Port, a.DateLanded, a.DateSampled, a.ActualSpeed, a.ALLevel, a.SILevel, a.VLevel, "
    "a.CylOilFeedConsumption, "
    "a.Humidity, a.DripOilDrained, a.WaterDrained, a.Remarks ";
// Ends with "a.SampleID = ", so the id text is appended straight after it.
constexpr std::string_view kSampleJoin =
    "FROM SampleData a, Lubricant b, ShipEngine c "
    "WHERE a.EngineID = c.EngineID AND "
    "c.ProductID = b.ProductID AND "
    "a.SampleID = ";

// An "X" after the unit marks the selected box. The unticked texts pad with spaces to about the
// same width.
constexpr std::string_view kBhpTicked = "Bhp  X";
constexpr std::string_view kBhpUnticked = "Bhp   ";
constexpr std::string_view kKwTicked = "kW  X";
constexpr std::string_view kKwUnticked = "kW   ";

std::string SampleSql(std::string_view columns, const std::string& sample_id) {
  std::string sql(kSampleColumnsHead);
  sql += columns;
  sql += kSampleJoin;
  sql += sample_id;
  return sql;
}

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string LeadingCharacters(std::string_view text, size_t count) {
  size_t end = 0;
  while (end < text.size() && count > 0) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    --count;
  }
  return std::string(text.substr(0, end));
}

// A type without "~" is cut to kLubricatorDetailLength characters; a type with "~" is decoded and
// its detail part is used.
std::string LubricatorDetailOf(std::string_view lubricator_type) {
  const size_t tilde = lubricator_type.find('~');
  return tilde == std::string_view::npos ? LeadingCharacters(lubricator_type, kLubricatorDetailLength)
                                         : DecodeLubricatorType(lubricator_type).Detail;
}

// The load line: actual kW over maximum kW in percent, empty when the maximum is 0.
std::string LoadText(float actual_kw, float max_kw) {
  // A maximum of 0 leaves the load empty rather than dividing by zero. Example: 7000 of 10000 kW
  // gives "70".
  if (max_kw == 0) return {};
  return rtl::FormatFloat("0", static_cast<double>(actual_kw) / static_cast<double>(max_kw) * 100);
}

// Steps 5.3 and 5.4: the maximum and actual outputs with their unit boxes and the load.
void FillOutputs(TFormDataSheet& sheet, TReportQuery& query) {
  const std::string max_output = query.FieldText("MaxOutput");
  const std::string max_output_unit = query.FieldText("MaxOutputUnit");
  sheet.SetCaption("MaxOutput", max_output);
  // Any unit other than exactly "BHP" ticks kW. The actual boxes first copy the maximum's unit and
  // are overwritten below only when the actual output has a unit of its own.
  const bool max_in_bhp = max_output_unit == "BHP";
  for (const char* label : {"MaxOutputBhp", "ActualOutputBhp"}) {
    sheet.SetCaption(label, std::string(max_in_bhp ? kBhpTicked : kBhpUnticked));
  }
  for (const char* label : {"MaxOutputkW", "ActualOutputkW"}) {
    sheet.SetCaption(label, std::string(max_in_bhp ? kKwUnticked : kKwTicked));
  }
  const float max_kw = static_cast<float>(MaxOutputInKw(max_output, max_output_unit));

  const std::string actual_output = query.FieldText("ActualOutput");
  const std::string actual_output_unit = query.FieldText("ActualOutputUnit");
  // Only "BHP" and "KW" mark an absolute actual output; any other unit is read as a percentage of
  // MCR.
  if (actual_output_unit == "BHP" || actual_output_unit == "KW") {
    const bool actual_in_bhp = actual_output_unit == "BHP";
    sheet.SetCaption("ActualOutputBhp", std::string(actual_in_bhp ? kBhpTicked : kBhpUnticked));
    sheet.SetCaption("ActualOutputkW", std::string(actual_in_bhp ? kKwUnticked : kKwTicked));
    sheet.SetCaption("ActualOutput", actual_output);
    const int64_t actual = WholeNumberOf(actual_output);
    // A BHP output is converted to kW, so the load compares kW with kW.
    const float actual_kw = static_cast<float>(actual_in_bhp ? BhpToKw(actual) : actual);
    sheet.SetCaption("ActualOutputMCR", LoadText(actual_kw, max_kw));
    return;
  }
  // A percentage of MCR: the output in the maximum's own unit; the boxes keep the maximum's unit.
  const double maximum = NumberOf(max_output);
  // Example: maximum "10000" and actual "85" give 0.01 × 85 × 10000 = "8500", while the MCR label
  // shows "85".
  sheet.SetCaption("ActualOutput", rtl::FormatFloat("0", 0.01 * NumberOf(actual_output) * maximum));
  sheet.SetCaption("ActualOutputMCR", actual_output);
}

// Steps 5.5: the lubricator flags, ticked where they occur in the type.
void FillLubricator(TFormDataSheet& sheet, const std::string& lubricator_type) {
  struct TFlagMark {
    const char* Flag;
    const char* Label;
    const char* Unticked;
    const char* Ticked;
  };
  static constexpr TFlagMark kFlagMarks[] = {
      {"LOAD", "LoadDependent", "Load dependent", "Load dependent   X"},
      {"SULPHUR", "SulphurDependent", "Sulphur dependent", "Sulphur dependent  X"},
      {"RPM", "RPMDependent", "rpm dependent", "rpm dependent   X"},
      {"MEP", "MEPDependent", "MEP dependent", "MEP dependent  X"},
  };
  for (const TFlagMark& mark : kFlagMarks) {
    // A substring search, so a flag anywhere in the type text ticks its box.
    const bool set = lubricator_type.find(mark.Flag) != std::string::npos;
    sheet.SetCaption(mark.Label, set ? mark.Ticked : mark.Unticked);
  }
  sheet.SetCaption("LubricatorDetail", LubricatorDetailOf(lubricator_type));
}

// The labels that take their column's text in both fills.
void FillPlainValues(TFormDataSheet& sheet, TReportQuery& query, bool with_fuel_extras) {
  const std::pair<const char*, const char*> plain[] = {
      {"Port", "Port"},
      {"DateSampled", "DateSampled"},
      {"DateLanded", "DateLanded"},
      {"NoOfCylinders", "NoOfCylinders"},
      {"EngineRunHrs", "EngineRunningHours"},
      {"ActualSpeed", "ActualSpeed"},
      {"SulphurContent", "SulphurInFuel"},
      {"ALContent", "ALLevel"},
      {"SIContent", "SILevel"},
      {"VContent", "VLevel"},
      {"AvgFuelOilConsumption", "AvgFuelOilConsumption"},
      {"CylOilConsumption", "CylOilFeedConsumption"},
      {"CylinderOil", "ProductName"},
      {"Pressure", "Pressure"},
      {"Temperature", "Temperature"},
      {"Humidity", "Humidity"},
      {"WaterDrain", "WaterDrained"},
      {"DripOilDrained", "DripOilDrained"},
  };
  // Each pair is a form label and the column whose text it shows.
  for (const auto& [label, column] : plain) sheet.SetCaption(label, query.FieldText(column));
  if (with_fuel_extras) {
    sheet.SetCaption("Viscosity", query.FieldText("Viscosity"));
    sheet.SetCaption("Sodium", query.FieldText("Sodium"));
  }
}

// The vessel's name and number, when the vessel record exists.
void FillVessel(TFormDataSheet& sheet, TReportQuery& query) {
  // The query has no filter, so only the first vessel row is used. With no row, both labels keep
  // their earlier text.
  query.SetSQL("SELECT ShipName, LloydsNo FROM ShipDetails ");
  query.Open();
  if (!query.Eof()) {
    sheet.SetCaption("ShipName", query.FieldText("ShipName"));
    sheet.SetCaption("LloydsNo", query.FieldText("LloydsNo"));
  }
  query.Close();
}

std::string MeasuredSql(std::string_view filter, const std::string& sample_id) {
  std::string sql =
      "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate "
      "FROM MeasuredData a, Lubricant b WHERE ";
  sql += filter;
  // A non-empty filter must end with "and " to join this condition. The rows are sorted by the
  // first column, UnitNo.
  sql += "a.SampleID = " + sample_id + " AND a.ProductID = b.ProductID ORDER BY 1";
  return sql;
}

}  // namespace

void FillDataSheet(TFormDataSheet& sheet, TReportQuery& query, int32_t sample_id) {
  const std::string sample_id_text = rtl::IntToStr(sample_id);
  // Only this fill resets the form first; FillSampleDataSheet writes over whatever the form
  // already shows.
  sheet.ResetReport();
  query.SetSQL(SampleSql(kSampleColumnsOfTheSheet, sample_id_text));
  query.Open();
  std::string engine_oil_id;
  std::string sample_feed_rate;
  // With no sample row, the labels stay reset and the oil id and feed rate stay empty. Each
  // measured row then differs from them unless its own values are empty too.
  if (!query.Eof()) {
    engine_oil_id = query.FieldText("ProductID");
    sample_feed_rate = query.FieldText("CylOilFeedRate");
    FillPlainValues(sheet, query, true);
    sheet.SetCaption("System", query.FieldText("EngineDesignation") + "-" + query.FieldText("EngineMake") +
                                   "-" + query.FieldText("EngineType"));
    FillOutputs(sheet, query);
    FillLubricator(sheet, query.FieldText("LubricatorType"));
    // Only one of the two piston labels is ticked; the other keeps its reset text.
    if (query.FieldText("PistonClearingRing") == "YES") {
      sheet.SetCaption("PistonRingsYes", "Yes  X");
    } else {
      sheet.SetCaption("PistonRingsNo", "No  X");
    }
    const double rate = NumberOf(sample_feed_rate);
    const bool rate_in_kwh = query.FieldText("CylOilFeedRateUnit") == "g/kWh";
    // The rate is shown in both units with two decimals, converted from whichever unit it was
    // stored in.
    sheet.SetCaption("CylOilFeedRateKw",
                     rtl::FormatFloat("0.00", rate_in_kwh ? rate : rate * kGramsPerBhphToKwh));
    sheet.SetCaption("CylOilFeedRateBph",
                     rtl::FormatFloat("0.00", rate_in_kwh ? rate * kGramsPerKwhToBhph : rate));
    const std::string measured_at = query.FieldText("MeasuredAt");
    sheet.SetCaption("actualLoad", measured_at == "ACTUALLOAD" ? "Actual Load   X" : "Actual Load");
    sheet.SetCaption("MCR", measured_at == "MCR" ? "   100%MCR   X" : "  100%MCR");
    sheet.AddMemoLine("Remarks1", query.FieldText("Remarks"));
  }
  query.Close();

  // The filter ends with "and " as MeasuredSql needs. NoOfSamples is the number of rows this query
  // returns.
  query.SetSQL(MeasuredSql("(a.Iron <> null or a.Bn <> null or a.Water <> null) and ", sample_id_text));
  query.Open();
  sheet.SetCaption("NoOfSamples", rtl::IntToStr(query.RecordCount()));
  for (; !query.Eof(); query.Next()) {
    const std::string unit = "Unit " + query.FieldText("UnitNo");
    const std::string unit_rate = query.FieldText("CylOilFeedRate");
    // Oil and rate are compared as text, so "1.0" and "1" count as different rates.
    const bool other_oil = query.FieldText("ProductID") != engine_oil_id;
    const bool other_rate = unit_rate != sample_feed_rate;
    // A unit gets a remark only where its oil, its rate or both differ from the sample's; matching
    // units add no line.
    if (other_oil && other_rate) {
      sheet.AddMemoLine("Remarks2", unit + " Cyl Oil Feedrate is " + unit_rate + " and Cylinder Oil is " +
                                        query.FieldText("ProductName"));
    } else if (other_oil) {
      sheet.AddMemoLine("Remarks2", unit + " Cylinder Oil is " + query.FieldText("ProductName"));
    } else if (other_rate) {
      sheet.AddMemoLine("Remarks2", unit + " Cyl Oil Feedrate is " + unit_rate);
    }
  }
  query.Close();
  FillVessel(sheet, query);
}

void FillSampleDataSheet(TFormDataSheet& sheet, TReportQuery& query, const std::string& sample_id) {
  query.SetSQL(SampleSql(kSampleColumnsOfTheSearch, sample_id));
  query.Open();
  if (!query.Eof()) {
    FillPlainValues(sheet, query, false);
    sheet.SetCaption("System", query.FieldText("EngineDesignation"));
    const std::string lubricator_type = query.FieldText("LubricatorType");
    const std::pair<const char*, const char*> flags[] = {{"LOAD", "LoadDependent"},
                                                         {"SULPHUR", "SulphurDependent"},
                                                         {"RPM", "RPMDependent"},
                                                         {"MEP", "MEPDependent"}};
    const char* const words[] = {"Load Dependent", "Sulphur Dependent", "RPM Dependent", "MEP Dependent"};
    for (size_t at = 0; at < std::size(flags); ++at) {
      const bool set = lubricator_type.find(flags[at].first) != std::string::npos;
      // Here the tick comes before the word: "X   " or four spaces, so both texts keep the same
      // width.
      sheet.SetCaption(flags[at].second, std::string(set ? "X   " : "    ") + words[at]);
    }
    sheet.SetCaption("LubricatorDetail", LubricatorDetailOf(lubricator_type));
    const std::string rate = query.FieldText("CylOilFeedRate");
    // Rounds up to a whole number. Example: 0.8 gives "1".
    const auto ceiling_text = [](double value) {
      return rtl::IntToStr(static_cast<int64_t>(std::ceil(value)));
    };
    if (query.FieldText("CylOilFeedRateUnit") == "g/kWh") {
      sheet.SetCaption("CylOilFeedRateKw", rate);
      sheet.SetCaption("CylOilFeedRateBph", ceiling_text(NumberOf(rate) * kGramsPerKwhToBhph));
    } else {
      // A rate in any unit other than g/kWh is treated as per bhp-hour and converted by dividing
      // by the kWh-to-bhph factor.
      sheet.SetCaption("CylOilFeedRateKw", ceiling_text(NumberOf(rate) / kGramsPerKwhToBhph));
      sheet.SetCaption("CylOilFeedRateBph", rate);
    }
    const std::string measured_at = query.FieldText("MeasuredAt");
    sheet.SetCaption("actualLoad", measured_at == "ACTUALLOAD" ? "X   Actual Load" : "    Actual Load");
    sheet.SetCaption("MCR", measured_at == "MCR" ? "X   %MCR" : "    %MCR");
  }
  query.Close();

  // With no filter, NoOfSamples counts every measured row of the sample; no other field of this
  // query is read.
  query.SetSQL(MeasuredSql("", sample_id));
  query.Open();
  sheet.SetCaption("NoOfSamples", rtl::IntToStr(query.RecordCount()));
  query.Close();
  FillVessel(sheet, query);
}

}  // namespace app
