/*
 * Checks the two fills of the engine data sheet against a scripted query that answers each SQL
 * statement with prepared rows, then reads the sheet back through label captions and memo lines.
 * The fixture keeps invariant format settings for its lifetime, and the expected decimals and
 * dates assume them. It builds each sample from MarinerSample plus the changes a case makes. Table
 * tests check only the captions each case names. The last test runs the search dialog's variant
 * after a full fill, to show which captions that variant leaves alone.
 */
#include "app/reports/data_sheet_fill.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <map>
#include <string>
#include <vector>

#include "app/reports/data_sheet_form.h"
#include "app/reports/testing/data_sheet_answers.h"
#include "app/reports/testing/scripted_report_query.h"
#include "app/testing/test_application.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

using testing::kDataSheetVesselSql;
using testing::MarinerSample;
using testing::TScriptedReportQuery;
using testing::TScriptedRow;

// Both the answered statements and every FillDataSheet call use this id, so the statement text the
// report builds must match, letter for letter, what the testing helpers build for it.
constexpr int32_t kDataSheetSampleId = 42;

const std::string kDataSheetSampleSql = testing::DataSheetSampleSql(kDataSheetSampleId);
const std::string kDataSheetMeasuredSql = testing::DataSheetMeasuredSql(kDataSheetSampleId);

class DataSheetFillTest : public ::testing::Test {
 protected:
  // Fills the sheet from the sample with the given changes, one unit with a reading and the vessel.
  void FillWith(const TScriptedRow& changes, std::vector<TScriptedRow> units = {}) {
    TScriptedRow sample = MarinerSample();
    // Changes overwrite or add fields of the stock sample; an empty map leaves MarinerSample as it
    // is.
    for (const auto& [name, value] : changes) sample[name] = value;
    // The answers are scripted again on each call. The missing-sample test relies on a later
    // Answer for the same statement replacing the earlier one.
    testing::AnswerDataSheet(query_, kDataSheetSampleId, sample, std::move(units));
    FillDataSheet(sheet_, query_, kDataSheetSampleId);
  }

  // This is held for the fixture's lifetime, so every fill in a test formats numbers under the
  // invariant settings.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  // The sheet is a widget, so the application must exist before sheet_ is built. Members are
  // initialised in declaration order, which puts this one first.
  QApplication& application_ = app::testing::TestApplication();
  TFormDataSheet sheet_;
  TScriptedReportQuery query_;
};

// One row of the table: a name for failure messages, the fields changed on the sample, and the
// captions expected afterwards. Labels the case does not name are not checked.
struct DataSheetCaptionCase {
  const char* what;
  TScriptedRow changes;
  std::map<std::string, std::string> captions;
};

TEST_F(DataSheetFillTest, CaptionsFollowTheSample) {
  // The expected numbers work out as follows. 5000 kW on a 10000 BHP engine gives 68 %MCR, and
  // 1.20 g/kWh shows as 0.88 g/bhph; both fit one BHP being about 0.7355 kW (5000 / 0.7355 ≈ 6798,
  // and 1.20 × 0.7355 ≈ 0.88). 85 % of 7000 kW gives 5950. The lubricator detail keeps only the
  // first 20 characters, and only the exact text YES ticks the Yes box.
  const std::vector<DataSheetCaptionCase> cases = {
      {"engine and sample in BHP",
       {},
       {{"MaxOutput", "10000"},
        {"MaxOutputBhp", "Bhp  X"},
        {"MaxOutputkW", "kW   "},
        {"ActualOutput", "8000"},
        {"ActualOutputBhp", "Bhp  X"},
        {"ActualOutputkW", "kW   "},
        {"ActualOutputMCR", "80"},
        {"System", "ME1-MAN-6S60"}}},
      {"sample in KW on a BHP engine",
       {{"ActualOutput", "5000"}, {"ActualOutputUnit", "KW"}},
       {{"ActualOutput", "5000"},
        {"ActualOutputkW", "kW  X"},
        {"ActualOutputBhp", "Bhp   "},
        {"MaxOutputBhp", "Bhp  X"},
        {"ActualOutputMCR", "68"}}},
      {"sample in % MCR on a KW engine",
       {{"MaxOutput", "7000"},
        {"MaxOutputUnit", "KW"},
        {"ActualOutput", "85"},
        {"ActualOutputUnit", "% MCR"}},
       {{"ActualOutput", "5950"},
        {"ActualOutputMCR", "85"},
        {"MaxOutputkW", "kW  X"},
        {"ActualOutputkW", "kW  X"},
        {"MaxOutputBhp", "Bhp   "},
        {"ActualOutputBhp", "Bhp   "}}},
      {"maximum output 0", {{"MaxOutput", "0"}, {"MaxOutputUnit", "KW"}}, {{"ActualOutputMCR", ""}}},
      {"feed rate in g/kWh", {}, {{"CylOilFeedRateKw", "1.20"}, {"CylOilFeedRateBph", "0.88"}}},
      {"feed rate in g/bhph",
       {{"CylOilFeedRateUnit", "g/bhph"}},
       {{"CylOilFeedRateKw", "1.63"}, {"CylOilFeedRateBph", "1.20"}}},
      {"lubricator LOAD and RPM with a detail",
       {},
       {{"LoadDependent", "Load dependent   X"},
        {"RPMDependent", "rpm dependent   X"},
        {"SulphurDependent", "Sulphur dependent"},
        {"MEPDependent", "MEP dependent"},
        {"LubricatorDetail", "ALPHA ADAPTIVE CYLIN"}}},
      {"lubricator without a detail mark",
       {{"LubricatorType", "SULPHUR,MEP electronic control"}},
       {{"SulphurDependent", "Sulphur dependent  X"},
        {"MEPDependent", "MEP dependent  X"},
        {"LoadDependent", "Load dependent"},
        {"LubricatorDetail", "SULPHUR,MEP electron"}}},
      {"piston rings YES", {}, {{"PistonRingsYes", "Yes  X"}, {"PistonRingsNo", "No"}}},
      {"piston rings NO",
       {{"PistonClearingRing", "NO"}},
       {{"PistonRingsYes", "Yes"}, {"PistonRingsNo", "No  X"}}},
      {"piston rings empty", {{"PistonClearingRing", ""}}, {{"PistonRingsNo", "No  X"}}},
      {"piston rings other text", {{"PistonClearingRing", "yes"}}, {{"PistonRingsNo", "No  X"}}},
      {"measured at actual load", {}, {{"actualLoad", "Actual Load   X"}, {"MCR", "  100%MCR"}}},
      {"measured at MCR",
       {{"MeasuredAt", "MCR"}},
       {{"actualLoad", "Actual Load"}, {"MCR", "   100%MCR   X"}}},
      {"measured at empty", {{"MeasuredAt", ""}}, {{"actualLoad", "Actual Load"}, {"MCR", "  100%MCR"}}},
      {"plain values",
       {},
       {{"Port", "ROTTERDAM"},
        {"DateSampled", "3/9/2026"},
        {"DateLanded", "3/14/2026"},
        {"NoOfCylinders", "6"},
        {"EngineRunHrs", "41250"},
        {"ActualSpeed", "98"},
        {"CylinderOil", "TALVENA XT 70"},
        {"Viscosity", "380"},
        {"Sodium", "20"},
        {"WaterDrain", "0.4"},
        {"ShipName", "NORDIC MARINER"},
        {"LloydsNo", "9321483"}}},
  };
  // FillDataSheet resets the report before filling, so each case starts from the reset captions
  // whatever the case before it set.
  for (const DataSheetCaptionCase& c : cases) {
    FillWith(c.changes);
    for (const auto& [label, caption] : c.captions) {
      EXPECT_EQ(sheet_.Caption(label), caption) << c.what << ": " << label;
    }
  }
  // The report runs the three statements of the sheet, letter for letter.
  EXPECT_EQ(query_.Statements().front(), kDataSheetSampleSql);
  EXPECT_EQ(query_.Statements()[1], kDataSheetMeasuredSql);
  EXPECT_EQ(query_.Statements()[2], kDataSheetVesselSql);
}

TEST_F(DataSheetFillTest, UnitsGiveTheCountAndARemarkForEachDifference) {
  // Judged by the expected remarks, unit 1 matches the sample in both oil and feed rate and gives
  // no line. A unit that differs in both gets one line, with the feed rate named first.
  const std::vector<TScriptedRow> units = {
      {{"UnitNo", "1"}, {"ProductID", "3"}, {"ProductName", "TALVENA XT 70"}, {"CylOilFeedRate", "1.2"}},
      {{"UnitNo", "2"}, {"ProductID", "5"}, {"ProductName", "KORVEX CL 80"}, {"CylOilFeedRate", "1.2"}},
      {{"UnitNo", "3"}, {"ProductID", "3"}, {"ProductName", "TALVENA XT 70"}, {"CylOilFeedRate", "1.4"}},
      {{"UnitNo", "4"}, {"ProductID", "5"}, {"ProductName", "KORVEX CL 80"}, {"CylOilFeedRate", "0.9"}},
  };
  FillWith({}, units);
  // The count takes every unit row, matching or not.
  EXPECT_EQ(sheet_.Caption("NoOfSamples"), "4");
  EXPECT_EQ(sheet_.MemoLines("Remarks1"), std::vector<std::string>{"Liner inspection at next port"});
  EXPECT_EQ(sheet_.MemoLines("Remarks2"),
            (std::vector<std::string>{
                "Unit 2 Cylinder Oil is KORVEX CL 80",
                "Unit 3 Cyl Oil Feedrate is 1.4",
                "Unit 4 Cyl Oil Feedrate is 0.9 and Cylinder Oil is KORVEX CL 80",
            }));
  // A second run shows only its own sample: no unit differs, so no remark is left.
  FillWith({}, {units[0]});
  // The reset at the start of FillDataSheet empties Remarks2, so the three earlier lines are gone
  // rather than added to.
  EXPECT_EQ(sheet_.Caption("NoOfSamples"), "1");
  EXPECT_TRUE(sheet_.MemoLines("Remarks2").empty());
  // Remarks1 does not depend on the units: it holds one line whatever unit rows are answered.
  EXPECT_EQ(sheet_.MemoLines("Remarks1").size(), 1u);
}

TEST_F(DataSheetFillTest, AMissingSampleLeavesTheResetSheetWithTheVessel) {
  // Filled first with MeasuredAt MCR so that the MCR box is ticked, which lets the next run show
  // the reset unticking it.
  FillWith({{"MeasuredAt", "MCR"}});
  // An empty answer to the sample statement makes the sample not found, while the measured and
  // vessel answers from FillWith stay scripted.
  query_.Answer(kDataSheetSampleSql, {});
  FillDataSheet(sheet_, query_, kDataSheetSampleId);
  EXPECT_EQ(sheet_.Caption("NoOfSamples"), "0");
  // The marks fall back to the reset captions, which differ from the constructor's: Bhp rather
  // than BHP, and an empty MCR rather than 100% MCR.
  EXPECT_EQ(sheet_.Caption("MCR"), "");
  EXPECT_EQ(sheet_.Caption("System"), "");
  EXPECT_EQ(sheet_.Caption("MaxOutputBhp"), "Bhp");
  EXPECT_EQ(sheet_.Caption("ActualOutputkW"), "kW");
  EXPECT_EQ(sheet_.Caption("PistonRingsYes"), "Yes");
  EXPECT_EQ(sheet_.Caption("actualLoad"), "Actual Load");
  EXPECT_EQ(sheet_.Caption("ShipName"), "NORDIC MARINER");
  EXPECT_TRUE(sheet_.MemoLines("Remarks1").empty());
}

TEST_F(DataSheetFillTest, NonWholeOutputsRaiseTheConversionError) {
  // MaxOutput must be whole, and so must ActualOutput given in BHP or KW. In % MCR the actual
  // output must still be a number, and the feed rate must be a number in any unit.
  const TScriptedRow failing[] = {
      {{"MaxOutput", "10000.5"}},
      {{"ActualOutput", "7500.5"}},
      {{"ActualOutput", "7500.5"}, {"ActualOutputUnit", "KW"}},
      {{"ActualOutput", "about 85"}, {"ActualOutputUnit", "% MCR"}},
      {{"CylOilFeedRate", "n/a"}},
  };
  for (const TScriptedRow& changes : failing) {
    EXPECT_THROW(FillWith(changes), rtl::EConvertError) << changes.begin()->second;
  }
  // A percentage of MCR takes the maximum as a number, decimals and all.
  FillWith({{"MaxOutput", "7000"},
            {"MaxOutputUnit", "KW"},
            {"ActualOutput", "85.5"},
            {"ActualOutputUnit", "% MCR"}});
  // 7000 × 85.5 % = 5985, so the percentage keeps its decimals before the product is formed.
  EXPECT_EQ(sheet_.Caption("ActualOutput"), "5985");
}

TEST_F(DataSheetFillTest, TheSearchDialogVariantKeepsWhatItDoesNotSet) {
  // A full fill comes first, so the captions the search variant does not write hold visible values
  // to compare against.
  FillWith({});
  TScriptedRow sample = MarinerSample();
  sample["EngineDesignation"] = "ME2";
  sample["CylOilFeedRate"] = "1.3";
  sample["MeasuredAt"] = "MCR";
  sample["LubricatorType"] = "SULPHUR~ ";
  // The search variant builds its own statements from the id text, here 43, which differs from the
  // fixture's id.
  const std::string search_sql =
      "SELECT a.SampleID, b.ProductName, b.ProductID, c.EngineMake, c.EngineType, c.MaxOutput, "
      "c.MaxOutputUnit, "
      "c.EngineDesignation, c.PistonClearingRing, c.LubricatorType, c.NoOfCylinders, a.EngineRunningHours, "
      "a.ActualOutput, a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
      "a.MeasuredAt,a.SulphurInFuel, "
      "a.AvgFuelOilConsumption, a.Pressure, a.Temperature, a.Port, a.DateLanded, a.DateSampled, "
      "a.ActualSpeed, "
      "a.ALLevel, a.SILevel, a.VLevel, a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, "
      "a.WaterDrained, "
      "a.Remarks FROM SampleData a, Lubricant b, ShipEngine c WHERE a.EngineID = c.EngineID AND "
      "c.ProductID = b.ProductID AND a.SampleID = 43";
  const std::string search_measured_sql =
      "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate FROM "
      "MeasuredData a, "
      "Lubricant b WHERE a.SampleID = 43 AND a.ProductID = b.ProductID ORDER BY 1";
  query_.Answer(search_sql, {sample});
  // These rows carry only UnitNo, yet this variant counts each of them, giving 3.
  query_.Answer(search_measured_sql, {{{"UnitNo", "1"}}, {{"UnitNo", "2"}}, {{"UnitNo", "3"}}});
  const struct {
    const char* unit;
    const char* rate;
    const char* kw;
    const char* bph;
  } rates[] = {{"g/kWh", "1.3", "1.3", "1"}, {"g/bhph", "1.3", "2", "1.3"}};
  for (const auto& r : rates) {
    sample["CylOilFeedRateUnit"] = r.unit;
    // The list built here holds a copy of sample, so each change of unit needs a fresh answer.
    query_.Answer(search_sql, {sample});
    FillSampleDataSheet(sheet_, query_, "43");
    EXPECT_EQ(sheet_.Caption("CylOilFeedRateKw"), r.kw) << r.unit;
    EXPECT_EQ(sheet_.Caption("CylOilFeedRateBph"), r.bph) << r.unit;
  }
  // This variant writes each mark as an X or four spaces before the text, where the full fill puts
  // the X after it.
  const std::map<std::string, std::string> expected = {
      {"System", "ME2"},
      {"LoadDependent", "    Load Dependent"},
      {"SulphurDependent", "X   Sulphur Dependent"},
      {"RPMDependent", "    RPM Dependent"},
      {"MEPDependent", "    MEP Dependent"},
      {"LubricatorDetail", " "},
      {"actualLoad", "    Actual Load"},
      {"MCR", "X   %MCR"},
      {"NoOfSamples", "3"},
      // Kept from the run before: outputs, load, piston rings, viscosity, sodium and the remarks.
      {"ActualOutputMCR", "80"},
      {"MaxOutputBhp", "Bhp  X"},
      {"PistonRingsYes", "Yes  X"},
      {"Viscosity", "380"},
      {"ShipName", "NORDIC MARINER"},
  };
  for (const auto& [label, caption] : expected) EXPECT_EQ(sheet_.Caption(label), caption) << label;
  // This variant never clears Remarks1, so the first fill's line remains.
  EXPECT_EQ(sheet_.MemoLines("Remarks1").size(), 1u);
}

}  // namespace
}  // namespace app
