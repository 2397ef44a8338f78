// The statements the program sends, as its pages, dialogs and reports build them, on a small
// vessel database: the rows they give and the column names the program reads them by. Dates
// travel as text in the short date format of the moment (here day.month.year).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

rtl::FormatSettings DayMonthYearSettings() {
  rtl::FormatSettings settings = rtl::FormatSettings::Invariant();
  settings.DateSeparator = ".";
  settings.ShortDateFormat = "dd.mm.yyyy";
  return settings;
}

class ProgramStatementsTest : public ShipDataTest {
 protected:
  // The date settings are made in the constructor, which gtest runs before SetUp, so the date text
  // in the SampleData inserts is already written under day.month.year.
  ProgramStatementsTest() : settings_(DayMonthYearSettings()) {}

  // Builds the small vessel database every test reads. The ids the expectations rely on come from
  // insert order: MAIN ENGINE is EngineID 1 and AUX ENGINE is 2; KORVEX CL 70, AXENOR 50 and TERN
  // SPECIAL HT 70 are ProductID 1, 2 and 3; the four samples are SampleID 1 to 4 in the order
  // listed.
  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    Run("CREATE TABLE ShipDetails (ShipName STRING(40), LloydsNo STRING(7), BackupDate STRING(20))");
    Run("CREATE TABLE Lubricant (ProductID AUTOINC PRIMARY KEY, ProductName STRING(40))");
    Run("CREATE TABLE Cylinder (EngineID INTEGER, ProductID INTEGER, UnitNo INTEGER, TestUnit STRING(1))");
    // BackupDate is plain text and no test reads it.
    Run("INSERT INTO ShipDetails VALUES ('NORDIC STAR', '9123456', '07-Mar-2026')");
    Run("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70'), ('AXENOR 50'), ('TERN SPECIAL HT 70')");
    Run("INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, NoOfCylinders, ProductID, "
        "MaxOutput, "
        "MaxOutputUnit, PistonClearingRing) VALUES ('MAIN ENGINE', 'NORDHAV', '6S60MC', 3, 3, 12000, 'KW', "
        "'YES'), "
        "('AUX ENGINE', 'VESTLAND', '6L20', 2, 2, 800, 'KW', 'NO')");
    // No column list, so each value goes to EngineID, ProductID, UnitNo, TestUnit in table order.
    // Engine 1 has units 1 and 3 on oil 3 marked 'Y', and unit 2 on oil 1 with an empty TestUnit.
    // Engine 2 has units 1 and 2 on oil 2.
    for (const char* row : {"1,3,1,'Y'", "1,1,2,''", "1,3,3,'Y'", "2,2,1,'Y'", "2,2,2,'Y'"})
      Run(std::string("INSERT INTO Cylinder VALUES (") + row + ")");
    Run("INSERT INTO SampleData (EngineID, Port, DateSampled, DateLanded, EngineRunningHours, ActualSpeed, "
        "ActualOutput, ActualOutputUnit, SulphurInFuel, AvgFuelOilConsumption, CylOilFeedRate, "
        "CylOilFeedRateUnit, "
        "MeasuredAt, Remarks) VALUES "
        "(1, 'ROTTERDAM', '01.03.2026', '05.03.2026', 12500, 96.5, 9800, 'KW', 2.5, 38, 0.9, 'g/kWh', "
        "'ENGINE', "
        "'first'), "
        "(1, 'HAMBURG', '02.04.2026', '06.04.2026', 12900, 97, 10100, 'KW', 2.8, 39.5, 1, 'g/kWh', 'ENGINE', "
        "null), "
        "(2, 'ANTWERP', '15.03.2026', '20.03.2026', 800, 720, 640, 'KW', 0.5, 3, 1.2, 'g/kWh', 'ENGINE', "
        "null), "
        // The engine of this sample is gone: the joins leave it out.
        "(9, 'SANTOS', '20.05.2026', '25.05.2026', 100, 50, 60, 'KW', 1, 1, 1, 'g/kWh', 'ENGINE', null)");
    // Two rows are there for the join cases. Sample 2 unit 2 names ProductID 7, which no Lubricant
    // row has, so joins on the oil drop it. Sample 1 unit 3 has every reading null, so the "at
    // least one reading" filter drops it.
    Run("INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn, Water, CylOilFeedRate) VALUES "
        "(1, 1, 3, 25, 40, null, 0.9), (1, 2, 1, 31, 38, 0.2, 0.9), (1, 3, 3, null, null, null, null), "
        "(2, 1, 3, 44, 35, 0.1, 1), (2, 2, 7, 50, 30, null, 1), (3, 1, 2, 12, null, null, null)");
  }

  void Run(const std::string& text) { RunShipDataSql(text); }

  // The named fields (found by name, any letter case) of every row, joined by '|'; null as NULL.
  std::vector<std::string> Read(const std::string& text, const std::vector<std::string>& fields,
                                bool request_live = false) {
    // A fresh query per call, so no result or SQL carries over between cases.
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    // Only the search-dialog case asks for a live result. The rest read the default result.
    query.SetRequestLive(request_live);
    query.SetSQL(text);
    query.Open();
    std::vector<std::string> rows;
    // Every row is read from First until Eof. An empty result therefore gives an empty vector,
    // which the no-match cases compare against.
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (size_t i = 0; i < fields.size(); ++i) {
        const data::TField& field = query.FieldByName(fields[i]);
        // The separator goes only before the second and later fields. For fields
        // {"SampleID","Port"} on sample 3 this gives "3|ANTWERP".
        row += (i ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Returns the result's field names in select-list order. The tests check what the program reads
  // columns by: aliases, and the renaming of a repeated column.
  std::vector<std::string> ColumnNames(const std::string& text, bool request_live = false) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetRequestLive(request_live);
    query.SetSQL(text);
    query.Open();
    std::vector<std::string> names;
    for (int32_t i = 0; i < query.Fields().Count(); ++i) names.push_back(query.Fields()[i].FieldName());
    return names;
  }

  // Kept for the whole fixture, so every Open and every date comparison in a test sees dd.mm.yyyy
  // with '.' as the separator.
  rtl::ScopedFormatSettings settings_;
};

using Rows = std::vector<std::string>;

// Single-table lists and lookups. These include statements whose column is spelled EngineId or
// ProductId, read back as EngineID, productid or PRODUCTID, and lookups with no match that must
// give no rows.
TEST_F(ProgramStatementsTest, ListsAndLookups) {
  struct TCase {
    std::string sql;
    std::vector<std::string> fields;
    Rows rows;
  };
  const TCase cases[] = {
      {"SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1",
       {"EngineDesignation", "EngineID"},
       {"AUX ENGINE|2", "MAIN ENGINE|1"}},
      {"SELECT ProductName, ProductID FROM Lubricant ORDER BY 1",
       {"ProductName", "ProductID"},
       {"AXENOR 50|2", "KORVEX CL 70|1", "TERN SPECIAL HT 70|3"}},
      {std::string("SELECT ShipName, LloydsNo ") + "FROM ShipDetails ",
       {"ShipName", "LloydsNo"},
       {"NORDIC STAR|9123456"}},
      {"SELECT * FROM SampleData WHERE SampleID = 3",
       {"SampleID", "Port", "DateSampled"},
       {"3|ANTWERP|15.03.2026"}},
      {"SELECT * FROM SampleData WHERE SampleID = 12", {"SampleID"}, {}},
      {"SELECT EngineId  FROM SampleData where EngineId = 2", {"EngineID"}, {"2"}},
      {"SELECT ProductId  FROM ShipEngine where ProductId = 3", {"productid"}, {"3"}},
      {"SELECT ProductId  FROM Cylinder where ProductId = 1", {"PRODUCTID"}, {"1"}},
      {"SELECT ProductId  FROM Cylinder where ProductId = 5", {"ProductID"}, {}},
  };
  // The SQL is streamed into a failing expectation so the report shows which case broke.
  for (const TCase& c : cases) EXPECT_EQ(Read(c.sql, c.fields), c.rows) << c.sql;
}

TEST_F(ProgramStatementsTest, JoinsWrittenInWhere) {
  struct TCase {
    std::string sql;
    std::vector<std::string> fields;
    Rows rows;
  };
  // Joins written as comma-separated tables with the condition in WHERE. SampleID 4 belongs to
  // engine 9, which ShipEngine lacks, so it never appears. The sample list orders by date, not by
  // text: as text "15.03.2026" would sort above "02.04.2026", yet the expected order is samples 2,
  // 3, 1.
  const TCase cases[] = {
      {"SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = "
       "b.EngineID  and "
       "SampleID = 3",
       {"SampleID", "EngineDesignation"},
       {"3|AUX ENGINE"}},
      {"SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = "
       "b.EngineID  and "
       "SampleID = 4",
       {"SampleID"},
       {}},
      // The sample list.
      {"SELECT a.SampleID, b.EngineDesignation , a.DateSampled FROM SampleData a, ShipEngine b Where "
       "a.EngineID = "
       "b.EngineID  ORDER BY a.DateSampled DESC",
       {"SampleID", "EngineDesignation", "DateSampled"},
       {"2|MAIN ENGINE|02.04.2026", "3|AUX ENGINE|15.03.2026", "1|MAIN ENGINE|01.03.2026"}},
      // The entry grid's unit oils.
      {"SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE a.EngineID = 1 AND "
       "a.ProductID = b.ProductID  ORDER BY 1",
       {"UnitNo", "ProductName", "ProductID"},
       {"1|TERN SPECIAL HT 70|3", "2|KORVEX CL 70|1", "3|TERN SPECIAL HT 70|3"}},
      // The history page: a reading whose oil is gone is not shown.
      {"SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate FROM "
       "MeasuredData a, "
       "Lubricant b WHERE a.SampleID = 2 AND a.ProductID = b.ProductID  ORDER BY 1",
       {"UnitNo", "ProductName", "ProductID", "Iron", "Bn", "Water", "CylOilFeedRate"},
       {"1|TERN SPECIAL HT 70|3|44|35|0.1|1"}},
      // The unit oils dialog: '' reads as null.
      {"SELECT a.UnitNo, b.ProductName, a.ProductID, a.TestUnit FROM Cylinder a, Lubricant b WHERE "
       "a.EngineID = 1 "
       "AND a.ProductID = b.ProductID ORDER BY 1",
       {"UnitNo", "ProductName", "ProductID", "TestUnit"},
       {"1|TERN SPECIAL HT 70|3|Y", "2|KORVEX CL 70|1|NULL", "3|TERN SPECIAL HT 70|3|Y"}},
      // The measured-data popup lists only the units the engine dialog made.
      {"SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE a.EngineID = 1 AND "
       "a.ProductID = b.ProductID AND a.TestUnit = 'Y' ORDER BY 1",
       {"UnitNo", "ProductName"},
       {"1|TERN SPECIAL HT 70", "3|TERN SPECIAL HT 70"}},
      // The data sheet: three tables, the oil of the engine.
      {"SELECT a.SampleID, b.ProductName, b.ProductID, c.EngineMake, c.EngineType, c.MaxOutput, "
       "c.MaxOutputUnit, "
       "c.EngineDesignation, c.PistonClearingRing, c.LubricatorType, c.NoOfCylinders, a.EngineRunningHours, "
       "a.ActualOutput, a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
       "a.MeasuredAt,a.SulphurInFuel, "
       "a.AvgFuelOilConsumption, a.Pressure, a.Temperature, a.Port, a.DateLanded, a.DateSampled, "
       "a.ActualSpeed, "
       "a.ALLevel, a.Viscosity,a.Sodium,a.SILevel, a.VLevel, a.CylOilFeedConsumption, a.Humidity, "
       "a.DripOilDrained, "
       "a.WaterDrained, a.Remarks FROM SampleData a, Lubricant b, ShipEngine c WHERE a.EngineID = c.EngineID "
       "AND "
       "c.ProductID = b.ProductID AND a.SampleID = 1",
       {"SampleID", "ProductName", "EngineDesignation", "NoOfCylinders", "DateLanded", "Remarks"},
       {"1|TERN SPECIAL HT 70|MAIN ENGINE|3|05.03.2026|first"}},
      // Units with at least one reading.
      {"SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate FROM "
       "MeasuredData a, "
       "Lubricant b WHERE (a.Iron <> null or a.Bn <> null or a.Water <> null) and a.SampleID = 1 AND "
       "a.ProductID = "
       "b.ProductID ORDER BY 1",
       {"UnitNo", "Iron", "Water"},
       {"1|25|NULL", "2|31|0.2"}},
      {"SELECT b.UnitNo, b.Iron, b.Bn, b.Water,b.CylOilFeedRate FROM MeasuredData b  WHERE b.SampleID = 1 "
       "ORDER BY "
       "b.UnitNo ASC",
       {"UnitNo", "Iron", "Bn", "Water", "CylOilFeedRate"},
       {"1|25|40|NULL|0.9", "2|31|38|0.2|0.9", "3|NULL|NULL|NULL|NULL"}},
  };
  // Same checking loop as the lookups, with the SQL shown on failure.
  for (const TCase& c : cases) EXPECT_EQ(Read(c.sql, c.fields), c.rows) << c.sql;
}

// The trend chart filters one engine and one unit between two dates given as locale text. For
// engine 1 unit 1 the samples are dated 01.03.2026 and 02.04.2026. The range 02.03 to 01.04 falls
// strictly between them and gives nothing. The range 02.03 to 31.12 keeps only sample 2.
TEST_F(ProgramStatementsTest, TrendChartComparesDatesWithLocaleText) {
  // The bounds are pasted into the SQL inside single quotes, in the same dd.mm.yyyy form the rows
  // were inserted with.
  const auto trend = [](const std::string& from, const std::string& to) {
    return "SELECT b.UnitNo,a.SampleID, a.EngineRunningHours, a.ActualOutput, a.ActualOutputUnit, "
           "a.CylOilFeedRate, "
           "a.CylOilFeedRateUnit, a.MeasuredAt,a.SulphurInFuel, a.AvgFuelOilConsumption,  b.Iron, b.Bn, "
           "b.Water "
           "FROM SampleData a, MeasuredData b WHERE a.SampleID = b.SampleID AND a.EngineID = 1 AND "
           "a.DateSampled >= '" +
           from + "' AND a.DateSampled <= '" + to + "'  AND b.UnitNo = 1 ORDER BY a.DateSampled ASC";
  };
  // Both bounds equal sample dates, so this also checks that >= and <= include the end days.
  EXPECT_EQ(Read(trend("01.03.2026", "02.04.2026"), {"UnitNo", "SampleID", "Iron"}),
            (Rows{"1|1|25", "1|2|44"}));
  EXPECT_EQ(Read(trend("02.03.2026", "01.04.2026"), {"SampleID"}), Rows{});
  EXPECT_EQ(Read(trend("02.03.2026", "31.12.2026"), {"SampleID"}), Rows{"2"});
}

// The search list builds display text by concatenating numbers with units, and names each column
// through a quoted alias that may contain spaces.
TEST_F(ProgramStatementsTest, SearchListWithConcatenationAndQuotedAliases) {
  const std::string search =
      "SELECT a.SampleID, b.EngineDesignation as 'Equipment', a.DateSampled as 'Date Sampled', "
      "a.EngineRunningHours || ' Hrs' as 'Engine Running Hours', a.ActualOutput || ' ' || a.ActualOutputUnit "
      "as "
      "'Actual Output', a.SulphurInFuel || ' %wt' as 'Sulphur In Fuel', a.AvgFuelOilConsumption || ' MT/24h' "
      "as "
      "'Avg Fuel Oil Consumption', a.CylOilFeedRate || ' ' || a.CylOilFeedRateUnit as 'Cyl Oil Feed Rate' "
      "FROM "
      "SampleData a, ShipEngine b Where a.EngineID = b.EngineID ORDER BY a.DateSampled DESC";
  // The search dialog asks for a live result and reads it.
  EXPECT_EQ(ColumnNames(search, true),
            (std::vector<std::string>{"SampleID", "Equipment", "Date Sampled", "Engine Running Hours",
                                      "Actual Output", "Sulphur In Fuel", "Avg Fuel Oil Consumption",
                                      "Cyl Oil Feed Rate"}));
  // Numbers are joined as their shortest text: 39.5 stays "39.5", and a feed rate of 1 becomes "1
  // g/kWh" rather than "1.0".
  EXPECT_EQ(Read(search,
                 {"SampleID", "Equipment", "Date Sampled", "Engine Running Hours", "Actual Output",
                  "Sulphur In Fuel", "Avg Fuel Oil Consumption", "Cyl Oil Feed Rate"},
                 true),
            (Rows{"2|MAIN ENGINE|02.04.2026|12900 Hrs|10100 KW|2.8 %wt|39.5 MT/24h|1 g/kWh",
                  "3|AUX ENGINE|15.03.2026|800 Hrs|640 KW|0.5 %wt|3 MT/24h|1.2 g/kWh",
                  "1|MAIN ENGINE|01.03.2026|12500 Hrs|9800 KW|2.5 %wt|38 MT/24h|0.9 g/kWh"}));
}

// The export selects a.ActualSpeed twice, at positions 14 and 20 of its 30 columns. The second
// copy gets the suffix _1, so both can be read by name and carry the same value.
TEST_F(ProgramStatementsTest, ExportReadsRepeatedColumnsAndInLists) {
  const std::string all =
      "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, a.DateLanded, "
      "a.Port,a.Remarks, "
      "a.ActualOutput, a.ActualOutputUnit,c.MaxOutput,c.MaxOutputUnit, a.CylOilFeedRate, "
      "a.CylOilFeedRateUnit, "
      "a.WaterDrained, a.ActualSpeed, a.Pressure, a.Temperature, a.AvgFuelOilConsumption, a.MeasuredAt,"
      "a.DateSampled, a.ActualSpeed,  a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, a.Viscosity,"
      "a.SulphurInFuel,   a.SILevel, a.ALLevel,a.VLevel,a.Sodium FROM SampleData a, ShipEngine c WHERE "
      "a.EngineID = "
      "c.EngineID   ORDER BY c.EngineDesignation ASC, a.DateSampled ASC";
  const std::vector<std::string> names = ColumnNames(all);
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names[14], "ActualSpeed");
  EXPECT_EQ(names[20], "ActualSpeed_1");
  // Rows sort by designation first, so AUX ENGINE's sample 3 comes before MAIN ENGINE's samples 1
  // and 2, which are then in date order.
  EXPECT_EQ(Read(all, {"SampleID", "EngineDesignation", "ActualSpeed", "ActualSpeed_1"}),
            (Rows{"3|AUX ENGINE|720|720", "1|MAIN ENGINE|96.5|96.5", "2|MAIN ENGINE|97|97"}));
  // The chosen-samples export restricts SampleID with an IN list. Sample 4 is in the list, but its
  // engine is absent, so the join still leaves it out.
  const std::string chosen =
      "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, a.ActualOutput, "
      "a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, a.Pressure, a.Temperature, "
      "a.SulphurInFuel, "
      "a.AvgFuelOilConsumption, a.MeasuredAt,a.DateSampled, a.ActualSpeed, a.ALLevel, a.SILevel, a.VLevel, "
      "a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained FROM SampleData a, ShipEngine c WHERE "
      "a.EngineID = "
      "c.EngineID AND a.SampleID In (1,3,4) ORDER BY c.EngineDesignation ASC, a.DateSampled ASC";
  EXPECT_EQ(Read(chosen, {"SampleID", "EngineDesignation"}), (Rows{"3|AUX ENGINE", "1|MAIN ENGINE"}));
}

// An insert with no column list adds unit 3 to engine 2 on oil 2. It then sorts after the two
// engine 2 units made in SetUp.
TEST_F(ProgramStatementsTest, InsertWithoutColumnList) {
  Run("INSERT INTO Cylinder VALUES (2,2,3,'Y')");
  EXPECT_EQ(Read("SELECT UnitNo, ProductID, TestUnit FROM Cylinder WHERE EngineID = 2 ORDER BY UnitNo",
                 {"UnitNo", "ProductID", "TestUnit"}),
            (Rows{"1|2|Y", "2|2|Y", "3|2|Y"}));
}

}  // namespace
}  // namespace qvx::testing
