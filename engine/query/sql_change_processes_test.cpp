// Two processes on one multi-user "ShipData" file: UPDATE and DELETE wait for the other
// process's transaction on the table (its lock refuses their write lock) on the injectable clock,
// then find the rows it committed; when the lock stays, they fail after their tries with "Table
// is locked" and change nothing. A failed UPDATE is tried again 100 ms apart.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/query_nodes.h"
#include "engine/storage/table_lock_type.h"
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

struct TLockedOutcome {
  int32_t native = 0;
  std::string message;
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

  int64_t Run(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
    return query.RowsAffected();
  }

  TLockedOutcome Outcome(const std::string& text) {
    try {
      Run(text);
    } catch (const EQVXException& error) {
      return {error.NativeError(), error.what()};
    } catch (const std::exception& error) {
      return {-1, error.what()};
    }
    return {};
  }

  ForkedPeer::Handler MakePeer() {
    ship_db_.reset();
    globals_.reset();
    peer_globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, file_system_.get());
    peer_db_ = std::make_unique<TQVXDatabase>();
    peer_db_->SetDatabaseName("ShipData");
    peer_db_->SetDatabaseFileName(ShipDataPath());
    peer_db_->SetMultiUser(true);
    peer_db_->Open();
    peer_measured_ = std::make_unique<TQVXTable>();
    peer_measured_->SetDatabaseName("ShipData");
    peer_measured_->SetTableName("MeasuredData");
    peer_measured_->Open();
    return [this](const std::string& command) -> std::string {
      try {
        if (command == "lock") {
          if (!peer_measured_->Cursor()->LockTable(ltWrite, 1, 1, false)) return "refused";
        } else if (command == "unlock") {
          peer_measured_->Cursor()->UnlockTable(ltWrite, false);
        } else if (command == "insert in transaction") {
          // The transaction's changes hold the table's transaction-write lock until the commit.
          peer_db_->StartTransaction();
          for (int32_t unit = 3; unit <= 4; ++unit) {
            peer_measured_->Insert();
            peer_measured_->FieldByName("SampleID").SetAsInteger(1);
            peer_measured_->FieldByName("UnitNo").SetAsInteger(unit);
            peer_measured_->FieldByName("Iron").SetAsInteger(unit * 10);
            peer_measured_->Post();
          }
        } else if (command == "mark in transaction") {
          peer_db_->StartTransaction();
          peer_measured_->Refresh();
          peer_measured_->First();
          peer_measured_->Edit();
          peer_measured_->FieldByName("Iron").SetAsInteger(99);
          peer_measured_->Post();
        } else if (command == "commit") {
          peer_db_->Commit(false);
        } else if (command == "iron") {
          peer_measured_->Refresh();
          std::string iron;
          for (peer_measured_->First(); !peer_measured_->Eof(); peer_measured_->Next())
            iron += peer_measured_->FieldByName("Iron").AsString() + " ";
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
  std::unique_ptr<TQVXEngineGlobals> peer_globals_;
  std::unique_ptr<TQVXDatabase> peer_db_;
  std::unique_ptr<TQVXTable> peer_measured_;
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
    const TLockedOutcome outcome = Outcome(text);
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
  const TLockedOutcome outcome = Outcome("UPDATE MeasuredData SET UnitNo = 1, Iron = 0");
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
