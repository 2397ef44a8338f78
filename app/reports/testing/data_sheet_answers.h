#pragma once
// The statements the data sheet runs for one sample, a sample of engine ME1 (MAN 6S60,
// 10000 BHP) on the engine's own oil that answers them, and the vessel NORDIC MARINER.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/testing/scripted_report_query.h"

namespace app::testing {

inline std::string DataSheetSampleSql(int32_t sample_id) {
  return "SELECT a.SampleID, b.ProductName, b.ProductID, c.EngineMake, c.EngineType, c.MaxOutput, "
         "c.MaxOutputUnit, c.EngineDesignation, c.PistonClearingRing, c.LubricatorType, c.NoOfCylinders, "
         "a.EngineRunningHours, a.ActualOutput, a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
         "a.MeasuredAt,a.SulphurInFuel, a.AvgFuelOilConsumption, a.Pressure, a.Temperature, a.Port, "
         "a.DateLanded, a.DateSampled, a.ActualSpeed, a.ALLevel, a.Viscosity,a.Sodium,a.SILevel, a.VLevel, "
         "a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, a.WaterDrained, a.Remarks FROM SampleData "
         "a, Lubricant b, ShipEngine c WHERE a.EngineID = c.EngineID AND c.ProductID = b.ProductID AND "
         "a.SampleID = " +
         std::to_string(sample_id);
}

inline std::string DataSheetMeasuredSql(int32_t sample_id) {
  return "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate FROM "
         "MeasuredData a, Lubricant b WHERE (a.Iron <> null or a.Bn <> null or a.Water <> null) and "
         "a.SampleID = " +
         std::to_string(sample_id) + " AND a.ProductID = b.ProductID ORDER BY 1";
}

inline const std::string kDataSheetVesselSql = "SELECT ShipName, LloydsNo FROM ShipDetails ";

// Sample 42 of engine ME1 on its own oil TALVENA XT 70.
inline TScriptedRow MarinerSample() {
  return {
      {"SampleID", "42"},
      {"ProductName", "TALVENA XT 70"},
      {"ProductID", "3"},
      {"EngineMake", "MAN"},
      {"EngineType", "6S60"},
      {"MaxOutput", "10000"},
      {"MaxOutputUnit", "BHP"},
      {"EngineDesignation", "ME1"},
      {"PistonClearingRing", "YES"},
      {"LubricatorType", "LOAD,,RPM,~ALPHA ADAPTIVE CYLINDER LUB"},
      {"NoOfCylinders", "6"},
      {"EngineRunningHours", "41250"},
      {"ActualOutput", "8000"},
      {"ActualOutputUnit", "BHP"},
      {"CylOilFeedRate", "1.2"},
      {"CylOilFeedRateUnit", "g/kWh"},
      {"MeasuredAt", "ACTUALLOAD"},
      {"SulphurInFuel", "2.8"},
      {"AvgFuelOilConsumption", "31.5"},
      {"Pressure", "2.1"},
      {"Temperature", "41"},
      {"Port", "ROTTERDAM"},
      {"DateLanded", "3/14/2026"},
      {"DateSampled", "3/9/2026"},
      {"ActualSpeed", "98"},
      {"ALLevel", "12"},
      {"Viscosity", "380"},
      {"Sodium", "20"},
      {"SILevel", "9"},
      {"VLevel", "110"},
      {"CylOilFeedConsumption", "180"},
      {"Humidity", "60"},
      {"DripOilDrained", "25"},
      {"WaterDrained", "0.4"},
      {"Remarks", "Liner inspection at next port"},
  };
}

// Answers the data sheet's three statements for the sample: its row, the rows of its units and
// the vessel NORDIC MARINER.
inline void AnswerDataSheet(TScriptedReportQuery& query, int32_t sample_id, const TScriptedRow& sample,
                            std::vector<TScriptedRow> units) {
  query.Answer(DataSheetSampleSql(sample_id), {sample});
  query.Answer(DataSheetMeasuredSql(sample_id), std::move(units));
  query.Answer(kDataSheetVesselSql, {{{"ShipName", "NORDIC MARINER"}, {"LloydsNo", "9321483"}}});
}

}  // namespace app::testing
