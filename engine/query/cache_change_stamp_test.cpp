// Every cache of the engine lets go of what it keeps once the definitions of a stored table
// change, through the one change stamp of the process's databases: the change here is a table
// made in the MEMORY database through a component of its own, which none of the caches below
// belongs to or is told of. The results of queries, in TEMP tables made and dropped with every
// query, and rows written move the stamp not. (The subquery result cache lives for one run of its
// statement, which no change can come into the middle of.)

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/result_table_keeper.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/executor/ao.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/statements/sql_cursor_command.h"
#include "engine/table/change_stamp.h"
#include "engine/table/engine_options.h"
#include "platform/data/field_types.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class CacheChangeStampTest : public ShipDataTest {
 protected:
  CacheChangeStampTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (3, 3, 33), "
        "(3, 1, 31)");
  }

  TQVXChangeStamp& Stamp() { return globals_->DatabaseList().ChangeStamp(); }

  // A definition change that no cache of ShipData hears of but through the stamp.
  static void MakeMemoryTable(const std::string& name) {
    TQVXTable scratch;
    scratch.SetDatabaseName("MEMORY");
    scratch.SetTableName(name);
    scratch.FieldDefs().Add("UnitNo", data::ftInteger);
    scratch.CreateTable();
  }

  // The temporary table a run of the sorted query stored its rows in.
  static std::string ResultTableOfARun() {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 3 ORDER BY UnitNo");
    query.Open();
    auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
    std::string name;
    if (command != nullptr && command->Root() != nullptr && command->Root()->ResultTable() != nullptr)
      name = command->Root()->ResultTable()->TableName();
    query.Close();
    return name;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(CacheChangeStampTest, EveryCacheLetsGoOnceADefinitionChangedAnywhere) {
  struct TCache {
    const char* name;
    // Fills the cache; what it gives is handed to kept.
    std::function<std::string()> fill;
    // Whether what fill kept would serve again now.
    std::function<bool(const std::string& filled)> kept;
    std::function<void()> clean_up = [] {};
  };
  TQVXResultTableKeeper& keeper = ship_db_->ResultTables();
  const auto all = [](const TQVXTable&) { return true; };
  const std::vector<TCache> caches = {
      {"the result tables a database keeps for its queries' next runs", [&] { return ResultTableOfARun(); },
       [&](const std::string& first_table) { return ResultTableOfARun() == first_table; }},
      {"the memory and key of the last sort of result rows",
       [&] {
         ResultTableOfARun();
         return std::string();
       },
       [&](const std::string&) {
         std::unique_ptr<TQVXSortMemory> memory = keeper.TakeSortMemory();
         const bool kept = memory->Bytes() > 0 || !memory->KeyTable.expired();
         keeper.KeepSortMemory(std::move(memory));
         return kept;
       }},
      {"the tables the INSERT texts of a transaction hold open",
       [&] {
         RunShipDataSql("START TRANSACTION");
         RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (5, 1)");
         return std::string();
       },
       [&](const std::string&) {
         TQVXLocalSession& session = *ship_db_->EngineSession();
         TQVXHeldTable held = session.TakeHeldInsertTarget(all);
         if (held == nullptr) return false;
         session.HoldInsertTarget(std::move(held), TQVXEngineOptions().HeldInsertTargets);
         return true;
       },
       [&] { RunShipDataSql("ROLLBACK"); }},
      {"the table definitions the process read",
       [&] {
         // Read anew after the database opened again.
         ship_db_->Close();
         ship_db_->Open();
         TQVXTable samples;
         samples.SetDatabaseName("ShipData");
         samples.SetTableName("SampleData");
         samples.Open();
         return std::string();
       },
       [&](const std::string&) { return globals_->DatabaseList().DefinitionsCache().Count() > 0; }},
  };
  int tables = 0;
  for (const TCache& cache : caches) {
    SCOPED_TRACE(cache.name);
    const std::string filled = cache.fill();
    ASSERT_TRUE(cache.kept(filled)) << "kept while nothing changed";
    MakeMemoryTable("Scratch" + std::to_string(++tables));
    EXPECT_FALSE(cache.kept(filled)) << "let go after the change";
    cache.clean_up();
  }
}

TEST_F(CacheChangeStampTest, DefinitionChangesMoveTheStampAndRowsAndResultsDoNot) {
  struct TCase {
    const char* what;
    std::function<void()> run;
    bool moves;
  };
  const std::vector<TCase> cases = {
      {"a sorted query, whose result table is made and kept", [] { ResultTableOfARun(); }, false},
      {"rows added, changed and deleted",
       [] {
         RunShipDataSql("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (7, 1)");
         RunShipDataSql("UPDATE MeasuredData SET Iron = 1 WHERE SampleID = 7");
         RunShipDataSql("DELETE FROM MeasuredData WHERE SampleID = 7");
       },
       false},
      {"a table emptied", [] { RunShipDataSql("TRUNCATE TABLE MeasuredData"); }, false},
      {"a table made in the TEMP database",
       [] {
         TQVXTable runs;
         runs.SetDatabaseName("TEMP");
         runs.SetTableName("LubeOilRuns");
         runs.FieldDefs().Add("RunNo", data::ftInteger);
         runs.CreateTable();
       },
       false},
      {"CREATE TABLE", [] { RunShipDataSql("CREATE TABLE Spare (ID INTEGER)"); }, true},
      {"CREATE INDEX", [] { RunShipDataSql("CREATE INDEX BySpareID ON Spare (ID)"); }, true},
      {"DROP INDEX", [] { RunShipDataSql("DROP INDEX Spare.BySpareID"); }, true},
      {"ALTER TABLE", [] { RunShipDataSql("ALTER TABLE Spare ADD (Note VARCHAR(10))"); }, true},
      {"RENAME TABLE", [] { RunShipDataSql("RENAME TABLE Spare TO Spares"); }, true},
      {"DROP TABLE", [] { RunShipDataSql("DROP TABLE Spares"); }, true},
      {"a MEMORY table made through a component", [] { MakeMemoryTable("Trend"); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = Stamp().Value();
    c.run();
    EXPECT_EQ(Stamp().Value() != before, c.moves);
  }
}

}  // namespace
}  // namespace qvx::testing
