// GROUP BY over a join, checked against SQLite: the grouping reads its key and operands from the
// join's current row, which an outer join pads with a null row, a join over a small table gives
// from the rows it keeps in memory, and a join over a large one reads by key. The inner table
// changes between runs, in its rows and in its columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class GroupOverJoinTest : public SqlDifferentialTest {
 protected:
  void RunBoth(const std::string& text) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(RunOwn(text, false).failed) << RunOwn(text, false).error;
    ASSERT_FALSE(RunOracle(text, false).failed);
  }

  // Fills the samples (some of no engine, some of an engine the engine list lacks) and their
  // readings (none, one or several per sample, some of no sample or of an unknown one).
  void FillShipData(const std::string& readings_columns) {
    RunBoth("CREATE TABLE Samples (SampleID INTEGER PRIMARY KEY, EngineID INTEGER)");
    RunBoth("CREATE TABLE Engines (EngineID INTEGER PRIMARY KEY, Rating INTEGER)");
    CreateReadings(readings_columns);
    std::string samples = "INSERT INTO Samples VALUES ";
    for (int sample = 1; sample <= 300; ++sample) {
      const std::string engine = sample % 17 == 0 ? "NULL" : std::to_string(1 + sample % 6);
      samples += (sample > 1 ? ", (" : "(") + std::to_string(sample) + ", " + engine + ")";
    }
    RunBoth(samples);
    RunBoth("INSERT INTO Engines VALUES (1, 40), (2, 40), (3, 55), (4, 70), (5, 70)");
    int reading = 0;
    std::string readings;
    for (int sample = 1; sample <= 300; ++sample) {
      if (sample % 7 == 0) continue;
      for (int k = 0; k < 1 + sample % 4; ++k) {
        const std::string iron =
            (sample + k) % 11 == 0 ? "NULL" : std::to_string((sample * 13 + k * 7) % 41) + ".5";
        readings += (readings.empty() ? "(" : ", (") + std::to_string(++reading) + ", " +
                    std::to_string(sample) + ", " + iron + ")";
      }
    }
    readings +=
        ", (" + std::to_string(reading + 1) + ", NULL, 3.5), (" + std::to_string(reading + 2) + ", 999, 4.5)";
    RunBoth("INSERT INTO Readings (ReadingID, SampleID, Iron) VALUES " + readings);
  }

  void CreateReadings(const std::string& columns) {
    RunBoth("CREATE TABLE Readings (" + columns + ")");
    RunBoth("CREATE INDEX BySample ON Readings (SampleID)");
  }

  void ExpectSameRows(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) ExpectSameRowsAsOracle(text);
  }
};

const std::vector<std::string>& GroupedJoins() {
  static const std::vector<std::string> texts = {
      // Read by key: duplicate keys, samples without readings, readings of no sample.
      "SELECT s.EngineID, COUNT(*), COUNT(r.Iron), SUM(r.Iron), AVG(r.Iron) FROM Samples s JOIN Readings r "
      "ON "
      "s.SampleID = r.SampleID GROUP BY s.EngineID ORDER BY 1",
      "SELECT s.EngineID, COUNT(*), COUNT(r.Iron), SUM(r.Iron), MAX(r.ReadingID) FROM Samples s LEFT JOIN "
      "Readings r ON s.SampleID = r.SampleID GROUP BY s.EngineID ORDER BY 1",
      "SELECT r.SampleID, COUNT(*), SUM(r.Iron), MIN(s.EngineID) FROM Samples s LEFT JOIN Readings r ON "
      "s.SampleID = r.SampleID GROUP BY r.SampleID ORDER BY 1",
      "SELECT s.EngineID, COUNT(*), SUM(r.Iron), AVG(s.SampleID) FROM Samples s RIGHT JOIN Readings r ON "
      "s.SampleID = r.SampleID GROUP BY s.EngineID ORDER BY 1",
      "SELECT r.Iron, COUNT(*), SUM(s.EngineID) FROM Samples s JOIN Readings r ON s.SampleID = r.SampleID "
      "GROUP BY r.Iron ORDER BY 1",
      "SELECT s.EngineID, COUNT(*), AVG(r.Iron) FROM Samples s JOIN Readings r ON s.SampleID = r.SampleID "
      "WHERE r.Iron > 10 GROUP BY s.EngineID ORDER BY 1",
      // The engines are few: the join keeps them in memory and gives their columns from there.
      "SELECT e.Rating, COUNT(*), SUM(s.SampleID) FROM Samples s JOIN Engines e ON s.EngineID = e.EngineID "
      "GROUP BY e.Rating ORDER BY 1",
      "SELECT s.EngineID, COUNT(*), SUM(e.Rating), COUNT(e.Rating) FROM Samples s LEFT JOIN Engines e ON "
      "s.EngineID = e.EngineID GROUP BY s.EngineID ORDER BY 1",
  };
  return texts;
}

TEST_F(GroupOverJoinTest, GroupsOverJoinsAgreeWithSqliteBeforeAndAfterTheInnerTableChanges) {
  FillShipData("ReadingID INTEGER PRIMARY KEY, SampleID INTEGER, Iron FLOAT");
  ExpectSameRows(GroupedJoins());
  RunBoth("DELETE FROM Readings WHERE SampleID >= 100 AND SampleID < 160");
  RunBoth("UPDATE Readings SET Iron = Iron + 2 WHERE ReadingID < 200");
  RunBoth(
      "INSERT INTO Readings (ReadingID, SampleID, Iron) VALUES (5001, 7, 1.5), (5002, 7, NULL), (5003, 14, "
      "2.5)");
  RunBoth("UPDATE Engines SET Rating = 90 WHERE EngineID = 2");
  ExpectSameRows(GroupedJoins());
  // The same texts over a table of the same name whose columns lie otherwise.
  RunBoth("DROP TABLE Readings");
  CreateReadings("Iron FLOAT, Note VARCHAR(20), SampleID INTEGER, ReadingID INTEGER PRIMARY KEY");
  RunBoth(
      "INSERT INTO Readings (ReadingID, SampleID, Iron) VALUES (1, 3, 2.5), (2, 3, 7.5), (3, 5, NULL), "
      "(4, 300, 11.5), (5, NULL, 19.5), (6, 17, 14.5)");
  ExpectSameRows(GroupedJoins());
}

// One query opened again and again while the inner table changes in between.
TEST_F(GroupOverJoinTest, AQueryOpenedAgainGroupsTheInnerTableAsItIsThen) {
  FillShipData("ReadingID INTEGER PRIMARY KEY, SampleID INTEGER, Iron FLOAT");
  const std::string text = GroupedJoins()[1];
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  const auto rows_of_query = [&] {
    query.Open();
    TDiffRows rows = RowsOfQuery(query);
    query.Close();
    return rows;
  };
  EXPECT_EQ(rows_of_query(), RunOracle(text, true).rows);
  for (const char* change :
       {"DELETE FROM Readings WHERE SampleID < 150", "UPDATE Readings SET Iron = 1.5",
        "INSERT INTO Readings (ReadingID, SampleID, Iron) VALUES (9001, 1, 8.5)", "DELETE FROM Readings"}) {
    SCOPED_TRACE(change);
    RunBoth(change);
    EXPECT_EQ(rows_of_query(), RunOracle(text, true).rows);
  }
}

}  // namespace
}  // namespace qvx::testing
