// Two processes on one multi-user "ShipData" file: a row a closed editor held is free for the
// other process at once, and a BLOB read refused for the table's read lock is an error. Both
// processes wait for locks on a fake clock, so refusals come at once.

#include <gtest/gtest.h>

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
  engines.FieldByName("EngineMake").SetAsString("MAN B&W");
  engines.Post();
  EXPECT_EQ(engines.FieldByName("EngineMake").AsString(), "MAN B&W");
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

}  // namespace
}  // namespace qvx::testing
