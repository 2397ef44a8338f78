// Two processes on one multi-user "ShipData" file: an INSERT waits for the other process's write
// lock of the table on the injectable clock and then fails without a change; once the lock is
// gone the rows go in and the other process reads them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_peer.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {
namespace {

class SqlProcessesTest : public ShipDataTest {
 protected:
  SqlProcessesTest() : file_system_(rtl::MakePosixFileSystem(clock_)) {}

  rtl::FileSystem* FileSystemForTest() override { return file_system_.get(); }

  void SetUp() override {
    ShipDataTest::SetUp();
    ship_db_->Close();
    ship_db_->SetMultiUser(true);
  }

  ForkedPeer::Handler MakePeer() {
    ship_db_.reset();
    globals_.reset();
    peer_ = std::make_unique<TShipDataPeer>(hooks_, file_system_.get(), ShipDataPath());
    return [this](const std::string& command) -> std::string {
      try {
        if (command == "lock") {
          if (!peer_->LockMeasured()) return "refused";
        } else if (command == "unlock") {
          peer_->UnlockMeasured();
        } else if (command == "count") {
          peer_->measured.Refresh();
          return std::to_string(peer_->measured.RecordCount());
        }
        return "ok";
      } catch (const std::exception& error) {
        return error.what();
      }
    };
  }

  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_;
  std::unique_ptr<TShipDataPeer> peer_;
};

TEST_F(SqlProcessesTest, InsertWaitsForTheOtherProcessesWriteLock) {
  ForkedPeer peer([this] { return MakePeer(); });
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
