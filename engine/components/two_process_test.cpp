// Two processes on one multi-user "ShipData" file: a row a closed editor held is free for the
// other process at once, and a BLOB read refused for the table's read lock is an error. Both
// processes wait for locks on a fake clock, so refusals come at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/components/engine_error.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/storage/table_lock_type.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {
namespace {

// The engine error code of what the call raised; 0 when it raised none.
template <class Call>
int32_t EngineErrorCodeOf(Call call) {
  try {
    call();
  } catch (const EQVXEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

class TwoProcessTest : public ShipDataTest {
 protected:
  TwoProcessTest() : file_system_(rtl::MakePosixFileSystem(clock_)) {}

  rtl::FileSystem* FileSystemForTest() override { return file_system_.get(); }

  void SetUp() override {
    ShipDataTest::SetUp();
    TQVXTable engines, samples;
    OpenTable(engines, "ShipEngine");
    engines.Insert();
    engines.FieldByName("EngineDesignation").SetAsString("MAIN ENGINE");
    engines.Post();
    OpenTable(samples, "SampleData");
    samples.Insert();
    samples.FieldByName("EngineID").SetAsInteger(1);
    samples.FieldByName("EngineRunningHours").SetAsString("8000");
    samples.FieldByName("Remarks").SetAsString("Scavenge ports clean");
    samples.Post();
    engines.Close();
    samples.Close();
    ship_db_->Close();
    ship_db_->SetMultiUser(true);
  }

  static void OpenTable(TQVXTable& table, const char* name) {
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
  }

  // The second process: the test's engine is dropped (nothing of it is open) and a new one
  // opens the file. Its locks wait on the fake clock too, so the test asks it "ready" before
  // opening the file itself: two opens at once would refuse one of them at the first wait.
  ForkedPeer::Handler MakePeer() {
    ship_db_.reset();
    globals_.reset();
    peer_globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, file_system_.get());
    peer_db_ = std::make_unique<TQVXDatabase>();
    peer_db_->SetDatabaseName("ShipData");
    peer_db_->SetDatabaseFileName(ShipDataPath());
    peer_db_->SetMultiUser(true);
    peer_db_->Open();
    peer_engines_ = std::make_unique<TQVXTable>();
    OpenTable(*peer_engines_, "ShipEngine");
    peer_samples_ = std::make_unique<TQVXTable>();
    OpenTable(*peer_samples_, "SampleData");
    return [this](const std::string& command) -> std::string {
      try {
        if (command == "edit") {
          peer_engines_->First();
          peer_engines_->Edit();
        } else if (command == "close") {
          peer_engines_->Close();
        } else if (command == "lock samples") {
          if (!peer_samples_->Cursor()->LockTable(ltWrite, 1, 1, false)) return "refused";
        } else if (command == "unlock samples") {
          peer_samples_->Cursor()->UnlockTable(ltWrite, false);
        } else if (command == "write until killed") {
          // Transactions of samples, one after the other, until the test kills the process.
          for (int64_t hours = 9000;; hours += 10) {
            peer_db_->StartTransaction();
            for (int row = 0; row < 20; ++row) {
              peer_samples_->Insert();
              peer_samples_->FieldByName("EngineID").SetAsInteger(1);
              peer_samples_->FieldByName("EngineRunningHours").SetAsString(std::to_string(hours));
              peer_samples_->FieldByName("Remarks").SetAsString("Drain oil taken at sea");
              peer_samples_->Post();
            }
            peer_db_->Commit(true);
          }
        }
        return "ok";
      } catch (const EQVXEngineError& error) {
        return "engine " + std::to_string(error.ErrorCode());
      }
    };
  }

  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_;
  std::unique_ptr<TQVXEngineGlobals> peer_globals_;
  std::unique_ptr<TQVXDatabase> peer_db_;
  std::unique_ptr<TQVXTable> peer_engines_;
  std::unique_ptr<TQVXTable> peer_samples_;
};

TEST_F(TwoProcessTest, ClosingADataSetInEditStateFreesTheRowAtOnce) {
  ForkedPeer peer([this] { return MakePeer(); });
  ASSERT_EQ(peer.Ask("ready"), "ok");  // its open is done before ours begins
  ship_db_->Open();
  TQVXTable engines;
  OpenTable(engines, "ShipEngine");
  ASSERT_EQ(peer.Ask("edit"), "ok");
  EXPECT_EQ(EngineErrorCodeOf([&] { engines.Edit(); }), -12);
  EXPECT_EQ(engines.State(), data::dsBrowse);
  ASSERT_EQ(peer.Ask("close"), "ok");
  EXPECT_EQ(EngineErrorCodeOf([&] { engines.Edit(); }), 0);
  engines.FieldByName("EngineMake").SetAsString("NORDHAV");
  engines.Post();
  EXPECT_EQ(engines.FieldByName("EngineMake").AsString(), "NORDHAV");
}

TEST_F(TwoProcessTest, RefusedBlobReadLockRaisesTableLocked) {
  ForkedPeer peer([this] { return MakePeer(); });
  ASSERT_EQ(peer.Ask("ready"), "ok");  // its open is done before ours begins
  ship_db_->Open();
  TQVXTable samples;
  OpenTable(samples, "SampleData");
  samples.First();
  ASSERT_EQ(peer.Ask("lock samples"), "ok");
  EXPECT_EQ(EngineErrorCodeOf([&] { samples.FieldByName("Remarks").AsString(); }), -13);
  ASSERT_EQ(peer.Ask("unlock samples"), "ok");
  EXPECT_EQ(samples.FieldByName("Remarks").AsString(), "Scavenge ports clean");
}

TEST_F(TwoProcessTest, AnIndexIsNotAddedWhileAnotherProcessHasTheTableOpen) {
  ForkedPeer peer([this] { return MakePeer(); });
  ASSERT_EQ(peer.Ask("ready"), "ok");  // it has ShipEngine open
  ship_db_->Open();
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  try {
    engines.AddIndex("ByMake", "EngineMake", {});
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 20228) << error.what();
  }
  peer.Kill();
  engines.AddIndex("ByMake", "EngineMake", {});
  engines.Open();
  EXPECT_GE(engines.IndexDefs().IndexOf("ByMake"), 0);
}

TEST_F(TwoProcessTest, AWriterKilledMidWorkLeavesAFileThatOpensWithItsCommittedRows) {
  {
    ForkedPeer writer([this] { return MakePeer(); });
    ASSERT_EQ(writer.Ask("ready"), "ok");
    writer.Send("write until killed");
    // Some transactions go through, and the kill falls into one of them or a commit.
    usleep(300 * 1000);
    writer.Kill();
  }
  // A file the kill left in the middle of a commit is repaired when asked; either way it opens.
  ship_db_->SetOnNeedRepair([](TQVXDatabase&, bool& do_repair) { do_repair = true; });
  ship_db_->Open();
  TQVXTable samples;
  OpenTable(samples, "SampleData");
  // The sample from before, and whole transactions of 20 after it.
  const int64_t rows = samples.RecordCount();
  EXPECT_EQ((rows - 1) % 20, 0) << rows;
  int64_t read = 0;
  for (samples.First(); !samples.Eof(); samples.Next()) {
    EXPECT_EQ(samples.FieldByName("EngineID").AsInteger(), 1);
    ++read;
  }
  EXPECT_EQ(read, rows);
}

}  // namespace
}  // namespace qvx::testing
