// The INSERT texts of one transaction keep their target open in the session between them: the
// table must go when the transaction ends, when another statement or a table operation runs, and
// the rows, errors and locks must be those of a statement that opens its table anew.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/testing/multi_user_ship_data.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_session.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class SqlInsertHeldTablesTest : public ShipDataTest {
 protected:
  SqlInsertHeldTablesTest() : settings_(rtl::FormatSettings::Invariant()) {}

  int64_t Run(const std::string& text) { return RunShipDataSql(text); }

  // The data sets of the database but the tables its queries keep open between their runs (Rows
  // leaves its table so): what counts here is the INSERT targets.
  int32_t DataSetsBesideKeptTables() {
    return ship_db_->DataSetCount() - static_cast<int32_t>(ship_db_->EngineSession()->KeptQueryTableCount());
  }

  static std::string Insert(int sample, int unit) {
    return "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (" + std::to_string(sample) + ", " +
           std::to_string(unit) + ", 12.5)";
  }

  // "SampleID/UnitNo " per row, in key order.
  std::string Rows() {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT SampleID, UnitNo FROM MeasuredData ORDER BY SampleID, UnitNo");
    query.Open();
    std::string rows;
    for (query.First(); !query.Eof(); query.Next())
      rows += query.FieldByName("SampleID").AsString() + "/" + query.FieldByName("UnitNo").AsString() + " ";
    return rows;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlInsertHeldTablesTest, TheHeldTargetGoesWhenTheTransactionEnds) {
  const int32_t data_sets = DataSetsBesideKeptTables();
  Run("START TRANSACTION");
  Run(Insert(1, 1));
  Run(Insert(1, 2));
  // The target stays open between the texts, and only one of it.
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets + 1);
  Run("ROLLBACK");
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);
  EXPECT_EQ(Rows(), "");

  ship_db_->StartTransaction();
  Run(Insert(2, 1));
  Run(Insert(2, 2));
  ship_db_->Commit(true);
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);
  EXPECT_EQ(Rows(), "2/1 2/2 ");

  // A text that put no row in holds no table: without a row the transaction has no write lock
  // of the table that would keep others out as the open table does.
  Run("START TRANSACTION");
  EXPECT_EQ(Run("INSERT INTO MeasuredData SELECT * FROM MeasuredData WHERE SampleID = 99"), 0);
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);
  Run("COMMIT");

  // Outside a transaction every text opens and closes its table as before.
  Run(Insert(3, 1));
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);

  // Closing the database takes the held table with it; the database opens again cleanly.
  Run("START TRANSACTION");
  Run(Insert(4, 1));
  ship_db_->Close();
  EXPECT_EQ(ship_db_->DataSetCount(), 0);
  ship_db_->Open();
  EXPECT_EQ(Rows(), "2/1 2/2 3/1 ");
}

TEST_F(SqlInsertHeldTablesTest, OtherStatementsAndTableOperationsFindTheTargetLetGo) {
  const int32_t data_sets = DataSetsBesideKeptTables();
  Run("START TRANSACTION");
  Run(Insert(1, 1));
  // TRUNCATE needs the table to itself: the held target must not stand in its way.
  Run("TRUNCATE TABLE MeasuredData");
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);
  Run(Insert(1, 2));
  EXPECT_EQ(Rows(), "1/2 ");
  Run(Insert(1, 3));
  {
    // The same through the table component's own operation.
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.EmptyTable();
  }
  Run(Insert(1, 4));
  Run("COMMIT");
  EXPECT_EQ(Rows(), "1/4 ");

  // A failing text gives the error of a statement that opened its table anew and lets its table
  // go; the next text of the transaction goes on.
  const TSqlFailure fresh = SqlFailureOf([&] { Run(Insert(1, 4)); });
  EXPECT_NE(fresh.message.find("Duplicate found"), std::string::npos) << fresh.message;
  Run("START TRANSACTION");
  Run(Insert(2, 1));
  const TSqlFailure duplicate = SqlFailureOf([&] { Run(Insert(1, 4)); });
  EXPECT_EQ(duplicate.native, fresh.native);
  EXPECT_EQ(duplicate.message, fresh.message);
  EXPECT_EQ(DataSetsBesideKeptTables(), data_sets);
  Run(Insert(2, 2));
  EXPECT_EQ(Run("UPDATE MeasuredData SET Iron = 3 WHERE SampleID = 2"), 2);
  Run(Insert(2, 3));
  Run("COMMIT");
  EXPECT_EQ(Rows(), "1/4 2/1 2/2 2/3 ");

  // A table changed by DDL between transactions is opened with its new columns.
  Run("ALTER TABLE MeasuredData ADD (Sodium FLOAT)");
  Run("START TRANSACTION");
  Run("INSERT INTO MeasuredData (SampleID, UnitNo, Sodium) VALUES (3, 1, 4.5)");
  Run("INSERT INTO MeasuredData (SampleID, UnitNo, Sodium) VALUES (3, 2, 5.5)");
  Run("COMMIT");
  TQVXQuery sum;
  sum.SetDatabaseName("ShipData");
  sum.SetSQL("SELECT SUM(Sodium) AS Total FROM MeasuredData");
  sum.Open();
  EXPECT_DOUBLE_EQ(sum.FieldByName("Total").AsFloat(), 10.0);
}

using SqlInsertHeldTablesProcessesTest = TMultiUserShipData<SqlInsertHeldTablesTest>;

TEST_F(SqlInsertHeldTablesProcessesTest, TheOtherProcessesLockHoldsAsForAStatementOfItsOwn) {
  ForkedPeer peer([this] { return MeasuredLockPeer(); });
  // The other process has the table open before this one starts.
  ASSERT_EQ(peer.Ask("count"), "0");
  ship_db_->Open();
  Run("START TRANSACTION");
  Run(Insert(1, 1));
  Run(Insert(1, 2));
  // The transaction holds the table for writing until it ends, held target or not.
  EXPECT_EQ(peer.Ask("lock"), "refused");
  Run("COMMIT");
  EXPECT_EQ(peer.Ask("count"), "2");
  ASSERT_EQ(peer.Ask("lock"), "ok");

  // The other process's lock refuses the next transaction's text after its tries, without a row.
  Run("START TRANSACTION");
  const size_t sleeps_before = clock_.SleepCount();
  const TSqlFailure locked = SqlFailureOf([&] { Run(Insert(2, 1)); });
  EXPECT_NE(locked.native, 0);
  EXPECT_GT(clock_.SleepCount(), sleeps_before) << "the tries wait on the injectable clock";
  ASSERT_EQ(peer.Ask("unlock"), "ok");
  Run(Insert(2, 1));
  Run(Insert(2, 2));
  Run("COMMIT");
  EXPECT_EQ(peer.Ask("count"), "4");
  EXPECT_EQ(Rows(), "1/1 1/2 2/1 2/2 ");
}

}  // namespace
}  // namespace qvx::testing
