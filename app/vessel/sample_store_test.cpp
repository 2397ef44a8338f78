/*
 * Tests the sample store against the fixture's vessel database, which starts with three samples
 * and two measured rows. A new sample therefore gets SampleID 4, and counts of 3 and 2 after a
 * failed write show that nothing of it survived. Each write gets the named database plus two table
 * components owned by the test, and the test checks they come back closed. No transaction may stay
 * open, and each refusal must reach the callback with its reason and message. Typed entries copy
 * what a crew types: blanks, lower case and empty optional fields, to trace how each text is
 * mapped to its stored value.
 */
#include "app/vessel/sample_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class SampleStoreTest : public testing::VesselFixture {
 protected:
  // The store gets the database both by name and as a component, plus the two tables it opens for
  // each write.
  TSampleTables Tables() { return {testing::kShipData, ship_db_, samples_, measured_}; }

  // A page as the crew may type it: blanks around the numbers, a port in lower case, the
  // optional numbers left blank.
  static TSampleEntry TypedEntry(const char* running_hours) {
    TSampleEntry entry;
    entry.Port = "  hamburg ";
    // Reads back as 4/2/2009 under the fixture's invariant format settings.
    entry.DateSampled = rtl::EncodeDate(2009, 4, 2);
    entry.DateLanded = "4/5/2009";
    // Running hours vary per test because the engine's samples must differ in them: 12500 is
    // sample 1's and is refused as a duplicate key, while 13100 is free on engine 1.
    entry.EngineRunningHours = running_hours;
    entry.ActualSpeed = " 91 ";
    entry.ActualOutput = "85";
    entry.ActualOutputUnit = "% MCR";
    entry.SulphurInFuel = "3.5";
    entry.ALLevel = "8";
    entry.SILevel = "12";
    entry.VLevel = "90";
    entry.Viscosity = "380";
    entry.Sodium = "20";
    entry.AvgFuelOilConsumption = "45";
    entry.CylOilFeedConsumption = "120";
    entry.CylOilFeedRate = "1.3";
    entry.CylOilFeedRateUnit = "g/kWh";
    entry.MeasuredAtActualLoad = false;
    entry.Humidity = "55.5";
    // A field of blanks is an optional number left blank, so it is stored as null and reads back
    // as an empty text.
    entry.WaterDrained = "  ";
    // Remarks keep their surrounding blanks: the add test expects " as typed " back unchanged.
    entry.Remarks = " as typed ";
    entry.Pressure = "-0.3";
    return entry;
  }
  static std::vector<TMeasuredEntry> TypedRows() {
    // Unit 1 has every reading; unit 2 has only its feed rate, and its exactly empty cells are
    // stored as null; unit 3 runs on oil 3 with only iron.
    return {
        {"1", "1", "41", "31.5", "0.4", "1.3"}, {"2", "1", "", "", "", "1.3"}, {"3", "3", "44", "", "", ""}};
  }

  // Count every sample and every measured row; the fixture starts with 3 and 2.
  int SampleCount() { return static_cast<int>(Rows("SELECT SampleID FROM SampleData").size()); }
  int ReadingCount() { return static_cast<int>(Rows("SELECT SampleID FROM MeasuredData").size()); }

  // Left closed between calls: each write opens them and must close them again.
  qvx::TQVXTable samples_;
  qvx::TQVXTable measured_;
};

TEST_F(SampleStoreTest, AddStoresTheMappedFieldsAndOneRowPerUnitInOneTransaction) {
  bool reported = false;
  ASSERT_TRUE(AddSample(Tables(), 1, TypedEntry("13100"), TypedRows(),
                        [&](const TWriteRefusal&) { reported = true; }));
  EXPECT_FALSE(reported);
  EXPECT_FALSE(ship_db_.InTransaction());
  EXPECT_FALSE(samples_.Active());
  EXPECT_FALSE(measured_.Active());

  // The new sample takes SampleID 4 after the fixture's three. Traced: "  hamburg " becomes
  // HAMBURG, " 91 " becomes 91, and the false radio gives MCR. The blank WaterDrained and the
  // untouched DripOilDrained and Temperature come back empty, as nulls.
  EXPECT_EQ(
      Rows("SELECT SampleID, EngineID, Port, DateSampled, DateLanded, EngineRunningHours, ActualSpeed, "
           "ActualOutputUnit, CylOilFeedRate, MeasuredAt, Humidity, WaterDrained, DripOilDrained, Pressure, "
           "Temperature, Remarks FROM SampleData WHERE SampleID = 4"),
      std::vector<std::string>{
          "4|1|HAMBURG|4/2/2009|4/5/2009|13100|91|% MCR|1.3|MCR|55.5|||-0.3|| as typed "});
  // One MeasuredData row per grid row; unit 2's empty Iron, Bn and Water come back empty.
  EXPECT_EQ(
      Rows("SELECT UnitNo, ProductID, Iron, Bn, Water, CylOilFeedRate FROM MeasuredData WHERE SampleID = 4 "
           "ORDER BY UnitNo"),
      (std::vector<std::string>{"1|1|41|31.5|0.4|1.3", "2|1||||1.3", "3|3|44|||"}));

  // A second add, on engine 2 with no rows and no reporter, takes SampleID 5. Its blank port and
  // empty DateLanded are stored as null, and the radio maps to ACTUALLOAD.
  TSampleEntry actual_load = TypedEntry("13200");
  actual_load.MeasuredAtActualLoad = true;
  actual_load.Port = " ";
  actual_load.DateLanded = "";
  ASSERT_TRUE(AddSample(Tables(), 2, actual_load, {}, nullptr));
  EXPECT_EQ(Rows("SELECT EngineID, Port, DateLanded, MeasuredAt FROM SampleData WHERE SampleID = 5"),
            std::vector<std::string>{"2|||ACTUALLOAD"});
}

TEST_F(SampleStoreTest, AFailedAddIsReportedWithItsCauseInsideTheTransactionThenRolledBack) {
  struct TFailure {
    const char* Name;
    const char* RunningHours;
    const char* DateLanded;
    const char* IronCell;
    TWriteRefusal::TReason Reason;
    const char* Message;  // what the refusal's text holds
  };
  using enum TWriteRefusal::TReason;
  // Each case changes one thing from a page that would otherwise be accepted. After each, the
  // counts stay at 3 samples and 2 rows, so nothing of the add is kept.
  for (const TFailure& failure :
       {TFailure{"RunningHoursOfAnotherSample", "12500", "4/5/2009", "41", DuplicateKey, "Duplicate found"},
        TFailure{"CellOfBlanks", "13100", "4/5/2009", "  ", Failure, "'  ' is not a valid number"},
        TFailure{"CellNotANumber", "13100", "4/5/2009", "abc", Failure, "'abc' is not a valid"},
        TFailure{"DateLandedNotADate", "13100", "4/45/2009", "41", Failure, "4/45/2009"}}) {
    SCOPED_TRACE(failure.Name);
    TSampleEntry entry = TypedEntry(failure.RunningHours);
    entry.DateLanded = failure.DateLanded;
    std::vector<TMeasuredEntry> rows = TypedRows();
    // rows[1] is unit 2, whose Iron would otherwise be exactly empty and stored as null.
    rows[1].Iron = failure.IronCell;
    bool in_transaction = false;
    std::optional<TWriteRefusal> refusal;
    // The callback records InTransaction while it runs, which shows that the refusal is reported
    // before the rollback.
    EXPECT_FALSE(AddSample(Tables(), 1, entry, rows, [&](const TWriteRefusal& told) {
      in_transaction = ship_db_.InTransaction();
      refusal = told;
    }));
    EXPECT_TRUE(in_transaction) << "the failure is told before the work is undone";
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->Reason, failure.Reason);
    // Only part of the message is matched; the rest of its text is left free.
    EXPECT_NE(refusal->Message.find(failure.Message), std::string::npos) << refusal->Message;
    EXPECT_FALSE(ship_db_.InTransaction());
    EXPECT_FALSE(samples_.Active());
    EXPECT_EQ(SampleCount(), 3);
    EXPECT_EQ(ReadingCount(), 2);
  }
}

TEST_F(SampleStoreTest, UpdateRewritesTheFieldsKeepsTheEngineAndReplacesTheRows) {
  // Sample 1 of engine 1 gets running hours 12600, which no other sample of that engine holds.
  ASSERT_TRUE(UpdateSample(Tables(), 1, TypedEntry("12600"), TypedRows(), nullptr));
  EXPECT_FALSE(samples_.Active());
  EXPECT_EQ(Rows("SELECT EngineID, Port, EngineRunningHours, Remarks FROM SampleData WHERE SampleID = 1"),
            std::vector<std::string>{"1|HAMBURG|12600| as typed "});
  // Sample 1's two fixture rows are gone and the three typed rows stand in their place.
  EXPECT_EQ(Rows("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 1 ORDER BY UnitNo"),
            (std::vector<std::string>{"1|41", "2|", "3|44"}));
  // The other sample is left as the fixture wrote it.
  EXPECT_EQ(Rows("SELECT EngineRunningHours FROM SampleData WHERE SampleID = 2"),
            std::vector<std::string>{"800"});
}

TEST_F(SampleStoreTest, UpdateWithoutItsSampleOrRefusedStoresNothing) {
  const std::vector<std::string> before = Rows("SELECT * FROM SampleData");
  const std::vector<std::string> readings_before = Rows("SELECT * FROM MeasuredData");
  std::vector<TWriteRefusal> refusals;
  const TReportRefusal report = [&](const TWriteRefusal& refusal) { refusals.push_back(refusal); };
  // Neither an absent identifier nor one that no sample holds is a refusal; both answer false
  // without calling report.
  EXPECT_FALSE(UpdateSample(Tables(), std::nullopt, TypedEntry("12600"), TypedRows(), report));
  EXPECT_FALSE(UpdateSample(Tables(), 42, TypedEntry("12600"), TypedRows(), report));
  EXPECT_TRUE(refusals.empty()) << "no sample to update is no refusal";
  // Running hours of another sample of the engine: refused by the unique index, rolled back.
  Exec("INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (1, '1/1/2009', 11000)");
  const std::vector<std::string> with_third = Rows("SELECT * FROM SampleData");
  // 11000 now belongs to the newly inserted sample of engine 1, so rewriting sample 1 with it
  // breaks the unique index.
  EXPECT_FALSE(UpdateSample(Tables(), 1, TypedEntry("11000"), TypedRows(), report));
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].Reason, TWriteRefusal::TReason::DuplicateKey);
  EXPECT_FALSE(ship_db_.InTransaction());
  EXPECT_FALSE(samples_.Active());
  // Both tables equal their state before the call, so neither the fields nor the measured rows
  // changed.
  EXPECT_EQ(Rows("SELECT * FROM SampleData"), with_third);
  EXPECT_EQ(Rows("SELECT * FROM MeasuredData"), readings_before);
  EXPECT_EQ(with_third.size(), before.size() + 1);
}

TEST_F(SampleStoreTest, DeleteRemovesTheSampleWithItsRowsOrRollsBackBoth) {
  // Sample 1 goes together with both of its measured rows, leaving samples 2 and 3 and no rows.
  ASSERT_TRUE(DeleteSample(Tables(), 1, nullptr));
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData ORDER BY 1"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(ReadingCount(), 0);

  // Gives the delete a measured row to remove before it reaches the dropped sample table.
  Exec("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (2, 1)");
  // The second statement fails: the first one's removal is rolled back.
  Exec("DROP TABLE SampleData");
  std::optional<TWriteRefusal> refusal;
  EXPECT_FALSE(DeleteSample(Tables(), 2, [&](const TWriteRefusal& told) { refusal = told; }));
  EXPECT_FALSE(ship_db_.InTransaction());
  // The row removed by the first statement is back.
  EXPECT_EQ(ReadingCount(), 1);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->Reason, TWriteRefusal::TReason::Failure);
  EXPECT_NE(refusal->Message.find("Table not found"), std::string::npos) << refusal->Message;
}

// A vessel database that cannot be written refuses every change for that reason alone, whatever
// error the write met first: never as a key the samples share.
TEST_F(SampleStoreTest, AReadOnlyFileRefusesAddUpdateAndDeleteAsAFileThatCannotBeWritten) {
  // Reopening read-only makes every following write meet a file that cannot be written.
  ship_db_.Close();
  ship_db_.SetReadOnly(true);
  ship_db_.Open();
  const std::vector<std::string> before = Rows("SELECT * FROM SampleData");
  std::vector<TWriteRefusal> refusals;
  const TReportRefusal report = [&](const TWriteRefusal& refusal) { refusals.push_back(refusal); };
  EXPECT_FALSE(AddSample(Tables(), 1, TypedEntry("12500"), TypedRows(), report));
  EXPECT_FALSE(AddSample(Tables(), 1, TypedEntry("13100"), TypedRows(), report));
  EXPECT_FALSE(UpdateSample(Tables(), 1, TypedEntry("12600"), TypedRows(), report));
  EXPECT_FALSE(DeleteSample(Tables(), 1, report));
  ASSERT_EQ(refusals.size(), 4u);
  for (const TWriteRefusal& refusal : refusals)
    EXPECT_EQ(refusal.Reason, TWriteRefusal::TReason::ReadOnlyFile);
  EXPECT_FALSE(ship_db_.InTransaction());
  EXPECT_EQ(Rows("SELECT * FROM SampleData"), before);
}

TEST_F(SampleStoreTest, AStoredSampleReadsBackAsTextsWithItsEngine) {
  // Sample 1 as the fixture wrote it; its null DateLanded reads back as an empty text.
  const TStoredSample sample = LoadSample(testing::kShipData, 1);
  EXPECT_EQ(sample.EngineID, "1");
  EXPECT_EQ(sample.Port, "ROTTERDAM");
  EXPECT_EQ(sample.DateSampled, "3/7/2009");
  EXPECT_EQ(sample.DateLanded, "");
  EXPECT_EQ(sample.EngineRunningHours, "12500");
  EXPECT_EQ(sample.ActualSpeed, "92.5");
  EXPECT_EQ(sample.CylOilFeedRate, "1.2");
  EXPECT_EQ(sample.CylOilFeedRateUnit, "g/kWh");
  EXPECT_EQ(sample.MeasuredAt, "ACTUALLOAD");
  EXPECT_EQ(sample.Remarks, "Liner wear normal");

  // Sample 2 is on engine 2, whose designation is AUX ENGINE 1.
  const std::optional<TSampleEngine> engine = SampleEngine(testing::kShipData, 2);
  ASSERT_TRUE(engine.has_value());
  EXPECT_EQ(engine->SampleID, 2);
  EXPECT_EQ(engine->EngineDesignation, "AUX ENGINE 1");
  EXPECT_FALSE(SampleEngine(testing::kShipData, 3).has_value()) << "its engine is gone";
  EXPECT_FALSE(SampleEngine(testing::kShipData, 42).has_value());
}

TEST(SampleIdentifierTest, OnlyAWholeNumberIsAnIdentifier) {
  // Blanks around the number are trimmed. Any other text that is not a whole number gives nothing,
  // including a fraction or digits followed by words.
  EXPECT_EQ(IdentifierOf("12"), 12);
  EXPECT_EQ(IdentifierOf(" 7 "), 7);
  for (const char* text : {"", "SampleID", "1 OR 1=1", "2.5", "txtSampleID"})
    EXPECT_FALSE(IdentifierOf(text)) << text;
}

}  // namespace
}  // namespace app::vessel
