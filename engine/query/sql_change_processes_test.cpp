// Two processes on one multi-user "ShipData" file: UPDATE and DELETE wait for the other
// process's transaction on the table (its lock refuses their write lock) on the injectable clock,
// then find the rows it committed; when the lock stays, they fail after their tries with "Table
// is locked" and change nothing. A failed UPDATE is tried again 100 ms apart.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/components/testing/ship_data_peer.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {
namespace {

// A fake clock that lets the test act on a chosen sleep: the other process is told to finish
// while this one waits.
class TWaitingClock final : public rtl::Clock {
 public:
  uint32_t TickCount() override { return fake_.TickCount(); }
  void Sleep(uint32_t milliseconds) override {
    fake_.Sleep(milliseconds);
    if (on_sleep_ && fake_.SleepCount() == act_at_) on_sleep_();
  }
  int64_t UnixMilliseconds() override { return fake_.UnixMilliseconds(); }

  // At the sleep after the next `sleeps`, act runs once.
  void ActAfter(size_t sleeps, std::function<void()> act) {
    act_at_ = fake_.SleepCount() + sleeps;
    on_sleep_ = std::move(act);
  }
  size_t SleepCount() const { return fake_.SleepCount(); }
  std::vector<uint32_t> Sleeps() const { return fake_.Sleeps(); }

 private:
  rtl::FakeClock fake_;
  std::function<void()> on_sleep_;
  size_t act_at_ = 0;
};

class SqlChangeProcessesTest : public ShipDataTest {
 protected:
  SqlChangeProcessesTest() : file_system_(rtl::MakePosixFileSystem(clock_)) {}

  rtl::FileSystem* FileSystemForTest() override { return file_system_.get(); }

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    Run("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 1, 10), (1, 2, 20)");
    ship_db_->Close();
    ship_db_->SetMultiUser(true);
  }

  int64_t Run(const std::string& text) { return RunShipDataSql(text); }

  TSqlFailure Outcome(const std::string& text) {
    return SqlFailureOf([&] { Run(text); });
  }

  // The other process's rows of units 3 and 4 of sample 1.
  void InsertPeerUnits() {
    for (int32_t unit = 3; unit <= 4; ++unit) {
      peer_->measured.Insert();
      peer_->measured.FieldByName("SampleID").SetAsInteger(1);
      peer_->measured.FieldByName("UnitNo").SetAsInteger(unit);
      peer_->measured.FieldByName("Iron").SetAsInteger(unit * 10);
      peer_->measured.Post();
    }
  }

  ForkedPeer::Handler MakePeer() {
    ship_db_.reset();
    globals_.reset();
    peer_ = std::make_unique<TShipDataPeer>(hooks_, file_system_.get(), ShipDataPath());
    return [this](const std::string& command) -> std::string {
      try {
        if (command == "lock") {
          if (!peer_->LockMeasured()) return "refused";
        } else if (command == "insert and unlock") {
          InsertPeerUnits();
          peer_->UnlockMeasured();
        } else if (command == "unlock") {
          peer_->UnlockMeasured();
        } else if (command == "insert in transaction") {
          // The transaction's changes hold the table's transaction-write lock until the commit.
          peer_->db.StartTransaction();
          InsertPeerUnits();
        } else if (command == "mark in transaction") {
          peer_->db.StartTransaction();
          peer_->measured.Refresh();
          peer_->measured.First();
          peer_->measured.Edit();
          peer_->measured.FieldByName("Iron").SetAsInteger(99);
          peer_->measured.Post();
        } else if (command == "commit") {
          peer_->db.Commit(false);
        } else if (command == "iron") {
          peer_->measured.Refresh();
          std::string iron;
          for (peer_->measured.First(); !peer_->measured.Eof(); peer_->measured.Next())
            iron += peer_->measured.FieldByName("Iron").AsString() + " ";
          return iron;
        }
        return "ok";
      } catch (const std::exception& error) {
        return error.what();
      }
    };
  }

  TWaitingClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_;
  std::unique_ptr<TShipDataPeer> peer_;
};

TEST_F(SqlChangeProcessesTest, UpdateAndDeleteWaitForTheOtherProcessAndFindItsCommittedRows) {
  ForkedPeer peer([this] { return MakePeer(); });
  ship_db_->Open();
  ASSERT_EQ(peer.Ask("insert in transaction"), "ok");
  // The other process commits while the UPDATE waits for the table's write lock.
  std::string committed;
  clock_.ActAfter(3, [&] { committed = peer.Ask("commit"); });
  EXPECT_EQ(Run("UPDATE MeasuredData SET Iron = Iron + 1"), 4);
  EXPECT_EQ(committed, "ok");
  EXPECT_GE(clock_.SleepCount(), 3u);
  EXPECT_EQ(peer.Ask("iron"), "11 21 31 41 ");

  ASSERT_EQ(peer.Ask("mark in transaction"), "ok");
  committed.clear();
  clock_.ActAfter(2, [&] { committed = peer.Ask("commit"); });
  EXPECT_EQ(Run("DELETE FROM MeasuredData WHERE Iron = 99"), 1);
  EXPECT_EQ(committed, "ok");
  EXPECT_EQ(peer.Ask("iron"), "21 31 41 ");
}

TEST_F(SqlChangeProcessesTest, ALockThatStaysRefusesTheChangeAfterTheTries) {
  ForkedPeer peer([this] { return MakePeer(); });
  ship_db_->Open();
  // The other process's open transaction has changed the table: reading it is allowed, writing
  // is not.
  ASSERT_EQ(peer.Ask("insert in transaction"), "ok");
  for (const char* text : {"UPDATE MeasuredData SET Iron = 0", "DELETE FROM MeasuredData WHERE UnitNo = 1"}) {
    const size_t sleeps_before = clock_.SleepCount();
    const TSqlFailure outcome = Outcome(text);
    EXPECT_EQ(outcome.native, 20223) << text << ": " << outcome.message;
    EXPECT_NE(outcome.message.find("Table is locked"), std::string::npos) << outcome.message;
    const std::vector<uint32_t> sleeps = clock_.Sleeps();
    EXPECT_EQ(sleeps.size() - sleeps_before, 1124u) << text << ": 1125 tries, 80 ms apart";
  }
  EXPECT_EQ(peer.Ask("iron"), "10 20 30 40 ");

  ASSERT_EQ(peer.Ask("commit"), "ok");
  EXPECT_EQ(Run("DELETE FROM MeasuredData WHERE UnitNo <> 1"), 3);
  EXPECT_EQ(peer.Ask("iron"), "10 ");
}

TEST_F(SqlChangeProcessesTest, AFailedUpdateIsTriedAgainFifteenTimesAndChangesNothing) {
  ship_db_->Open();
  const size_t sleeps_before = clock_.SleepCount();
  // Both rows of sample 1 would take unit 1.
  const TSqlFailure outcome = Outcome("UPDATE MeasuredData SET UnitNo = 1, Iron = 0");
  EXPECT_NE(outcome.native, 0) << outcome.message;
  const std::vector<uint32_t> sleeps = clock_.Sleeps();
  size_t attempt_pauses = 0;
  for (size_t i = sleeps_before; i < sleeps.size(); ++i) attempt_pauses += sleeps[i] == 100 ? 1 : 0;
  EXPECT_EQ(attempt_pauses, 14u) << "15 attempts, 100 ms apart";

  TQVXTable measured;
  measured.SetDatabaseName("ShipData");
  measured.SetTableName("MeasuredData");
  measured.Open();
  std::string iron;
  for (measured.First(); !measured.Eof(); measured.Next())
    iron += measured.FieldByName("Iron").AsString() + " ";
  EXPECT_EQ(iron, "10 20 ");
}

}  // namespace
}  // namespace qvx::testing

namespace qvx::testing {
namespace {

TEST_F(SqlChangeProcessesTest, ASingleUserDatabaseNeverWaits) {
  ship_db_->SetMultiUser(false);
  ship_db_->Open();
  const size_t sleeps_before = clock_.SleepCount();
  EXPECT_NE(Outcome("UPDATE MeasuredData SET UnitNo = 1").native, 0);
  EXPECT_EQ(Run("UPDATE MeasuredData SET Iron = 5"), 2);
  EXPECT_EQ(Run("DELETE FROM MeasuredData WHERE UnitNo = 2"), 1);
  EXPECT_EQ(clock_.SleepCount(), sleeps_before);
}

}  // namespace
}  // namespace qvx::testing

namespace qvx::testing {
namespace {

// The SELECT side: opening its tables reads them, and it waits for their read locks on the
// database's clock, 900 tries 100 ms apart, before "Table is locked".
TEST_F(SqlChangeProcessesTest, ASelectWaitsForTheOtherProcessesWriteLockAndReadsItsRows) {
  ForkedPeer peer([this] { return MakePeer(); });
  ship_db_->Open();
  ASSERT_EQ(peer.Ask("lock"), "ok");
  std::string released;
  clock_.ActAfter(3, [&] { released = peer.Ask("insert and unlock"); });
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData ORDER BY UnitNo");
  query.Open();
  EXPECT_EQ(released, "ok");
  std::string rows;
  for (query.First(); !query.Eof(); query.Next())
    rows += query.FieldByName("UnitNo").AsString() + ":" + query.FieldByName("Iron").AsString() + " ";
  EXPECT_EQ(rows, "1:10 2:20 3:30 4:40 ");
  query.Close();

  ASSERT_EQ(peer.Ask("lock"), "ok");
  const size_t sleeps_before = clock_.SleepCount();
  const TSqlFailure locked = Outcome("SELECT * FROM MeasuredData");
  EXPECT_EQ(locked.native, 20225) << locked.message;
  EXPECT_NE(locked.message.find("Table is locked"), std::string::npos) << locked.message;
  const std::vector<uint32_t> sleeps = clock_.Sleeps();
  ASSERT_EQ(sleeps.size() - sleeps_before, 899u) << "900 tries, 100 ms apart";
  for (size_t i = sleeps_before; i < sleeps.size(); ++i) ASSERT_EQ(sleeps[i], 100u);

  // Once the other process lets go, the same statement reads again.
  ASSERT_EQ(peer.Ask("unlock"), "ok");
  EXPECT_EQ(Run("SELECT * FROM MeasuredData"), 0);
}

}  // namespace
}  // namespace qvx::testing
