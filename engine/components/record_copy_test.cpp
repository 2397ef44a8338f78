// The row copy between data sets and the services the relational operators call on tables:
// progress steps and rounding, defaults of columns the source lacks, logged refusals, temporary
// indexes, the distinct mode, projections, engine values and extra row conditions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/table/blob_header.h"
#include "engine/table/table_data.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Runs call and returns the native code of the EQVXException it throws, or 0 when it returns
// normally; any other exception passes through to the test, which then fails.
int32_t NativeErrorOfCopyCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQVXException& error) {
    return error.NativeError();
  }
  return 0;
}

class RecordCopyTest : public ShipDataTest {
 protected:
  // The fixture holds the invariant format settings for each test's life, so texts such as "0.25"
  // and "2/1/2009 13:45:10" set through SetAsString are read the same whatever the machine's
  // locale.
  RecordCopyTest() : settings_(rtl::FormatSettings::Invariant()) {}

  static void OpenShip(TQVXTable& table, const char* name) {
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
  }

  // Measured rows for samples 1.. with units 1..units_per_sample, in one transaction.
  void AddMeasuredRows(int32_t samples, int32_t units_per_sample) {
    TQVXTable measured;
    OpenShip(measured, "MeasuredData");
    ship_db_->StartTransaction();
    for (int32_t sample = 1; sample <= samples; ++sample) {
      for (int32_t unit = 1; unit <= units_per_sample; ++unit) {
        measured.Insert();
        measured.FieldByName("SampleID").SetAsInteger(sample);
        measured.FieldByName("UnitNo").SetAsInteger(unit);
        measured.FieldByName("Iron").SetAsFloat(40.0 + unit);
        measured.Post();
      }
    }
    ship_db_->Commit(true);
  }

  // A table of measured values whose only index is unique on SampleID; Lab defaults to
  // "SHORE LAB".
  static void CreateLabResults() {
    TQVXTable results;
    results.SetDatabaseName("ShipData");
    results.SetTableName("LabResults");
    for (const char* name : {"SampleID", "UnitNo"}) {
      TQVXAdvFieldDef& def = results.CurrentAdvFieldDefs().AddFieldDef();
      def.Name = name;
      def.FieldType = qftInteger;
    }
    TQVXAdvFieldDef& iron = results.CurrentAdvFieldDefs().AddFieldDef();
    iron.Name = "Iron";
    iron.FieldType = qftFloat;
    TQVXAdvFieldDef& lab = results.CurrentAdvFieldDefs().AddFieldDef();
    lab.Name = "Lab";
    lab.FieldType = qftString;
    lab.Size = 20;
    lab.DefaultValue.SetAsString("SHORE LAB");
    TQVXAdvIndexDef& by_sample = results.CurrentAdvIndexDefs().AddIndexDef();
    by_sample.Name = "BySample";
    by_sample.Fields = "SampleID";
    by_sample.Options = {data::ixUnique};
    results.CreateTable();
  }

  rtl::ScopedFormatSettings settings_;
};

// 250 samples of 4 units give 1000 rows; with the range 0..100 the step is 1000 / 100 + 1 = 11,
// and the event comes once rec_no - 2 is a multiple of 11.
TEST_F(RecordCopyTest, ProgressFiresEveryStepRowsAndRoundsHalvesToEven) {
  AddMeasuredRows(250, 4);
  CreateShipTable("MeasuredCopy", MeasuredDataColumns(), {});
  TQVXTable source, dest;
  OpenShip(source, "MeasuredData");
  OpenShip(dest, "MeasuredCopy");
  std::vector<std::pair<int64_t, int32_t>> events;  // rows copied so far, percent
  std::string log;
  bool go_on = true;
  const bool copied = source.CopyRecords(
      source, dest, log, go_on, false, false,
      [&](data::TComponent& sender, int32_t percent, bool&) {
        EXPECT_EQ(&sender, &source);
        events.emplace_back(dest.RecordCount(), percent);
      },
      0, 100);
  EXPECT_TRUE(copied);
  EXPECT_EQ(log, "");
  EXPECT_EQ(dest.RecordCount(), 1000);
  // Step 11: after rows 1, 12, 23, ..., 991; row 45 is 4.5 % and row 155 15.5 %.
  ASSERT_EQ(events.size(), 91u);
  for (size_t i = 0; i < events.size(); ++i) {
    // Event i comes after row 1 + 11 * i; its percent is nearbyint(rows * 100 / 1000), so row 23
    // gives 2.3, which rounds to 2.
    const int64_t rows = 1 + 11 * static_cast<int64_t>(i);
    EXPECT_EQ(events[i].first, rows);
    EXPECT_EQ(events[i].second, static_cast<int32_t>(std::nearbyint(rows * 100.0 / 1000.0)));
  }
  // Row 45 gives 4.5 %, which rounds down to the even 4; row 155 gives 15.5 %, which rounds up to
  // the even 16. Rounding half away from zero would give 5 and 16.
  EXPECT_EQ(events[4], std::make_pair(int64_t{45}, 4));
  EXPECT_EQ(events[14], std::make_pair(int64_t{155}, 16));
  // Every value arrived.
  dest.Last();
  EXPECT_EQ(dest.FieldByName("SampleID").AsInteger(), 250);
  EXPECT_DOUBLE_EQ(dest.FieldByName("Iron").AsFloat(), 44.0);
}

// With no rows the loop never runs, so row_done, the only caller of the progress event, is never
// reached and the log stays empty.
TEST_F(RecordCopyTest, AnEmptySourceFiresNothingAndAStopIsLogged) {
  CreateShipTable("MeasuredCopy", MeasuredDataColumns(), {});
  TQVXTable source, dest;
  OpenShip(source, "MeasuredData");
  OpenShip(dest, "MeasuredCopy");
  int events = 0;
  std::string log;
  bool go_on = true;
  const auto count = [&](data::TComponent&, int32_t, bool&) { ++events; };
  EXPECT_TRUE(source.CopyRecords(source, dest, log, go_on, false, false, count, 0, 100));
  EXPECT_EQ(events, 0);
  EXPECT_EQ(log, "");

  source.Close();
  AddMeasuredRows(5, 4);
  source.Open();
  // events is still 0 from the empty copy: the first call sets more to true and the second to
  // false. The range 0..0 makes the step 1, so the event comes after every row and the copy stops
  // after row 2 of the 20.
  const auto stop_at_second = [&](data::TComponent&, int32_t, bool& more) { more = ++events < 2; };
  EXPECT_FALSE(source.CopyRecords(source, dest, log, go_on, false, false, stop_at_second, 0, 0));
  // go_on is the continue_work the handler cleared; CopyRecords hands the same variable to the
  // event, so the caller sees the stop.
  EXPECT_FALSE(go_on);
  EXPECT_EQ(log, "Terminated by User.\r\n");
  EXPECT_EQ(dest.RecordCount(), 2);
}

TEST_F(RecordCopyTest, MissingColumnsKeepTheirDefaultAndRefusedRowsAreLogged) {
  AddMeasuredRows(2, 2);
  CreateLabResults();
  TQVXTable source, dest;
  OpenShip(source, "MeasuredData");
  // The order SampleID;UnitNo makes the source rows 1/1, 1/2, 2/1, 2/2, so the refused rows are
  // numbers 2 and 4.
  source.SetIndexFieldNames("SampleID;UnitNo");
  OpenShip(dest, "LabResults");
  std::string log;
  bool go_on = true;
  // With continue_on_errors each refusal is logged and the copy goes on; the result is false
  // because at least one row failed.
  EXPECT_FALSE(source.CopyRecords(source, dest, log, go_on, true, false, nullptr, 0, 100));
  // Rows 2 and 4 repeat a sample; the unique index refuses them.
  EXPECT_NE(log.find("Error copying table \"MeasuredData\". Record #2 was not imported due to error: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Record #4 was not imported"), std::string::npos) << log;
  // Row 3 (sample 2, unit 1) is the first of its sample, so the index takes it and the log never
  // names it.
  EXPECT_EQ(log.find("Record #3"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  // Only the rows of unit 1 remain, one per sample, and each gets the Lab default because no
  // source field pairs with Lab.
  ASSERT_EQ(dest.RecordCount(), 2);
  for (dest.First(); !dest.Eof(); dest.Next()) {
    EXPECT_EQ(dest.FieldByName("Lab").AsString(), "SHORE LAB");
    EXPECT_EQ(dest.FieldByName("UnitNo").AsInteger(), 1);
  }
  // Without ContinueOnErrors the first refusal ends the copy with its error, its row cancelled.
  dest.Close();
  // The rows of the first copy are deleted through a component of its own, so that the second copy
  // starts with LabResults empty and its first row is accepted.
  TQVXTable emptied;
  emptied.SetDatabaseName("ShipData");
  emptied.SetTableName("LabResults");
  emptied.Open();
  while (!emptied.IsEmpty()) emptied.Delete();
  std::string second_log;
  // Without continue_on_errors the refusal of row 2 is rethrown after the log line and the Cancel
  // of that row.
  EXPECT_THROW(source.CopyRecords(source, emptied, second_log, go_on, false, false, nullptr, 0, 100),
               std::exception);
  // The refused row was cancelled, so the target is back in browse mode and holds only row 1.
  EXPECT_EQ(emptied.State(), data::dsBrowse);
  EXPECT_EQ(emptied.RecordCount(), 1);
  // The source is back on the row it was on.
  EXPECT_EQ(source.RecNo(), 1);
}

// On a component that was never opened each service throws an EQVXException whose native code
// names the service; the test asserts each code.
TEST_F(RecordCopyTest, ServicesWithoutACursorGiveTheirCodes) {
  TQVXTable closed;
  TQVXVariant value;
  bool created = false;
  std::string name;
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.SetWhereCondition(nullptr, nullptr); }), 10300);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.SetFieldProjection({"Iron"}, {"Iron"}); }), 10320);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.GetFieldValue(value, 0, false); }), 10315);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.SetFieldValue(value, 0, false); }), 10316);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.CopyFieldValue(0, false, 0, nullptr); }), 10500);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { (void)closed.IsDistinct(); }), 10326);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.CreateTemporaryIndex("Iron", "", "", created, name); }),
            10311);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { (void)closed.HasIndexOnFields("Iron", "", ""); }), 10514);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { closed.SetDistinct("Iron", "", ""); }), 10319);
  TQVXTable open;
  OpenShip(open, "MeasuredData");
  // On an open source the check moves to the destination: no destination gives one code, a
  // destination without a cursor another.
  EXPECT_EQ(NativeErrorOfCopyCall([&] { open.CopyFieldValue(0, false, 0, nullptr); }), 10503);
  EXPECT_EQ(NativeErrorOfCopyCall([&] { open.CopyFieldValue(0, false, 0, &closed); }), 10504);
}

TEST_F(RecordCopyTest, TemporaryIndexesAndTheDistinctMode) {
  AddMeasuredRows(3, 4);
  TQVXTable measured, look_ahead;
  OpenShip(measured, "MeasuredData");
  // MeasuredData has no index of its own on UnitNo, so the question is first answered false.
  EXPECT_FALSE(measured.HasIndexOnFields("UnitNo", "UnitNo", ""));
  bool created = false;
  std::string index_name;
  // The first request builds the index and sets created; the same request again finds it in place
  // and leaves created false.
  measured.CreateTemporaryIndex("UnitNo", "UnitNo", "", created, index_name);
  EXPECT_TRUE(created);
  EXPECT_TRUE(measured.HasIndexOnFields("UnitNo", "UnitNo", ""));
  measured.CreateTemporaryIndex("UnitNo", "UnitNo", "", created, index_name);
  EXPECT_FALSE(created);

  EXPECT_FALSE(measured.IsDistinct());
  // Three samples of units 1..4 give 12 rows, but in the distinct mode on UnitNo each unit is
  // shown once, in the order of the index the mode set on the cursor.
  measured.SetDistinct("UnitNo", "", "");
  EXPECT_TRUE(measured.IsDistinct());
  EXPECT_EQ(measured.IndexName(), measured.Cursor()->IndexName());
  std::vector<int32_t> units;
  for (measured.First(); !measured.Eof(); measured.Next())
    units.push_back(measured.FieldByName("UnitNo").AsInteger());
  EXPECT_EQ(units, (std::vector<int32_t>{1, 2, 3, 4}));

  OpenShip(look_ahead, "MeasuredData");
  // A second table over the same rows takes the distinct mode and its index from measured, and so
  // shows the same 4 rows.
  look_ahead.CopyDistinctFrom(measured);
  EXPECT_TRUE(look_ahead.IsDistinct());
  EXPECT_EQ(look_ahead.IndexName(), measured.IndexName());
  int rows = 0;
  for (look_ahead.First(); !look_ahead.Eof(); look_ahead.Next()) ++rows;
  EXPECT_EQ(rows, 4);
}

TEST_F(RecordCopyTest, ProjectionEngineValuesAndRowConditions) {
  AddMeasuredRows(2, 3);
  TQVXTable samples, measured;
  OpenShip(samples, "SampleData");
  samples.Insert();
  samples.FieldByName("EngineID").SetAsInteger(1);
  samples.FieldByName("Remarks").SetAsString("Liner wear normal.\r\nRings free.");
  samples.Post();
  TQVXVariant remarks;
  const int32_t remarks_no = samples.FieldByName("Remarks").FieldNo() - 1;
  // With true as its last argument GetFieldValue gives the memo's stored BLOB bytes rather than a
  // text, and those bytes equal the text that was set.
  samples.GetFieldValue(remarks, remarks_no, true);
  EXPECT_TRUE(remarks.IsBlob());
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(remarks.Data()), static_cast<size_t>(remarks.DataSize())),
      "Liner wear normal.\r\nRings free.");

  OpenShip(measured, "MeasuredData");
  TQVXExpression condition;
  TQVXLexer lexer("UnitNo = 2", nullptr);
  lexer.NextCommand();
  condition.ParseCondition(lexer);
  // The condition is parsed from SQL text and set on the table; the Refresh is what makes the rows
  // shown obey it.
  measured.SetWhereCondition(&condition, nullptr);
  measured.Refresh();
  int rows = 0;
  for (measured.First(); !measured.Eof(); measured.Next()) {
    TQVXVariant unit;
    // Field 1 is UnitNo; of the 6 rows (2 samples of units 1..3) only the 2 of unit 2 pass.
    measured.GetFieldValue(unit, 1, false);
    EXPECT_EQ(unit.GetAsInteger(), 2);
    ++rows;
  }
  EXPECT_EQ(rows, 2);
  measured.SetWhereCondition(nullptr, nullptr);

  // Both output names are "Unit": the second becomes "Unit_1", and it holds Iron, which is 41 on
  // the first stored row (sample 1, unit 1).
  measured.SetFieldProjection({"UnitNo", "Iron"}, {"Unit", "Unit"});
  ASSERT_EQ(measured.FieldCount(), 2);
  EXPECT_EQ(measured.Fields()[0].FieldName(), "Unit");
  EXPECT_EQ(measured.Fields()[1].FieldName(), "Unit_1");
  measured.First();
  EXPECT_DOUBLE_EQ(measured.Fields()[1].AsFloat(), 41.0);
  // A projection that fails leaves the data set open with every field.
  EXPECT_THROW(measured.SetFieldProjection({"Viscosity"}, {"Viscosity"}), EQVXException);
  EXPECT_TRUE(measured.Active());
}

// Whole rows posted through the cursor of a table the copy made must give what the field-by-field
// copy gives: the same rows, the same log and the same error, whatever the target changes.
TEST_F(RecordCopyTest, WholeRowsIntoAnOwnTableGiveTheRowsAndLogOfTheFieldByFieldCopy) {
  // Readings holds one field of each kind the two roads copy differently: numbers, text, a large
  // integer, a date, a memo and a BLOB.
  CreateShipTable("Readings",
                  {{"UnitNo", data::ftInteger},
                   {"Reading", data::ftString, 10},
                   {"Wear", data::ftFloat},
                   {"Stock", data::ftLargeint},
                   {"Taken", data::ftDateTime},
                   {"Note", data::ftMemo},
                   {"Sheet", data::ftBlob}},
                  {});
  // A row to put into Readings as texts; an empty text means null, and note_size with stored_note
  // write the memo's stored form directly.
  struct Row {
    Row(const char* reading, const char* wear, const char* note, std::string sheet, int64_t note_size = -1,
        std::string stored_note = {})
        : reading(reading),
          wear(wear),
          note(note),
          sheet(std::move(sheet)),
          note_size(note_size),
          stored_note(std::move(stored_note)) {}
    const char* reading;
    const char* wear;  // "" leaves the field null, as do the empty texts below
    const char* note;
    std::string sheet;
    // Stored bytes given to Note as they are, with this value size (-1: none), as a damaged
    // file may hold them.
    int64_t note_size;
    std::string stored_note;
  };
  // The record buffers, for the BLOB values' stored bytes.
  struct TBufferedTable : TQVXTable {
    using data::TDataSet::ActiveBuffer;
  };
  const auto fill = [&](const std::vector<Row>& rows) {
    TBufferedTable readings;
    OpenShip(readings, "Readings");
    while (!readings.IsEmpty()) readings.Delete();
    int32_t unit = 0;
    for (const Row& row : rows) {
      readings.Insert();
      readings.FieldByName("UnitNo").SetAsInteger(++unit);
      readings.FieldByName("Reading").SetAsString(row.reading);
      if (*row.wear != 0) readings.FieldByName("Wear").SetAsString(row.wear);
      // Values above 32 bits: unit 1 gives 2^33 + 7 = 8589934599, so a large integer cut to 32
      // bits would differ between the two copies.
      readings.FieldByName("Stock").SetAsLargeInt((int64_t{unit} << 33) + 7);
      readings.FieldByName("Taken").SetAsString("2/1/2009 13:45:10");
      if (*row.note != 0) readings.FieldByName("Note").SetAsString(row.note);
      if (!row.sheet.empty()) readings.FieldByName("Sheet").SetAsString(row.sheet);
      if (row.note_size >= 0) {
        // The header gives the value size note_size while stored_note has a length of its own, so
        // stored bytes and value size disagree, as in the cases of bytes past a value's end and
        // bytes shorter than their value.
        const TQVXBLOBHeader header{0, row.note_size, static_cast<int64_t>(row.stored_note.size())};
        readings.Cursor()->TableData()->SetBlobData(
            readings.Cursor(), readings.FieldByName("Note").FieldNo() - 1, readings.ActiveBuffer(), header,
            reinterpret_cast<const uint8_t*>(row.stored_note.data()));
      }
      readings.Post();
    }
  };
  struct Outcome {
    bool threw = false;
    bool copied = false;
    std::string log;
    std::vector<std::string> rows;
  };
  // A long value by its size and hash, so that a difference reads in a line.
  const auto brief = [](const std::string& bytes) {
    if (bytes.size() <= 40) return bytes;
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>()(bytes));
  };
  // Copies Readings into a new table of its definitions, as change leaves them, on either road.
  const auto copy_into_new = [&](const char* name, TQVXCopyTarget target,
                                 const std::function<void(TQVXAdvFieldDefs&)>& change) {
    TQVXTable source;
    OpenShip(source, "Readings");
    TBufferedTable dest;
    dest.SetDatabaseName("ShipData");
    dest.SetTableName(name);
    dest.CurrentAdvFieldDefs().Assign(source.AdvFieldDefs());
    change(dest.CurrentAdvFieldDefs());
    dest.CreateTable();
    dest.Open();
    Outcome outcome;
    bool go_on = true;
    try {
      outcome.copied =
          source.CopyRecords(source, dest, outcome.log, go_on, false, false, nullptr, 0, 100, target);
    } catch (const std::exception&) {
      outcome.threw = true;
    }
    // After a failed copy the target may still hold the refused row in edit; Cancel drops it, and
    // the reopen reads only what was stored.
    dest.Cancel();
    dest.Close();
    dest.Open();
    for (dest.First(); !dest.Eof(); dest.Next()) {
      std::string row;
      for (int32_t i = 0; i < dest.FieldCount(); ++i) {
        const data::TField& field = dest.Fields()[i];
        row += field.IsNull() ? std::string("<null>") : brief(field.AsString());
        // For a BLOB field the block count, value size and stored bytes are added too, so two
        // copies that read the same but store differently still differ.
        if (field.IsBlob()) {
          // The value as stored: its header and bytes, not only what reading it gives.
          TQVXBLOBHeader header;
          TQVXValueBuffer stored;
          dest.Cursor()->TableData()->GetBlobData(dest.Cursor(), i, dest.ActiveBuffer(), header, stored);
          const std::string bytes(reinterpret_cast<const char*>(stored.Data()),
                                  static_cast<size_t>(stored.Size()));
          row += "[" + std::to_string(header.BlockCount) + "," + std::to_string(header.BLOBSize) + "," +
                 brief(bytes) + "]";
        }
        row += '|';
      }
      outcome.rows.push_back(row);
    }
    dest.Close();
    dest.DeleteTable();
    return outcome;
  };
  // The length 6 is given explicitly so that the bytes after the embedded zero byte are kept.
  const std::string sheet("PDF\0\x01\x02", 6);
  const auto same = [](TQVXAdvFieldDefs&) {};
  const auto reading_as_number = [](TQVXAdvFieldDefs& defs) {
    defs.Find("Reading")->FieldType = qftInteger;
    TQVXAdvFieldDef& lab = defs.AddFieldDef();
    lab.Name = "Lab";
    lab.FieldType = qftString;
    lab.Size = 20;
    lab.DefaultValue.SetAsString("SHORE LAB");
  };
  // A null Wear in a row then makes that row's Post fail.
  const auto wear_required = [](TQVXAdvFieldDefs& defs) { defs.Find("Wear")->Required = true; };
  const auto note_compressed = [](TQVXAdvFieldDefs& defs) {
    defs.Find("Note")->BlobCompressionAlgorithm = 1;
    defs.Find("Note")->BlobCompressionMode = 6;
  };
  // Larger than a page: a BLOB value with pages of its own.
  std::string log_sheet;
  // The value grows in whole pieces until it reaches at least 20000 bytes.
  for (int i = 0; log_sheet.size() < 20000; ++i) log_sheet += "UNIT " + std::to_string(i % 7) + " LINER OK;";
  const struct {
    const char* title;
    std::vector<Row> rows;
    std::function<void(TQVXAdvFieldDefs&)> change;
    bool fails;
  } cases[] = {
      {"the same layout, nulls and BLOBs",
       {{"12", "0.25", "Liner wear normal.", sheet}, {"", "", "", ""}, {"15", "0.5", "", "LOG"}},
       same,
       false},
      {"a text as a number and a new column with a default",
       {{"12", "0.25", "", ""}, {"15", "", "Rings free.", sheet}},
       reading_as_number,
       false},
      {"a text that is no number",
       {{"12", "0.25", "", ""}, {"worn", "0.3", "", ""}},
       reading_as_number,
       true},
      {"a null in a required column", {{"12", "0.25", "", sheet}, {"15", "", "", ""}}, wear_required, true},
      {"BLOB values of a page of their own and stored bytes past a value's end",
       {{"12", "0.25", "", log_sheet}, {"15", "0.5", "", "", 5, std::string("DRAIN\0OIL", 9)}},
       same,
       false},
      {"a memo stored compressed in the target",
       {{"12", "0.25", "Liner wear normal.", sheet}, {"15", "", log_sheet.c_str(), ""}},
       note_compressed,
       false},
      {"stored bytes shorter than their value",
       {{"12", "0.25", "", ""}, {"15", "0.5", "", "", 9, "DRAIN"}},
       same,
       true},
  };
  // Each case refills Readings, then copies it once field by field and once as whole rows, and the
  // two outcomes must agree in every part.
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    fill(test_case.rows);
    const Outcome by_fields = copy_into_new("ByFields", TQVXCopyTarget::Shown, test_case.change);
    const Outcome whole = copy_into_new("WholeRows", TQVXCopyTarget::OwnNewTable, test_case.change);
    // Only the field-by-field copy is checked against the case; the whole-row copy is held to
    // whatever that copy gives.
    EXPECT_EQ(by_fields.threw, test_case.fails);
    EXPECT_EQ(whole.threw, by_fields.threw);
    EXPECT_EQ(whole.copied, by_fields.copied);
    EXPECT_EQ(whole.log, by_fields.log);
    EXPECT_EQ(whole.rows, by_fields.rows);
    // A failing case fails at its second row: one row is left, and the log names record #2.
    if (test_case.fails) {
      EXPECT_NE(whole.log.find("Record #2"), std::string::npos) << whole.log;
      EXPECT_EQ(whole.rows.size(), 1u);
    } else {
      EXPECT_EQ(whole.log, "");
      EXPECT_EQ(whole.rows.size(), test_case.rows.size());
    }
  }
}

TEST_F(RecordCopyTest, WholeRowsCopyTheRowsTheSourceShowsInItsOrderAndStopWhenAsked) {
  // Samples 3, 2, 1 with units 1 and 2: the stored order is not the order of BySampleUnit.
  {
    TQVXTable measured;
    OpenShip(measured, "MeasuredData");
    for (int32_t sample = 3; sample >= 1; --sample) {
      for (int32_t unit = 1; unit <= 2; ++unit) {
        measured.Insert();
        measured.FieldByName("SampleID").SetAsInteger(sample);
        measured.FieldByName("UnitNo").SetAsInteger(unit);
        measured.Post();
      }
    }
  }
  struct Copied {
    std::vector<std::string> rows;
    std::string log;
    bool complete = false;
  };
  // The rows the copy into a new table of its own gives, in the new table's stored order.
  const auto copy = [&](const std::function<void(TQVXTable&)>& prepare, const TQVXProgressEvent& progress) {
    // Each call makes MeasuredCopy anew and deletes it at the end, so the next case finds the name
    // free and the table empty.
    CreateShipTable("MeasuredCopy", MeasuredDataColumns(), {});
    TQVXTable source, dest;
    OpenShip(source, "MeasuredData");
    prepare(source);
    OpenShip(dest, "MeasuredCopy");
    Copied copied;
    bool go_on = true;
    // The range 0..0 makes the step 1, so a progress handler, when there is one, is asked after
    // every row.
    copied.complete = source.CopyRecords(source, dest, copied.log, go_on, false, false, progress, 0, 0,
                                         TQVXCopyTarget::OwnNewTable);
    dest.Close();
    dest.Open();
    for (dest.First(); !dest.Eof(); dest.Next()) {
      copied.rows.push_back(dest.FieldByName("SampleID").AsString() + "/" +
                            dest.FieldByName("UnitNo").AsString());
    }
    dest.Close();
    dest.DeleteTable();
    return copied;
  };
  int32_t scrolls = 0;
  const struct {
    const char* title;
    std::function<void(TQVXTable&)> prepare;
    std::vector<std::string> rows;
  } cases[] = {
      {"every row as stored", [](TQVXTable&) {}, {"3/1", "3/2", "2/1", "2/2", "1/1", "1/2"}},
      {"a filter",
       [](TQVXTable& source) {
         source.SetFilter("UnitNo = 2");
         source.SetFiltered(true);
       },
       {"3/2", "2/2", "1/2"}},
      {"an index order",
       [](TQVXTable& source) { source.SetIndexName("BySampleUnit"); },
       {"1/1", "1/2", "2/1", "2/2", "3/1", "3/2"}},
      {"a range",
       [](TQVXTable& source) {
         source.SetIndexName("BySampleUnit");
         source.SetRangeStart();
         source.FieldByName("SampleID").SetAsInteger(2);
         source.FieldByName("UnitNo").SetAsInteger(1);
         source.SetRangeEnd();
         source.FieldByName("SampleID").SetAsInteger(2);
         source.FieldByName("UnitNo").SetAsInteger(2);
         source.ApplyRange();
       },
       {"2/1", "2/2"}},
      {"a scroll event",
       [&](TQVXTable& source) { source.SetAfterScroll([&](data::TDataSet&) { ++scrolls; }); },
       {"3/1", "3/2", "2/1", "2/2", "1/1", "1/2"}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    const Copied copied = copy(test_case.prepare, nullptr);
    EXPECT_TRUE(copied.complete);
    EXPECT_EQ(copied.log, "");
    EXPECT_EQ(copied.rows, test_case.rows);
  }
  // The event saw the source step through its rows.
  EXPECT_GE(scrolls, 6);

  int32_t events = 0;
  // The handler allows the first row and stops after the second, so the table keeps the first two
  // stored rows and the log gets the stop line.
  const Copied stopped =
      copy([](TQVXTable&) {}, [&](data::TComponent&, int32_t, bool& more) { more = ++events < 2; });
  EXPECT_FALSE(stopped.complete);
  EXPECT_EQ(stopped.log, "Terminated by User.\r\n");
  EXPECT_EQ(stopped.rows, (std::vector<std::string>{"3/1", "3/2"}));
}

TEST_F(RecordCopyTest, AppendedRowsFillTheOwnTableAsRowByRowInsertsDoAndItStaysSound) {
  // ByReading has no options, so it allows equal keys.
  CreateShipTable("Readings",
                  {{"UnitNo", data::ftInteger}, {"Reading", data::ftString, 40}, {"Note", data::ftMemo}},
                  {{"ByReading", "Reading", {}}});
  // Notes of many sizes (and none), so that shared BLOB pages fill unevenly.
  const auto note_of = [](int32_t unit) {
    std::string note;
    while (note.size() < static_cast<size_t>((unit * 53) % 700))
      note += "RINGS FREE " + std::to_string(unit) + ";";
    return note;
  };
  {
    TQVXTable readings;
    OpenShip(readings, "Readings");
    ship_db_->StartTransaction();
    for (int32_t unit = 1; unit <= 900; ++unit) {
      readings.Insert();
      readings.FieldByName("UnitNo").SetAsInteger(unit);
      // (unit * 37) % 101 takes at most 101 values over 900 rows, so many rows share a key of
      // ByReading.
      readings.FieldByName("Reading").SetAsString("LINER " + std::to_string((unit * 37) % 101));
      // Every seventh unit leaves Note null.
      if (unit % 7 != 0) readings.FieldByName("Note").SetAsString(note_of(unit));
      readings.Post();
    }
    ship_db_->Commit(true);
  }
  // A dropped table leaves free pages behind, which the copies' new pages take first.
  CreateShipTable("Scratch", {{"UnitNo", data::ftInteger}}, {});
  {
    TQVXTable scratch;
    OpenShip(scratch, "Scratch");
    for (int32_t unit = 1; unit <= 300; ++unit) {
      scratch.Insert();
      scratch.FieldByName("UnitNo").SetAsInteger(unit);
      scratch.Post();
    }
    scratch.Close();
    scratch.DeleteTable();
  }
  const auto add_ring = [&](TQVXTable& table, int32_t unit) {
    table.Insert();
    table.FieldByName("UnitNo").SetAsInteger(unit);
    table.FieldByName("Reading").SetAsString("RING " + std::to_string(unit));
    table.FieldByName("Note").SetAsString(note_of(unit));
    table.Post();
  };
  const auto table_data_of = [](TQVXTable& table) {
    return static_cast<TQVXDiskTableData*>(table.Cursor()->TableData());
  };
  const auto records_of = [&](TQVXTable& table) { return table_data_of(table)->DiskRecordManager(); };
  const auto row_of = [](TQVXTable& table) {
    return table.FieldByName("UnitNo").AsString() + "|" + table.FieldByName("Reading").AsString() + "|" +
           (table.FieldByName("Note").IsNull() ? std::string("<null>")
                                               : table.FieldByName("Note").AsString());
  };
  // The rows in stored order, the rows in key order and the record count of each record page.
  struct Layout {
    std::vector<std::string> stored;
    std::vector<std::string> by_key;
    std::vector<int32_t> page_counts;
    std::vector<int32_t> blob_page_bytes;
  };
  // The index name is cleared before the first and last passes, so stored order and the page lists
  // are read without the ByReading order.
  const auto layout_of = [&](TQVXTable& table) {
    Layout layout;
    table.SetIndexName("");
    for (table.First(); !table.Eof(); table.Next()) {
      layout.stored.push_back(row_of(table));
    }
    table.SetIndexName("ByReading");
    for (table.First(); !table.Eof(); table.Next()) {
      layout.by_key.push_back(row_of(table));
    }
    table.SetIndexName("");
    std::vector<std::pair<int32_t, int32_t>> pages;
    // At most 10000 pages are listed; the second member of each pair goes into page_counts.
    EXPECT_TRUE(records_of(table)->RecordPageIndex().ListPages(table.Cursor()->SessionID(), 10000, pages));
    for (const auto& page : pages) layout.page_counts.push_back(page.second);
    TQVXBTreeBlobPageIndex& blob_pages = table_data_of(table)->BlobManager()->BlobPageIndex();
    TQVXKeyPath place;
    const int32_t session = table.Cursor()->SessionID();
    // The value the BLOB page index holds for each of its pages, walked in key order.
    for (bool more = blob_pages.GoFirst(session, place); more; more = blob_pages.GoNext(session, place)) {
      layout.blob_page_bytes.push_back(blob_pages.GetValue(session, place));
    }
    return layout;
  };
  const auto check_sound = [&](TQVXTable& table) {
    TQVXDiskRecordManager& records = *records_of(table);
    const int32_t session = table.Cursor()->SessionID();
    EXPECT_TRUE(records.RecordPageIndexMatchesPages(session));
    EXPECT_NO_THROW(records.CheckRecordCount(session));
    EXPECT_NO_THROW(records.RecordPageIndex().CheckIntegrity(session));
    EXPECT_NO_THROW(table_data_of(table)->BlobManager()->BlobPageIndex().CheckIntegrity(session));
  };
  Layout copies[2];
  int index = 0;
  // The same copy into a new table with the source's fields and indexes, first field by field and
  // then as whole rows; the layouts of the two are compared at the end.
  for (const TQVXCopyTarget target : {TQVXCopyTarget::Shown, TQVXCopyTarget::OwnNewTable}) {
    SCOPED_TRACE(target == TQVXCopyTarget::Shown ? "row by row" : "appended");
    const std::string name = target == TQVXCopyTarget::Shown ? "ByFields" : "WholeRows";
    TQVXTable source;
    OpenShip(source, "Readings");
    TQVXTable dest;
    dest.SetDatabaseName("ShipData");
    dest.SetTableName(name);
    dest.CurrentAdvFieldDefs().Assign(source.AdvFieldDefs());
    dest.CurrentAdvIndexDefs().Assign(source.AdvIndexDefs(), true);
    dest.CreateTable();
    dest.Open();
    std::string log;
    bool go_on = true;
    // Each copy runs inside a transaction of the database and is committed before the table is
    // reopened and read.
    ship_db_->StartTransaction();
    EXPECT_TRUE(source.CopyRecords(source, dest, log, go_on, false, false, nullptr, 0, 100, target));
    ship_db_->Commit(true);
    EXPECT_EQ(log, "");
    dest.Close();
    dest.Open();
    copies[index] = layout_of(dest);
    EXPECT_EQ(copies[index].stored.size(), 900u);
    check_sound(dest);
    // The copy then takes rows and gives them up as any table does.
    for (int32_t unit = 901; unit <= 960; ++unit) add_ring(dest, unit);
    dest.First();
    // Entries i = 0, 3, ..., 198 delete the current row, which moves to the next one, and the
    // others step on: 67 deletes among the first 200 rows.
    for (int32_t i = 0; i < 200 && !dest.Eof(); ++i) {
      if (i % 3 == 0) {
        dest.Delete();
      } else {
        dest.Next();
      }
    }
    for (int32_t unit = 961; unit <= 1000; ++unit) add_ring(dest, unit);
    const Layout after = layout_of(dest);
    // 900 copied, 60 and 40 added, 67 deleted: 933 rows, and ByReading must list each of them.
    EXPECT_EQ(after.stored.size(), 900u + 100u - 67u);
    EXPECT_EQ(after.by_key.size(), after.stored.size());
    check_sound(dest);
    dest.Close();
    dest.DeleteTable();
    ++index;
  }
  EXPECT_EQ(copies[1].stored, copies[0].stored);
  EXPECT_EQ(copies[1].by_key, copies[0].by_key);
  // Equal record counts per page and equal BLOB page values mean that whole rows fill the pages as
  // inserts row by row do.
  EXPECT_EQ(copies[1].page_counts, copies[0].page_counts);
  EXPECT_EQ(copies[1].blob_page_bytes, copies[0].blob_page_bytes);
  // More than 3 BLOB pages and more than 3 record pages, so the comparisons above span several
  // pages.
  EXPECT_GT(copies[1].blob_page_bytes.size(), 3u);
  EXPECT_GT(copies[1].page_counts.size(), 3u);
}

}  // namespace
}  // namespace qvx::testing
