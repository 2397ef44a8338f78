// A copy into a new table of the source's layout through its stored records, beside the copy
// row by row (the engine option StoredRecordCopy off): the same rows in the same order and in
// every index, the same BLOB values as stored, the same counters, unique keys that still refuse
// a repeated key, and the same log, over BLOB values on shared pages and on pages of their own,
// nulls, deleted records, a damaged value and an empty table.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/table/blob_header.h"
#include "engine/table/engine_options.h"
#include "engine/table/table_data.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// The record buffers, for the BLOB values' stored bytes.
struct TBufferedTable : TQVXTable {
  using data::TDataSet::ActiveBuffer;
};

constexpr const char* kIndexes[] = {"", "PK_Readings", "ByStock", "ByWear", "ByReading"};

struct TCopyOutcome {
  bool threw = false;
  std::string log;
  // The rows in the table's own order, then in each index's.
  std::vector<std::vector<std::string>> rows;
  bool refuses_repeated_stock = false;
  int64_t next_id = 0;
  // The percentages the progress event met.
  std::vector<int32_t> events;
};

// What the progress event does at its nth call: go on, stop the copy or throw.
enum class TAt { GoOn, Stop, Throw };
using TEventPlan = std::function<TAt(int32_t)>;

class StoredRecordCopyTest : public ShipDataTest {
 protected:
  StoredRecordCopyTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    CreateShipTable("Readings",
                    {{"ID", data::ftAutoInc},
                     {"Reading", data::ftString, 12},
                     {"Wear", data::ftFloat},
                     {"Stock", data::ftLargeint},
                     {"Note", data::ftMemo},
                     {"Sheet", data::ftBlob}},
                    {{"PK_Readings", "ID", {data::ixPrimary}},
                     {"ByStock", "Stock", {data::ixUnique}},
                     {"ByWear", "Wear", {data::ixDescending}},
                     {"ByReading", "Reading", {data::ixCaseInsensitive}}});
    TQVXDatabase backup;
    backup.SetDatabaseName("BackupCreate");
    backup.SetDatabaseFileName(BackupPath());
    backup.CreateDatabase();
  }

  std::string BackupPath() const { return folder_.File("Backup.qvx"); }

  static void Open(TQVXTable& table, const std::string& name, const char* database = "ShipData") {
    table.SetDatabaseName(database);
    table.SetTableName(name);
    table.Open();
  }

  // Rows 1..count with nulls, BLOB values small and larger than a page, and empty memos; then
  // every third row and the first deleted, leaving holes in the record pages.
  static void FillReadings(int count) {
    std::string long_note;
    for (int i = 0; long_note.size() < 20000; ++i)
      long_note += "UNIT " + std::to_string(i % 7) + " LINER OK;";
    TQVXTable readings;
    Open(readings, "Readings");
    for (int row = 1; row <= count; ++row) {
      readings.Insert();
      if (row % 7 != 0)
        readings.FieldByName("Reading").SetAsString((row % 2 ? "liner " : "LINER ") +
                                                    std::to_string(row % 13));
      if (row % 5 != 0) readings.FieldByName("Wear").SetAsFloat(0.25 * (row % 17));
      // Distinct, and not in the order of the rows.
      readings.FieldByName("Stock").SetAsLargeInt((int64_t{row} * 37 % 401) << 33);
      if (row % 3 != 0)
        readings.FieldByName("Note").SetAsString(row % 50 == 0 ? long_note
                                                               : "Drain oil " + std::to_string(row));
      if (row % 4 == 0)
        readings.FieldByName("Sheet").SetAsString(std::string("PDF\0\x01", 5) + std::to_string(row));
      readings.Post();
    }
    readings.First();
    for (int row = 1; !readings.Eof(); ++row) {
      if (row == 1 || row % 3 == 0) {
        readings.Delete();
      } else {
        readings.Next();
      }
    }
  }

  // Gives the row's Note the stored bytes as they are, with value size note_size, as a damaged
  // file may hold them.
  static void SetStoredNote(int row_no, int64_t note_size, const std::string& stored) {
    TBufferedTable readings;
    Open(readings, "Readings");
    readings.SetRecNo(row_no);
    readings.Edit();
    const TQVXBLOBHeader header{0, note_size, static_cast<int64_t>(stored.size())};
    readings.Cursor()->TableData()->SetBlobData(readings.Cursor(), readings.FieldByName("Note").FieldNo() - 1,
                                                readings.ActiveBuffer(), header,
                                                reinterpret_cast<const uint8_t*>(stored.data()));
    readings.Post();
  }

  static std::vector<std::string> RowsOf(TBufferedTable& table) {
    // A long value by its size and hash, so that a difference reads in a line.
    const auto brief = [](const std::string& bytes) {
      if (bytes.size() <= 40) return bytes;
      return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>()(bytes));
    };
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int32_t i = 0; i < table.FieldCount(); ++i) {
        const data::TField& field = table.Fields()[i];
        row += field.IsNull() ? std::string("<null>") : brief(field.AsString());
        if (field.IsBlob()) {
          // The value as stored: its header and bytes, not only what reading it gives.
          TQVXBLOBHeader header;
          TQVXValueBuffer stored;
          table.Cursor()->TableData()->GetBlobData(table.Cursor(), i, table.ActiveBuffer(), header, stored);
          row += "[" + std::to_string(header.BlockCount) + "," + std::to_string(header.BLOBSize) + "," +
                 brief(std::string(reinterpret_cast<const char*>(stored.Data()),
                                   static_cast<size_t>(stored.Size()))) +
                 "]";
        }
        row += '|';
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Readings copied into the backup as name, with the stored records or row by row; with a
  // plan, a progress event runs from 0 to progress_to and does as the plan says.
  TCopyOutcome CopyReadings(const std::string& name, bool stored_records, int32_t progress_to = 100,
                            const TEventPlan& plan = nullptr) {
    options_.StoredRecordCopy = stored_records;
    TCopyOutcome outcome;
    {
      TQVXTable source;
      if (plan) {
        source.SetOnCopyProgress([&](data::TComponent&, int32_t percent, bool& more) {
          outcome.events.push_back(percent);
          const TAt what = plan(static_cast<int32_t>(outcome.events.size()));
          if (what == TAt::Throw) throw EQVXException(10499, "Progress refused");
          more = what == TAt::GoOn;
        });
      }
      Open(source, "Readings");
      bool go_on = true;
      try {
        source.CopyTable(name, outcome.log, go_on, BackupPath(), "", false, true, true, 0, progress_to);
      } catch (const std::exception&) {
        outcome.threw = true;
      }
    }
    TQVXDatabase backup;
    backup.SetDatabaseName("Backup");
    backup.SetDatabaseFileName(BackupPath());
    backup.Open();
    if (outcome.threw && !plan) return outcome;
    for (const char* index : kIndexes) {
      TBufferedTable copy;
      copy.SetIndexName(index);
      Open(copy, name, "Backup");
      outcome.rows.push_back(RowsOf(copy));
    }
    TQVXTable copy;
    Open(copy, name, "Backup");
    copy.First();
    if (!copy.Eof()) {
      const int64_t stock = copy.FieldByName("Stock").AsLargeInt();
      copy.Insert();
      copy.FieldByName("Stock").SetAsLargeInt(stock);
      try {
        copy.Post();
      } catch (const std::exception&) {
        outcome.refuses_repeated_stock = true;
      }
      copy.Cancel();
    }
    copy.Insert();
    copy.FieldByName("Stock").SetAsLargeInt(-1);
    copy.Post();
    outcome.next_id = copy.FieldByName("ID").AsLargeInt();
    return outcome;
  }

  void ExpectSameCopies(const TCopyOutcome& by_rows, const TCopyOutcome& stored) {
    EXPECT_EQ(stored.threw, by_rows.threw);
    EXPECT_EQ(stored.log, by_rows.log);
    ASSERT_EQ(stored.rows.size(), by_rows.rows.size());
    for (size_t i = 0; i < stored.rows.size(); ++i) EXPECT_EQ(stored.rows[i], by_rows.rows[i]) << kIndexes[i];
    EXPECT_EQ(stored.refuses_repeated_stock, by_rows.refuses_repeated_stock);
    EXPECT_EQ(stored.next_id, by_rows.next_id);
    EXPECT_EQ(stored.events, by_rows.events);
  }

  rtl::ScopedFormatSettings settings_;
  TQVXEngineOptions options_;
};

TEST_F(StoredRecordCopyTest, GivesTheCopyOfTheRowByRowRoad) {
  FillReadings(400);
  // Bytes past the value's end stay behind.
  SetStoredNote(5, 5, std::string("DRAIN\0OIL", 9));
  const TCopyOutcome by_rows = CopyReadings("ByRows", false);
  const TCopyOutcome stored = CopyReadings("Stored", true);
  ExpectSameCopies(by_rows, stored);
  EXPECT_FALSE(stored.threw) << stored.log;
  EXPECT_EQ(stored.log, "");
  ASSERT_EQ(stored.rows.size(), std::size(kIndexes));
  EXPECT_EQ(stored.rows[0].size(), 266u);
  EXPECT_TRUE(stored.refuses_repeated_stock);
  EXPECT_EQ(stored.next_id, 401);
  // And the source's own rows, in its own order, but for the bytes past a value's end.
  TBufferedTable source;
  Open(source, "Readings");
  std::vector<std::string> source_rows = RowsOf(source);
  for (std::string& row : source_rows) {
    const std::string past_end("[0,5,DRAIN\0OIL]", 15);
    if (const size_t at = row.find(past_end); at != std::string::npos)
      row.replace(at, past_end.size(), "[0,5,DRAIN]");
  }
  EXPECT_EQ(stored.rows[0], source_rows);
}

TEST_F(StoredRecordCopyTest, AnEmptyTableAndADamagedValue) {
  FillReadings(30);
  // Stored bytes shorter than their value: the row is logged and the copy refused.
  SetStoredNote(4, 9, "DRAIN");
  const TCopyOutcome damaged_by_rows = CopyReadings("DamagedByRows", false);
  const TCopyOutcome damaged_stored = CopyReadings("DamagedStored", true);
  ExpectSameCopies(damaged_by_rows, damaged_stored);
  EXPECT_TRUE(damaged_stored.threw);
  EXPECT_NE(damaged_stored.log.find("Record #4"), std::string::npos) << damaged_stored.log;
  EXPECT_NE(damaged_stored.log.find("Note"), std::string::npos) << damaged_stored.log;

  {
    TQVXTable readings;
    Open(readings, "Readings");
    while (!readings.IsEmpty()) readings.Delete();
  }
  const TCopyOutcome empty_by_rows = CopyReadings("EmptyByRows", false);
  const TCopyOutcome empty_stored = CopyReadings("EmptyStored", true);
  ExpectSameCopies(empty_by_rows, empty_stored);
  ASSERT_EQ(empty_stored.rows.size(), std::size(kIndexes));
  EXPECT_TRUE(empty_stored.rows[0].empty());
}

// BLOB and auto-increment values: the records wait a page of them at a time too, each one's
// BLOB values written and counters raised as it is made ready. Whether the progress event lets
// the copy run, stops it or throws, and where a damaged value lies among records that wait, the
// copy gives what the copy row by row gives: the rows and their BLOB values, the index orders,
// the counters, the events and the log.
TEST_F(StoredRecordCopyTest, BlobAndCounterRecordsStoredAPageAtATimeMeetEventsAndFailuresAsRowByRow) {
  FillReadings(200);
  const struct {
    const char* title;
    int32_t progress_to;
    TEventPlan plan;
  } cases[] = {
      {"no event", 100, nullptr},
      {"an event at every row", 1000, [](int32_t) { return TAt::GoOn; }},
      {"stopped at the second event", 7, [](int32_t call) { return call == 2 ? TAt::Stop : TAt::GoOn; }},
      {"an event that throws", 7, [](int32_t call) { return call == 3 ? TAt::Throw : TAt::GoOn; }},
  };
  int copies = 0;
  for (const bool damaged : {false, true}) {
    // Stored bytes shorter than their value, in a record that follows others waiting.
    if (damaged) SetStoredNote(40, 9, "DRAIN");
    for (const auto& test_case : cases) {
      SCOPED_TRACE(std::string(test_case.title) + (damaged ? ", damaged" : ""));
      const std::string name = "Copy" + std::to_string(++copies);
      const TCopyOutcome by_rows =
          CopyReadings(name + "ByRows", false, test_case.progress_to, test_case.plan);
      const TCopyOutcome stored = CopyReadings(name + "Stored", true, test_case.progress_to, test_case.plan);
      ExpectSameCopies(by_rows, stored);
      if (damaged && !test_case.plan) {
        EXPECT_NE(stored.log.find("Record #40"), std::string::npos) << stored.log;
      }
    }
  }
}

// A table without BLOB or auto-increment fields: its records go to the copy's pages a page of
// them at a time. Over holes, nulls and keys out of the rows' order, with a progress event that
// lets the copy run, stops it or throws at rows that do not fall on a page's end, the copy gives
// what the copy row by row gives: the rows, the index orders, the events and the log.
TEST_F(StoredRecordCopyTest, RecordsStoredAPageAtATimeMeetTheEventsAsTheyComeRowByRow) {
  CreateShipTable("Parts",
                  {{"PartNo", data::ftInteger}, {"Name", data::ftString, 20}, {"Weight", data::ftFloat}},
                  {{"ByPartNo", "PartNo", {data::ixUnique}}, {"ByName", "Name", {data::ixCaseInsensitive}}});
  {
    TQVXTable parts;
    Open(parts, "Parts");
    for (int row = 1; row <= 900; ++row) {
      parts.Insert();
      parts.FieldByName("PartNo").SetAsInteger(row * 293 % 1009);
      if (row % 6 != 0)
        parts.FieldByName("Name").SetAsString((row % 2 ? "ring " : "RING ") + std::to_string(row % 41));
      if (row % 5 != 0) parts.FieldByName("Weight").SetAsFloat(0.5 * row);
      parts.Post();
    }
    parts.First();
    for (int row = 1; !parts.Eof(); ++row) {
      if (row % 4 == 1) {
        parts.Delete();
      } else {
        parts.Next();
      }
    }
  }
  struct TPartsCopy {
    bool threw = false;
    std::string log;
    std::vector<int32_t> events;
    std::vector<std::vector<std::string>> rows;
    bool refuses_repeated_part = false;
  };
  int copies = 0;
  const auto copy_parts = [&](bool stored_records, int32_t progress_to, const std::function<TAt(int32_t)>& at,
                              const std::string& backup_path) {
    options_.StoredRecordCopy = stored_records;
    const std::string name = "Parts" + std::to_string(++copies);
    TPartsCopy outcome;
    {
      TQVXTable source;
      source.SetOnCopyProgress([&](data::TComponent&, int32_t percent, bool& more) {
        outcome.events.push_back(percent);
        const TAt what = at(static_cast<int32_t>(outcome.events.size()));
        if (what == TAt::Throw) throw EQVXException(10499, "Progress refused");
        more = what == TAt::GoOn;
      });
      Open(source, "Parts");
      bool go_on = true;
      try {
        source.CopyTable(name, outcome.log, go_on, backup_path, "", false, true, true, 0, progress_to);
      } catch (const std::exception&) {
        outcome.threw = true;
      }
    }
    TQVXDatabase backup;
    backup.SetDatabaseName("Backup");
    backup.SetDatabaseFileName(backup_path);
    backup.Open();
    for (const char* index : {"", "ByPartNo", "ByName"}) {
      TBufferedTable copy;
      copy.SetIndexName(index);
      try {
        Open(copy, name, "Backup");
      } catch (const std::exception&) {
        break;  // a copy that failed may leave no table
      }
      outcome.rows.push_back(RowsOf(copy));
    }
    if (outcome.rows.empty()) return outcome;
    TQVXTable copy;
    Open(copy, name, "Backup");
    copy.First();
    if (!copy.Eof()) {
      const int32_t part = copy.FieldByName("PartNo").AsInteger();
      copy.Insert();
      copy.FieldByName("PartNo").SetAsInteger(part);
      try {
        copy.Post();
      } catch (const std::exception&) {
        outcome.refuses_repeated_part = true;
      }
      copy.Cancel();
    }
    return outcome;
  };
  const struct {
    const char* title;
    int32_t progress_to;
    std::function<TAt(int32_t)> at;
  } cases[] = {
      {"no event", 0, [](int32_t) { return TAt::GoOn; }},
      {"events all along", 10, [](int32_t) { return TAt::GoOn; }},
      {"an event at every row", 1000, [](int32_t) { return TAt::GoOn; }},
      {"stopped at the first event", 7, [](int32_t call) { return call == 1 ? TAt::Stop : TAt::GoOn; }},
      {"stopped at the fourth event", 7, [](int32_t call) { return call == 4 ? TAt::Stop : TAt::GoOn; }},
      {"an event that throws", 7, [](int32_t call) { return call == 3 ? TAt::Throw : TAt::GoOn; }},
      {"stopped at the second of few events", 3,
       [](int32_t call) { return call == 2 ? TAt::Stop : TAt::GoOn; }},
  };
  // A backup of smaller pages holds fewer records a page than a page of the source gives at once.
  const std::string small_pages = folder_.File("SmallPages.qvx");
  {
    TQVXDatabase backup;
    backup.SetDatabaseName("SmallPagesCreate");
    backup.SetDatabaseFileName(small_pages);
    backup.SetPageSize(1024);
    backup.CreateDatabase();
  }
  const std::pair<size_t, std::string> runs[] = {
      {0, BackupPath()}, {1, BackupPath()}, {2, BackupPath()}, {3, BackupPath()}, {4, BackupPath()},
      {5, BackupPath()}, {6, BackupPath()}, {1, small_pages},  {4, small_pages},  {6, small_pages}};
  for (const auto& [case_no, backup_path] : runs) {
    const auto& test_case = cases[case_no];
    SCOPED_TRACE(std::string(test_case.title) + " into " + backup_path);
    const TPartsCopy by_rows = copy_parts(false, test_case.progress_to, test_case.at, backup_path);
    const TPartsCopy stored = copy_parts(true, test_case.progress_to, test_case.at, backup_path);
    EXPECT_EQ(stored.threw, by_rows.threw);
    EXPECT_EQ(stored.log, by_rows.log);
    EXPECT_EQ(stored.events, by_rows.events);
    EXPECT_EQ(stored.rows, by_rows.rows);
    EXPECT_EQ(stored.refuses_repeated_part, by_rows.refuses_repeated_part);
    ASSERT_FALSE(by_rows.rows.empty());
    if (!by_rows.threw && by_rows.log.empty()) {
      EXPECT_EQ(by_rows.rows[0].size(), 675u);
      EXPECT_TRUE(by_rows.refuses_repeated_part);
    }
  }
}

}  // namespace
}  // namespace qvx::testing
