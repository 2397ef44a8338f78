// The limits and cache sizes of the engine options bind where they are used: each changed
// between two statements, the next statement keeps to it (the limits that choose a plan are
// shown by the plan text's tests).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/result_table_keeper.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/disk/disk_database_data.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class EngineLimitsTest : public ShipDataTest {
 protected:
  EngineLimitsTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (3, 3, 33), "
        "(3, 1, 31)");
  }

  // Runs a sorted query of the columns given, so that it leaves its result table to the keeper.
  static void RunSorted(const std::string& columns) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT " + columns + " FROM MeasuredData ORDER BY " + columns);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 4);
    query.Close();
  }

  rtl::ScopedFormatSettings settings_;
  TQVXEngineOptions options_;
};

TEST_F(EngineLimitsTest, KeptResultTablesBoundWhatADatabaseKeeps) {
  const TQVXResultTableKeeper& keeper = ship_db_->ResultTables();
  for (const size_t limit : {size_t{0}, size_t{1}, size_t{3}}) {
    SCOPED_TRACE(limit);
    options_.KeptResultTables = limit;
    for (const char* columns : {"UnitNo", "Iron", "SampleID", "SampleID, UnitNo", "Iron, UnitNo"})
      RunSorted(columns);
    EXPECT_EQ(keeper.TableCount(), limit);
  }
  // A smaller limit holds from the next table kept on.
  options_.KeptResultTables = 1;
  RunSorted("UnitNo, Iron");
  EXPECT_EQ(keeper.TableCount(), 1u);
}

TEST_F(EngineLimitsTest, KeptSortBytesBoundTheMemoryASortLeaves) {
  RunSorted("UnitNo, Iron");
  const size_t by_default = ship_db_->ResultTables().SortMemoryBytes();
  ASSERT_GT(by_default, 0u);
  options_.KeptSortBytes = 0;
  RunSorted("UnitNo, Iron");
  EXPECT_EQ(ship_db_->ResultTables().SortMemoryBytes(), 0u);
}

TEST_F(EngineLimitsTest, HeldInsertTargetsBoundTheTablesATransactionHoldsOpen) {
  RunShipDataSql("CREATE TABLE Runs (RunNo INTEGER)");
  RunShipDataSql("CREATE TABLE Ports (Port VARCHAR(20))");
  const std::vector<std::string> inserts = {"INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (8, 1)",
                                            "INSERT INTO Runs VALUES (1)",
                                            "INSERT INTO Ports VALUES ('Oslo')"};
  for (const size_t limit : {size_t{0}, size_t{2}, size_t{4}}) {
    SCOPED_TRACE(limit);
    options_.HeldInsertTargets = limit;
    RunShipDataSql("START TRANSACTION");
    for (const std::string& insert : inserts) RunShipDataSql(insert);
    EXPECT_EQ(ship_db_->EngineSession()->HeldInsertTargetCount(), std::min(limit, inserts.size()));
    RunShipDataSql("ROLLBACK");
    EXPECT_EQ(ship_db_->EngineSession()->HeldInsertTargetCount(), 0u);
  }
}

TEST_F(EngineLimitsTest, KeptTableDefinitionsBoundTheCacheOfTheDatabasesOpenedSince) {
  TQVXTableDefinitionsCache& cache = globals_->DatabaseList().DefinitionsCache();
  for (const size_t limit : {size_t{3}, size_t{2}, size_t{0}}) {
    SCOPED_TRACE(limit);
    options_.KeptTableDefinitions = limit;
    // A change of definitions lets the kept ones go; the file is opened anew with the options of
    // the session that opens it, and its tables' definitions are read anew.
    RunShipDataSql("CREATE TABLE Spare" + std::to_string(limit) + " (ID INTEGER)");
    ship_db_->Close();
    ship_db_->Open();
    for (const char* name : {"ShipEngine", "SampleData", "MeasuredData"}) {
      TQVXTable table;
      table.SetDatabaseName("ShipData");
      table.SetTableName(name);
      table.Open();
    }
    EXPECT_EQ(cache.Count(), limit);
  }
}

TEST_F(EngineLimitsTest, PageCacheCapacityBoundsTheCacheOfAFileOpenedSince) {
  const auto capacity = [&] {
    auto* disk = dynamic_cast<TQVXDiskDatabaseData*>(ship_db_->EngineSession()->DatabaseData());
    return disk != nullptr && disk->DiskPageManager() != nullptr ? disk->DiskPageManager()->CacheCapacity()
                                                                 : -1;
  };
  const int32_t by_default = capacity();
  ASSERT_GT(by_default, 8);
  options_.PageCacheCapacity = 8;
  EXPECT_EQ(capacity(), by_default) << "an open file keeps its cache";
  ship_db_->Close();
  ship_db_->Open();
  EXPECT_EQ(capacity(), 8);
  RunSorted("UnitNo, Iron");
}

}  // namespace
}  // namespace qvx::testing
