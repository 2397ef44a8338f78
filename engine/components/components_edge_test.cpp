// Edge cases of the session, database, data-set and table components and of their BLOB stream.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/blob_stream_component.h"
#include "engine/components/engine_error.h"
#include "engine/components/engine_globals.h"
#include "engine/components/keys_after_rows.h"
#include "engine/components/row_batch.h"
#include "engine/components/session_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/database_data_list.h"
#include "engine/table/index_manager.h"
#include "engine/table/table_data.h"
#include "platform/data/data_source.h"
#include "platform/data/field_kinds.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// The message of what the call raised; empty when it raised nothing.
std::string MessageOf(const std::function<void()>& call) {
  // Only std::exception is caught; anything else escapes and fails the test.
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

class ComponentsEdgeTest : public ShipDataTest {
 protected:
  // Each test runs under invariant format settings, held in settings_ until the fixture is
  // destroyed.
  ComponentsEdgeTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    // Adds three ShipEngine rows to the base fixture. Later tests rely on their order: EngineID 1
    // to 3 for MAIN ENGINE, AUX ENGINE 1 and AUX ENGINE 2.
    ShipDataTest::SetUp();
    TQVXTable engines;
    OpenShipTable(engines, "ShipEngine");
    for (const char* name : {"MAIN ENGINE", "AUX ENGINE 1", "AUX ENGINE 2"}) {
      engines.Insert();
      engines.FieldByName("EngineDesignation").SetAsString(name);
      engines.Post();
    }
  }

  static void OpenShipTable(TQVXTable& table, const char* name) {
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
  }

  static std::vector<std::string> Column(TQVXTable& table, const char* field) {
    std::vector<std::string> values;
    // Walks from First to Eof, so the result follows the active index, range and filter; the
    // cursor is left at the end.
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
    return values;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(ComponentsEdgeTest, SessionNamesAndTheDefaultSession) {
  TQVXSessionList& sessions = globals_->Sessions();
  // Both the empty name and "default" name the default session; any other unknown name makes
  // GetSession throw.
  EXPECT_EQ(sessions.FindSession(""), &DefaultSession());
  EXPECT_EQ(&sessions.GetSession(""), &DefaultSession());
  EXPECT_EQ(&sessions.GetSession("default"), &DefaultSession());
  EXPECT_TRUE(DefaultSession().IsDefault());
  EXPECT_EQ(MessageOf([&] { sessions.GetSession("Bridge"); }),
            "Invalid session name 'Bridge' - Native error: 20002");

  // The default session is deactivated first so that activating another session can be seen to
  // activate it again.
  DefaultSession().SetActive(false);
  TQVXSession bridge;
  bridge.SetName("BridgeSession");
  EXPECT_FALSE(bridge.IsDefault());
  // A session component without a SessionName cannot be activated; the message starts with its
  // component Name.
  EXPECT_EQ(MessageOf([&] { bridge.SetActive(true); }), "BridgeSession: Session name missing");
  bridge.SetSessionName("Bridge");
  // Session names clash ignoring letter case: "BRIDGE" is refused while "Bridge" exists.
  EXPECT_EQ(MessageOf([&] {
              TQVXSession other;
              other.SetSessionName("BRIDGE");
            }),
            "Duplicate session name 'BRIDGE'");
  bridge.SetActive(true);
  EXPECT_TRUE(DefaultSession().Active()) << "activating a session activates the default session first";
  // An active session's name cannot be changed.
  EXPECT_EQ(MessageOf([&] { bridge.SetSessionName("Engine Room"); }),
            "BridgeSession: Cannot perform this operation on an active session");
}

TEST_F(ComponentsEdgeTest, DataSetWithoutDatabaseComponentGetsATemporarySilentOne) {
  TQVXSession engine_room;
  engine_room.SetSessionName("EngineRoom");
  // Keep-connections is off for this session; the end of the test expects the database made for
  // lube to be freed on Close.
  engine_room.SetKeepConnections(false);
  TQVXDatabase memory_db(&engine_room);
  TQVXTable table;
  table.SetSessionName("EngineRoom");
  table.SetDatabaseName("MEMORY");
  // A database name of MEMORY makes the table an in-memory one even before any database component
  // of that name exists.
  EXPECT_TRUE(table.InMemory());
  // The component of that name exists, so none is made.
  memory_db.SetDatabaseName("MEMORY");
  memory_db.SetTemporary(true);
  // FindDatabase matches "memory" to "MEMORY", ignoring letter case.
  EXPECT_EQ(engine_room.FindDatabase("memory"), &memory_db);

  TQVXTable lube;
  lube.SetSessionName("EngineRoom");
  lube.SetDatabaseName("TEMP");
  lube.SetTableName("LubeOilRuns");
  lube.FieldDefs().Add("RunNo", data::ftInteger);
  lube.CreateTable();
  // Counted after CreateTable, so the difference measures only what Open makes.
  const int32_t before = engine_room.DatabaseCount();
  lube.Open();
  TQVXDatabase* made = lube.Database();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Temporary());
  EXPECT_TRUE(made->SilentMode());
  EXPECT_EQ(engine_room.DatabaseCount(), before + 1);
  lube.Close();
  EXPECT_EQ(engine_room.DatabaseCount(), before) << "freed when its last data set gave it back";
}

TEST_F(ComponentsEdgeTest, DatabaseComponentChecks) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  TQVXDatabase backup_db;
  backup_db.SetName("BackupDB");
  backup_db.SetDatabaseName("Backup");
  backup_db.SetDatabaseFileName(folder_.File("Missing.qvx"));
  const std::string missing = folder_.File("Missing.qvx");
  // Each case expects an exact message; a %s in it is replaced with the path of the missing file.
  const Case cases[] = {
      {"missing file", [&] { backup_db.Open(); }, "BackupDB: Database file '%s' does not exist"},
      {"commit while closed", [&] { backup_db.Commit(true); },
       "BackupDB: Cannot perform this operation on a closed database"},
      {"rollback while closed", [&] { backup_db.Rollback(); },
       "BackupDB: Cannot perform this operation on a closed database"},
      {"second transaction",
       [&] {
         // The second StartTransaction must fail. The inner try rolls back the first transaction
         // in every outcome, so later cases find the database outside a transaction, and the error
         // is rethrown for MessageOf.
         ship_db_->StartTransaction();
         auto end = [&] { ship_db_->Rollback(); };
         try {
           ship_db_->StartTransaction();
         } catch (...) {
           end();
           throw;
         }
         end();
       },
       "Database already in transaction"},
      {"create while open", [&] { ship_db_->CreateDatabase(); },
       "ShipDB: Cannot perform this operation on an open database"},
      {"rename while open", [&] { ship_db_->SetDatabaseName("Vessel"); },
       "ShipDB: Cannot perform this operation on an open database"},
      {"duplicate name", [&] { backup_db.SetDatabaseName("ShipData"); },
       "BackupDB: Duplicate database name 'ShipData'"},
      {"no name",
       [&] {
         // A database component with no DatabaseName at all.
         TQVXDatabase unnamed;
         unnamed.Open();
       },
       "Database name missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.message;
    if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, missing);
    EXPECT_EQ(MessageOf(c.call), expected);
  }
  // None of the failed calls left the backup database connected.
  EXPECT_FALSE(backup_db.Connected());
  EXPECT_EQ(TQVXDatabase::CurrentVersion(), "5.12 ");
}

TEST_F(ComponentsEdgeTest, AFileThatIsNotThereIsToldAsMissingWhetherOrNotOthersAreOpen) {
  // With no other database open the open of the file itself finds the name without a file;
  // beside an open one the name is looked for first. Either way the same error, and nothing of
  // the attempt stays in the list.
  ASSERT_EQ(mkdir(folder_.File("Folder.qvx").c_str(), 0700), 0);
  TQVXDatabaseDataList& list = TQVXEngineGlobals::Current().DatabaseList();
  for (const bool others_open : {true, false}) {
    // The second pass closes the ship database, so the list then holds no disk database.
    if (!others_open) ship_db_->Close();
    ASSERT_EQ(list.HasDiskDatabases(), others_open);
    for (const std::string name : {"Missing.qvx", "NoFolder/Missing.qvx", "Folder.qvx"}) {
      SCOPED_TRACE(name + (others_open ? " beside an open database" : " alone"));
      TQVXDatabase missing;
      missing.SetName("MissingDB");
      missing.SetDatabaseName("Missing");
      missing.SetDatabaseFileName(folder_.File(name));
      EXPECT_EQ(MessageOf([&] { missing.Open(); }),
                "MissingDB: Database file '" + folder_.File(name) + "' does not exist");
      EXPECT_FALSE(missing.Connected());
      // A failed open leaves the list as it found it.
      EXPECT_EQ(list.HasDiskDatabases(), others_open);
    }
  }
}

TEST_F(ComponentsEdgeTest, CloseClosesEveryDataSetAndAFileChangeDisconnects) {
  TQVXTable engines, samples;
  OpenShipTable(engines, "ShipEngine");
  OpenShipTable(samples, "SampleData");
  EXPECT_EQ(ship_db_->DataSetCount(), 2);
  ship_db_->Close();
  EXPECT_FALSE(engines.Active());
  EXPECT_FALSE(samples.Active());
  EXPECT_EQ(ship_db_->DataSetCount(), 0);

  ship_db_->Open();
  engines.Open();
  // Setting the path already in use keeps the connection; a different path disconnects and closes
  // the open data sets.
  ship_db_->SetDatabaseFileName(ShipDataPath());
  EXPECT_TRUE(ship_db_->Connected()) << "the same file: nothing happens";
  ship_db_->SetDatabaseFileName(folder_.File("Other.qvx"));
  EXPECT_FALSE(ship_db_->Connected());
  EXPECT_FALSE(engines.Active());
}

// A data set whose Disconnect leaves it registered: closing the database still ends.
class StubbornTable : public TQVXTable {
 public:
  // Only counts calls; the base Disconnect is not run, so the table stays registered with its
  // database.
  void Disconnect() override { ++disconnects; }
  int disconnects = 0;
};

TEST_F(ComponentsEdgeTest, CloseEndsWhenADataSetStaysRegisteredAfterDisconnect) {
  StubbornTable engines;
  OpenShipTable(engines, "ShipEngine");
  // Close must still end: it clears the data-set count and detaches the table even though
  // Disconnect did nothing.
  ship_db_->Close();
  EXPECT_EQ(engines.disconnects, 1);
  EXPECT_EQ(ship_db_->DataSetCount(), 0);
  EXPECT_FALSE(ship_db_->Connected());
  EXPECT_EQ(engines.Database(), nullptr);
  EXPECT_FALSE(engines.Active());
}

TEST_F(ComponentsEdgeTest, WrongPasswordSilentHandlerAndDialog) {
  TQVXDatabase vault;
  vault.SetName("VaultDB");
  vault.SetDatabaseName("Vault");
  vault.SetDatabaseFileName(folder_.File("Vault.qvx"));
  // The file is created with one password and then opened with another, to try each way a wrong
  // password is handled.
  vault.SetPassword("Kiel-2009");
  vault.CreateDatabase();
  vault.SetPassword("wrong");

  // In silent mode no handler and no dialog is used; the open fails with a message holding 30445.
  vault.SetSilentMode(true);
  EXPECT_NE(MessageOf([&] { vault.Open(); }).find("30445"), std::string::npos);
  EXPECT_FALSE(vault.Connected());

  int asked = 0;
  // The handler sets the right password and asks for another attempt; it must be called exactly
  // once.
  vault.SetOnPassword([&](TQVXDatabase& database, bool& try_again) {
    ++asked;
    database.SetPassword("Kiel-2009");
    try_again = true;
  });
  vault.Open();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(vault.Connected());
  vault.Close();

  vault.SetOnPassword(nullptr);
  vault.SetSilentMode(false);
  vault.SetPassword("wrong");
  // The scripted dialog answers Cancel first, which fails the open; on the next open it supplies
  // the right password.
  dialogs_.AnswerPassword(std::nullopt);  // Cancel
  EXPECT_NE(MessageOf([&] { vault.Open(); }).find("30445"), std::string::npos);
  vault.SetPassword("wrong");
  dialogs_.AnswerPassword("Kiel-2009");
  vault.Open();
  EXPECT_TRUE(vault.Connected());
  // Every queued dialog answer must have been used.
  EXPECT_TRUE(dialogs_.AllAnswersTaken());
}

TEST_F(ComponentsEdgeTest, CurrentVersionIgnoresTheLocale) {
  rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
  comma.DecimalSeparator = ',';
  // With a comma as decimal separator, both components still report the version text "5.12 ".
  rtl::ScopedFormatSettings scoped(comma);
  EXPECT_EQ(TQVXDatabase::CurrentVersion(), "5.12 ");
  EXPECT_EQ(TQVXDataSet::CurrentVersion(), "5.12 ");
}

TEST_F(ComponentsEdgeTest, ReadOnlyTableRecNoLookupAndFilters) {
  TQVXTable engines;
  // ReadOnly is set before Open and changed later only while the table is closed.
  engines.SetReadOnly(true);
  OpenShipTable(engines, "ShipEngine");
  EXPECT_FALSE(engines.CanModify());
  engines.First();
  // Delete on a read-only table fails with native error 10069.
  EXPECT_NE(MessageOf([&] { engines.Delete(); }).find("Dataset is in read only mode - Native error: 10069"),
            std::string::npos);
  EXPECT_EQ(engines.RecordCount(), 3);
  engines.Close();
  engines.SetReadOnly(false);
  engines.Open();

  engines.Next();
  EXPECT_EQ(engines.RecNo(), 2);
  engines.Insert();
  // RecNo is -1 while a row is being inserted.
  EXPECT_EQ(engines.RecNo(), -1);
  engines.Cancel();

  // A Lookup that finds nothing yields null. Like a successful one, it leaves the current row on
  // AUX ENGINE 1.
  const rtl::Variant none = engines.Lookup("EngineDesignation", rtl::Variant("STEERING GEAR"), "EngineID");
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 1");
  const rtl::Variant found = engines.Lookup("EngineDesignation", rtl::Variant("AUX ENGINE 2"), "EngineID");
  EXPECT_EQ(found.AsString(), "3");
  EXPECT_EQ(engines.RecNo(), 2) << "Lookup leaves the row where it was";
  // Unlike Lookup, Locate moves the cursor, and loCaseInsensitive lets lower-case text match.
  EXPECT_TRUE(engines.Locate("EngineDesignation", rtl::Variant("main engine"), {data::loCaseInsensitive}));
  EXPECT_EQ(engines.RecNo(), 1);

  engines.Last();
  // Filtered is switched on before the filter text is set; setting the text then moves from the
  // last row to the first match.
  engines.SetFiltered(true);
  engines.SetFilter("EngineDesignation LIKE 'AUX%'");
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 1")
      << "moves to the first match";
  EXPECT_EQ(Column(engines, "EngineDesignation"), (std::vector<std::string>{"AUX ENGINE 1", "AUX ENGINE 2"}));
  engines.SetFilter("");
  EXPECT_EQ(Column(engines, "EngineDesignation").size(), 3u);

  int calls = 0;
  // A handler that leaves accept untouched still accepts every row, but it is called.
  engines.SetOnFilterRecord([&](data::TDataSet&, bool&) { ++calls; });
  EXPECT_EQ(Column(engines, "EngineDesignation").size(), 3u) << "an untouched Accept accepts";
  EXPECT_GT(calls, 0);
  // Rejecting EngineID 2 drops only the middle row.
  engines.SetOnFilterRecord([](data::TDataSet& data_set, bool& accept) {
    accept = data_set.FieldByName("EngineID").AsInteger() != 2;
  });
  EXPECT_EQ(Column(engines, "EngineDesignation"), (std::vector<std::string>{"MAIN ENGINE", "AUX ENGINE 2"}));
  // A bookmark here is seven bytes long, and two empty bookmarks compare equal.
  EXPECT_TRUE(engines.GetBookmark().size() == 7);
  EXPECT_EQ(engines.CompareBookmarks({}, {}), 0);
}

TEST_F(ComponentsEdgeTest, TablePropertiesIndexesAndKeys) {
  TQVXTable engines;
  OpenShipTable(engines, "ShipEngine");
  // Setting the same table name on an open table is accepted; a different one is refused.
  engines.SetTableName("ShipEngine");
  EXPECT_EQ(MessageOf([&] { engines.SetTableName("Lubricant"); }),
            "Cannot perform this operation on an open dataset");

  // Only fields that have an index can be chosen; the failed call leaves IndexFieldNames empty.
  EXPECT_EQ(MessageOf([&] { engines.SetIndexFieldNames("EngineDesignation"); }),
            "No index for fields 'EngineDesignation'");
  EXPECT_EQ(engines.IndexFieldNames(), "");
  engines.SetIndexFieldNames("EngineID");
  // Choosing an index by field names leaves IndexName empty.
  EXPECT_EQ(engines.IndexName(), "");
  EXPECT_EQ(Column(engines, "EngineID"), (std::vector<std::string>{"1", "2", "3"}));

  // In range-start mode only fields of the current index may be set; EngineMake is refused with
  // native error 20019.
  engines.SetRangeStart();
  EXPECT_NE(MessageOf([&] {
              engines.FieldByName("EngineMake").SetAsString("MAN");
            }).find("Field EngineMake is not in the current index - Native error: 20019"),
            std::string::npos);
  engines.FieldByName("EngineID").SetAsInteger(2);
  engines.SetRangeEnd();
  engines.FieldByName("EngineID").SetAsInteger(3);
  // The range 2..3 includes both ends, so rows 2 and 3 remain.
  engines.ApplyRange();
  EXPECT_EQ(Column(engines, "EngineID"), (std::vector<std::string>{"2", "3"}));
  engines.CancelRange();
  EXPECT_EQ(engines.RecordCount(), 3);
  // The last auto-increment value is 3 after three inserts; cancelling the range does not change
  // it.
  EXPECT_EQ(engines.GetLastAutoincValue("EngineID"), 3);
}

// The counters are not read again before every insert: a refused insert and a rollback must
// still leave them as the file holds them.
TEST_F(ComponentsEdgeTest, CountersFollowRefusedInsertsAndRollbacks) {
  TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  const auto insert = [&](const char* hours) {
    return MessageOf([&] {
      samples.Insert();
      samples.FieldByName("EngineID").SetAsInteger(1);
      samples.FieldByName("EngineRunningHours").SetAsString(hours);
      samples.Post();
    });
  };
  // The third insert repeats 2000, which a unique index refuses; Cancel drops the pending row
  // before the next insert.
  ship_db_->StartTransaction();
  ASSERT_EQ(insert("1000"), "");
  ASSERT_EQ(insert("2000"), "");
  EXPECT_NE(insert("2000"), "") << "a duplicate of the unique index";
  samples.Cancel();
  ASSERT_EQ(insert("3000"), "");
  EXPECT_EQ(Column(samples, "SampleID"), (std::vector<std::string>{"1", "2", "3"}))
      << "the refused record's number is taken again";
  // Rollback removes all three rows, and the counter must go back with them, so the next two rows
  // are numbered 1 and 2 again.
  ship_db_->Rollback();
  samples.Refresh();
  EXPECT_EQ(samples.RecordCount(), 0);
  ASSERT_EQ(insert("4000"), "");
  ASSERT_EQ(insert("5000"), "");
  EXPECT_EQ(Column(samples, "SampleID"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(samples.RecordCount(), 2);
  EXPECT_EQ(samples.GetLastAutoincValue("SampleID"), 2);

  // A committed insert keeps its number 3, and the insert after the commit takes 4.
  ship_db_->StartTransaction();
  ASSERT_EQ(insert("6000"), "");
  ship_db_->Commit(true);
  ASSERT_EQ(insert("7000"), "");
  EXPECT_EQ(Column(samples, "SampleID"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(samples.RecordCount(), 4);
}

// Rows whose keys follow them (a copy into a new table) save the table's counters once, when
// the keys are in: a refused row's number is taken again and the file holds the counters of
// the rows stored, as when every row saves them.
TEST_F(ComponentsEdgeTest, CountersOfRowsWhoseKeysFollowAreThoseOfRowByRowInserts) {
  // fill creates a table with an auto-increment LogID, a UnitNo of at most 12 and a primary index
  // on LogID. It then inserts units 1, 2, 99, 3 and 98, either through CopyWithKeysAfterRows or
  // directly.
  const auto fill = [&](const char* name, bool keys_after_rows) {
    TQVXTable log;
    log.SetDatabaseName("ShipData");
    log.SetTableName(name);
    TQVXAdvFieldDef& id = log.CurrentAdvFieldDefs().AddFieldDef();
    id.Name = "LogID";
    id.FieldType = qftAutoInc;
    TQVXAdvFieldDef& unit = log.CurrentAdvFieldDefs().AddFieldDef();
    unit.Name = "UnitNo";
    unit.FieldType = qftInteger;
    // With a maximum of 12, units 99 and 98 are refused, giving two refusals per table.
    unit.MaxValue.SetAsDouble(12);
    TQVXAdvIndexDef& by_id = log.CurrentAdvIndexDefs().AddIndexDef();
    by_id.Name = "ByLogID";
    by_id.Fields = "LogID";
    by_id.Options = {data::ixPrimary};
    log.CreateTable();
    log.Open();
    int32_t refusals = 0;
    const auto insert_units = [&](std::string&) {
      for (int32_t unit_no : {1, 2, 99, 3, 98}) {
        const std::string refusal = MessageOf([&] {
          log.Insert();
          log.FieldByName("UnitNo").SetAsInteger(unit_no);
          log.Post();
        });
        if (refusal.empty()) continue;
        EXPECT_NE(refusal.find("cannot be greater than '12'"), std::string::npos) << refusal;
        ++refusals;
        // Cancel drops the refused row before the next insert.
        log.Cancel();
      }
      return true;
    };
    std::string copy_log;
    TRowBatch batch(log.Database());
    if (keys_after_rows) {
      EXPECT_TRUE(CopyWithKeysAfterRows(log, batch, copy_log, insert_units));
    } else {
      insert_units(copy_log);
    }
    batch.Commit();
    // In both ways the three stored rows are numbered 1, 2 and 3: a refused row leaves no gap in
    // the numbers.
    EXPECT_EQ(Column(log, "LogID"), (std::vector<std::string>{"1", "2", "3"})) << name;
    return refusals;
  };
  EXPECT_EQ(fill("UnitLogFollowing", true), 2);
  EXPECT_EQ(fill("UnitLogRowByRow", false), 2);

  // What the file holds, read afresh: the next row of each table takes number 4.
  ship_db_->Close();
  // Reopening makes each table read its counters from the file.
  ship_db_->Open();
  for (const char* name : {"UnitLogFollowing", "UnitLogRowByRow"}) {
    SCOPED_TRACE(name);
    TQVXTable log;
    OpenShipTable(log, name);
    EXPECT_EQ(log.RecordCount(), 3);
    log.Insert();
    log.FieldByName("UnitNo").SetAsInteger(4);
    log.Post();
    EXPECT_EQ(Column(log, "LogID"), (std::vector<std::string>{"1", "2", "3", "4"}));
  }
}

// A unique index whose keys follow the rows too (a copy of records whose source held them unique)
// takes no key before the fill, and the fill still refuses two equal keys: the copy fails and its
// rows go; distinct keys fill the index, which refuses a repeated key afterwards.
TEST_F(ComponentsEdgeTest, AUniqueIndexWhoseKeysFollowTheRowsRefusesEqualKeysAtTheFill) {
  for (const bool repeated : {true, false}) {
    SCOPED_TRACE(repeated ? "a repeated key" : "distinct keys");
    const std::string name = repeated ? "UnitsRepeated" : "UnitsDistinct";
    TQVXTable units;
    units.SetDatabaseName("ShipData");
    units.SetTableName(name);
    TQVXAdvFieldDef& unit = units.CurrentAdvFieldDefs().AddFieldDef();
    unit.Name = "UnitNo";
    unit.FieldType = qftInteger;
    TQVXAdvIndexDef& by_unit = units.CurrentAdvIndexDefs().AddIndexDef();
    by_unit.Name = "ByUnit";
    by_unit.Fields = "UnitNo";
    by_unit.Options = {data::ixUnique};
    units.CreateTable();
    units.Open();
    const auto insert_units = [&](std::string&) {
      // Unique checks are deferred for this session, so equal keys are met only when the index is
      // filled after the rows.
      units.Cursor()->TableData()->IndexManager()->DeferUniqueKeys(units.Cursor()->SessionID());
      // With repeated set, the third unit repeats 3.
      for (int32_t unit_no : {3, 1, repeated ? 3 : 2}) {
        units.Insert();
        units.FieldByName("UnitNo").SetAsInteger(unit_no);
        units.Post();
      }
      return true;
    };
    std::string copy_log;
    {
      TRowBatch batch(units.Database());
      const std::string refusal =
          MessageOf([&] { CopyWithKeysAfterRows(units, batch, copy_log, insert_units); });
      EXPECT_EQ(refusal.find("'ByUnit' could not be filled") != std::string::npos, repeated) << refusal;
      // Only the distinct case commits. In the repeated case the batch is destroyed uncommitted,
      // and the empty column below confirms that the copied rows are gone.
      if (!repeated) batch.Commit();
    }
    units.SetIndexName("ByUnit");
    const std::vector<std::string> expected =
        repeated ? std::vector<std::string>{} : std::vector<std::string>{"1", "2", "3"};
    EXPECT_EQ(Column(units, "UnitNo"), expected);
    // After a successful fill, the index refuses a duplicate inserted the ordinary way.
    if (repeated) continue;
    EXPECT_NE(MessageOf([&] {
                units.Insert();
                units.FieldByName("UnitNo").SetAsInteger(2);
                units.Post();
              }).find("Duplicate found"),
              std::string::npos);
    units.Cancel();
  }
}

// The keys that follow the rows are those of the rows as they stand at the end: a row changed
// or removed while the copy runs is indexed as it is, not as it was posted.
TEST_F(ComponentsEdgeTest, KeysAfterRowsFollowRowsChangedDuringTheCopy) {
  struct Case {
    const char* table;
    int32_t changed_unit;  // 0: none
    bool remove;
    std::vector<std::string> in_unit_order;
    bool unique;
    std::vector<int32_t> units;  // in the order of their rows
  };
  // Each case gives the units in posting order and the order expected through ByUnit. For example,
  // UnitChanged posts 5, 3, 9, 1, edits 3 to 7 and reads 1, 5, 7, 9.
  const Case cases[] = {
      {"UnitPlain", 0, false, {"1", "3", "5", "9"}, false, {5, 3, 9, 1}},
      {"UnitChanged", 3, false, {"1", "5", "7", "9"}, false, {5, 3, 9, 1}},
      {"UnitRemoved", 9, true, {"1", "3", "5"}, false, {5, 3, 9, 1}},
      // A unique index that took its keys in order puts them into its tree before a change.
      {"UniqueUnitChanged", 3, false, {"1", "5", "7", "9"}, true, {1, 3, 5, 9}},
      {"UniqueUnitRemoved", 9, true, {"1", "3", "5"}, true, {1, 3, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    TQVXTable log;
    log.SetDatabaseName("ShipData");
    log.SetTableName(c.table);
    TQVXAdvFieldDef& unit = log.CurrentAdvFieldDefs().AddFieldDef();
    unit.Name = "UnitNo";
    unit.FieldType = qftInteger;
    TQVXAdvIndexDef& by_unit = log.CurrentAdvIndexDefs().AddIndexDef();
    by_unit.Name = "ByUnit";
    by_unit.Fields = "UnitNo";
    if (c.unique) by_unit.Options = {data::ixUnique};
    log.CreateTable();
    log.Open();
    const auto insert_units = [&](std::string&) {
      for (int32_t unit_no : c.units) {
        log.Insert();
        log.FieldByName("UnitNo").SetAsInteger(unit_no);
        log.Post();
      }
      // Without a change, the rows stay as posted.
      if (c.changed_unit == 0) return true;
      for (log.First(); !log.Eof(); log.Next()) {
        if (log.FieldByName("UnitNo").AsInteger() != c.changed_unit) continue;
        // The first row holding the chosen unit is deleted or set to 7, and the loop stops there.
        if (c.remove) {
          log.Delete();
        } else {
          log.Edit();
          log.FieldByName("UnitNo").SetAsInteger(7);
          log.Post();
        }
        break;
      }
      return true;
    };
    std::string copy_log;
    TRowBatch batch(log.Database());
    EXPECT_TRUE(CopyWithKeysAfterRows(log, batch, copy_log, insert_units));
    batch.Commit();
    // Reading through ByUnit shows the keys the index holds after the copy.
    log.SetIndexName("ByUnit");
    EXPECT_EQ(Column(log, "UnitNo"), c.in_unit_order);
  }
}

// A copy whose keys follow its rows is made once: a row that a unique index refuses ends it at
// that row, as a copy row by row ends, with the rows before it stored and found through every
// index; the unique index takes keys in ascending order without its tree until one comes out of
// order.
TEST_F(ComponentsEdgeTest, KeysAfterRowsRefuseADuplicateAtItsRowInOneCopy) {
  struct Case {
    const char* table;
    std::vector<int32_t> units;  // the rows' units; the hours fall as the rows go on
    bool refused;
    std::vector<std::string> in_unit_order;
    std::vector<std::string> in_hours_order;
  };
  // Hours run 50, 40, 30, 20, 10 along the rows. In UnitsOutOfOrder, 5, 3 and 9 are stored and the
  // second 3 is refused, so the rows with hours 50, 40 and 30 remain and unit 1 is never posted.
  const Case cases[] = {
      {"UnitsOutOfOrder", {5, 3, 9, 3, 1}, true, {"3", "5", "9"}, {"30", "40", "50"}},
      {"UnitsEqualToTheLast", {1, 2, 3, 3, 4}, true, {"1", "2", "3"}, {"30", "40", "50"}},
      {"UnitsBelowTheLast", {1, 4, 7, 4, 9}, true, {"1", "4", "7"}, {"30", "40", "50"}},
      {"UnitsOnceOutOfOrder",
       {1, 4, 7, 5, 9},
       false,
       {"1", "4", "5", "7", "9"},
       {"10", "20", "30", "40", "50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    TQVXTable log;
    log.SetDatabaseName("ShipData");
    log.SetTableName(c.table);
    for (const char* name : {"UnitNo", "Hours"}) {
      TQVXAdvFieldDef& field = log.CurrentAdvFieldDefs().AddFieldDef();
      field.Name = name;
      field.FieldType = qftInteger;
    }
    TQVXAdvIndexDef& by_unit = log.CurrentAdvIndexDefs().AddIndexDef();
    by_unit.Name = "ByUnit";
    by_unit.Fields = "UnitNo";
    by_unit.Options = {data::ixUnique};
    TQVXAdvIndexDef& by_hours = log.CurrentAdvIndexDefs().AddIndexDef();
    by_hours.Name = "ByHours";
    by_hours.Fields = "Hours";
    log.CreateTable();
    log.Open();
    // Counts calls of the insert callback; a refusal must not make the copy run a second time.
    int32_t copies = 0;
    const auto insert_units = [&](std::string&) {
      ++copies;
      int32_t hours = 50;
      for (int32_t unit_no : c.units) {
        log.Insert();
        log.FieldByName("UnitNo").SetAsInteger(unit_no);
        log.FieldByName("Hours").SetAsInteger(hours);
        log.Post();
        hours -= 10;
      }
      return true;
    };
    std::string copy_log;
    {
      // The batch is never committed; the expectations below show that the rows before the refused
      // one are kept all the same.
      TRowBatch batch(log.Database());
      const std::string refusal =
          MessageOf([&] { CopyWithKeysAfterRows(log, batch, copy_log, insert_units); });
      EXPECT_EQ(refusal.find("Duplicate found") != std::string::npos, c.refused) << refusal;
    }
    EXPECT_EQ(copies, 1);
    log.SetIndexName("ByUnit");
    EXPECT_EQ(Column(log, "UnitNo"), c.in_unit_order);
    log.SetIndexName("ByHours");
    EXPECT_EQ(Column(log, "Hours"), c.in_hours_order);
    // The unique index still refuses a key it holds, in its tree.
    EXPECT_NE(MessageOf([&] {
                log.Insert();
                // The last unit in the expected order is already in the index, so inserting it
                // again must be refused.
                log.FieldByName("UnitNo").SetAsString(c.in_unit_order.back());
                log.Post();
              }).find("Duplicate found"),
              std::string::npos);
    log.Cancel();
  }
}

TEST_F(ComponentsEdgeTest, DetailFollowsItsMaster) {
  TQVXTable samples, measured;
  OpenShipTable(samples, "SampleData");
  for (const char* hours : {"1000", "2000"}) {
    samples.Insert();
    samples.FieldByName("EngineID").SetAsInteger(1);
    samples.FieldByName("EngineRunningHours").SetAsString(hours);
    samples.Post();
  }
  data::TDataSource sample_source;
  sample_source.SetDataSet(&samples);
  measured.SetDatabaseName("ShipData");
  measured.SetTableName("MeasuredData");
  // The detail is ordered by BySampleUnit and linked on SampleID to the current sample.
  measured.SetIndexName("BySampleUnit");
  measured.SetMasterSource(&sample_source);
  measured.SetMasterFields("SampleID");
  // Making samples a detail of measured would close a loop of links and is refused.
  EXPECT_EQ(MessageOf([&] {
              data::TDataSource measured_source;
              measured_source.SetDataSet(&measured);
              samples.SetMasterSource(&measured_source);
            }),
            "Circular datalinks are not allowed");
  measured.Open();
  // The three detail rows are inserted while the first sample is current, and they take its
  // SampleID.
  samples.First();
  for (int unit = 1; unit <= 3; ++unit) {
    measured.Insert();
    measured.FieldByName("UnitNo").SetAsInteger(unit);
    measured.Post();
  }
  samples.Next();
  // Once the master moves to the second sample, none of them is visible.
  EXPECT_EQ(measured.RecordCount(), 0);
  measured.Insert();
  EXPECT_EQ(measured.FieldByName("SampleID").AsString(), "2") << "a new detail row takes the master value";
  measured.FieldByName("UnitNo").SetAsInteger(1);
  measured.Post();
  EXPECT_EQ(measured.RecordCount(), 1);
  samples.First();
  EXPECT_EQ(Column(measured, "UnitNo"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(measured, "SampleID"), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(ComponentsEdgeTest, ExistsIsFalseForAMissingFileOrTable) {
  TQVXTable table;
  table.SetTableName("ShipEngine");
  // Without a database name the table is not found. Exists answers false, rather than throwing,
  // for an unknown table and for a database whose file is absent.
  EXPECT_FALSE(table.Exists());
  table.SetDatabaseName("ShipData");
  EXPECT_TRUE(table.Exists());
  table.SetTableName("Lubricant");
  EXPECT_FALSE(table.Exists());
  TQVXDatabase gone;
  gone.SetDatabaseName("Gone");
  gone.SetDatabaseFileName(folder_.File("Gone.qvx"));
  table.SetDatabaseName("Gone");
  EXPECT_FALSE(table.Exists());
}

TEST_F(ComponentsEdgeTest, BlobStreams) {
  TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  samples.Insert();
  samples.FieldByName("EngineID").SetAsInteger(1);
  samples.FieldByName("EngineRunningHours").SetAsString("500");
  samples.FieldByName("Remarks").SetAsString(std::string(100, 'x'));
  samples.Post();
  data::TField& remarks = samples.FieldByName("Remarks");
  // The stream constructor refuses write mode outside edit or insert; a find result of 0 means the
  // message starts with that text.
  EXPECT_EQ(MessageOf([&] {
              samples.CreateBlobStream(remarks, data::bmWrite);
            }).find("Dataset not in edit or insert mode"),
            0u);

  int field_changes = 0;
  data::TDataSource source;
  source.SetDataSet(&samples);
  source.SetOnDataChange([&](data::TDataSource&, data::TField* field) {
    if (field == &remarks) ++field_changes;
  });
  // The modified flag is cleared so that the read-only stream's effect on it can be checked.
  static_cast<data::TBlobField&>(remarks).SetModified(false);
  {
    std::unique_ptr<rtl::TStream> read = samples.CreateBlobStream(remarks, data::bmRead);
    char bytes[200];
    // Asking for 200 bytes returns the 100 stored.
    EXPECT_EQ(read->Read(bytes, sizeof(bytes)), 100);
  }
  EXPECT_EQ(field_changes, 0) << "a stream that was only read changes nothing";
  EXPECT_FALSE(static_cast<data::TBlobField&>(remarks).Modified());

  samples.Edit();
  {
    // The write-mode stream starts empty, so ten bytes replace the hundred. Freeing it at the end
    // of the scope marks the field and fires one data change.
    std::unique_ptr<rtl::TStream> write = samples.CreateBlobStream(remarks, data::bmWrite);
    EXPECT_EQ(write->Write("0123456789", 10), 10);
  }
  EXPECT_EQ(field_changes, 1);
  samples.Post();
  EXPECT_EQ(remarks.AsString(), "0123456789");
}

TEST_F(ComponentsEdgeTest, AnEmptyMemoTextReplacesTheStoredRemarkAndIsKeptAsNull) {
  TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  samples.Insert();
  samples.FieldByName("EngineID").SetAsInteger(1);
  samples.FieldByName("EngineRunningHours").SetAsString("500");
  samples.FieldByName("Remarks").SetAsString("Liner wear normal.");
  samples.Post();
  samples.Edit();
  // An empty text is posted over the stored remark.
  samples.FieldByName("Remarks").SetAsString("");
  samples.Post();

  // The engine stores a BLOB of size 0 as null; the empty text reads back as such.
  TQVXTable stored;
  // A second table reads the row as it was stored.
  OpenShipTable(stored, "SampleData");
  stored.First();
  EXPECT_TRUE(stored.FieldByName("Remarks").IsNull());
  EXPECT_EQ(stored.FieldByName("Remarks").AsString(), "");
}

TEST_F(ComponentsEdgeTest, InsertRecordReportsEveryRefusal) {
  TQVXTable measured;
  OpenShipTable(measured, "MeasuredData");
  measured.InsertRecord({rtl::Variant(1), rtl::Variant(1), rtl::Variant(7), rtl::Variant(45.5)});
  int32_t code = 0;
  try {
    // This row differs from the stored one only in its last value; it is refused, and the engine
    // error carries code -8.
    measured.InsertRecord({rtl::Variant(1), rtl::Variant(1), rtl::Variant(7), rtl::Variant(50.0)});
  } catch (const EQVXEngineError& error) {
    code = error.ErrorCode();
  }
  EXPECT_EQ(code, -8) << "a refused insert with values is an error, not a stored row";
  // Cancel discards the refused insert, and the first row is left intact.
  measured.Cancel();
  EXPECT_EQ(measured.RecordCount(), 1);
  measured.First();
  EXPECT_EQ(measured.FieldByName("Iron").AsString(), "45.5");
}

// The copy of the row that editing took is freed once a post has stored the edit: the cursor
// holds the copy only while the post runs, never a freed one afterwards.
TEST_F(ComponentsEdgeTest, TheCursorHoldsTheEditCopyOnlyWhileAPostRuns) {
  TQVXTable engines;
  OpenShipTable(engines, "ShipEngine");
  engines.First();
  engines.Edit();
  engines.FieldByName("EngineMake").SetAsString("NORDHAV");
  engines.Post();
  // After a post the copy of the old row is gone, both after an edit and after an insert.
  EXPECT_EQ(engines.Cursor()->OldRecordBuffer(), nullptr);
  engines.Insert();
  engines.FieldByName("EngineDesignation").SetAsString("EMERGENCY GENERATOR");
  engines.Post();
  EXPECT_EQ(engines.Cursor()->OldRecordBuffer(), nullptr);
  engines.First();
  EXPECT_EQ(engines.FieldByName("EngineMake").AsString(), "NORDHAV");
  EXPECT_EQ(engines.RecordCount(), 4);
}

TEST_F(ComponentsEdgeTest, CreateDatabaseOverAnExistingFileLeavesItEmpty) {
  std::vector<std::string> names;
  ship_db_->GetTableNames(names);
  EXPECT_EQ(names.size(), 3u);
  // The fixture's file holds three tables; TableExists matches "sampledata" regardless of letter
  // case.
  EXPECT_TRUE(ship_db_->TableExists("sampledata"));
  ship_db_->Close();
  // CreateDatabase on the closed component replaces the file and leaves the component
  // disconnected.
  ship_db_->CreateDatabase();
  EXPECT_FALSE(ship_db_->Connected());
  names.clear();
  // GetTableNames opens the database only for the call and finds no tables.
  ship_db_->GetTableNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(ship_db_->Connected()) << "opened for the call only";
}

TEST_F(ComponentsEdgeTest, AutomaticSessionNamesAndDatabaseNotices) {
  data::TComponent form;
  // The table is created on the form before the session, yet it still receives the automatic
  // session name.
  TQVXTable* engines = form.CreateComponent<TQVXTable>();
  TQVXSession* session = form.CreateComponent<TQVXSession>();
  session->SetName("EngineRoom");
  // The automatic name is the component Name plus "_1", and renaming the component renames the
  // session.
  session->SetAutoSessionName(true);
  EXPECT_EQ(session->SessionName(), "EngineRoom_1");
  EXPECT_EQ(engines->SessionName(), "EngineRoom_1") << "handed to the data sets of the form";
  EXPECT_EQ(MessageOf([&] { session->SetSessionName("Bridge"); }),
            "EngineRoom: Cannot modify SessionName while AutoSessionName is enabled");
  // While automatic naming is on, a second session on the same form is refused.
  EXPECT_EQ(MessageOf([&] { form.CreateComponent<TQVXSession>(); }),
            "Cannot add a session to the form or data-module while session 'EngineRoom' has AutoSessionName "
            "enabled");
  session->SetName("Bridge");
  EXPECT_EQ(session->SessionName(), "Bridge_1");

  std::vector<std::string> notices;
  session->SetOnDatabaseNotify([&](TQVXDatabaseNotifyKind kind, TQVXDatabase& database) {
    // The expected list starts with kind 2 for a database whose name is still empty, then kinds 0,
    // 1 and 3 for Log.
    notices.push_back(std::to_string(kind) + ":" + database.DatabaseName());
  });
  {
    TQVXDatabase log_db(session);
    log_db.SetDatabaseName("Log");
    log_db.SetDatabaseFileName(ShipDataPath());
    // The ship database is closed before Log opens the same file.
    ship_db_->Close();
    log_db.Open();
    log_db.Close();
  }
  EXPECT_EQ(notices, (std::vector<std::string>{"2:", "0:Log", "1:Log", "3:Log"}));
}

TEST_F(ComponentsEdgeTest, OpeningNeverCreatesAMissingMemoryTable) {
  TQVXTable scratch;
  scratch.SetDatabaseName("MEMORY");
  scratch.SetTableName("WearTrend");
  scratch.FieldDefs().Add("UnitNo", data::ftInteger);
  // Opening a missing memory table fails with 10028 even though field definitions are set; only
  // CreateTable makes the table.
  EXPECT_NE(MessageOf([&] { scratch.Open(); }).find("10028"), std::string::npos);
  EXPECT_FALSE(scratch.Active());
  scratch.CreateTable();
  scratch.Open();
  EXPECT_EQ(scratch.RecordCount(), 0);
}

// A filter that another index answers, on a table in primary-key order: the filtered rows come in
// key order, none lost when the rows between them do not match.
TEST_F(ComponentsEdgeTest, AMissingDiskTableIsNamedAsMissingAndLeavesTheFileUsable) {
  // The file's table list is read only when the open fails: a missing table still says so, and
  // the failed open leaves nothing behind that stops the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TQVXTable missing;
    missing.SetDatabaseName("ShipData");
    missing.SetTableName("CylinderWear");
    EXPECT_NE(MessageOf([&] {
                missing.Open();
              }).find("Table not found, table name = CylinderWear - Native error: 10028"),
              std::string::npos);
    EXPECT_FALSE(missing.Active());
  }
  // After the failed opens, a table that exists in the same file still opens.
  TQVXTable engines;
  OpenShipTable(engines, "ShipEngine");
  EXPECT_EQ(engines.RecordCount(), 3);
}

TEST_F(ComponentsEdgeTest, AFilterAnsweredByAnotherIndexKeepsEveryRowInKeyOrder) {
  TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  // The rows receive SampleID 1 to 6 in this order, with EngineID 1, 3, 2, 1, 3, 2.
  const std::vector<std::pair<int, double>> rows = {{1, 12500}, {3, 9000}, {2, 800},
                                                    {1, 13100}, {3, 9400}, {2, 900}};
  for (const auto& [engine, hours] : rows) {
    samples.Insert();
    samples.FieldByName("EngineID").SetAsInteger(engine);
    samples.FieldByName("EngineRunningHours").SetAsFloat(hours);
    samples.Post();
  }
  samples.SetIndexName("PK_SampleData");
  samples.SetFilter("EngineID <= 2");
  samples.SetFiltered(true);
  // The filter must keep every matching row in ascending SampleID order: EngineID <= 2 keeps 1, 3,
  // 4, 6, and EngineID >= 2 keeps 2, 3, 5, 6.
  EXPECT_EQ(Column(samples, "SampleID"), (std::vector<std::string>{"1", "3", "4", "6"}));
  samples.SetFilter("EngineID >= 2");
  EXPECT_EQ(Column(samples, "SampleID"), (std::vector<std::string>{"2", "3", "5", "6"}));
}

}  // namespace
}  // namespace qvx::testing
