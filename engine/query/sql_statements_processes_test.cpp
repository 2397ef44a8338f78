// Two processes on one multi-user "ShipData" file: an INSERT waits for the other process's write
// lock of the table on the injectable clock and then fails without a change; once the lock is
// gone the rows go in and the other process reads them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/testing/multi_user_ship_data.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {
namespace {

using SqlProcessesTest = TMultiUserShipData<ShipDataTest>;

TEST_F(SqlProcessesTest, InsertWaitsForTheOtherProcessesWriteLock) {
  ForkedPeer peer([this] { return MeasuredLockPeer(); });
  ship_db_->Open();
  ASSERT_EQ(peer.Ask("lock"), "ok");
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (1, 1), (1, 2)");
  const size_t sleeps_before = clock_.SleepCount();
  int32_t native = 0;
  std::string message;
  try {
    query.ExecSQL();
  } catch (const EQVXException& error) {
    native = error.NativeError();
    message = error.what();
  }
  // Opening the target already reads under the table's read lock, which the other process's
  // write lock refuses; the statement fails before it changes anything.
  EXPECT_NE(native, 0) << message;
  EXPECT_GT(clock_.SleepCount(), sleeps_before) << "the tries wait on the injectable clock";
  EXPECT_EQ(peer.Ask("count"), "0");

  ASSERT_EQ(peer.Ask("unlock"), "ok");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 2);
  EXPECT_EQ(peer.Ask("count"), "2");
}

}  // namespace
}  // namespace qvx::testing
